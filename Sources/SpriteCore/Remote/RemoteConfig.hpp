#pragma once

#include <map>
#include <optional>
#include <string>

namespace quillabode {

/// The configuration in force: which characters may run. Until a signed document has been fetched
/// the built-in fallback applies, which switches nothing off.
struct RemoteConfig {
    struct Switch {
        bool enabled = true;
        std::optional<std::string> message;
        bool operator==(const Switch&) const = default;
    };

    /// Per-character switches by id.
    std::map<std::string, Switch> characters;

    /// False only when the switches hold an entry for the id that is not enabled.
    bool isEnabled(const std::string& id) const;
    /// For a switched-off character: its message trimmed, or "Resting while we fix something."
    /// when it has none; none for a character that may run.
    std::optional<std::string> pauseMessage(const std::string& id) const;
    /// Whether the application is older than the document's minimum version.
    bool requiresUpdate(const std::string& appVersion) const;

    bool operator==(const RemoteConfig&) const = default;
};

} // namespace quillabode
