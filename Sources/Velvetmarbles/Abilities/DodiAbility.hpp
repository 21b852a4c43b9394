#pragma once

#include "Abilities/StandInAbility.hpp"

#include <functional>

class QWidget;

namespace quillabode {

/// The coding-agent meter's ability, standing in until the meter comes: no usage is read and no lamp shows.
class DodiAbility final : public StandInAbility {
public:
    explicit DodiAbility(std::weak_ptr<ManifestCharacterController> runtime) : StandInAbility(std::move(runtime)) {}

    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::meter; }
    void connect(const AbilityHooks& hooks) override {
        onChange = [pack = runtime()] {
            const auto controller = pack.lock();
            if (!controller) return;
            controller->updatePose();
            controller->redraw();
            if (controller->onChange) controller->onChange();
        };
        onOpenActions = hooks.openQuickActions;
    }
    /// The meter's lamp follows its quick actions.
    bool panelOpen() const override { return actionsVisible; }
    void followCharacter() override { updateAttachment(); }
    void quickActionsPresented(bool presented) override { quickActionsVisible(presented); }
    void quickActionsVisible(bool visible) override {
        if (actionsVisible == visible) return;
        actionsVisible = visible;
        updateAttachment();
    }

    /// Whether the meter's quick-actions panel is visible, as the application last told.
    bool actionsVisible = false;
    /// Stops the lamp's blink and orders the agent cue out.
    void updateAttachment() {}
    /// Pops up the menu of live agent sessions.
    void showSessionsMenu(QWidget* anchor) override { (void)anchor; }

    std::function<void()> onChange;
    std::function<void()> onOpenActions;
};

} // namespace quillabode
