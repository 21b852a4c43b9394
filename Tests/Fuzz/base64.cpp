// Base64 decoding: any text either decodes to bytes that encode back to the same text, or is refused.
#include "Foundation/Base64.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = quillabode::Base64::decode(text);
    if (decoded && quillabode::Base64::encode(*decoded) != text) std::abort();
    const std::string encoded = quillabode::Base64::encode(text);
    const auto back = quillabode::Base64::decode(encoded);
    if (!back || *back != text) std::abort();
    return 0;
}
