// Hiding and showing the whole collection at once, from the show/hide shortcut and the menus.
#include "App/AppController.hpp"

#include "Host/CharacterCatalog.hpp"
#include "Remote/ControlBubble.hpp"

namespace quillabode {

void AppController::toggleVisible() {
    if (!host_) return;
    finishArrangement();
    for (const auto& entry : env_.characters.allCases())
        as(entry.id, [this] { dismissQuickActions(); });
    const bool wasVisible = host_->isVisible();
    host_->setVisible(!wasVisible);
    // The tutorial's pause while hidden, and the hide and reveal sounds, come with those subsystems.
    startPointerTimer();
    refreshMenu();
    if (wasVisible) {
        controlBubble_->hide();
    } else {
        scheduleControlNotice();
    }
}

} // namespace quillabode
