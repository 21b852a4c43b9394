/*
 * Records the user's speech, has it turned into text and passes the text on. An ordinary turn runs
 * from startListening through heard and transcribe to the conversation; an answer to a choice runs
 * from listenForChoice through transcribe to the caller's function. When no words come of an
 * ordinary turn, the dialog falls back to typing. Callbacks hold a weak reference to alive_, so
 * one that arrives late can still delete its recording file but touches nothing else.
 */
#include "Intern/OrlekInternRuntimeMicrophone.hpp"

#include "Intern/MicrophoneCapture.hpp"
#include "Intern/OrlekController.hpp"
#include "Intern/QtVoiceTransport.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/Conversation.hpp"
#include "Orlek/Guarded.hpp"
#include "Orlek/InternLog.hpp"
#include "Orlek/Recorder.hpp"
#include "Orlek/Transcription.hpp"

namespace quillabode {

namespace {

// Linux keeps no per-application microphone switch: refusal here means no input device could be opened.
constexpr const char* micBlockedShown = "Can't hear you, no mic found.\nCheck the sound input\nsettings. Type for now.";
// The same message for the voice, without the line breaks and the settings hint.
constexpr const char* micBlockedSpoken = "Can't hear you, no mic found. Just type it.";
constexpr const char* headsetBroken = "My headset's broken. (ElevenLabs\nkey rejected - check .env.)\nType instead?";
constexpr const char* networkWeird = "Couldn't hear you properly,\nnetwork's being weird. Type it?";

} // namespace

OrlekInternRuntimeMicrophone::OrlekInternRuntimeMicrophone(Environment environment, OrlekController& controller,
                                                           orlek::Conversation& conversation)
    : env_(std::move(environment)), controller_(controller), conversation_(conversation) {
    orlek::AudioCapture* capture = env_.capture;
    if (!capture) {
        // The factory keeps its own copy of the module path, and gives no device when there is
        // none.
        ownCapture_ =
            std::make_unique<MicrophoneCapture>([module = env_.audioModule]() -> std::unique_ptr<AudioInputDevice> {
                if (!module) return nullptr;
                return MicrophoneCapture::loadModuleInput(*module);
            });
        capture = ownCapture_.get();
    }
    std::function<std::optional<std::filesystem::path>()> folder = orlek::privateRecordingFolder;
    if (env_.recordingFolder) folder = env_.recordingFolder;
    recorder_ = std::make_unique<orlek::Recorder>(*capture, env_.scheduler, env_.clock, std::move(folder));
    recorder_->onLevel = orlek::guarded(alive_, *this, [](OrlekInternRuntimeMicrophone& self, float level) {
        self.controller_.dialog().setLevel(level);
    });
}

// Dropped before the members are destroyed, so that a callback set off by their teardown already
// finds the object gone.
OrlekInternRuntimeMicrophone::~OrlekInternRuntimeMicrophone() { alive_.reset(); }

bool OrlekInternRuntimeMicrophone::recording() const { return recorder_->isRecording(); }

void OrlekInternRuntimeMicrophone::micPressed() {
    // While recording the mic button ends it early and keeps what was said.
    if (recording()) {
        // False keeps the recording, which then reaches heard through the callback given to start;
        // true, used elsewhere, throws it away.
        recorder_->stop(false);
        return;
    }
    conversation_.setVoiceTurn(true);
    startListening();
}

void OrlekInternRuntimeMicrophone::typePressed() {
    conversation_.setVoiceTurn(false);
    if (!recording()) {
        controller_.showInputRow();
        return;
    }
    // Read by heard to choose its note. The flag is up only during the call to stop, so this
    // relies on stop running its callback before it returns. Heard also opens the input row, which
    // is why this path does not.
    switchingToType_ = true;
    recorder_->stop(true);
    switchingToType_ = false;
}

void OrlekInternRuntimeMicrophone::startListening() {
    // Linux asks no per-application microphone permission, so there is never a primer to show first.
    if (!controller_.active() || !conversation_.chatting() || recording()) return;
    // His own speech is cut off first, or the microphone could pick it up.
    controller_.stopVoice();
    if (!recorder_->requestAccess()) {
        showThenType(micBlockedShown, micBlockedSpoken);
        return;
    }
    controller_.listening();
    std::weak_ptr<bool> alive = alive_;
    recorder_->start([this, alive](std::optional<std::filesystem::path> file) {
        // With the owner gone nobody else would delete the file, so it is deleted here.
        if (alive.lock())
            heard(std::move(file));
        else if (file)
            orlek::Recorder::remove(*file);
    });
}

void OrlekInternRuntimeMicrophone::heard(std::optional<std::filesystem::path> file) {
    if (!file) {
        conversation_.setVoiceTurn(false);
        std::string note;
        // Outside a chat the note stays empty, though the input row is still asked for.
        if (conversation_.chatting()) note = switchingToType_ ? "Go ahead, type it." : "Didn't catch anything.";
        controller_.showNote(note);
        controller_.showInputRow();
        return;
    }
    controller_.thinking();
    // Remembered so that a slow result cannot land in a later chat: words recorded in chat 4 are
    // dropped if chat 5 is current when they arrive.
    const std::uint64_t chat = conversation_.chatID();
    std::weak_ptr<bool> alive = alive_;
    transcribe(*file, [this, alive, chat, file = *file](std::variant<std::string, orlek::VoiceError> result) {
        // Comes before the checks, so that the file goes whether or not its words are still
        // wanted.
        orlek::Recorder::remove(file);
        if (!alive.lock()) return;
        const bool current = chat == conversation_.chatID();
        if (const auto* transcript = std::get_if<std::string>(&result)) {
            if (!current) return;
            env_.log.log("heard: " + *transcript);
            conversation_.handle(*transcript);
            return;
        }
        const auto& error = std::get<orlek::VoiceError>(result);
        if (error.kind == orlek::VoiceError::Kind::badKey) {
            if (current) showThenType(headsetBroken, std::nullopt);
        } else if (error.kind == orlek::VoiceError::Kind::noSpeech) {
            if (current) showThenType("Didn't catch that.", "Sorry, didn't catch that.");
        } else {
            // Logged even when the chat has moved on: the failure is worth knowing about.
            env_.log.log("stt error " + error.description());
            if (current) showThenType(networkWeird, std::nullopt);
        }
    });
}

void OrlekInternRuntimeMicrophone::showThenType(const std::string& text, const std::optional<std::string>& spoken) {
    std::weak_ptr<bool> alive = alive_;
    // Typing opens only once the message has been shown, so the input row does not replace it
    // early.
    controller_.show(text, spoken, DialogView::Mode::text, orlek::Pose::talk, [this, alive] {
        if (!alive.lock()) return;
        conversation_.setVoiceTurn(false);
        controller_.showInputRow();
    });
}

void OrlekInternRuntimeMicrophone::listenForChoice(std::function<void(const std::string&)> heardAnswer) {
    // Without a microphone this returns with no message, since the choice can still be answered by
    // button, key or typing.
    if (!controller_.active() || recording() || !recorder_->requestAccess()) return;
    controller_.spriteView().setPose(orlek::Pose::listen);
    std::weak_ptr<bool> alive = alive_;
    recorder_->start([this, alive, heardAnswer](std::optional<std::filesystem::path> file) {
        // Answered another way meanwhile (a button, a key, typing): the recording is not wanted.
        if (!alive.lock() || controller_.dialog().state().mode != DialogView::Mode::choice) {
            if (file) orlek::Recorder::remove(*file);
            return;
        }
        if (!file) {
            controller_.spriteView().setPose(orlek::Pose::idle);
            return;
        }
        transcribe(*file,
                   [this, alive, heardAnswer, file = *file](std::variant<std::string, orlek::VoiceError> result) {
                       orlek::Recorder::remove(file);
                       if (!alive.lock()) return;
                       if (const auto* transcript = std::get_if<std::string>(&result))
                           heardAnswer(*transcript);
                       else
                           controller_.spriteView().setPose(orlek::Pose::idle);
                   });
    });
}

void OrlekInternRuntimeMicrophone::transcribe(const std::filesystem::path& file, Transcribed done) {
    if (env_.transcribe) {
        // The call is held here while it runs, and a new one replaces the one before it. The real
        // transport is made on first need and kept for later recordings.
        transcription_ = env_.transcribe(file, std::move(done));
        return;
    }
    if (!speechToText_) speechToText_ = std::make_unique<orlek::QtVoiceTransport>();
    transcription_ = orlek::transcribe(*speechToText_, env_.config, orlek::voiceServiceOrigin, file, std::move(done));
}

void OrlekInternRuntimeMicrophone::discardRecording() { recorder_->stop(true); }

void OrlekInternRuntimeMicrophone::shutdown() {
    // Recording ends first, because a finished recording is what starts a transcription; the call
    // dropped next is then the last one.
    discardRecording();
    transcription_.reset();
}

} // namespace quillabode
