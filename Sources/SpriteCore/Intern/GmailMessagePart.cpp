/*
 * Turns a mail message's JSON into a tree of parts and reads text out of it. fromJson builds the
 * tree and throws on a mistyped member; plainText and htmlText then walk it depth first, decoding
 * bodies of their own type with decodeBody and gathering the rest through joined. HTML goes
 * through cleanedHTML, a chain of passes over the whole string whose order matters. The tag passes
 * share NextClose, so that input full of unclosed tags does not cost a fresh search at each one.
 */
#include "Intern/GmailMessagePart.hpp"

#include "Foundation/Base64.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/InternMailRecords.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

namespace quillabode {

namespace {

// Absent and null read alike, as nullptr. The pointer refers into json and is good only while that
// lives unchanged.
const Json* optionalMember(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return nullptr;
    return &*found;
}

// Stricter than optionalMember: a null counts as mistyped here and throws.
std::string requiredString(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string())
        throw InternDecodingError(std::string("Missing or mistyped \"") + key + "\"");
    return found->get<std::string>();
}

// The member pointer lets plainText and htmlText pass themselves, which makes the walk recursive.
// Empty pieces are skipped together with their separator, so "a", "" and "b" give two lines, not
// three.
std::string joined(const std::vector<GmailMessagePart>& parts, std::string (GmailMessagePart::*text)() const) {
    std::string result;
    bool first = true;
    for (const auto& part : parts) {
        std::string piece = (part.*text)();
        if (piece.empty()) continue;
        if (!first) result += '\n';
        result += piece;
        first = false;
    }
    return result;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/// Whether `text` at `at` starts with `word`, ASCII letter case ignored.
bool startsWithFolded(std::string_view text, std::size_t at, std::string_view word) {
    // The position must not exceed the text's size, or the unsigned difference wraps round. The
    // word must be lower case, since only the text is folded.
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (asciiLower(text[at + i]) != word[i]) return false;
    return true;
}

/// A regular-expression word character: a letter, mark, decimal digit, connector or a zero-width joiner.
bool isWordCharacter(UChar32 c) {
    // A negative value stands for the end of the text or malformed UTF-8, as codePointAt reports
    // them.
    if (c < 0) return false;
    if (c == 0x200c || c == 0x200d) return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK ||
           type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION;
}

UChar32 codePointAt(std::string_view text, std::size_t at, std::size_t* next = nullptr) {
    if (at >= text.size()) return -1;
    auto offset = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
    if (next) *next = static_cast<std::size_t>(offset);
    return c;
}

/// The word boundary after a word that ends in a word character: the next character is not one.
bool boundaryAt(std::string_view text, std::size_t at) { return !isWordCharacter(codePointAt(text, at)); }

/// The next ">" at or after a position, remembered so that a pass of increasing positions stays linear.
class NextClose {
public:
    explicit NextClose(std::string_view text) : text_(text) {}
    std::size_t from(std::size_t at) {
        // The remembered answer holds from the position asked up to the ">" found. With one at 10,
        // asking from 3 searches, asking from 7 reuses 10, and asking from 11 searches again.
        // After a failed search npos serves later positions too. asked_ starts at npos so that the
        // first call searches.
        if (!(at >= asked_ && (found_ == std::string_view::npos || at <= found_))) {
            asked_ = at;
            found_ = text_.find('>', at);
        }
        return found_;
    }

private:
    std::string_view text_;
    std::size_t asked_ = std::string_view::npos;
    std::size_t found_ = std::string_view::npos;
};

/// Script and style elements with their content, each up to the first closing tag of its own name.
std::string withoutScripts(std::string_view text) {
    static constexpr std::array<std::string_view, 2> names{"script", "style"};
    // Once no closing tag of a name follows a position, none follows any later one.
    std::array<std::size_t, 2> noCloseFrom{std::string_view::npos, std::string_view::npos};
    NextClose close(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            const auto next = text.find('<', i);
            const auto end = next == std::string_view::npos ? text.size() : next;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        std::size_t matchEnd = std::string_view::npos;
        for (std::size_t n = 0; n < names.size() && matchEnd == std::string_view::npos; ++n) {
            const auto name = names[n];
            if (!startsWithFolded(text, i + 1, name) || !boundaryAt(text, i + 1 + name.size())) continue;
            const auto openEnd = close.from(i + 1 + name.size());
            if (openEnd == std::string_view::npos) continue;
            std::size_t from = openEnd + 1;
            // An earlier search from noCloseFrom[n] ran to the end in vain, so this one would too.
            // Without the check, many unclosed openings would each scan the rest of the text.
            if (noCloseFrom[n] != std::string_view::npos && from >= noCloseFrom[n]) continue;
            // The name must be followed by optional white space and ">". In "<script>a</script
            // x></script>b" the first candidate fails on the x, the second matches, and "b" is
            // left.
            for (auto at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
                if (!startsWithFolded(text, at + 2, name)) continue;
                std::size_t after = at + 2 + name.size();
                for (;;) {
                    std::size_t next = after;
                    const UChar32 c = codePointAt(text, after, &next);
                    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
                    after = next;
                }
                if (after < text.size() && text[after] == '>') {
                    matchEnd = after + 1;
                    break;
                }
            }
            if (matchEnd == std::string_view::npos) noCloseFrom[n] = from;
        }
        if (matchEnd == std::string_view::npos) {
            out += '<';
            ++i;
        } else {
            i = matchEnd;
        }
    }
    return out;
}

/// Line-break tags and the closing tags of paragraphs, divisions and list items become line feeds.
std::string withLineBreaks(std::string_view text) {
    // Whole tags up to ">" are replaced, attributes included: "a<br/>b</P>c" becomes a, b and c on
    // three lines. The boundary test keeps "</pre>" from matching "/p".
    static constexpr std::array<std::string_view, 4> names{"br", "/p", "/div", "/li"};
    NextClose close(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            out += text[i++];
            continue;
        }
        std::size_t matchEnd = std::string_view::npos;
        for (const auto name : names) {
            if (!startsWithFolded(text, i + 1, name) || !boundaryAt(text, i + 1 + name.size())) continue;
            const auto end = close.from(i + 1 + name.size());
            if (end != std::string_view::npos) {
                matchEnd = end + 1;
                break;
            }
        }
        if (matchEnd == std::string_view::npos) {
            out += text[i++];
        } else {
            out += '\n';
            i = matchEnd;
        }
    }
    return out;
}

/// Every remaining tag, from its "<" to the next ">"; a "<" with no later ">" stays.
std::string withoutTags(std::string_view text) {
    NextClose close(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const auto end = close.from(i + 1);
            if (end != std::string_view::npos) {
                i = end + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// The searched text must not be empty, or i would stop advancing. Replacements are not scanned
// again within the call.
std::string replacingAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, i)) {
        out.append(text.substr(i, at - i));
        out.append(with);
        i = at + what.size();
    }
    out.append(text.substr(i));
    return out;
}

} // namespace

