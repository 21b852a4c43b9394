// The focus timer's file: a decoded timer, brought up to an instant, writes out and decodes again.
#include "Focus/FocusTimerStore.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const auto document = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!document) return 0;
    auto timer = FocusTimerStore::decode(*document);
    if (!timer) return 0;
    const Date at = Date::fromUnix(1'750'000'000);
    timer->normalize(at);
    timer->pause(at);
    std::string text;
    try {
        text = encodeJson(FocusTimerStore::encode(*timer), JsonStyle::prettySorted);
    } catch (const JsonEncodingError&) {
        std::abort(); // a timer that loaded must be savable
    }
    const auto again = parseJson(text);
    if (!again || !FocusTimerStore::decode(*again)) std::abort();
    return 0;
}
