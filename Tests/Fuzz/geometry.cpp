// The stored geometry texts: a parsed point, size or rectangle writes back to a text that parses to it.
#include "Foundation/Geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto point = pointFromString(text)) {
        if (pointFromString(toString(*point)) != point) std::abort();
    }
    if (const auto parsed = sizeFromString(text)) {
        if (sizeFromString(toString(*parsed)) != parsed) std::abort();
    }
    if (const auto rect = rectFromString(text)) {
        if (rectFromString(toString(*rect)) != rect) std::abort();
        (void)rect->intersection(Rect(0, 0, 100, 100));
        (void)rect->unionWith(Rect(-5, -5, 10, 10));
    }
    return 0;
}
