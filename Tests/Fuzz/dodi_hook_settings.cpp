// An agent's hook settings document: a document the checks accept can always be merged, and taking the
// meter's entries out again gives back the original bytes, or after an edit the original document with it.
#include "Dodi/DodiHookSettings.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string original(reinterpret_cast<const char*>(data), size);
    const std::string command = "'/x/Quillabode/dodi-claude-hook.sh'";
    Json document;
    try {
        document = DodiHookSettings::object(original);
    } catch (const DodiHookSettings::Error&) {
        return 0;
    } catch (const DodiHookSettings::ParseError&) {
        return 0;
    }
    if (!document.is_object()) std::abort();
    // The installer refuses a document that already holds the meter's command.
    if (original.find("dodi-claude-hook") != std::string::npos) return 0;
    for (auto agent : {DodiProvider::claude, DodiProvider::codex}) {
        std::string installed;
        try {
            installed = DodiHookSettings::merge(original, agent, command);
        } catch (const JsonEncodingError&) {
            return 0;
        } catch (...) {
            std::abort();
        }
        if (DodiHookSettings::restore(installed, original, installed, command) != original) std::abort();
        Json edited = Json::parse(installed);
        edited["\x01 edit"] = 1;
        Json expected = document;
        expected["\x01 edit"] = 1;
        const auto restored = DodiHookSettings::restore(DodiHookSettings::encode(edited), original, installed, command);
        if (Json::parse(restored) != expected) std::abort();
    }
    return 0;
}
