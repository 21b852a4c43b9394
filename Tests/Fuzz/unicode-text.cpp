// The Unicode text helpers on any bytes: no crash, no read past the text, and the results stay valid UTF-8
// where the input was.
#include "Foundation/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    namespace U = UnicodeText;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = U::isValidUTF8(text);
    const std::size_t count = U::graphemeCount(text);
    const std::string prefix = U::prefixGraphemes(text, count / 2);
    if (prefix.size() > text.size() + 3 * size) std::abort();
    const std::string results[] = {U::trimmed(text),    U::trimmedKeepingNewlines(text),
                                   U::folded(text),     U::lowercased(text),
                                   U::uppercased(text), U::nfc(text)};
    if (valid) {
        if (!U::isValidUTF8(prefix)) std::abort();
        for (const auto& result : results)
            if (!U::isValidUTF8(result)) std::abort();
        if (U::fromUTF32(U::toUTF32(text)) != text) std::abort();
    }
    for (const auto& piece : U::splitAtWhitespace(text))
        if (piece.empty()) std::abort();
    if (!U::isValidUTF8(U::fromUTF32(U::toUTF32(text)))) std::abort();
    return 0;
}
