// The breathing session's file: a decoded session, repaired for use, writes out and decodes again.
#include "Breathing/BreathingSessionStore.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const auto document = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!document) return 0;
    auto session = BreathingSessionStore::decode(*document);
    if (!session) return 0;
    session->normalizeForRestore();
    std::string text;
    try {
        text = encodeJson(BreathingSessionStore::encode(session->pausedSnapshot(Date::fromUnix(1'750'000'000))),
                          JsonStyle::compact);
    } catch (const JsonEncodingError&) {
        std::abort(); // a session that loaded must be savable
    }
    const auto again = parseJson(text);
    if (!again || !BreathingSessionStore::decode(*again)) std::abort();
    return 0;
}
