#include "Foundation/UnicodeText.hpp"

#include <cstdint>
#include <unicode/utf8.h>

// In a file of its own: the check needs only ICU's header macros, so a program that uses it alone (the agents'
// hook helper) links none of ICU's libraries.
namespace quillabode::UnicodeText {

bool isValidUTF8(std::string_view text) {
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

} // namespace quillabode::UnicodeText
