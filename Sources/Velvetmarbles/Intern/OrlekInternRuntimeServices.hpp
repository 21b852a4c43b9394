#pragma once

#include "Foundation/Clock.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/Scheduler.hpp"
#include "Orlek/Brain.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/Conversation.hpp"
#include "Orlek/GCal.hpp"
#include "Orlek/InternLog.hpp"
#include "Orlek/ScriptRunner.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

class AudioOutput;

namespace orlek {
class MailAssistant;
class MixerSpeechPlayer;
class QtVoiceTransport;
class Speaker;
} // namespace orlek

/// The slow services the intern works with when he is given none: the calendar script, his conversation
/// brain, the mail assistant with a brain of its own and, with a sound device, his spoken voice. Results come
/// back on the main thread, and none once this is gone. Main thread only.
class OrlekInternRuntimeServices {
public:
    struct Environment {
        orlek::Config& config;
        orlek::InternLog& log;
        Scheduler& scheduler;
        const Clock& clock;
        std::optional<std::filesystem::path> resources;
        /// Where his voice is played; none makes no speaker.
        AudioOutput* audio = nullptr;
        /// The launch argument "--mute-intern-for-testing" was given.
        bool mutedForTesting = false;
    };

    explicit OrlekInternRuntimeServices(Environment environment);
    ~OrlekInternRuntimeServices();
    OrlekInternRuntimeServices(const OrlekInternRuntimeServices&) = delete;
    OrlekInternRuntimeServices& operator=(const OrlekInternRuntimeServices&) = delete;

    /// The services as his conversation calls them; they use this object and must not outlive it.
    orlek::ConversationServices conversationServices();
    /// His voice through the speech service; none without a sound device.
    orlek::Speaker* speaker() { return speaker_.get(); }
    /// Ends both language-model programs.
    void stopBrains();
    /// Why his conversation brain's last start failed; nothing when it started or was never started.
    std::optional<std::string> brainStartFailure() const { return brain_.startFailure(); }

private:
    /// Runs blocking calendar work off the main thread and hands its result back there.
    template <typename Work, typename Done> void offMain(Work work, Done done);

    Environment env_;
    MainThread::Poster poster_ = MainThread::poster();
    orlek::GCal gcal_;
    orlek::Brain brain_;
    orlek::Brain mailBrain_;
    std::unique_ptr<orlek::MailAssistant> mail_;
    std::unique_ptr<orlek::QtVoiceTransport> transport_;
    std::unique_ptr<orlek::MixerSpeechPlayer> player_;
    std::unique_ptr<orlek::Speaker> speaker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Script runs block, each on a thread of its own, so an applied change never waits behind a slow lookup.
    // Last, so it ends first.
    orlek::ConcurrentRuns calendar_;
};

} // namespace quillabode
