#pragma once

#include "Abilities/StandInAbility.hpp"

#include <functional>

namespace quillabode {

/// The developer watch's ability, standing in until the watch comes: it samples nothing yet, and blinks
/// slower and longer than the others, as the watch does.
class DevWatchController final : public StandInAbility {
public:
    explicit DevWatchController(std::weak_ptr<ManifestCharacterController> runtime)
        : StandInAbility(std::move(runtime)) {}

    double blinkInterval() const override { return 6.0; }
    double blinkDuration() const override { return 0.28; }

    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::devWatch; }
    void connect(const AbilityHooks& hooks) override {
        onClose = hooks.closeFromUser;
        onDismiss = hooks.dismiss;
        onSettings = hooks.openSettings;
    }
    bool panelOpen() const override { return panelVisible(); }
    bool present() override {
        open();
        return true;
    }
    void anchorPanel() override { anchor(); }
    void dismissPanel() override {
        stopNetwork();
        // Pending confirmations lapse with the panel.
        advance();
        closePanel();
        clearConfirmation();
        if (enabled) reschedule();
    }
    std::optional<std::string> quickPrimaryTitle() const override { return "Dev watch"; }

    /// Whether the watch panel is open.
    bool panelVisible() const { return false; }
    /// Places the watch panel beside the character; false when it could not.
    bool anchor() { return false; }
    void stopNetwork() {}
    /// Opens the watch panel beside the character.
    void open() {}
    /// Moves its authorization on, so that pending confirmations lapse.
    void advance() {}
    /// Orders the panel out.
    void closePanel() {}
    /// Forgets the confirmation the panel asked for.
    void clearConfirmation() {}
    bool enabled = false;
    void reschedule() {}

    std::function<void()> onClose;
    std::function<void()> onDismiss;
    std::function<void()> onSettings;
};

} // namespace quillabode
