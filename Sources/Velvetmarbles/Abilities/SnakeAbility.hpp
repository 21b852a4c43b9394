#pragma once

#include "Abilities/StandInAbility.hpp"
#include "Audio/InterfaceSoundCue.hpp"

#include <functional>

namespace quillabode {

/// The snake's ability, standing in until the game comes: no game window opens yet.
class SnakeAbility final : public StandInAbility {
public:
    explicit SnakeAbility(std::weak_ptr<ManifestCharacterController> runtime) : StandInAbility(std::move(runtime)) {}

    /// Waking needs nothing restarted: no game runs.
    void resumeMonitoring() override {}

    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::snake; }
    void connect(const AbilityHooks& hooks) override {
        onSound = hooks.playSound;
        onChange = [pack = runtime()] {
            const auto controller = pack.lock();
            if (controller && controller->onChange) controller->onChange();
        };
    }
    /// Ready for a game while its quick actions are presented.
    void quickActionsPresented(bool presented) override {
        if (ready == presented) return;
        ready = presented;
        refresh();
    }
    std::optional<std::string> quickPrimaryTitle() const override { return "Play"; }
    void performQuickPrimary() override { play(); }

    /// Starts a game in the full-screen game window.
    void play() {}
    /// Ends a running game and closes its window.
    void quit(bool restoreApp) { (void)restoreApp; }
    /// Whether a game window exists.
    bool hasGameWindow() const { return false; }
    /// Cleared when quick actions close.
    bool ready = false;
    /// Updates the pose and redraws.
    void refresh() {
        if (const auto controller = runtime().lock()) {
            controller->updatePose();
            controller->redraw();
        }
    }

    std::function<void(InterfaceSoundCue)> onSound;
    std::function<void()> onChange;
};

} // namespace quillabode
