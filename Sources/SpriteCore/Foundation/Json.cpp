#include "Foundation/Json.hpp"

#include "Foundation/AtomicFile.hpp"

#include <cmath>
#include <limits>
#include <unicode/utf8.h>

namespace quillabode {

namespace {

template <typename Document> bool allFinite(const Document& value) {
    switch (value.type()) {
    case Document::value_t::number_float: return std::isfinite(value.template get<double>());
    case Document::value_t::object:
        for (const auto& item : value.items())
            if (!allFinite(item.value())) return false;
        return true;
    case Document::value_t::array:
        for (const auto& element : value)
            if (!allFinite(element)) return false;
        return true;
    default: return true;
    }
}

template <typename Document> std::string encode(const Document& value, JsonStyle style) {
    if (!allFinite(value)) throw JsonEncodingError("A number that is not finite cannot be written as JSON.");
    std::string text;
    try {
        text = style == JsonStyle::prettySorted ? value.dump(2) : value.dump();
    } catch (const typename Document::type_error&) {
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
    while (i < text.size()) {
        const unsigned char c = bytes[i];
        if (c >= 0x80) {
            UChar32 point = 0;
            U8_NEXT(bytes, i, text.size(), point);
            if (point < 0) throw JsonEncodingError("A text that is not valid UTF-8 cannot be written as JSON.");
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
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

std::optional<Json> parseJson(std::string_view text) {
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

namespace json_read {

std::optional<std::int64_t> int64(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    case Json::value_t::number_float: {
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

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

} // namespace json_read

} // namespace quillabode
