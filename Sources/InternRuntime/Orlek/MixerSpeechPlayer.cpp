/*
 * Feeds speech buffers into one audio stream and reports each of them once it has been played.
 * Scheduling appends a buffer and keeps its callback in a map; the stream's finished handler, on
 * the rendering thread, posts to the main thread, where the callback is looked up and run.
 * Starting the voice has an effect only once a buffer has created the stream, so callers schedule
 * first and play afterwards.
 */
#include "Orlek/MixerSpeechPlayer.hpp"

#include "Audio/AudioClip.hpp"

namespace quillabode::orlek {

MixerSpeechPlayer::MixerSpeechPlayer(AudioOutput& output, Scheduler& scheduler, MainThread::Poster poster)
    : output_(output), scheduler_(scheduler), poster_(std::move(poster)) {}

MixerSpeechPlayer::~MixerSpeechPlayer() {
    *alive_ = false;
    stop();
}

std::vector<float> MixerSpeechPlayer::atMixerRate(std::vector<float> samples) const {
    const int rate = output_.mixer().sampleRate();
    if (rate == speechRate) return samples;
    AudioClip clip;
    clip.sampleRate = speechRate;
    clip.channels = 1;
    clip.samples = std::move(samples);
    return clip.resampled(rate).samples;
}

void MixerSpeechPlayer::schedule(std::vector<float> samples, std::function<void()> played) {
    std::erase_if(silent_, [](const Scheduled& item) { return !item.isActive(); });
    if (!output_.isAvailable()) {
        silent_.push_back(scheduler_.after(0, std::move(played)));
        return;
    }
    // A closed stream belongs to an utterance that has ended, so the first buffer after
    // endOfSpeech opens a new stream. Its new serial keeps equal buffer ids of different streams
    // apart in waiting_.
    if (!stream_ || stream_->isClosed()) {
        stream_ = std::make_shared<AudioStream>();
        const std::uint64_t serial = ++serial_;
        stream_->setFinishedHandler(
            [this, serial, poster = poster_, alive = std::weak_ptr<bool>(alive_)](AudioStream::BufferID buffer) {
                // On the rendering thread: hand over to the main thread, where the player may be gone.
                poster([this, serial, buffer, alive] {
                    if (!alive.expired()) finished(serial, buffer);
                });
            });
    }
    const auto id = stream_->append(atMixerRate(std::move(samples)));
    waiting_[{serial_, id}] = std::move(played);
}

void MixerSpeechPlayer::finished(std::uint64_t serial, AudioStream::BufferID buffer) {
    const auto found = waiting_.find({serial, buffer});
    if (found == waiting_.end()) return;
    // Moved out and erased before the call, because the callback may come back into stop or
    // schedule and change the map.
    auto played = std::move(found->second);
    waiting_.erase(found);
    if (played) played();
}

void MixerSpeechPlayer::play() {
    if (!stream_ || !output_.isAvailable()) return;
    if (voice_ != 0 && output_.mixer().isPlaying(voice_)) return;
    voice_ = output_.mixer().play(stream_, 1.0);
}

void MixerSpeechPlayer::endOfSpeech() {
    if (stream_) stream_->close();
}

void MixerSpeechPlayer::stop() {
    silent_.clear();
    // Late reports from the rendering thread then find no entry in finished and are dropped, so no
    // callback of stopped speech runs.
    waiting_.clear();
    if (stream_) {
        stream_->clear();
        stream_->close();
        stream_.reset();
    }
    if (voice_ != 0) output_.mixer().stop(voice_);
    voice_ = 0;
}

void MixerSpeechPlayer::overlay(std::vector<float> samples) {
    // A voice of its own, mixed over the speech stream.
    if (!output_.isAvailable()) return;
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = speechRate;
    clip->channels = 1;
    clip->samples = std::move(samples);
    output_.mixer().play(std::shared_ptr<const AudioClip>(std::move(clip)), 1.0, 0);
}

} // namespace quillabode::orlek
