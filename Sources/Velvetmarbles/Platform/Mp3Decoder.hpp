#pragma once

#include "Audio/AudioClip.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quillabode {

/// An MP3 file that could not be read or decoded; the message is a fixed sentence.
class Mp3DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Decodes whole MP3 files with libmpg123 into float samples at the file's own rate. The encoder's
/// delay and padding are dropped (gapless decoding), so a clip starts on its first real sample.
class Mp3Decoder {
public:
    /// Our clips are short cues; the cap keeps a stray large file from taking memory.
    static constexpr double maximumSeconds = 120;

    /// Throws Mp3DecodeError when the file is missing, not MP3, more than stereo or too long.
    static AudioClip load(const std::filesystem::path& path);
};

} // namespace quillabode
