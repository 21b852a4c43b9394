/*
 * Turns Json values into text and text back into Json values, holding both directions to the same
 * nesting limit. Writing first walks the whole value with `unwritable` and then lets the library
 * dump it; reading drives the library's parser into a builder that stops at the limit. What cannot
 * be written is thrown as JsonEncodingError, while text that cannot be read comes back as nullopt
 * with a reason. The readers in json_read look at one parsed value and answer with nothing, rather
 * than an exception, when its type is wrong.
 */
#include "Foundation/Json.hpp"

#include "Foundation/AtomicFile.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <unicode/utf8.h>
#include <utility>
#include <vector>

namespace quillabode {

namespace {

/// Why a value cannot be written, or nothing when it can. An explicit stack instead of recursion: a value built
/// in code may be nested deeper than any stack allows.
template <typename Document> const char* unwritable(const Document& value, std::size_t within = 0) {
    // A depth counts the node itself, so with `within` 0 the root is at 1 and an array inside it
    // at 2.
    std::vector<std::pair<const Document*, std::size_t>> pending{{&value, within + 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        switch (node->type()) {
        case Document::value_t::number_float:
            // The library would dump NaN or an infinity as null without complaint, so it has to be
            // caught here.
            if (!std::isfinite(node->template get<double>()))
                return "A number that is not finite cannot be written as JSON.";
            break;
        case Document::value_t::object:
        case Document::value_t::array:
            // Only containers are measured: a number inside an array at depth 128 is at 129 and
            // still passes, while an array there, even an empty one, is refused.
            if (depth > maximumJsonDepth) return "A document nested this deep cannot be written as JSON.";
            for (const auto& element : *node)
                pending.emplace_back(&element, depth + 1);
            break;
        case Document::value_t::discarded: return "A discarded value cannot be written as JSON.";
        default: break;
        }
    }
    return nullptr;
}

/// nlohmann's own document builder, refusing arrays and objects nested deeper than the limit as it goes, so
/// that a deep document is never built at all.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    // The false keeps the library's builder from throwing on a syntax error; it records the error
    // and parsing returns false.
    explicit DepthLimitedBuilder(Json& document) : json_sax_dom_parser(document, false) {}

    // `deeper` must come first: when it refuses, the library's handler never runs and the false
    // ends the parse.
    bool start_object(std::size_t elements) { return deeper() && json_sax_dom_parser::start_object(elements); }
    bool end_object() {
        // Undoes the increment made at the start, so depth_ counts open containers, not those
        // seen: [[],[]] never gets past 2.
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements) { return deeper() && json_sax_dom_parser::start_array(elements); }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }
    template <class Exception> bool parse_error(std::size_t at, const std::string& token, const Exception& error) {
        // Without the library's "[json.exception.parse_error.101] " in front.
        reason = error.what();
        // Cuts through the first "] ", whatever the exception's kind and number; a message without
        // that prefix stays whole.
        if (const auto end = reason.find("] "); reason.starts_with('[') && end != std::string::npos)
            reason.erase(0, end + 2);
        return json_sax_dom_parser::parse_error(at, token, error);
    }

    /// Why the text was refused; empty while it was not.
    std::string reason;

private:
    bool deeper() {
        // A refused container stays counted, which does no harm because the parse ends there.
        if (++depth_ <= maximumJsonDepth) return true;
        reason = "arrays and objects are nested more than " + std::to_string(maximumJsonDepth) + " deep";
        return false;
    }

    std::size_t depth_ = 0;
};

template <typename Document> std::string encode(const Document& value, JsonStyle style) {
    // Has to run before `dump`, which recurses and would follow nesting of any depth.
    if (const char* reason = unwritable(value)) throw JsonEncodingError(reason);
    std::string text;
    try {
        text = style == JsonStyle::prettySorted ? value.dump(2) : value.dump();
    } catch (const typename Document::type_error&) {
        // `unwritable` does not look at strings, so bad UTF-8 first shows up here, as the
        // library's type_error.
        throw JsonEncodingError("A text that is not valid UTF-8 cannot be written as JSON.");
    }
    if (style == JsonStyle::prettySorted) text.push_back('\n');
    return text;
}

} // namespace

std::string encodeJson(const Json& value, JsonStyle style) { return encode(value, style); }

std::string encodeJson(const OrderedJson& value, JsonStyle style) { return encode(value, style); }

void appendJsonString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // Bytes that need no escape are copied in runs; multi-byte sequences are only checked.
    std::size_t run = 0;
    std::size_t i = 0;
    // Throughout the loop, everything before `run` is already in `out`, and the bytes from `run`
    // up to `i` wait to be copied unchanged.
    while (i < text.size()) {
        const unsigned char c = bytes[i];
        if (c >= 0x80) {
            UChar32 point = 0;
            // Moves `i` past the whole sequence and makes `point` negative when it is malformed or
            // cut off by the end of the text.
            U8_NEXT(bytes, i, text.size(), point);
            if (point < 0) throw JsonEncodingError("A text that is not valid UTF-8 cannot be written as JSON.");
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        // The waiting run goes out before the escape, and `run` then starts after the escaped
        // byte. For a"b this appends a, then the escaped quote, and the last append below adds b.
        out.append(text.data() + run, i - run);
        run = ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

void writeJsonFile(const std::filesystem::path& path, const Json& value, JsonStyle style, unsigned fileMode,
                   unsigned folderMode) {
    const std::string text = encodeJson(value, style);
    writeFileAtomically(path, text, AtomicWriteOptions{fileMode, folderMode});
}

std::optional<Json> parseJson(std::string_view text, std::string& reason) {
    Json parsed;
    DepthLimitedBuilder builder(parsed);
    try {
        // The parser wants the whole text to be one document, so anything but white space after
        // the value fails too.
        if (Json::sax_parse(text.begin(), text.end(), &builder) && !builder.is_errored()) {
            reason.clear();
            return parsed;
        }
        reason = builder.reason;
    } catch (const Json::exception& error) {
        reason = error.what();
    }
    // Callers can rely on a reason that is not empty whenever the result is nullopt.
    if (reason.empty()) reason = "the text is not JSON";
    return std::nullopt;
}

std::optional<Json> parseJson(std::string_view text) {
    std::string ignored;
    return parseJson(text, ignored);
}

// With `within` 127 a flat array still fits, at depth 128, but an array inside it does not.
bool isWritableJson(const Json& value, std::size_t within) { return unwritable(value, within) == nullptr; }

namespace json_read {

std::optional<std::int64_t> int64(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        // The parser stores integers without a minus sign as unsigned, so a plain 5 takes this
        // path; 9223372036854775808 is one too many.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    case Json::value_t::number_float: {
        // The range is tested before the cast, since casting a double out of range is undefined.
        // -2^63 itself fits and is let through; 64.0 gives 64.
        const double d = value.get<double>();
        // 2^63 is exactly representable and is the first value out of range.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    default: return std::nullopt;
    }
}

std::optional<double> number(const Json& value) {
    // Integers count as numbers here; beyond 2^53 the conversion to double may round them.
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<bool> boolean(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<std::string> string(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

// The pointer leads into `object` and holds only as long as that member stays in place.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

} // namespace json_read

} // namespace quillabode
