#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace quillabode {

/// Mono buffers that one mixer voice plays back to back, without gaps, as they arrive (speech that streams
/// in). The owner appends and closes on its thread; the mixer pulls on the rendering thread.
class AudioStream {
public:
    using BufferID = std::uint64_t;
    /// Called on the rendering thread, outside the stream's lock, when a buffer has been played through.
    using Finished = std::function<void(BufferID)>;

    /// Queues samples at the mixer's rate, -1 … 1. Returns the buffer's number (from 1).
    BufferID append(std::vector<float> samples);
    /// No more buffers will come: the voice ends once the queue is played.
    void close();
    bool isClosed() const;
    /// Drops every queued buffer (no finished calls for them) and returns their numbers.
    std::vector<BufferID> clear();
    void setFinishedHandler(Finished handler);
    /// Closed and nothing left to play.
    bool isDrained() const;

    /// Rendering side: writes up to `frames` samples and returns how many it wrote.
    std::size_t pull(float* mono, std::size_t frames);

private:
    struct Buffer {
        BufferID id;
        std::vector<float> samples;
    };
    mutable std::mutex mutex_;
    std::deque<Buffer> buffers_;
    std::size_t position_ = 0;
    BufferID next_ = 1;
    bool closed_ = false;
    Finished finished_;
};

} // namespace quillabode
