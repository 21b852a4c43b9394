#pragma once

#include "Foundation/Clock.hpp"
#include "Foundation/Scheduler.hpp"
#include "Orlek/Voice.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quillabode {

class OrlekController;

namespace orlek {
class AudioCapture;
class Config;
class Conversation;
class InternLog;
class Recorder;
} // namespace orlek

/// How the intern listens: the microphone and its recorder, the level shown in his box, a finished recording
/// sent to be transcribed and the transcript handed to his conversation, and the lines he shows when there is
/// no microphone or the transcription fails. Main thread only.
class OrlekInternRuntimeMicrophone {
public:
    using Transcribed = std::function<void(std::variant<std::string, orlek::VoiceError>)>;

    struct Environment {
        orlek::Config& config;
        orlek::InternLog& log;
        Scheduler& scheduler;
        const Clock& clock;
        /// The audio module whose input device is his microphone; none leaves him without one.
        std::optional<std::filesystem::path> audioModule;
        /// Stands in for the microphone in tests; none makes the real one.
        orlek::AudioCapture* capture = nullptr;
        /// Where recordings are made; none uses the private recording folder.
        std::function<std::optional<std::filesystem::path>()> recordingFolder;
        /// Stands in for the speech-to-text service in tests; none sends recordings to the real one.
        std::function<std::unique_ptr<orlek::VoiceCall>(const std::filesystem::path&, Transcribed)> transcribe;
    };

    /// Listens for `conversation`, shown in `controller`'s box; both outlive it.
    OrlekInternRuntimeMicrophone(Environment environment, OrlekController& controller,
                                 orlek::Conversation& conversation);
    ~OrlekInternRuntimeMicrophone();
    OrlekInternRuntimeMicrophone(const OrlekInternRuntimeMicrophone&) = delete;
    OrlekInternRuntimeMicrophone& operator=(const OrlekInternRuntimeMicrophone&) = delete;

    /// Records the user's next line for the conversation, or says why he cannot hear and offers the typing row.
    void startListening();
    /// Records a spoken answer to a proposal; `heard` gets its transcript unless it was answered another way.
    void listenForChoice(std::function<void(const std::string&)> heard);
    bool recording() const;
    /// Ends a recording without hearing it.
    void discardRecording();
    /// The box's mic button: ends a recording early and keeps what was said, or starts listening.
    void micPressed();
    /// The box's type button: throws a recording away and offers the typing row.
    void typePressed();
    /// Ends a recording unheard and drops a transcription under way.
    void shutdown();

private:
    void heard(std::optional<std::filesystem::path> file);
    void transcribe(const std::filesystem::path& file, Transcribed done);
    /// A failed turn by voice: the lines, then the typing row.
    void showThenType(const std::string& text, const std::optional<std::string>& spoken);

    Environment env_;
    OrlekController& controller_;
    orlek::Conversation& conversation_;
    std::unique_ptr<orlek::AudioCapture> ownCapture_;
    std::unique_ptr<orlek::Recorder> recorder_;
    std::unique_ptr<orlek::VoiceTransport> speechToText_;
    std::unique_ptr<orlek::VoiceCall> transcription_;
    bool switchingToType_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode
