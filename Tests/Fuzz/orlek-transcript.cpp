// The speech-to-text service's answer: reading never throws, a transcript comes back trimmed and with words
// left once sound tags are taken out.
#include "Orlek/Transcription.hpp"

#include "Foundation/UnicodeText.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

using namespace quillabode;
using namespace quillabode::orlek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto result = readTranscript(200, body);
    if (const auto* text = std::get_if<std::string>(&result)) {
        if (text->empty() || UnicodeText::trimmed(*text) != *text) std::abort();
        if (withoutSoundTags(*text).empty()) std::abort();
    }
    const std::string cleaned = withoutSoundTags(body);
    if (cleaned.size() > body.size()) std::abort();
    return 0;
}
