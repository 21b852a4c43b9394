/*
 * Writes text as one single-quoted shell word and reads such a word back; characters other than
 * the single quote are copied as they are.
 */
#include "Dodi/DodiShellQuoting.hpp"

namespace quillabode::DodiShellQuoting {

namespace {
// Closes the quotes, adds a single quote inside double quotes and opens them again, because
// nothing can be escaped within single quotes: it's becomes 'it'"'"'s'.
constexpr std::string_view escapedQuote = "'\"'\"'";
}

std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += escapedQuote;
        else
            out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::optional<std::string> unquoted(std::string_view text) {
    // The size is tested first: a lone quote is both front and back, and an empty view has
    // neither.
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::nullopt;
    std::string_view inner = text.substr(1, text.size() - 2);
    std::string out;
    std::size_t i = 0;
    while (i < inner.size()) {
        if (inner.compare(i, escapedQuote.size(), escapedQuote) == 0) {
            out.push_back('\'');
            i += escapedQuote.size();
        } else {
            out.push_back(inner[i++]);
        }
    }
    return out;
}

} // namespace quillabode::DodiShellQuoting
