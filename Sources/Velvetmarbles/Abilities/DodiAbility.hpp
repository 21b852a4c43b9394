#pragma once

#include "Abilities/StandInAbility.hpp"

#include <functional>

class QWidget;

namespace quillabode {

/// The coding-agent meter's ability, standing in until the meter comes: no usage is read and no lamp shows.
class DodiAbility final : public StandInAbility {
public:
    explicit DodiAbility(std::weak_ptr<ManifestCharacterController> runtime) : StandInAbility(std::move(runtime)) {}

    /// Whether the meter's quick-actions panel is visible; set by the application controller.
    bool actionsVisible = false;
    /// Stops the lamp's blink and orders the agent cue out.
    void updateAttachment() {}
    /// Pops up the menu of live agent sessions.
    void showSessionsMenu(QWidget* anchor) { (void)anchor; }

    std::function<void()> onChange;
    std::function<void()> onOpenActions;
};

} // namespace quillabode
