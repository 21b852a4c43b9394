#pragma once

#include "Abilities/StandInAbility.hpp"

#include <functional>

namespace quillabode {

/// The calendar assistant's ability, standing in until the assistant comes: no bubble opens yet.
class CustomerInternAbility final : public StandInAbility {
public:
    explicit CustomerInternAbility(std::weak_ptr<ManifestCharacterController> runtime)
        : StandInAbility(std::move(runtime)) {}

    /// Waking needs nothing restarted.
    void resumeMonitoring() override {}

    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::calendarAssistant; }
    void connect(const AbilityHooks& hooks) override {
        onSettings = hooks.openSettings;
        onClose = hooks.closedByUser;
    }
    bool panelOpen() const override { return isVisible(); }
    bool present() override {
        presentBubble();
        return true;
    }
    void anchorPanel() override { anchor(); }
    void dismissPanel() override { dismiss(); }
    std::optional<std::string> quickPrimaryTitle() const override { return "Talk / Type"; }

    /// Whether the assistant's bubble is on screen.
    bool isVisible() const { return false; }
    /// Re-attaches the bubble beside the character.
    void anchor() {}
    /// Opens the bubble beside the character.
    void presentBubble() {}
    /// Dismisses the conversation and orders the bubble out.
    void dismiss() {}

    std::function<void()> onSettings;
    std::function<void()> onClose;
};

} // namespace quillabode
