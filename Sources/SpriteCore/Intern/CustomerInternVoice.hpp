#pragma once

#include "Foundation/MainThread.hpp"
#include "Foundation/Scheduler.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

enum class InternVoiceAuthorization { notDetermined, denied, restricted, authorized };

/// The microphone and speech-recognition permissions. Desktop Linux has no per-application prompts for
/// either, so the real backing answers `authorized`; tests use a double that can refuse.
class InternVoicePermissions {
public:
    virtual ~InternVoicePermissions() = default;
    virtual InternVoiceAuthorization microphone() const = 0;
    /// Shows the prompt (where there is one); `done` gets the answer on the main thread.
    virtual void requestMicrophone(std::function<void(bool granted)> done) = 0;
    virtual InternVoiceAuthorization speechRecognition() const = 0;
    virtual void requestSpeechRecognition(std::function<void(bool granted)> done) = 0;
};

/// The input's format; a sample rate of 0 or no channels means there is no microphone.
struct InternAudioFormat {
    double sampleRate = 0;
    int channels = 0;
    bool operator==(const InternAudioFormat&) const = default;
};

/// The microphone: a tap receives every buffer the input delivers, from whichever thread delivers it.
class InternAudioEngine {
public:
    using Tap = std::function<void(const std::int16_t* samples, std::size_t frames)>;

    virtual ~InternAudioEngine() = default;
    virtual InternAudioFormat inputFormat() = 0;
    virtual void installTap(std::size_t bufferFrames, InternAudioFormat format, Tap tap) = 0;
    virtual void removeTap() = 0;
    /// Throws when the input cannot start.
    virtual void start() = 0;
    virtual void stop() = 0;
};

struct InternRecognitionResult {
    std::string text;
    bool isFinal = false;
    bool operator==(const InternRecognitionResult&) const = default;
};

/// One running recognition: audio goes in from any thread, results come out through the handler given
/// when it started (on any thread).
class InternRecognitionTask {
public:
    virtual ~InternRecognitionTask() = default;
    virtual void append(const std::int16_t* samples, std::size_t frames) = 0;
    /// No more audio: the recogniser finishes what it heard and reports a final result.
    virtual void endAudio() = 0;
    /// Stops at once; the handler is not called afterwards.
    virtual void cancel() = 0;
};

/// A speech recogniser that works on this computer only; audio never leaves it.
class InternSpeechRecognizer {
public:
    /// A result, an error sentence for the log, or both.
    using Handler =
        std::function<void(std::optional<InternRecognitionResult> result, std::optional<std::string> error)>;

    virtual ~InternSpeechRecognizer() = default;
    /// Whether it can recognise right now (its model is loaded).
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    virtual std::shared_ptr<InternRecognitionTask> recognize(InternAudioFormat format, Handler handler) = 0;
};

/// The desktop's speech synthesiser.
class InternSpeechSynthesizer {
public:
    virtual ~InternSpeechSynthesizer() = default;
    /// Cuts off any earlier utterance.
    virtual void speak(const std::string& text, const std::string& languageCode) = 0;
    virtual void stopSpeaking() = 0;
    /// Gets ready to speak without keeping the caller waiting (a synthesiser may take seconds to start), so
    /// the first reply is not held up.
    virtual void prepare() {}
};

/// The calendar assistant's voice: dictation recognised on this computer, and spoken replies.
/// Main thread only. Every callback of a dictation carries its number, so nothing of an ended dictation
/// reaches the caller.
class CustomerInternVoice {
public:
    static constexpr double dictationLimit = 60;
    static constexpr std::size_t tapFrames = 1024;
    static constexpr std::size_t speechLimit = 1000;
    static constexpr const char* unavailableMessage =
        "On-device voice isn't available. Use Type, or check the speech model and the microphone.";
    static constexpr const char* noMicrophoneMessage = "No microphone is available. Use Type.";
    static constexpr const char* stoppedMessage = "Voice stopped. Use Type or try Talk again.";

    struct Backends {
        std::shared_ptr<InternVoicePermissions> permissions;
        std::shared_ptr<InternAudioEngine> engine;
        /// None where this computer has no recogniser for the user's language.
        std::shared_ptr<InternSpeechRecognizer> recognizer;
        std::shared_ptr<InternSpeechSynthesizer> speaker;
    };

    using OnText = std::function<void(const std::string& text)>;
    /// Nothing when the dictation ended normally, else a sentence for the user.
    using OnEnd = std::function<void(const std::optional<std::string>& message)>;

    /// `languageCode` is the user's language ("en" when the locale names none).
    CustomerInternVoice(Backends backends, Scheduler& scheduler, MainThread::Poster toMain,
                        std::string languageCode = "en");
    ~CustomerInternVoice();
    CustomerInternVoice(const CustomerInternVoice&) = delete;
    CustomerInternVoice& operator=(const CustomerInternVoice&) = delete;

    /// None when there is no recogniser; views offer voice only when it exists and works on-device.
    const InternSpeechRecognizer* recognizer() const { return backends_.recognizer.get(); }
    bool supportsOnDeviceRecognition() const;

    /// Asks for the microphone, then speech recognition, and answers whether voice may be used.
    void authorize(std::function<void(bool allowed)> done);
    /// Both permissions are granted now (never asks).
    bool authorized() const;
    /// Starts a dictation; throws InternError unsupported with a sentence, or the engine's own error.
    void start(OnText onText, OnEnd onEnd);
    /// Ends any dictation and any speech at once; calls neither callback.
    void stop();
    /// Reads the text aloud (its first 1000 characters), cutting off any earlier utterance.
    void speak(const std::string& text);
    /// Replies will be spoken: the synthesiser gets ready in the background.
    void prepareSpeech();

    std::uint64_t generation() const { return generation_; }
    bool isListening() const { return recognition_ != nullptr; }

private:
    void handle(std::uint64_t dictation, const std::optional<InternRecognitionResult>& result,
                const std::optional<std::string>& failure, const OnText& onText, const OnEnd& onEnd);

    Backends backends_;
    Scheduler& scheduler_;
    MainThread::Poster toMain_;
    std::string languageCode_;
    std::shared_ptr<InternRecognitionTask> recognition_;
    Scheduled timeout_;
    bool tapped_ = false;
    std::uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode
