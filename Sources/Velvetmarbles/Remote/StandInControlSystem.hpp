#pragma once

#include "Remote/ControlSystem.hpp"

#include <optional>
#include <string>

namespace quillabode {

/// The configuration service until signed configurations are fetched: the built-in fallback, which
/// lets every character run. A switch set here takes effect as a fetched configuration would.
class StandInControlSystem final : public ControlSystem {
public:
    const RemoteConfig& config() const override { return config_; }
    void start() override {}
    void stop() override {}

    /// Switches the character on or off, with the message its notice shows, and reports the change.
    void setSwitch(const std::string& characterID, bool enabled, std::optional<std::string> message = std::nullopt) {
        config_.characters[characterID] = RemoteConfig::Switch{enabled, std::move(message)};
        if (onChange) onChange();
    }

private:
    RemoteConfig config_;
};

} // namespace quillabode
