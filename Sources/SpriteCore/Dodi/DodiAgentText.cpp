/*
 * Checks and normalises the short texts that describe an agent session: its folder, its
 * application identifier and its terminal device. The functions are independent of each other and
 * keep no state.
 */
#include "Dodi/DodiAgentText.hpp"

#include "Foundation/ControlOrFormat.hpp"

#include <algorithm>
#include <cstdint>

namespace quillabode::DodiAgentText {

namespace {

bool isASCIIAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

bool validDirectoryMetadata(std::string_view text) {
    if (text.empty() || text.size() > 1024) return false;
    if (!UnicodeText::everyCodePoint(text, [](char32_t c) { return !UnicodeText::isControlOrFormat(c); })) return false;
    if (text.front() == '/') return true;
    // A relative path such as "src/app" is refused: without a leading slash, the text has to be
    // one bare name.
    return text.find('/') == std::string_view::npos && text.size() <= 160;
}

std::string canonicalBundleID(std::string_view id) {
    for (auto editor : editorFamily) {
        // The dot after the prefix matters: "com.microsoft.VSCode.helper" becomes
        // "com.microsoft.VSCode", while "com.microsoft.VSCodeInsiders" fails that test and matches
        // its own entry.
        if (id == editor || (id.size() > editor.size() && id.starts_with(editor) && id[editor.size()] == '.'))
            return std::string(editor);
    }
    return std::string(id);
}

std::optional<std::string> parseTrimmedTTY(std::string_view name) {
    std::string_view rest = name;
    if (rest.starts_with("/dev/")) rest.remove_prefix(5);
    // At least one character must follow "tty", so "ttys001" and "/dev/ttys001" both give
    // "/dev/ttys001", and a bare "tty" gives nothing.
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
