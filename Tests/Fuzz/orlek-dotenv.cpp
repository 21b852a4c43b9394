// The intern's ".env" file: a value is a non-empty piece of one line of the text, stripped at both ends.
#include "Orlek/DotEnv.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quillabode::orlek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how much of the rest names the key.
    const std::size_t keyLength = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::string_view key(reinterpret_cast<const char*>(data) + 1, keyLength);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1 + keyLength, size - 1 - keyLength);
    for (const auto& name : {key, std::string_view("BRAIN_MODEL")}) {
        const auto value = dotEnvValue(text, name);
        if (!value) continue;
        if (value->empty() || value->find('\n') != std::string::npos) std::abort();
        for (const char end : {value->front(), value->back()})
            if (end == ' ' || end == '\t' || end == '"' || end == '\'') std::abort();
        if (text.find(*value) == std::string_view::npos) std::abort();
    }
    return 0;
}
