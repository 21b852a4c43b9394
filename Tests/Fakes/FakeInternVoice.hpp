/*
 * Stands in for the microphone, recogniser, synthesiser and permission prompts of a voice, without
 * devices or threads of its own. Audio goes in through feed(), which runs the installed tap on the
 * caller's thread; results come back through deliver() on a recognition task, which runs the
 * handler given to recognize(). The rest is counters and flags that a test sets beforehand or
 * reads afterwards.
 */
#pragma once

#include "Intern/CustomerInternVoice.hpp"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillabode::testing {

/// Permissions that answer as the test says and count the prompts shown.
class FakeVoicePermissions final : public InternVoicePermissions {
public:
    InternVoiceAuthorization microphoneStatus = InternVoiceAuthorization::authorized;
    InternVoiceAuthorization speechStatus = InternVoiceAuthorization::authorized;
    bool grantMicrophone = true;
    bool grantSpeech = true;
    int microphonePrompts = 0;
    int speechPrompts = 0;

    InternVoiceAuthorization microphone() const override { return microphoneStatus; }
    void requestMicrophone(std::function<void(bool)> done) override {
        ++microphonePrompts;
        // The status changes before the callback runs, so code that checks it again from there
        // sees the new answer.
        microphoneStatus = grantMicrophone ? InternVoiceAuthorization::authorized : InternVoiceAuthorization::denied;
        done(grantMicrophone);
    }
    InternVoiceAuthorization speechRecognition() const override { return speechStatus; }
    void requestSpeechRecognition(std::function<void(bool)> done) override {
        ++speechPrompts;
        speechStatus = grantSpeech ? InternVoiceAuthorization::authorized : InternVoiceAuthorization::denied;
        done(grantSpeech);
    }
};

/// A microphone the test feeds by hand.
class FakeAudioEngine final : public InternAudioEngine {
public:
    InternAudioFormat format{16000, 1};
    bool failStart = false;
    bool running = false;
    Tap tap;
    std::size_t tapFrames = 0;
    int starts = 0;

    InternAudioFormat inputFormat() override { return format; }
    void installTap(std::size_t bufferFrames, InternAudioFormat, Tap newTap) override {
        // One tap at a time: a caller must remove the old one before installing another, or this
        // throws and the old tap stays.
        if (tap) throw std::logic_error("a tap is already installed");
        tapFrames = bufferFrames;
        tap = std::move(newTap);
    }
    void removeTap() override { tap = nullptr; }
    void start() override {
        // Counts the attempt before it can fail, so a failed start shows in starts while running
        // keeps its earlier value.
        ++starts;
        if (failStart) throw std::runtime_error("the input would not start");
        running = true;
    }
    void stop() override { running = false; }
    /// Delivers one buffer of silence through the tap.
    void feed(std::size_t frames) {
        std::vector<std::int16_t> samples(frames);
        // Does not look at running: frames reach the tap whenever one is installed and are dropped
        // otherwise. At 16000 Hz mono, feed(1600) is 0.1 s.
        if (tap) tap(samples.data(), samples.size());
    }
};

// A recognition task that counts the frames appended and discards the samples. The lock lets one
// thread append while another reads the count. Ending or cancelling just sets a flag.
class FakeRecognitionTask final : public InternRecognitionTask {
public:
    explicit FakeRecognitionTask(InternSpeechRecognizer::Handler handler) : handler_(std::move(handler)) {}
    void append(const std::int16_t*, std::size_t frames) override {
        std::lock_guard lock(mutex_);
        frames_ += frames;
    }
    void endAudio() override { ended_ = true; }
    void cancel() override { cancelled_ = true; }

    /// Reports as the recogniser would, from its own thread (the caller's here).
    void deliver(std::optional<InternRecognitionResult> result, std::optional<std::string> error = std::nullopt) {
        // Not held back by endAudio() or cancel(), so a test can also send a result that arrives
        // late.
        handler_(std::move(result), std::move(error));
    }
    std::size_t frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    bool ended() const { return ended_; }
    bool cancelled() const { return cancelled_; }

private:
    InternSpeechRecognizer::Handler handler_;
    mutable std::mutex mutex_;
    std::size_t frames_ = 0;
    bool ended_ = false;
    bool cancelled_ = false;
};

class FakeSpeechRecognizer final : public InternSpeechRecognizer {
public:
    bool available = true;
    bool onDevice = true;
    std::vector<std::shared_ptr<FakeRecognitionTask>> tasks;

    bool isAvailable() const override { return available; }
    bool supportsOnDeviceRecognition() const override { return onDevice; }
    std::shared_ptr<InternRecognitionTask> recognize(InternAudioFormat, Handler handler) override {
        // Kept here as well as returned, so the test can drive the task through tasks. Neither
        // available nor onDevice is consulted.
        tasks.push_back(std::make_shared<FakeRecognitionTask>(std::move(handler)));
        return tasks.back();
    }
};

/// Records what is spoken and when speech is cut off.
class FakeSpeechSynthesizer final : public InternSpeechSynthesizer {
public:
    std::vector<std::pair<std::string, std::string>> spoken;
    int stops = 0;
    int preparations = 0;
    bool speaking = false;

    void prepare() override { ++preparations; }

    void speak(const std::string& text, const std::string& languageCode) override {
        spoken.emplace_back(text, languageCode);
        // Stays true until stopSpeaking(), since nothing here finishes an utterance by itself.
        speaking = true;
    }
    void stopSpeaking() override {
        ++stops;
        speaking = false;
    }
};

/// The four doubles together, as a voice takes them.
struct FakeVoiceBackends {
    std::shared_ptr<FakeVoicePermissions> permissions = std::make_shared<FakeVoicePermissions>();
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>();
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    std::shared_ptr<FakeSpeechSynthesizer> speaker = std::make_shared<FakeSpeechSynthesizer>();

    CustomerInternVoice::Backends backends(bool withRecognizer = true) const {
        // Shares ownership, so the test can still steer the doubles after the voice has them.
        // Without a recogniser its slot is null.
        return {permissions, engine, withRecognizer ? recognizer : nullptr, speaker};
    }
};

} // namespace quillabode::testing
