/*
 * Reads PNG files or bytes into premultiplied RGBA images and writes such images back as 8-bit
 * RGBA PNG. Both reading paths check the signature themselves, point libpng at the rest and share
 * `decodeInto`, which reports a Stage; `finish` turns that into an image or a PNGError. Encoding
 * goes the other way through `encodeInto`. The public functions own the buffers and libpng
 * structs, so these are released normally after a jump.
 */
#include "Foundation/PNGCodec.hpp"

#include "Foundation/AtomicFile.hpp"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <png.h>
#include <vector>

namespace quillabode::PNGCodec {

namespace {

// libpng reports errors through longjmp. Every function below that calls setjmp keeps its C++ objects
// with destructors in its caller, so a jump never skips a destructor.

struct ErrorState {
    // A fixed buffer needs no allocation on the way to a jump; longer messages are cut to 255
    // characters.
    char message[256] = {};
};

// libpng requires that an error handler never return, so the text is saved first and the jump then
// lands in the setjmp of `decodeInto` or `encodeInto`.
[[noreturn]] void onError(png_structp png, png_const_charp message) {
    if (auto* state = static_cast<ErrorState*>(png_get_error_ptr(png))) {
        std::snprintf(state->message, sizeof state->message, "%s", message != nullptr ? message : "unknown error");
    }
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

struct MemorySource {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
};

// libpng expects exactly `length` bytes or an error, so a short read may not simply return. The
// offset never passes the size, which keeps the subtraction from wrapping.
void readFromMemory(png_structp png, png_bytep target, png_size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (source == nullptr || length > source->size - source->offset) png_error(png, "file is truncated");
    std::memcpy(target, source->bytes + source->offset, length);
    source->offset += length;
}

// Owns libpng's read structs. libpng keeps the address of `error`, so the object must stay where
// it was built and cannot be copied.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ErrorState error;

    ReadStructs() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    ~ReadStructs() {
        // Covers a constructor that got only halfway: without an info struct only the png struct
        // is freed.
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const std::filesystem::path& path) {
    File file(std::fopen(path.c_str(), "rbe"));
    if (!file) {
        // errno is taken before anything else can change it.
        const std::error_code code(errno, std::generic_category());
        throw FileError("Could not open " + path.string() + ": " + code.message(), code);
    }
    return file;
}

// The size is tested first, so fewer than 8 bytes are never compared.
bool hasSignature(const unsigned char* bytes, std::size_t size) { return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0; }

// How far `decodeInto` got; `limits` and `failed` become different errors in `finish`.
enum class Stage { header, limits, decoded, failed };

// Reads the header, checks the limits and decodes into `pixels` (straight alpha). Keeps no objects
// with destructors of its own.
Stage decodeInto(png_structp png, png_infop info, const PNGLimits& limits, PNGHeader& header,
                 std::vector<unsigned char>& pixels, std::vector<png_bytep>& rows, bool headerOnly) {
    // Returns 0 at first; an error raised by libpng further down comes back here with 1.
    if (setjmp(png_jmpbuf(png))) return Stage::failed;
    // The callers have already consumed the 8 signature bytes, and libpng must not look for them
    // again.
    png_set_sig_bytes(png, 8);
    // Our own limits apply below; lift libpng's default 1,000,000 × 1,000,000 cap out of the way.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    // Comes before the limits, so `readHeader` reports the size even of an image that `decode`
    // would refuse.
    if (headerOnly) return Stage::header;
    // Refuses a huge size before any pixel memory is reserved. The product is taken in 64 bits: in
    // 32 bits, 65,536 × 65,536 would wrap to 0 and pass.
    if (header.width == 0 || header.height == 0 || header.width > limits.maxSide || header.height > limits.maxSide ||
        static_cast<std::uint64_t>(header.width) * header.height > limits.maxPixels)
        return Stage::limits;

    // These describe the pixels as stored in the file. The steps below bring every kind to 8-bit
    // RGBA, the one layout the rest of the code knows.
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Spreads the few grey levels over the full range: in a 2-bit image 1 becomes 85 and 3 becomes
    // 255.
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool transparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparencyChunk) png_set_tRNS_to_alpha(png);
    // Scales instead of dropping the low byte, so a 16-bit 255 becomes 1 rather than 0.
    if (bitDepth == 16) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds opaque alpha only when the file has neither an alpha channel nor a transparency chunk,
    // which was turned into one above.
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !transparencyChunk) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Fixes the output layout, so all conversions must be set before this call.
    png_read_update_info(png, info);
    // The row pointers below allow exactly 4 bytes a pixel, 400 for a width of 100; a longer row
    // would be written past its place.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(header.width) * 4)
        png_error(png, "unexpected row layout");

