// JSON parsing and writing: a parsed document writes out in both styles and reads back the same.
#include "Foundation/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using quillabode::Json;

namespace {

void roundTrip(const Json& value, quillabode::JsonStyle style) {
    std::string text;
    try {
        text = quillabode::encodeJson(value, style);
    } catch (const quillabode::JsonEncodingError&) {
        return; // a number that is not finite cannot be written; parsed text never holds one
    }
    const auto back = quillabode::parseJson(text);
    if (!back || *back != value) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = quillabode::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    roundTrip(*value, quillabode::JsonStyle::compact);
    roundTrip(*value, quillabode::JsonStyle::prettySorted);
    if (value->is_object()) {
        for (const auto& [key, member] : value->items()) {
            (void)quillabode::json_read::int64(member);
            (void)quillabode::json_read::number(member);
            (void)quillabode::json_read::string(member);
            (void)quillabode::json_read::boolean(member);
            (void)quillabode::json_read::member(*value, key.c_str());
        }
    }
    return 0;
}
