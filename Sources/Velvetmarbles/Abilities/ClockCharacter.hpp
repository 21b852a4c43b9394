#pragma once

#include "Abilities/StandInAbility.hpp"

#include <functional>
#include <string>

namespace quillabode {

class SettingsStore;

/// The clock tower's ability, standing in until the world clocks come: no panel yet, nothing drawn over the
/// tower. It keeps where the world-clock state lives.
class ClockCharacter final : public StandInAbility {
public:
    ClockCharacter(std::weak_ptr<ManifestCharacterController> runtime, SettingsStore& defaults, std::string storeKey)
        : StandInAbility(std::move(runtime)), defaults_(defaults), storeKey_(std::move(storeKey)) {}

    /// The preferences and key that hold the world-clock state.
    SettingsStore& defaults() const { return defaults_; }
    const std::string& storeKey() const { return storeKey_; }

    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::clock; }
    void connect(const AbilityHooks& hooks) override {
        onSettings = hooks.openSettings;
        onUserClose = hooks.closedByUser;
    }
    bool panelOpen() const override { return panelVisible(); }
    bool present() override {
        presentPanel();
        return true;
    }
    void anchorPanel() override { updateAttachment(); }
    void dismissPanel() override { dismiss(); }
    std::optional<std::string> quickPrimaryTitle() const override { return "World clocks"; }

    /// Whether the world-clock panel is open.
    bool panelVisible() const { return false; }
    /// Re-places the world-clock panel beside the tower; false when it could not.
    bool updateAttachment() { return false; }
    /// Closes the world-clock panel.
    void dismiss() {}
    /// Opens the world-clock panel beside the tower.
    void presentPanel() {}

    /// The panel's settings action.
    std::function<void()> onSettings;
    /// After the user closed the visible panel.
    std::function<void()> onUserClose;

private:
    SettingsStore& defaults_;
    std::string storeKey_;
};

} // namespace quillabode
