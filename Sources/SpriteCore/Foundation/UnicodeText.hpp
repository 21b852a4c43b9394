#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// Text operations that need Unicode knowledge, on UTF-8 strings.
namespace UnicodeText {

bool isValidUTF8(std::string_view text);

/// User-perceived characters (extended grapheme clusters): "é" composed or decomposed is one,
/// a family emoji is one.
std::size_t graphemeCount(std::string_view text);

/// The first `count` user-perceived characters, never splitting one.
std::string prefixGraphemes(std::string_view text, std::size_t count);

/// True for Unicode white space and line breaks (the White_Space property).
bool isWhitespace(char32_t c);

/// Removes white space and line breaks from both ends.
std::string trimmed(std::string_view text);

/// Removes white space other than line breaks from both ends.
std::string trimmedKeepingNewlines(std::string_view text);

/// Case- and diacritic-insensitive form for matching and searching: "_" becomes a space, then the
/// text is decomposed, non-spacing marks dropped, recomposed and case-folded ("São Paulo" → "sao paulo",
/// "Straße" → "strasse").
std::string folded(std::string_view text);

/// The pieces between runs of white space and line breaks, empty pieces left out.
std::vector<std::string> splitAtWhitespace(std::string_view text);

/// Lower case by the Unicode root rules.
std::string lowercased(std::string_view text);

/// Upper case by the Unicode root rules ("ß" becomes "SS").
std::string uppercased(std::string_view text);

/// Canonical composition (NFC).
std::string nfc(std::string_view text);

/// Whether two texts are canonically equivalent (their NFC forms are equal).
bool canonicallyEqual(std::string_view a, std::string_view b);

/// Orders texts by the scalars of their NFC forms: negative, zero or positive.
int canonicalCompare(std::string_view a, std::string_view b);

/// Text shown on one line of a question the user answers: control and format characters (the
/// bidirectional overrides among them) and line and paragraph separators removed, and cut to at most
/// `maxGraphemes` user-perceived characters with "…" at the end when it was longer. Joiners stay, so
/// emoji sequences keep their form.
std::string singleLinePlain(std::string_view text, std::size_t maxGraphemes);

/// The code points of a UTF-8 text; invalid bytes become U+FFFD.
std::u32string toUTF32(std::string_view text);
std::string fromUTF32(std::u32string_view text);

} // namespace UnicodeText

} // namespace quillabode