GmailMessagePart GmailMessagePart::fromJson(const Json& json, int depth) {
    if (!json.is_object()) throw InternDecodingError("A message part is not an object");
    // The limit bounds the recursion here, and with it that of plainText and htmlText, which
    // follow the same tree. Depths up to maxDepth - 1 pass; one part at maxDepth makes the whole
    // parse throw.
    if (depth >= maxDepth) throw InternDecodingError("Message parts are nested too deeply");
    GmailMessagePart part;
    if (const Json* type = optionalMember(json, "mimeType")) {
        if (!type->is_string()) throw InternDecodingError("\"mimeType\" is not a string");
        part.mimeType = type->get<std::string>();
    }
    if (const Json* list = optionalMember(json, "headers")) {
        if (!list->is_array()) throw InternDecodingError("\"headers\" is not an array");
        for (const auto& header : *list) {
            if (!header.is_object()) throw InternDecodingError("A header is not an object");
            part.headers.emplace_back(requiredString(header, "name"), requiredString(header, "value"));
        }
    }
    if (const Json* body = optionalMember(json, "body")) {
        if (!body->is_object()) throw InternDecodingError("\"body\" is not an object");
        if (const Json* data = optionalMember(*body, "data")) {
            if (!data->is_string()) throw InternDecodingError("\"data\" is not a string");
            part.data = data->get<std::string>();
        }
    }
    if (const Json* children = optionalMember(json, "parts")) {
        if (!children->is_array()) throw InternDecodingError("\"parts\" is not an array");
        for (const auto& child : *children)
            part.parts.push_back(fromJson(child, depth + 1));
    }
    return part;
}

GmailMessagePart::Decoded GmailMessagePart::decodeBody(std::string_view data) {
    std::string standard(data);
    // Maps the URL-safe Base64 alphabet to the standard one, then restores dropped padding: "SGk"
    // becomes "SGk=", which decodes to "Hi".
    for (char& c : standard) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    while (standard.size() % 4 != 0)
        standard += '=';
    // The flags tell three outcomes apart: not Base64, Base64 that is not UTF-8, and readable
    // text. The value is filled only for the last.
    Decoded decoded;
    auto bytes = Base64::decode(standard);
    if (!bytes) return decoded;
    decoded.base64 = true;
    decoded.text = UnicodeText::isValidUTF8(*bytes);
    if (decoded.text) decoded.value = std::move(*bytes);
    return decoded;
}

std::string GmailMessagePart::plainText() const {
    if (mimeType == "text/plain" && data) {
        auto decoded = decodeBody(*data);
        // Valid Base64 that is not UTF-8 yields a visible notice; data that is not Base64 falls
        // through to the child parts, like a part of another type.
        if (decoded.base64) return decoded.text ? std::move(decoded.value) : "[Text encoding unavailable]";
    }
    return joined(parts, &GmailMessagePart::plainText);
}

std::string GmailMessagePart::htmlText() const {
    if (mimeType == "text/html" && data) {
        auto decoded = decodeBody(*data);
        // Unlike plainText, bytes that are not UTF-8 give no notice here; the children are read
        // instead.
        if (decoded.base64 && decoded.text) return cleanedHTML(decoded.value);
    }
    return joined(parts, &GmailMessagePart::htmlText);
}

std::string GmailMessagePart::header(std::string_view name) const {
    // Both names are lowercased, so case does not matter. The first match wins when a header
    // repeats, and a missing one gives an empty string, the same as an empty value.
    const std::string wanted = UnicodeText::lowercased(name);
    for (const auto& [headerName, value] : headers)
        if (UnicodeText::lowercased(headerName) == wanted) return value;
    return {};
}

std::string GmailMessagePart::cleanedHTML(std::string_view html) {
    // Scripts go first, because withoutTags would remove their tags and leave the code as text.
    // Line breaks come before withoutTags, which would otherwise swallow the tags they depend on.
    // Entities wait until tags are gone, so "&lt;b&gt;" ends as a literal "<b>".
    std::string text = withoutTags(withLineBreaks(withoutScripts(html)));
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> entities{{
        {"&nbsp;", " "},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&amp;", "&"},
    }};
    // The ampersand entity is replaced last so that text is unescaped once: "&amp;lt;" ends as
    // "&lt;", not "<".
    for (const auto& [entity, replacement] : entities)
        text = replacingAll(text, entity, replacement);
    return UnicodeText::trimmed(text);
}

} // namespace quillabode