    pixels.resize(static_cast<std::size_t>(header.width) * header.height * 4);
    rows.resize(header.height);
    // Rows point into `pixels`, which must not be resized from here on. At a width of 10, row 2
    // starts at byte 80.
    for (std::uint32_t row = 0; row < header.height; ++row)
        rows[row] = pixels.data() + static_cast<std::size_t>(row) * header.width * 4;
    png_read_image(png, rows.data());
    return Stage::decoded;
}

// Runs after `decodeInto` has returned, out of reach of its jumps, and so may throw and build
// objects freely.
RGBAImage finish(Stage stage, const ReadStructs& structs, const PNGHeader& header,
                 const std::vector<unsigned char>& pixels) {
    switch (stage) {
    case Stage::failed: throw PNGError(std::string("damaged PNG image: ") + structs.error.message);
    case Stage::limits:
        throw PNGError("PNG image of " + std::to_string(header.width) + " × " + std::to_string(header.height) +
                       " pixels is too large");
    case Stage::header:
    case Stage::decoded: break;
    }
    RGBAImage image(static_cast<int>(header.width), static_cast<int>(header.height));
    std::uint8_t* target = image.data();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // PNG stores colour independent of alpha, while the image holds it multiplied by alpha:
        // red 200 at alpha 128 becomes about 100.
        const RGBAPixel p = RGBAPixel::premultiplied(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
        target[i] = p.red;
        target[i + 1] = p.green;
        target[i + 2] = p.blue;
        target[i + 3] = p.alpha;
    }
    return image;
}

ReadStructs& checked(ReadStructs& structs) {
    if (structs.png == nullptr || structs.info == nullptr) throw PNGError("PNG reader could not be created");
    return structs;
}

// The write side, again without destructors in the jumping function.
struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ErrorState error;

    WriteStructs() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    ~WriteStructs() {
        // As on the read side, a missing info struct is passed as nullptr.
        if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
    WriteStructs(const WriteStructs&) = delete;
    WriteStructs& operator=(const WriteStructs&) = delete;
};

// The io pointer is the output string that `encodeInto` registered.
void writeToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Given explicitly because libpng would otherwise fall back on flushing the io pointer as a FILE.
void flushNothing(png_structp) {}

bool encodeInto(png_structp png, png_infop info, std::string& output, std::uint32_t width, std::uint32_t height,
                std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &output, writeToString, flushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The highest zlib level: slower and usually smaller, with the same pixels.
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

// Past the signature, with libpng reading the rest of `file`.
void startReading(std::FILE* file, ReadStructs& structs) {
    unsigned char signature[8] = {};
    const std::size_t count = std::fread(signature, 1, sizeof signature, file);
    // `count` is below 8 for a short file, which is then reported as not being a PNG.
    if (!hasSignature(signature, count)) throw PNGError("not a PNG image");
    checked(structs);
    png_init_io(structs.png, file);
}

} // namespace

PNGHeader readHeader(const std::filesystem::path& path) {
    File file = openFile(path);
    ReadStructs structs;
    startReading(file.get(), structs);
    PNGHeader header;
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    // With the last argument true, the limits are not consulted and both vectors stay empty.
    const Stage stage = decodeInto(structs.png, structs.info, PNGLimits{}, header, pixels, rows, true);
    if (stage == Stage::failed) throw PNGError(std::string("damaged PNG image: ") + structs.error.message);
    return header;
}

RGBAImage decode(const std::filesystem::path& path, const PNGLimits& limits) {
    File file = openFile(path);
    ReadStructs structs;
    startReading(file.get(), structs);
    PNGHeader header;
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    const Stage stage = decodeInto(structs.png, structs.info, limits, header, pixels, rows, false);
    return finish(stage, structs, header, pixels);
}

RGBAImage decodeBytes(std::string_view bytes, const PNGLimits& limits) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!hasSignature(data, bytes.size())) throw PNGError("not a PNG image");
    ReadStructs structs;
    checked(structs);
    // Starts at 8, past the signature checked above, as `decodeInto` tells libpng. `source` must
    // live until decoding ends, since libpng keeps its address.
    MemorySource source{data, bytes.size(), 8};
    png_set_read_fn(structs.png, &source, readFromMemory);
    PNGHeader header;
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    const Stage stage = decodeInto(structs.png, structs.info, limits, header, pixels, rows, false);
    return finish(stage, structs, header, pixels);
}

std::string encode(const RGBAImage& image) {
    if (image.isEmpty()) throw PNGError("an empty image cannot be written as PNG");
    // A separate buffer for the colours divided by alpha again, as PNG wants them; the image
    // itself is left alone.
    std::vector<unsigned char> straight(image.bytes().size());
    for (std::size_t i = 0; i < straight.size(); i += 4) {
        const RGBAPixel p =
            RGBAPixel{image.data()[i], image.data()[i + 1], image.data()[i + 2], image.data()[i + 3]}.unpremultiplied();
        straight[i] = p.red;
        straight[i + 1] = p.green;
        straight[i + 2] = p.blue;
        straight[i + 3] = p.alpha;
    }
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    // The rows point into `straight`, so both must stay untouched until `encodeInto` returns.
    std::vector<png_bytep> rows(height);
    for (std::uint32_t row = 0; row < height; ++row)
        rows[row] = straight.data() + static_cast<std::size_t>(row) * width * 4;
    WriteStructs structs;
    if (structs.png == nullptr || structs.info == nullptr) throw PNGError("PNG writer could not be created");
    std::string output;
    // Whatever part of the output was already produced is dropped with the exception.
    if (!encodeInto(structs.png, structs.info, output, width, height, rows))
        throw PNGError(std::string("PNG image could not be written: ") + structs.error.message);
    return output;
}

// The image is encoded in full first, so a failure there leaves the file as it was.
void write(const std::filesystem::path& path, const RGBAImage& image) { writeFileAtomically(path, encode(image)); }

} // namespace quillabode::PNGCodec
