/*
 * Finds one key's value in ".env" text by walking views of its lines, so nothing is copied until
 * the matching value is returned as a string.
 */
#include "Orlek/DotEnv.hpp"

namespace quillabode::orlek {

namespace {

bool strippable(char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; }

} // namespace

std::optional<std::string> dotEnvValue(std::string_view text, std::string_view key) {
    if (key.empty()) return std::nullopt;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The size test comes first so that line[key.size()] stays in range; the "=" test keeps
        // key "A" from matching "AB=1", whose second character is "B".
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
        std::string_view value = line.substr(key.size() + 1);
        while (!value.empty() && strippable(value.front()))
            value.remove_prefix(1);
        while (!value.empty() && strippable(value.back()))
            value.remove_suffix(1);
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

} // namespace quillabode::orlek
