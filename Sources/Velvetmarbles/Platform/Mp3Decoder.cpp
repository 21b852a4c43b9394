/*
 * Decodes a whole MP3 file into memory in one call. It opens the file with every rate allowed,
 * learns the actual rate and channel count, pins that format, and then appends blocks of float
 * samples until the stream ends. Every failure leaves as an exception, and the handle's deleter
 * releases the decoder on the way out.
 */
#include "Platform/Mp3Decoder.hpp"

#include <mpg123.h>

#include <memory>

namespace quillabode {

namespace {

struct HandleDeleter {
    // The file is closed first, since the handle is no longer usable once deleted.
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

} // namespace

AudioClip Mp3Decoder::load(const std::filesystem::path& path) {
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &error));
    if (!handle) throw Mp3DecodeError("The MP3 decoder could not be started.");
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // Every rate and channel count the file may have, always as float samples.
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) throw Mp3DecodeError("The MP3 file could not be read.");

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
        throw Mp3DecodeError("The file is not MP3 audio.");
    if (channels != 1 && channels != 2) throw Mp3DecodeError("The MP3 file has more than two channels.");
    // The format is fixed from here on: a change mid-file would mix two layouts into one buffer.
    mpg123_format_none(handle.get());
    mpg123_format(handle.get(), rate, channels, MPG123_ENC_FLOAT_32);

    AudioClip clip;
    clip.sampleRate = static_cast<int>(rate);
    clip.channels = channels;
    // The limit counts single samples, not frames: 120 seconds of stereo at 44100 Hz allow 120 *
    // 44100 * 2 = 10584000.
    const auto limit =
        static_cast<std::size_t>(maximumSeconds * static_cast<double>(rate)) * static_cast<std::size_t>(channels);
    std::vector<unsigned char> buffer(16384);
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(handle.get(), buffer.data(), buffer.size(), &done);
        const auto* samples = reinterpret_cast<const float*>(buffer.data());
        // Samples are kept before the result is examined, because the read that reports the end
        // may still deliver some.
        clip.samples.insert(clip.samples.end(), samples, samples + done / sizeof(float));
        // Checking after each block bounds the overshoot to one buffer, 16384 bytes or 4096
        // floats.
        if (clip.samples.size() > limit) throw Mp3DecodeError("The MP3 file is too long.");
        if (result == MPG123_DONE) break;
        // A format notice is not an end or a failure, so reading goes on.
        if (result == MPG123_NEW_FORMAT) continue;
        if (result != MPG123_OK) throw Mp3DecodeError("The MP3 file is damaged.");
    }
    if (clip.frames() == 0) throw Mp3DecodeError("The file is not MP3 audio.");
    return clip;
}

} // namespace quillabode
