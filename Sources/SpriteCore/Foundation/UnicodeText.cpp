/*
 * Converts UTF-8 input to UTF-16 for ICU or to UTF-32 for work on single code points, then encodes
 * the result back to UTF-8. Grapheme cutting, case mapping and normalization take the ICU route;
 * trimming, splitting and single-line cleaning take the UTF-32 route. Both turn malformed bytes
 * into U+FFFD, so a result can differ from its input even where nothing else changed. Some
 * functions answer plain ASCII or identical input first, without ICU. An ICU failure leads to a
 * simpler result, not to an error for the caller.
 */
#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace quillabode::UnicodeText {

namespace {

// ICU lengths are int32_t, so the text must be shorter than 2^31 bytes.
icu::UnicodeString toICU(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Boundaries of user-perceived characters in a UTF-16 string.
template <typename Visit> void forEachGrapheme(const icu::UnicodeString& text, Visit visit) {
    // The root locale keeps the boundaries independent of the user's language settings.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        // Without break data count code points, which never splits a code point.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
            if (!visit(i, text.moveIndex32(i, 1))) return;
        return;
    }
    iterator->setText(text);
    int32_t start = iterator->first();
    // Each visit gets a half-open range of UTF-16 offsets and returns false to stop early. For
    // "e", U+0301, "x" the ranges are (0, 2) and (2, 3); an empty text gives none.
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        if (!visit(start, end)) return;
}

} // namespace

std::size_t graphemeCount(std::string_view text) {
    // Plain ASCII needs no break rules: every character is a grapheme of its own, except a CR before an LF.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::size_t count = text.size();
        // "a\r\nb" has four bytes and one CR LF pair, so the count is 3. Writing the bound as i +
        // 1 keeps an empty text from wrapping below zero.
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n') --count;
        return count;
    }
    std::size_t count = 0;
    forEachGrapheme(toICU(text), [&](int32_t, int32_t) {
        ++count;
        return true;
    });
    return count;
}

std::string prefixGraphemes(std::string_view text, std::size_t count) {
    const icu::UnicodeString unicode = toICU(text);
    // The end of the last accepted grapheme, as a UTF-16 offset into the converted text, not a
    // byte offset into the argument.
    int32_t cut = 0;
    std::size_t seen = 0;
    forEachGrapheme(unicode, [&](int32_t, int32_t end) {
        // Tested before counting, so a count of 0 stops at the first grapheme with the cut still
        // at 0 and gives an empty text.
        if (seen == count) return false;
        ++seen;
        cut = end;
        return true;
    });
    if (cut >= unicode.length()) return toUTF8(unicode);
    return toUTF8(icu::UnicodeString(unicode, 0, cut));
}

bool isWhitespace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

namespace {

// Each of these also has the White_Space property, so trimmedKeepingNewlines must exclude them
// explicitly.
bool isLineBreak(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Works on code points, so a multi-byte space such as U+00A0 is dropped whole. When everything is
// dropped, begin meets end and the result is empty.
template <typename Drop> std::string trimWith(std::string_view text, Drop drop) {
    const std::u32string points = toUTF32(text);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && drop(points[begin]))
        ++begin;
    while (end > begin && drop(points[end - 1]))
        --end;
    return fromUTF32(std::u32string_view(points).substr(begin, end - begin));
}

} // namespace

std::string trimmed(std::string_view text) {
    return trimWith(text, [](char32_t c) { return isWhitespace(c); });
}

std::string trimmedKeepingNewlines(std::string_view text) {
    return trimWith(text, [](char32_t c) { return isWhitespace(c) && !isLineBreak(c); });
}

std::vector<std::string> splitAtWhitespace(std::string_view text) {
    std::vector<std::string> pieces;
    const std::u32string points = toUTF32(text);
    std::size_t start = 0;
    // Runs one step past the last code point so that a piece ending with the text is stored too.
    // In " ab c" the pieces close at 3 and at 5, the length; the leading space closes nothing
    // because i equals start.
    for (std::size_t i = 0; i <= points.size(); ++i) {
        if (i < points.size() && !isWhitespace(points[i])) continue;
        if (i > start) pieces.push_back(fromUTF32(std::u32string_view(points).substr(start, i - start)));
        start = i + 1;
    }
    return pieces;
}

