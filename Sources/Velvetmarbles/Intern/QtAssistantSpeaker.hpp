#pragma once

#include "Foundation/MainThread.hpp"
#include "Intern/CustomerInternVoice.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// Spoken replies: through the desktop's speech service (speech-dispatcher, by Qt TextToSpeech's "speechd"
/// engine) where it answers, else flite's voice from the speech module played through the audio module. The
/// engine is made once, on a thread of its own, so the seconds a speech service may take to list its voices never
/// hold up the interface; a reply asked for meanwhile waits for it. Where nothing works it says so once in the
/// log and stays silent. Main thread only.
class QtAssistantSpeaker final : public InternSpeechSynthesizer {
public:
    /// `audioModule` plays flite's replies, and the speech module beside it speaks them. `engine` names the one
    /// engine to use ("speechd", another Qt TextToSpeech engine, or "flite"); empty picks as above.
    explicit QtAssistantSpeaker(std::filesystem::path audioModule, std::string engine = {});
    ~QtAssistantSpeaker() override;
    QtAssistantSpeaker(const QtAssistantSpeaker&) = delete;
    QtAssistantSpeaker& operator=(const QtAssistantSpeaker&) = delete;

    /// Starts making the engine in the background.
    void prepare() override;
    void speak(const std::string& text, const std::string& languageCode) override;
    void stopSpeaking() override;

    /// Waits (running the main thread's events) until the engine is chosen: whether one works.
    bool isAvailable();
    /// The engine replies go through ("speechd", "flite", …), once chosen; empty while none.
    std::string engineName() const { return chosenName_; }

    /// How the replies that were not cut off ended: spoken to their end, or with a sentence the engine failed.
    struct Tally {
        std::uint64_t finished = 0;
        std::uint64_t failed = 0;
    };
    Tally tally() const { return tally_; }

    /// The reply as flite speaks it, one piece at a time: its sentences, long ones cut at a comma or a space.
    static std::vector<std::string> piecesOf(const std::string& text);

    class Engine;

private:
    enum class Choice { notStarted, choosing, chosen };
    struct Request {
        std::string text;
        std::string languageCode;
    };

    void chose(std::unique_ptr<Engine> engine, std::string name);
    void start(const Request& request);

    std::filesystem::path audioModule_;
    std::string engineWanted_;
    MainThread::Poster toMain_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Choice choice_ = Choice::notStarted;
    std::unique_ptr<Engine> engine_;
    std::string chosenName_;
    /// A reply asked for while the engine is being made.
    std::optional<Request> waiting_;
    std::uint64_t reply_ = 0;
    Tally tally_;
};

} // namespace quillabode
