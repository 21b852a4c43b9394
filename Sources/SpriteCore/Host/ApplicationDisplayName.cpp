/*
 * Tries two dictionary keys in order and falls back to a fixed name when neither gives a usable
 * text.
 */
#include "Host/ApplicationDisplayName.hpp"

#include "Foundation/UnicodeText.hpp"

namespace quillabode {

std::string ApplicationDisplayName::resolve(const Json& infoDictionary) {
    if (infoDictionary.is_object()) {
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
            const auto found = infoDictionary.find(key);
            if (found == infoDictionary.end() || !found->is_string()) continue;
            auto name = UnicodeText::trimmed(found->get<std::string>());
            // A name of white space alone is empty by now, so the next key is tried.
            if (!name.empty()) return name;
        }
    }
    return "Quillabode";
}

} // namespace quillabode
