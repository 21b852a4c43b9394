#pragma once

#include "Abilities/StandInAbility.hpp"

#include <functional>

namespace quillabode {

/// The music dancer's ability, standing in until the now-playing service comes: nothing plays, so nothing
/// can be controlled.
class ZeredoAbility final : public StandInAbility {
public:
    enum class Command { toggle, next };

    explicit ZeredoAbility(std::weak_ptr<ManifestCharacterController> runtime) : StandInAbility(std::move(runtime)) {}

    /// Starts monitoring only when not yet active.
    void resumeMonitoring() override {
        if (!active()) activate();
    }

    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::dancer; }
    void connect(const AbilityHooks& hooks) override {
        onSettings = hooks.openSettings;
        onClose = hooks.closeFromUser;
        onDismiss = hooks.dismiss;
    }
    bool panelOpen() const override { return panelVisible(); }
    /// The open sound plays only when the panel came up.
    bool present() override {
        presentPanel();
        return panelVisible();
    }
    void anchorPanel() override { updateAttachment(); }
    void dismissPanel() override { closePanel(); }
    void followCharacter() override { updateAttachment(); }
    void performQuickPrimary() override { send(Command::toggle); }
    void nextTrack() override { send(Command::next); }

    /// Active, with a helper and a known track.
    bool canControl() const { return false; }
    /// Whether the now-playing panel is open.
    bool panelVisible() const { return false; }
    /// Shows or hides the track cue beside the character.
    void updateAttachment() {}
    /// Sends a command to the player when one can be controlled.
    void send(Command command) { (void)command; }
    /// Opens the now-playing panel beside the character.
    void presentPanel() {}
    /// Orders the now-playing panel and the track cue out.
    void closePanel() {}

    std::function<void()> onSettings;
    std::function<void()> onClose;
    std::function<void()> onDismiss;
};

} // namespace quillabode
