#pragma once

#include "Audio/AudioClip.hpp"

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace quillabode {

enum class WavError {
    /// The file could not be read at all.
    unreadable,
    /// No RIFF/WAVE header.
    notWave,
    /// A chunk runs past the end, a required chunk is missing or the format is inconsistent.
    malformed,
    /// Compressed audio, or a sample size we do not read.
    unsupportedEncoding,
    /// More than two channels.
    unsupportedChannels,
    /// A sample rate outside 8 000 … 192 000 Hz.
    unsupportedRate,
    /// Longer than WavDecoder::maximumSeconds.
    tooLong,
};

/// One fixed sentence per error.
std::string_view describe(WavError error);

class WavDecodeError : public std::runtime_error {
public:
    explicit WavDecodeError(WavError error) : std::runtime_error(std::string(describe(error))), error_(error) {}
    WavError error() const { return error_; }

private:
    WavError error_;
};

/// Reads RIFF WAVE files: integer PCM of 8, 16, 24 or 32 bits and IEEE floating point of 32 or
/// 64 bits, plain or in the extensible format, mono or stereo, 8 000 … 192 000 Hz. Anything else is
/// refused with a WavDecodeError rather than played as noise.
class WavDecoder {
public:
    /// Our sounds are short cues; the cap keeps a stray large file from taking memory.
    static constexpr double maximumSeconds = 120;
    static constexpr int minimumRate = 8000;
    static constexpr int maximumRate = 192000;

    /// Decodes the bytes of a whole file at the file's own rate.
    static AudioClip decode(std::string_view bytes);
    /// Reads and decodes a file.
    static AudioClip load(const std::filesystem::path& path);
    /// Reads and decodes a file, resampled to the given rate (how a player prepares its sound).
    static AudioClip load(const std::filesystem::path& path, int rate);
};

} // namespace quillabode
