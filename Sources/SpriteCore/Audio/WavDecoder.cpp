/*
 * Turns the bytes of a WAV file into float samples from -1 to 1. decode walks the chunks to find
 * the format and the sample data, checks the format, then converts each sample through sampleAt,
 * which relies on those checks. Problems leave as a WavDecodeError carrying the sentence from
 * describe. The load functions read a file first, and the second one also resamples the result.
 */
#include "Audio/WavDecoder.hpp"

#include "Foundation/AtomicFile.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace quillabode {

std::string_view describe(WavError error) {
    switch (error) {
    case WavError::unreadable: return "The sound file could not be read.";
    case WavError::notWave: return "The file is not a WAV sound.";
    case WavError::malformed: return "The WAV file is damaged or incomplete.";
    case WavError::unsupportedEncoding: return "The WAV file's sample encoding is not supported.";
    case WavError::unsupportedChannels: return "The WAV file has more than two channels.";
    case WavError::unsupportedRate: return "The WAV file's sample rate is not between 8000 and 192000 Hz.";
    case WavError::tooLong: return "The WAV file is longer than two minutes.";
    }
    // Reached only by a value outside the enumerators.
    return "The sound file could not be read.";
}

namespace {

constexpr std::uint16_t formatPCM = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;
// The tail shared by the standard sub-format GUIDs (KSDATAFORMAT_SUBTYPE_*), after the format code.
constexpr unsigned char subformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened to unsigned before shifting, because a top byte of 128 or more would not
// fit a signed int.
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Format {
    std::uint16_t code = 0;
    int channels = 0;
    std::uint32_t rate = 0;
    int blockAlign = 0;
    int bits = 0;
};

// Reads the fields of a format chunk but leaves judging them to decode. The fixed part takes 16
// bytes, so a smaller chunk is refused before anything is read.
Format readFormat(const unsigned char* p, std::size_t size) {
    if (size < 16) throw WavDecodeError(WavError::malformed);
    Format format;
    format.code = u16(p);
    format.channels = u16(p + 2);
    format.rate = u32(p + 4);
    format.blockAlign = u16(p + 12);
    format.bits = u16(p + 14);
    if (format.code == formatExtensible) {
        // The extensible form needs 40 bytes: the sub-format GUID starts at byte 24 and is 16
        // long. The extension's own size field, at byte 16, must cover at least 22 bytes.
        if (size < 40 || u16(p + 16) < 22) throw WavDecodeError(WavError::malformed);
        const unsigned char* guid = p + 24;
        if (std::memcmp(guid + 2, subformatTail, sizeof subformatTail) != 0)
            throw WavDecodeError(WavError::unsupportedEncoding);
        // The first two bytes of the GUID hold the real format code. Putting it in place of the
        // extensible code lets decode treat both forms alike.
        format.code = u16(guid);
    }
    return format;
}

// Converts one little-endian sample. Nothing is checked here: a float that is not 32 bits is read
// as 64, and an integer of a size not listed is read as 32, so decode must have refused other
// sizes first.
float sampleAt(const unsigned char* p, const Format& format) {
    if (format.code == formatFloat) {
        if (format.bits == 32) {
            float value;
            std::uint32_t raw = u32(p);
            // Copying the bits reinterprets them as a float without breaking the aliasing rules; a
            // cast would convert the number instead.
            std::memcpy(&value, &raw, sizeof value);
            return value;
        }
        const std::uint64_t raw = static_cast<std::uint64_t>(u32(p)) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
        double value;
        std::memcpy(&value, &raw, sizeof value);
        return static_cast<float>(value);
    }
    switch (format.bits) {
    // Byte 0 gives -1, 128 gives 0 and 255 gives about 0.992.
    case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f; // 8-bit WAV is unsigned
    case 16: return static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
    case 24: {
        // The three bytes go into the top of the 32-bit word so that the sign bit lands in place.
        // The low byte stays zero, so dividing by 256 is exact: FF FF FF becomes -256, then -1,
        // the smallest step below zero.
        const auto raw =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                      static_cast<std::uint32_t>(p[2]) << 24);
        return static_cast<float>(raw / 256) / 8388608.0f;
    }
    // The division is done in double because a float cannot hold every 32-bit integer exactly.
    default: return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32(p))) / 2147483648.0);
    }
}

} // namespace

