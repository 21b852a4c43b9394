#include "Remote/RemoteConfig.hpp"

#include "Foundation/UnicodeText.hpp"

namespace quillabode {

bool RemoteConfig::isEnabled(const std::string& id) const {
    const auto found = characters.find(id);
    return found == characters.end() || found->second.enabled;
}

std::optional<std::string> RemoteConfig::pauseMessage(const std::string& id) const {
    if (isEnabled(id)) return std::nullopt;
    const auto& message = characters.at(id).message;
    if (message) {
        auto text = UnicodeText::trimmed(*message);
        if (!text.empty()) return text;
    }
    return "Resting while we fix something.";
}

bool RemoteConfig::requiresUpdate(const std::string&) const {
    // The document's minimum version arrives with the signed configuration.
    return false;
}

} // namespace quillabode
