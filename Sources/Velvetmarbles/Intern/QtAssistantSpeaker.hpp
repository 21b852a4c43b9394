#pragma once

#include "Intern/CustomerInternVoice.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillabode {

/// Spoken replies through the desktop's speech synthesiser (Qt TextToSpeech: speech-dispatcher, else
/// flite). Where none works it says so once in the log and stays silent.
class QtAssistantSpeaker final : public InternSpeechSynthesizer {
public:
    /// `engine` names a Qt TextToSpeech engine; empty tries the default and then "flite".
    explicit QtAssistantSpeaker(std::string engine = {});
    ~QtAssistantSpeaker() override;

    /// Whether a synthesiser could be started (made on first use).
    bool isAvailable();

    void speak(const std::string& text, const std::string& languageCode) override;
    void stopSpeaking() override;

    /// How the replies that were not cut off ended: spoken to their end, or with a piece the synthesiser failed.
    struct Tally {
        std::uint64_t finished = 0;
        std::uint64_t failed = 0;
    };
    Tally tally() const { return tally_; }

    /// The reply as it is handed to the synthesiser, one piece at a time: its sentences, long ones cut at a
    /// comma or a space.
    static std::vector<std::string> piecesOf(const std::string& text);

    class Backing;

private:
    std::string engine_;
    std::unique_ptr<Backing> backing_;
    bool tried_ = false;
    Tally tally_;
};

} // namespace quillabode
