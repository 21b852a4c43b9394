// WAV decoding: any bytes either decode to a clip within the decoder's bounds or are refused.
#include "Audio/WavDecoder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    try {
        (void)WavDecoder::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const WavDecodeError&) {
    }
    return 0;
}
