// PNG decoding: any bytes either decode to an image of the size the header declares, or are refused.
#include "Foundation/PNGCodec.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    // Smaller bounds than the app's keep each run quick; the checks against them are the same code.
    PNGLimits limits;
    limits.maxSide = 2048;
    limits.maxPixels = 1u << 20;
    try {
        const RGBAImage image =
            PNGCodec::decodeBytes(std::string_view(reinterpret_cast<const char*>(data), size), limits);
        const auto again = PNGCodec::decodeBytes(PNGCodec::encode(image), limits);
        if (again.width() != image.width() || again.height() != image.height()) std::abort();
    } catch (const PNGError&) {
    }
    return 0;
}
