#pragma once

#include "Foundation/RGBAImage.hpp"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillabode {

/// A PNG file that cannot be read: not a PNG, damaged, or larger than the caller allows.
class PNGError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The size a PNG file declares in its header, before anything is decoded.
struct PNGHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PNGHeader&) const = default;
};

/// Bounds on what a decode may allocate; checked against the declared size before decoding.
struct PNGLimits {
    std::uint32_t maxSide = 16384;
    /// 64 Mi pixels: 256 MiB of RGBA at most.
    std::uint64_t maxPixels = 64ull << 20;
};

/// PNG reading and writing through libpng. Palette, grey, 16-bit, transparency chunks and interlaced
/// files are all turned into premultiplied 8-bit RGBA; anything else fails with a PNGError.
namespace PNGCodec {

/// Reads only the signature and the header chunk. Throws PNGError (or FileError when it cannot open the file).
PNGHeader readHeader(const std::filesystem::path& path);

/// Decodes the first image of the file. Throws PNGError, or FileError when the file cannot be opened.
RGBAImage decode(const std::filesystem::path& path, const PNGLimits& limits = {});
RGBAImage decodeBytes(std::string_view bytes, const PNGLimits& limits = {});

/// The image as an 8-bit RGBA PNG with straight alpha. Throws PNGError.
std::string encode(const RGBAImage& image);
/// encode() written atomically to the path. Throws PNGError or FileError.
void write(const std::filesystem::path& path, const RGBAImage& image);

} // namespace PNGCodec

} // namespace quillabode
