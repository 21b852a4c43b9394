#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillabode {

using Json = nlohmann::json;
/// An object that keeps its members in the order they were added, for formats written in a fixed order.
using OrderedJson = nlohmann::ordered_json;

enum class JsonStyle {
    /// One member per line, two-space indent, keys sorted by code point at every level.
    prettySorted,
    /// No white space; keys sorted too (our objects are sorted maps).
    compact,
};

/// The deepest nesting of arrays and objects read or written: far above any real document, low enough that
/// nothing walking a document runs out of stack and that pretty-printing cannot swell a small file much.
inline constexpr std::size_t maximumJsonDepth = 128;

/// A value that JSON cannot carry: a number that is not finite, or nesting deeper than maximumJsonDepth.
/// Never written as null.
class JsonEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The text of the value; throws JsonEncodingError on a non-finite number anywhere inside or on nesting
/// deeper than maximumJsonDepth.
std::string encodeJson(const Json& value, JsonStyle style);
/// The same for a document that keeps its members in the order they were added.
std::string encodeJson(const OrderedJson& value, JsonStyle style);

/// Appends a string as encodeJson writes it: quoted, with quotes, backslashes and control characters
/// escaped and everything else as UTF-8. For writers of large fixed-shape documents that skip building a
/// Json value. Throws JsonEncodingError when the text is not valid UTF-8 (`out` may then hold a part).
void appendJsonString(std::string& out, std::string_view text);

/// encodeJson followed by writeFileAtomically; throws JsonEncodingError or FileError.
/// Nothing is written when encoding fails.
void writeJsonFile(const std::filesystem::path& path, const Json& value, JsonStyle style, unsigned fileMode = 0644,
                   unsigned folderMode = 0755);

/// Parses text; nullopt on any syntax error or on arrays and objects nested deeper than maximumJsonDepth.
/// Invalid UTF-8 in strings is a syntax error.
std::optional<Json> parseJson(std::string_view text);
/// The same, with what is wrong in `reason` when it fails.
std::optional<Json> parseJson(std::string_view text, std::string& reason);

/// Whether encodeJson can write the value as far as numbers and nesting go, once it sits `within` arrays or
/// objects of a document: every number finite, nothing nested deeper than maximumJsonDepth in all, no
/// discarded value. Asks without recursion, so any value may be asked about, however it was built.
bool isWritableJson(const Json& value, std::size_t within = 0);

/// Strict readers: the value of the member or element, or nullopt when it has another type.
/// A Bool is never a number; a number is never a string; null reads as nullopt.
namespace json_read {

/// An integer: a JSON integer in range, or a number with no fractional part in range.
/// 64.5, 1e20 and true are not integers.
std::optional<std::int64_t> int64(const Json& value);
std::optional<double> number(const Json& value);
std::optional<bool> boolean(const Json& value);
std::optional<std::string> string(const Json& value);

/// The member of an object, or nullptr when the value is not an object, the member is absent or null.
const Json* member(const Json& object, const char* key);

} // namespace json_read

} // namespace quillabode
