// The token endpoint's answers and the token set as stored: an accepted answer has the read-only scope and
// both tokens, and a stored set reads back as itself.
#include "Intern/GmailOAuth.hpp"
#include "Intern/GmailTokens.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternMailRecords.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const GmailTokens previous{"a", "r", Date{0}, GmailConfiguration::scope};
    for (const auto& prior : {std::optional<GmailTokens>(), std::optional<GmailTokens>(previous)}) {
        try {
            const auto tokens = GmailOAuth::tokensFromAnswer(text, Date{1000}, prior);
            if (!GmailOAuth::validScope(tokens) || !(tokens.expiresAt > Date{1000})) std::abort();
            if (!(GmailTokens::decode(tokens.encode()) == tokens)) std::abort();
        } catch (const InternError&) {
        } catch (const InternDecodingError&) {
        }
    }
    try {
        const auto stored = GmailTokens::decode(text);
        if (stored.expiresAt.isFinite() && !(GmailTokens::decode(stored.encode()) == stored)) std::abort();
    } catch (const InternDecodingError&) {
    }
    return 0;
}
