#include "Dodi/DodiAgentText.hpp"

#include <algorithm>
#include <cstdint>
#include <unicode/utf8.h>

namespace quillabode::DodiAgentText {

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

bool isASCIIAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

bool isControlOrFormat(char32_t c) {
    const auto* end = std::end(controlOrFormat);
    const auto* range = std::upper_bound(std::begin(controlOrFormat), end, c,
                                         [](char32_t value, const Range& r) { return value < r.first; });
    return range != std::begin(controlOrFormat) && c <= (range - 1)->last;
}

bool validDirectoryMetadata(std::string_view text) {
    if (text.empty() || text.size() > 1024) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || isControlOrFormat(static_cast<char32_t>(c))) return false;
    }
    if (text.front() == '/') return true;
    return text.find('/') == std::string_view::npos && text.size() <= 160;
}

std::string canonicalBundleID(std::string_view id) {
    for (auto editor : editorFamily) {
        if (id == editor || (id.size() > editor.size() && id.starts_with(editor) && id[editor.size()] == '.'))
            return std::string(editor);
    }
    return std::string(id);
}

std::optional<std::string> parseTrimmedTTY(std::string_view name) {
    std::string_view rest = name;
    if (rest.starts_with("/dev/")) rest.remove_prefix(5);
    if (rest.size() >= 4 && rest.size() <= 35 && rest.starts_with("tty")) {
        if (std::all_of(rest.begin() + 3, rest.end(), isASCIIAlphanumeric)) return "/dev/" + std::string(rest);
        return std::nullopt;
    }
    // A pseudo-terminal, the device of every terminal window and tmux pane here.
    if (rest.size() >= 5 && rest.size() <= 10 && rest.starts_with("pts/")) {
        if (std::all_of(rest.begin() + 4, rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return "/dev/" + std::string(rest);
    }
    return std::nullopt;
}

} // namespace quillabode::DodiAgentText