AudioClip WavDecoder::decode(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        throw WavDecodeError(WavError::notWave);

    std::optional<Format> format;
    const unsigned char* samples = nullptr;
    std::size_t sampleBytes = 0;
    std::size_t offset = 12;
    // Fewer than 8 bytes left cannot hold a chunk header and end the walk. That also covers an odd
    // last chunk without its padding byte, where offset lands one past the end.
    while (offset + 8 <= size) {
        const unsigned char* header = data + offset;
        const std::size_t chunkSize = u32(header + 4);
        const std::size_t body = offset + 8;
        // The loop condition guarantees that body is not past size, so the subtraction cannot wrap
        // around. Comparing this way also avoids adding a large chunk size to an offset.
        if (chunkSize > size - body) throw WavDecodeError(WavError::malformed);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            format = readFormat(header + 8, chunkSize);
        } else if (std::memcmp(header, "data", 4) == 0) {
            samples = data + body;
            sampleBytes = chunkSize;
            // The walk stops at the first data chunk, so a format chunk that comes after it is not
            // seen and the file counts as malformed.
            break;
        }
        // Chunks are padded to an even length.
        offset = body + chunkSize + (chunkSize & 1);
    }
    if (!format || samples == nullptr) throw WavDecodeError(WavError::malformed);

    const bool integer = format->code == formatPCM &&
                         (format->bits == 8 || format->bits == 16 || format->bits == 24 || format->bits == 32);
    const bool floating = format->code == formatFloat && (format->bits == 32 || format->bits == 64);
    if (!integer && !floating) throw WavDecodeError(WavError::unsupportedEncoding);
    if (format->channels < 1) throw WavDecodeError(WavError::malformed);
    if (format->channels > 2) throw WavDecodeError(WavError::unsupportedChannels);
    if (format->rate < static_cast<std::uint32_t>(minimumRate) ||
        format->rate > static_cast<std::uint32_t>(maximumRate))
        throw WavDecodeError(WavError::unsupportedRate);
    const int bytesPerSample = format->bits / 8;
    // 16-bit stereo must have a block of 2 * 2 = 4 bytes. Past this check the block size is at
    // least 1, which the division below needs, and the sample loop can step by bytesPerSample
    // without leaving the data.
    if (format->blockAlign != bytesPerSample * format->channels) throw WavDecodeError(WavError::malformed);

    // Rounds down, so an incomplete last frame is dropped: 10 bytes in blocks of 4 give 2 frames.
    const std::size_t frames = sampleBytes / static_cast<std::size_t>(format->blockAlign);
    // Checked before the samples are allocated. At 48000 Hz the limit is 5,760,000 frames, and
    // exactly that many still pass.
    if (static_cast<double>(frames) > maximumSeconds * format->rate) throw WavDecodeError(WavError::tooLong);

    AudioClip clip;
    clip.sampleRate = static_cast<int>(format->rate);
    clip.channels = format->channels;
    clip.samples.resize(frames * static_cast<std::size_t>(format->channels));
    for (std::size_t i = 0; i < clip.samples.size(); ++i) {
        // A float sample of 1.5 becomes 1, but an infinity becomes silence instead of full volume.
        const float value = sampleAt(samples + i * static_cast<std::size_t>(bytesPerSample), *format);
        // Float files may hold anything; keep the mix sane.
        clip.samples[i] = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    }
    return clip;
}

AudioClip WavDecoder::load(const std::filesystem::path& path) {
    std::error_code error;
    const auto bytes = readWholeFile(path, error);
    // The system's error code is dropped; callers only learn that the file was unreadable.
    if (!bytes) throw WavDecodeError(WavError::unreadable);
    return decode(*bytes);
}

AudioClip WavDecoder::load(const std::filesystem::path& path, int rate) { return load(path).resampled(rate); }

} // namespace quillabode
