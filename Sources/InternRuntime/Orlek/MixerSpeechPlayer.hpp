#pragma once

#include "Audio/AudioOutput.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/Scheduler.hpp"
#include "Orlek/Speaker.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace quillabode::orlek {

/// Speech and blips through the application's mixer: speech buffers play back to back on one stream voice,
/// blips as clips over it. Without a sound device nothing can be heard, so every buffer counts as played on
/// the next turn of the main loop: an utterance still ends and no conversation waits for it.
class MixerSpeechPlayer final : public SpeechPlayer {
public:
    MixerSpeechPlayer(AudioOutput& output, Scheduler& scheduler, MainThread::Poster poster = MainThread::poster());
    ~MixerSpeechPlayer() override;

    void schedule(std::vector<float> samples, std::function<void()> played) override;
    void play() override;
    void endOfSpeech() override;
    void stop() override;
    void overlay(std::vector<float> samples) override;

private:
    std::vector<float> atMixerRate(std::vector<float> samples) const;
    void finished(std::uint64_t serial, AudioStream::BufferID buffer);

    AudioOutput& output_;
    Scheduler& scheduler_;
    MainThread::Poster poster_;
    std::shared_ptr<AudioStream> stream_;
    std::uint64_t serial_ = 0;
    AudioMixer::VoiceID voice_ = 0;
    std::map<std::pair<std::uint64_t, AudioStream::BufferID>, std::function<void()>> waiting_;
    std::vector<Scheduled> silent_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode::orlek
