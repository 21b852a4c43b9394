/*
 * A locked queue between the thread that appends buffers and the one that pulls samples. Position_
 * counts the samples already read from the front buffer, so a pull may end inside a buffer and the
 * next one resumes there.
 */
#include "Audio/AudioStream.hpp"

#include <algorithm>

namespace quillabode {

AudioStream::BufferID AudioStream::append(std::vector<float> samples) {
    std::lock_guard lock(mutex_);
    const BufferID id = next_++;
    buffers_.push_back(Buffer{id, std::move(samples)});
    return id;
}

void AudioStream::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

bool AudioStream::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::vector<AudioStream::BufferID> AudioStream::clear() {
    std::lock_guard lock(mutex_);
    std::vector<BufferID> dropped;
    for (const auto& buffer : buffers_)
        dropped.push_back(buffer.id);
    buffers_.clear();
    // The position belonged to a buffer that is gone; left as it was, it would skip the start of
    // the next one appended.
    position_ = 0;
    return dropped;
}

void AudioStream::setFinishedHandler(Finished handler) {
    std::lock_guard lock(mutex_);
    finished_ = std::move(handler);
}

bool AudioStream::isDrained() const {
    std::lock_guard lock(mutex_);
    return closed_ && buffers_.empty();
}

std::size_t AudioStream::pull(float* mono, std::size_t frames) {
    std::vector<BufferID> done;
    Finished finished;
    std::size_t written = 0;
    {
        std::lock_guard lock(mutex_);
        while (written < frames && !buffers_.empty()) {
            auto& buffer = buffers_.front();
            // With buffers of 100 and 50 samples, a pull of 120 takes 100, then 20, and leaves
            // position_ at 20. An empty buffer copies nothing and is finished at once.
            const std::size_t count = std::min(frames - written, buffer.samples.size() - position_);
            std::copy_n(buffer.samples.data() + position_, count, mono + written);
            written += count;
            position_ += count;
            if (position_ >= buffer.samples.size()) {
                done.push_back(buffer.id);
                buffers_.pop_front();
                position_ = 0;
            }
        }
        finished = finished_;
    }
    if (finished)
        for (const BufferID id : done)
            finished(id);
    return written;
}

} // namespace quillabode
