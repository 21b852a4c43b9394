#include "Foundation/ControlOrFormat.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unicode/utf8.h>

// In a file of its own and with a table of its own rather than ICU's character data: the agents' hook helper
// checks folder names with it, and links none of ICU's libraries.
namespace quillabode::UnicodeText {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Cc and Cf of Unicode 15.0; a test compares this with the library's categories of every code point.
constexpr Range controlOrFormat[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

} // namespace

bool isControlOrFormat(char32_t c) {
    const auto* end = std::end(controlOrFormat);
    const auto* range = std::upper_bound(std::begin(controlOrFormat), end, c,
                                         [](char32_t value, const Range& r) { return value < r.first; });
    return range != std::begin(controlOrFormat) && c <= (range - 1)->last;
}

std::string withoutControlOrFormat(std::string_view text, std::size_t maxScalars) {
    std::string kept;
    kept.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::size_t count = 0;
    int32_t i = 0;
    while (i < length && count < maxScalars) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) c = 0xFFFD;
        if (isControlOrFormat(static_cast<char32_t>(c))) continue;
        uint8_t buffer[4];
        int32_t size = 0;
        U8_APPEND_UNSAFE(buffer, size, c);
        kept.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
        ++count;
    }
    return kept;
}

bool everyCodePoint(std::string_view text, const std::function<bool(char32_t)>& keep) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !keep(static_cast<char32_t>(c))) return false;
    }
    return true;
}

} // namespace quillabode::UnicodeText
