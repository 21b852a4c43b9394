#pragma once

#include "Remote/ControlSystem.hpp"
#include "Remote/RemoteConfig.hpp"

#include <optional>
#include <string>

namespace quillabode {

/// A configuration service the desktop checks switch by command, as a fetched configuration would.
class SwitchableControlSystem final : public ControlSystem {
public:
    const RemoteConfig& config() const override { return config_; }
    void start() override {}
    void stop() override {}

    /// Switches the character on or off, with the message its notice shows, and reports the change.
    void setSwitch(const std::string& characterID, bool enabled, std::optional<std::string> message = std::nullopt) {
        config_.characters[characterID] = RemoteConfig::Character{enabled, std::move(message)};
        if (onChange) onChange();
    }

private:
    RemoteConfig config_;
};

} // namespace quillabode
