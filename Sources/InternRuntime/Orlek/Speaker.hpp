#pragma once

#include "Foundation/Scheduler.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/InternLog.hpp"
#include "Orlek/SpeechAudio.hpp"
#include "Orlek/SpeechCache.hpp"
#include "Orlek/Voice.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillabode::orlek {

/// Where speech and blips are heard. Everything is called on the main thread; `played` callbacks come back
/// on it too.
class SpeechPlayer {
public:
    virtual ~SpeechPlayer() = default;
    /// Queues mono samples at speechRate; `played` runs once they have been heard (or could not be).
    virtual void schedule(std::vector<float> samples, std::function<void()> played) = 0;
    /// Starts (or keeps) playing the queue.
    virtual void play() = 0;
    /// No more buffers come for now: playing may rest once the queue is through.
    virtual void endOfSpeech() = 0;
    /// Drops the queue (their `played` never run) and pauses.
    virtual void stop() = 0;
    /// Plays the samples at once over whatever speech is playing, which goes on (a page turn's tick must not
    /// cut a line short).
    virtual void overlay(std::vector<float> samples) = 0;
};

/// The intern's voice: streams a line from the cloud voice service and plays it as it arrives, from the
/// phrase cache when it holds the line, and plays blips. Everything on the main thread.
class Speaker {
public:
    using Started = std::function<void()>;
    using Ended = std::function<void(std::optional<VoiceError>)>;

    struct Options {
        std::string origin = voiceServiceOrigin;
        /// The launch argument "--mute-intern-for-testing".
        bool mutedForTesting = false;
    };

    Speaker(const Config& config, InternLog& log, Scheduler& scheduler, SpeechPlayer& player, VoiceTransport& transport,
            SpeechCache cache, Options options);
    ~Speaker();

    /// Speaks the text: `onStart` once when the voice begins, then `onEnd` once when it has ended. Once the
    /// utterance is superseded by stop() or another say(), a callback not yet called is never called.
    void say(const std::string& text, Started onStart, Ended onEnd);
    void blip(Blip blip);
    void stop();

    /// The voice: "VOICE_ID", else the default.
    std::string voiceID() const;
    /// The phrase's cache file, nullopt for a text over 60 characters.
    std::optional<std::filesystem::path> cacheURL(const std::string& text) const;
    bool muted() const;

private:
    struct Utterance;
    void stream(const std::shared_ptr<Utterance>& utterance, const std::string& text, bool cacheable);
    void schedule(const std::shared_ptr<Utterance>& utterance, std::string_view bytes);
    void begin(const std::shared_ptr<Utterance>& utterance);
    void finishCheck(const std::shared_ptr<Utterance>& utterance);
    void fail(const std::shared_ptr<Utterance>& utterance, VoiceError error);
    bool current(const std::shared_ptr<Utterance>& utterance) const;

    const Config& config_;
    InternLog& log_;
    Scheduler& scheduler_;
    SpeechPlayer& player_;
    VoiceTransport& transport_;
    SpeechCache cache_;
    Options options_;
    std::unique_ptr<VoiceCall> call_;
    Scheduled failure_;
    long generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode::orlek
