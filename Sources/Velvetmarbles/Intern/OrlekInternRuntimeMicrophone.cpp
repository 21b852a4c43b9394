#include "Intern/OrlekInternRuntime.hpp"

#include "Intern/QtVoiceTransport.hpp"
#include "Orlek/Recorder.hpp"
#include "Orlek/Transcription.hpp"

namespace quillabode {

namespace {

// Linux keeps no per-application microphone switch: refusal here means no input device could be opened.
constexpr const char* micBlockedShown = "Can't hear you, no mic found.\nCheck the sound input\nsettings. Type for now.";
constexpr const char* micBlockedSpoken = "Can't hear you, no mic found. Just type it.";
constexpr const char* headsetBroken = "My headset's broken. (ElevenLabs\nkey rejected - check .env.)\nType instead?";
constexpr const char* networkWeird = "Couldn't hear you properly,\nnetwork's being weird. Type it?";

} // namespace

void OrlekInternRuntime::startListening() {
    // Linux asks no per-application microphone permission, so there is never a primer to show first.
    if (!active() || !conversation_->chatting() || recording()) return;
    controller_->stopVoice();
    if (!recorder_->requestAccess()) {
        showThenType(micBlockedShown, micBlockedSpoken);
        return;
    }
    controller_->listening();
    std::weak_ptr<bool> alive = alive_;
    recorder_->start([this, alive](std::optional<std::filesystem::path> file) {
        if (alive.lock())
            heard(std::move(file));
        else if (file)
            orlek::Recorder::remove(*file);
    });
}

void OrlekInternRuntime::heard(std::optional<std::filesystem::path> file) {
    if (!file) {
        conversation_->setVoiceTurn(false);
        std::string note;
        if (conversation_->chatting()) note = switchingToType_ ? "Go ahead, type it." : "Didn't catch anything.";
        controller_->showNote(note);
        controller_->showInputRow();
        return;
    }
    controller_->thinking();
    const std::uint64_t chat = conversation_->chatID();
    std::weak_ptr<bool> alive = alive_;
    transcribe(*file, [this, alive, chat, file = *file](std::variant<std::string, orlek::VoiceError> result) {
        orlek::Recorder::remove(file);
        if (!alive.lock()) return;
        const bool current = chat == conversation_->chatID();
        if (const auto* transcript = std::get_if<std::string>(&result)) {
            if (!current) return;
            log_.log("heard: " + *transcript);
            conversation_->handle(*transcript);
            return;
        }
        const auto& error = std::get<orlek::VoiceError>(result);
        if (error.kind == orlek::VoiceError::Kind::badKey) {
            if (current) showThenType(headsetBroken, std::nullopt);
        } else if (error.kind == orlek::VoiceError::Kind::noSpeech) {
            if (current) showThenType("Didn't catch that.", "Sorry, didn't catch that.");
        } else {
            // Logged even when the chat has moved on: the failure is worth knowing about.
            log_.log("stt error " + error.description());
            if (current) showThenType(networkWeird, std::nullopt);
        }
    });
}

void OrlekInternRuntime::listenForChoice(std::function<void(const std::string&)> heardAnswer) {
    if (!active() || recording() || !recorder_->requestAccess()) return;
    controller_->spriteView().setPose(orlek::Pose::listen);
    std::weak_ptr<bool> alive = alive_;
    recorder_->start([this, alive, heardAnswer](std::optional<std::filesystem::path> file) {
        // Answered another way meanwhile (a button, a key, typing): the recording is not wanted.
        if (!alive.lock() || mode() != Mode::choice) {
            if (file) orlek::Recorder::remove(*file);
            return;
        }
        if (!file) {
            controller_->spriteView().setPose(orlek::Pose::idle);
            return;
        }
        transcribe(*file,
                   [this, alive, heardAnswer, file = *file](std::variant<std::string, orlek::VoiceError> result) {
                       orlek::Recorder::remove(file);
                       if (!alive.lock()) return;
                       if (const auto* transcript = std::get_if<std::string>(&result))
                           heardAnswer(*transcript);
                       else
                           controller_->spriteView().setPose(orlek::Pose::idle);
                   });
    });
}

void OrlekInternRuntime::transcribe(const std::filesystem::path& file, Transcribed done) {
    if (env_.transcribe) {
        transcription_ = env_.transcribe(file, std::move(done));
        return;
    }
    if (!speechToText_) speechToText_ = std::make_unique<orlek::QtVoiceTransport>();
    transcription_ = orlek::transcribe(*speechToText_, env_.config, orlek::voiceServiceOrigin, file, std::move(done));
}

void OrlekInternRuntime::discardRecording() {
    if (recorder_) recorder_->stop(true);
}

} // namespace quillabode
