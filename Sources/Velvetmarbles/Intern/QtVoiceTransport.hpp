#pragma once

#include "Orlek/Voice.hpp"

#include <QObject>

namespace quillabode::orlek {

/// The voice service's HTTP over Qt Network: a fresh access manager per call (nothing carries between
/// requests), redirects not followed, and the time-out an idle one, so a long stream is never cut while
/// audio keeps arriving. The body is handed over as it arrives.
class QtVoiceTransport final : public QObject, public VoiceTransport {
    Q_OBJECT
public:
    explicit QtVoiceTransport(QObject* parent = nullptr);
    std::unique_ptr<VoiceCall> start(VoiceRequest request, Handlers handlers) override;
};

} // namespace quillabode::orlek
