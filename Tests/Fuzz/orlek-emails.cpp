// E-mail addresses in what the user typed or said: every result is a lower-case address, and the
// result is the same as with the written-out chain of spoken domain labels whenever that finishes.
#include "Foundation/Regex.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Orlek/Matching.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

using namespace quillabode;

namespace {

std::optional<std::vector<std::string>> chainedReference(std::string_view text) {
    static const Regex spokenAt(R"(\s+(at|@)\s+(?=[a-z0-9-]+(\s*(dot|\.)\s*[a-z]{2,})+\b))");
    static const Regex spokenDot(R"((?<=[a-z0-9])\s+dot\s+(?=[a-z0-9]))");
    static const Regex spacedEnding(R"(\s*\.\s*(?=(com|in|org|net|io|co|ai|app|live)\b))");
    static const Regex address(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})");
    auto written = spokenAt.replaceAll(UnicodeText::lowercased(text), "@");
    if (written) written = spokenDot.replaceAll(*written, ".");
    if (written) written = spacedEnding.replaceAll(*written, ".");
    if (!written) return std::nullopt;
    auto found = address.findAll(*written);
    if (found)
        for (std::string& each : *found)
            each = UnicodeText::lowercased(each);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto found = orlek::emails(text);
    static const Regex whole(R"([a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,})");
    for (const std::string& each : found)
        if (whole.matches(each) != true) std::abort();
    if (const auto reference = chainedReference(text); reference && *reference != found) std::abort();
    return 0;
}