std::string folded(std::string_view text) {
    // Plain ASCII has no marks to drop and folds to lower case: the common case, done without ICU.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out) {
            if (c == '_')
                c = ' ';
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // The byte of "_" never occurs inside a multi-byte UTF-8 sequence, so replacing bytes cannot
    // damage another character.
    std::string underscoresAsSpaces(text);
    for (char& c : underscoresAsSpaces)
        if (c == '_') c = ' ';
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfcInstance = icu::Normalizer2::getNFCInstance(status);
    // One check covers both calls, since ICU functions do nothing once the status holds a failure.
    // The fallback keeps marks and lowers case without folding, so "Straße" gives "straße" here
    // instead of "strasse".
    if (U_FAILURE(status)) return lowercased(underscoresAsSpaces);
    // Decomposition splits "é" into "e" and U+0301, which lets the loop drop the mark and keep the
    // letter.
    icu::UnicodeString decomposed = nfd->normalize(toICU(underscoresAsSpaces), status);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // Only non-spacing marks go; spacing and enclosing marks stay.
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        i = decomposed.moveIndex32(i, 1);
    }
    icu::UnicodeString composed = nfcInstance->normalize(kept, status);
    if (U_FAILURE(status)) return lowercased(underscoresAsSpaces);
    composed.foldCase();
    return toUTF8(composed);
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = toICU(text);
    // With the root locale "I" becomes "i" even on a Turkish system, so results compare equal
    // across machines.
    unicode.toLower(icu::Locale::getRoot());
    return toUTF8(unicode);
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString unicode = toICU(text);
    unicode.toUpper(icu::Locale::getRoot());
    return toUTF8(unicode);
}

std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    // On failure the caller gets its own bytes back, not normalized and with malformed sequences
    // left in place.
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString result = instance->normalize(toICU(text), status);
    if (U_FAILURE(status)) return std::string(text);
    return toUTF8(result);
}

std::u32string toUTF32(std::string_view text) {
    std::u32string out;
    // An upper bound, since a code point takes at least one byte.
    out.reserve(text.size());
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    while (i < length) {
        UChar32 c;
        // Moves i past the whole sequence, from 0 to 2 for "é", and sets c negative when the bytes
        // are malformed.
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string fromUTF32(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Surrogates and values above U+10FFFF have no UTF-8 form. Replacing them first means the
        // append below cannot fail, which is why its error flag is not read.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        uint8_t buffer[4];
        int32_t length = 0;
        [[maybe_unused]] UBool error = false;
        U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    }
    return out;
}

namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // ASCII is already in NFC, so two different ASCII texts cannot be equivalent and need no
    // normalization.
    if (isASCII(a) && isASCII(b)) return false;
    return nfc(a) == nfc(b);
}

// Returns 0 exactly when canonicallyEqual is true; keep the shortcuts of the two in step.
int canonicalCompare(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    if (isASCII(a) && isASCII(b)) return a < b ? -1 : 1;
    // UTF-8 byte order is scalar order.
    const int result = nfc(a).compare(nfc(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

namespace {

// Control characters include tab, CR and LF. singleLinePlain removes them without putting a space
// in their place, so "a\nb" becomes "ab".
bool isLineSeparatorOrControl(char32_t c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

} // namespace

std::string singleLinePlain(std::string_view text, std::size_t maxGraphemes) {
    std::u32string kept;
    for (const char32_t c : toUTF32(text)) {
        if (isLineSeparatorOrControl(c)) continue;
        if (u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR && c != 0x200C && c != 0x200D) continue;
        kept.push_back(c);
    }
    std::string plain = fromUTF32(kept);
    // Measured after the cleaning, so removed characters do not use up the limit.
    if (graphemeCount(plain) <= maxGraphemes) return plain;
    // Without this the subtraction below would wrap to a huge count and return the whole text.
    if (maxGraphemes == 0) return {};
    // One place is left for the ellipsis: "abcdef" with a limit of 4 becomes "abc…".
    return prefixGraphemes(plain, maxGraphemes - 1) + "\u2026";
}

} // namespace quillabode::UnicodeText
