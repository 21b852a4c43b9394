#pragma once

#include "Intern/ReplySynthesizer.hpp"

#include <mutex>

struct cst_voice_struct;

namespace quillabode {

/// Sentences spoken by flite's US English voice into samples; nothing is played here.
class FliteSynthesizer final : public ReplySynthesizer {
public:
    FliteSynthesizer();
    ~FliteSynthesizer() override;
    FliteSynthesizer(const FliteSynthesizer&) = delete;
    FliteSynthesizer& operator=(const FliteSynthesizer&) = delete;

    bool hasVoice() const { return voice_ != nullptr; }
    AudioClip synthesize(const std::string& text) override;

private:
    std::mutex mutex_;
    cst_voice_struct* voice_ = nullptr;
};

} // namespace quillabode
