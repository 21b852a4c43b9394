/*
 * Reduces text to plain ASCII and breaks it into pages of a fixed size. Typographic marks are
 * replaced as code points first, what is still outside ASCII is dropped next, and heading marks go
 * last, line by line. The paging step runs this cleaning itself before it wraps, so from there on
 * one byte is one column and byte counts can serve as widths.
 */
#include "Orlek/PixelFont.hpp"

#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <utility>

namespace quillabode::orlek {

namespace {

// One pass from left to right that copies the gaps between matches, so inserted text is not
// searched again: removing "**" from "***" leaves "*". `from` must not be empty, because `copied`
// would then stop advancing.
void replaceEvery(std::u32string& text, std::u32string_view from, std::u32string_view to) {
    if (text.find(from) == std::u32string::npos) return;
    std::u32string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find(from); at != std::u32string::npos; at = text.find(from, copied)) {
        out.append(text, copied, at - copied);
        out.append(to);
        copied = at + from.size();
    }
    out.append(text, copied);
    text = std::move(out);
}

// n separators give n + 1 pieces, so blank lines survive and empty text gives one empty piece.
std::vector<std::string> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        pieces.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + 1;
    }
}

} // namespace

std::string cleanForPixelFont(std::string_view text) {
    // Fixed order; the dialog box only ever sees the result.
    static const std::pair<std::u32string_view, std::u32string_view> replacements[] = {
        {U"\u2014", U"-"}, {U"\u2013", U"-"},  {U"\u2022", U"-"},  {U"\u00B7", U"-"},   {U"\u2019", U"'"},
        {U"\u2018", U"'"}, {U"\u201C", U"\""}, {U"\u201D", U"\""}, {U"\u2026", U"..."}, {U"\u2192", U"->"},
        {U"**", U""},      {U"__", U""},       {U"`", U""},        {U"\t", U"  "},
    };
    std::u32string points = UnicodeText::toUTF32(text);
    // Must run before the ASCII filter below, which would drop a long dash instead of leaving "-".
    for (const auto& [from, to] : replacements)
        replaceEvery(points, from, to);
    std::string ascii;
    ascii.reserve(points.size());
    for (char32_t c : points)
        if (c <= 0x7F) ascii += static_cast<char>(c);

    std::string cleaned;
    cleaned.reserve(ascii.size());
    bool first = true;
    for (const std::string& line : splitKeepingEmpty(ascii, '\n')) {
        if (!first) cleaned += '\n';
        first = false;
        // A Markdown heading mark: one or more "#" at the start followed by one space.
        const std::size_t hashes = line.find_first_not_of('#');
        // "## Plan" has hashes == 2 and gives "Plan"; "#tag" and a line of only "#" stay as they
        // are.
        if (hashes != 0 && hashes != std::string::npos && line[hashes] == ' ')
            cleaned.append(line, hashes + 1);
        else
            cleaned += line;
    }
    return cleaned;
}

std::vector<std::string> paginate(std::string_view text, int width, int lines) {
    // Both values are at least 1 because a zero width would keep the word-cutting loop running
    // forever, and zero lines would stop the page loop from advancing.
    const auto lineWidth = static_cast<std::size_t>(std::max(width, 1));
    const auto pageLines = static_cast<std::size_t>(std::max(lines, 1));
    const std::string cleaned = cleanForPixelFont(text);

    std::vector<std::string> wrapped;
    for (const std::string& paragraph : splitKeepingEmpty(cleaned, '\n')) {
        std::string current;
        std::size_t at = 0;
        while (at < paragraph.size()) {
            const std::size_t begin = paragraph.find_first_not_of(' ', at);
            if (begin == std::string::npos) break;
            const std::size_t stop = std::min(paragraph.find(' ', begin), paragraph.size());
            std::string_view word = std::string_view(paragraph).substr(begin, stop - begin);
            at = stop;
            // A word longer than the line is cut into full-width pieces, after the pending line is
            // flushed to keep the order. At width 4, "abcdefghij" gives "abcd" and "efgh", and
            // "ij" starts a line that later words may join.
            while (word.size() > lineWidth) {
                if (!current.empty()) wrapped.push_back(std::exchange(current, {}));
                wrapped.emplace_back(word.substr(0, lineWidth));
                word.remove_prefix(lineWidth);
            }
            if (current.empty()) {
                // The 1 is the joining space: at width 5, "ab" and "cd" share a line, while "ab"
                // and "cde" need 6 and are split.
                current = word;
            } else if (current.size() + 1 + word.size() > lineWidth) {
                wrapped.push_back(std::exchange(current, std::string(word)));
            } else {
                current += ' ';
                current += word;
            }
        }
        // Also runs for an empty paragraph, which keeps blank lines inside the text.
        wrapped.push_back(std::move(current));
    }

    auto last = std::find_if(wrapped.rbegin(), wrapped.rend(), [](const std::string& l) { return !l.empty(); });
    // base() points just past the last non-empty line. With no such line it equals begin(), so
    // everything goes and the single empty page is returned.
    wrapped.erase(last.base(), wrapped.end());
    auto firstShown = std::find_if(wrapped.begin(), wrapped.end(), [](const std::string& l) { return !l.empty(); });
    wrapped.erase(wrapped.begin(), firstShown);
    if (wrapped.empty()) return {std::string()};

    std::vector<std::string> pages;
    for (std::size_t i = 0; i < wrapped.size(); i += pageLines) {
        std::string page;
        for (std::size_t j = i; j < std::min(i + pageLines, wrapped.size()); ++j) {
            if (j > i) page += '\n';
            page += wrapped[j];
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace quillabode::orlek
