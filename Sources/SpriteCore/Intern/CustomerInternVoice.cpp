/*
 * Runs one dictation at a time between a microphone, a speech recogniser and a scheduler, and
 * reads replies aloud through a synthesiser. A dictation goes from start, which wires audio into a
 * recognition task, through handle, which passes text on, to stop, which takes the wiring down.
 * generation_ ties these together: stop raises it, so a callback carrying an older number finds a
 * mismatch and does nothing. Recogniser results hop to the main thread first, since the members
 * have no lock.
 */
#include "Intern/CustomerInternVoice.hpp"

#include "Foundation/Logger.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/InternError.hpp"

namespace quillabode {

CustomerInternVoice::CustomerInternVoice(Backends backends, Scheduler& scheduler, MainThread::Poster toMain,
                                         std::string languageCode)
    : backends_(std::move(backends)), scheduler_(scheduler), toMain_(std::move(toMain)),
      languageCode_(languageCode.empty() ? std::string("en") : std::move(languageCode)) {}

// Closures already posted to the main thread may outlive this object. They share the flag and read
// it before they touch self, so a late result is dropped instead of reaching a destroyed voice.
CustomerInternVoice::~CustomerInternVoice() {
    *alive_ = false;
    stop();
}

bool CustomerInternVoice::supportsOnDeviceRecognition() const {
    return backends_.recognizer && backends_.recognizer->supportsOnDeviceRecognition();
}

bool CustomerInternVoice::authorized() const {
    return backends_.permissions && backends_.permissions->microphone() == InternVoiceAuthorization::authorized &&
           backends_.permissions->speechRecognition() == InternVoiceAuthorization::authorized;
}

void CustomerInternVoice::authorize(std::function<void(bool)> done) {
    if (!supportsOnDeviceRecognition() || !backends_.permissions) {
        done(false);
        return;
    }
    auto permissions = backends_.permissions;
    // The speech question comes only after the microphone is settled, and never after a refusal.
    auto askSpeech = [permissions, done] {
        if (permissions->speechRecognition() == InternVoiceAuthorization::notDetermined) {
            permissions->requestSpeechRecognition([done](bool granted) { done(granted); });
            return;
        }
        done(permissions->speechRecognition() == InternVoiceAuthorization::authorized);
    };
    switch (permissions->microphone()) {
    case InternVoiceAuthorization::authorized: askSpeech(); return;
    case InternVoiceAuthorization::notDetermined:
        permissions->requestMicrophone([askSpeech, done](bool granted) {
            if (granted)
                askSpeech();
            else
                done(false);
        });
        return;
    case InternVoiceAuthorization::denied:
    case InternVoiceAuthorization::restricted: done(false); return;
    }
}

void CustomerInternVoice::start(OnText onText, OnEnd onEnd) {
    stop();
    // The number is read after stop has raised it. On a new object stop moves 0 to 1, so this
    // dictation is 1; the next stop makes it 2 and late callbacks of dictation 1 no longer match.
    const std::uint64_t dictation = generation_;
    auto& recognizer = backends_.recognizer;
    if (!authorized() || !recognizer || !recognizer->isAvailable() || !recognizer->supportsOnDeviceRecognition())
        throw InternError::unsupported(unavailableMessage);
    // Without an engine the default format has rate 0, so the next check throws; past it the
    // engine is known to exist and is used without a null test.
    const InternAudioFormat format = backends_.engine ? backends_.engine->inputFormat() : InternAudioFormat{};
    if (!(format.sampleRate > 0) || format.channels <= 0) throw InternError::unsupported(noMicrophoneMessage);

    // Results come on the recogniser's thread; only the main thread touches the voice.
    auto handler = [toMain = toMain_, alive = alive_, self = this, dictation, onText,
                    onEnd](std::optional<InternRecognitionResult> result, std::optional<std::string> failure) {
        if (!toMain) return;
        toMain([alive, self, dictation, onText, onEnd, result = std::move(result), failure = std::move(failure)] {
            if (!*alive) return;
            self->handle(dictation, result, failure, onText, onEnd);
        });
    };
    auto task = recognizer->recognize(format, std::move(handler));
    if (!task) throw InternError::unsupported(unavailableMessage);
    // The tap holds the task alone, never the voice.
    backends_.engine->installTap(
        tapFrames, format, [task](const std::int16_t* samples, std::size_t frames) { task->append(samples, frames); });
    tapped_ = true;
    recognition_ = task;
    try {
        backends_.engine->start();
    } catch (...) {
        // stop removes the tap and cancels the task just recorded, so a failed start leaves
        // isListening false; the caller gets the exception and no onEnd.
        stop();
        throw;
    }
    // Running out of time counts as a normal end: onEnd gets no message.
    timeout_ = scheduler_.after(dictationLimit, [this, dictation, onEnd] {
        if (generation_ != dictation) return;
        stop();
        if (onEnd) onEnd(std::nullopt);
    });
}

void CustomerInternVoice::handle(std::uint64_t dictation, const std::optional<InternRecognitionResult>& result,
                                 const std::optional<std::string>& failure, const OnText& onText, const OnEnd& onEnd) {
    if (generation_ != dictation) return;
    // A partial result is passed on and the dictation continues. A final result or a failure ends
    // it; when text and a failure come together, the text is delivered first, then onEnd with
    // stoppedMessage. The failure's own words go to the log alone.
    if (result) {
        if (onText) onText(result->text);
        if (!result->isFinal && !failure) return;
    } else if (!failure) {
        return;
    }
    if (failure) Log::info("Dictation stopped: " + *failure);
    // Stopping first lets onEnd start a new dictation without this call then ending it.
    stop();
    if (onEnd) onEnd(failure ? std::optional<std::string>(stoppedMessage) : std::nullopt);
}

void CustomerInternVoice::stop() {
    ++generation_;
    timeout_.cancel();
    if (backends_.engine) backends_.engine->stop();
    if (tapped_) {
        backends_.engine->removeTap();
        tapped_ = false;
    }
    if (recognition_) {
        recognition_->endAudio();
        recognition_->cancel();
        recognition_.reset();
    }
    if (backends_.speaker) backends_.speaker->stopSpeaking();
}

void CustomerInternVoice::speak(const std::string& text) {
    if (text.empty() || !backends_.speaker) return;
    backends_.speaker->stopSpeaking();
    backends_.speaker->speak(UnicodeText::prefixGraphemes(text, speechLimit), languageCode_);
}

void CustomerInternVoice::prepareSpeech() {
    if (backends_.speaker) backends_.speaker->prepare();
}

} // namespace quillabode
