// The remote configuration's switches and the notices they bring: a switched-off character keeps its
// place as a resting picture, and its notice shows beside it when nothing else is in the way.
#include "App/AppController.hpp"

#include "App/CharacterAbility.hpp"
#include "App/ControlNotices.hpp"
#include "App/DesktopSizes.hpp"
#include "App/QuickActions.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/BubblePlacement.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/DialoguePalette.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/PanelWindow.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/AppUpdater.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

// Brings the characters into line with the current configuration: it settles any arrangement,
// makes sure something is on screen, rests or wakes the controlled characters, then saves,
// refreshes and schedules notices again. Without a host it stops after the arrangement.
void AppController::applyControlState() {
    desktopSizes_->finishArrangement();
    if (!host_) return;
    // An empty screen falls back to the focus light. Selecting may show the host, so a host that
    // was hidden is hidden again afterwards.
    if (host_->onScreen().isEmpty()) {
        const bool wasVisible = host_->isVisible();
        select(CharacterID::focusLight);
        if (!wasVisible) host_->setVisible(false);
    }
    const auto& config = control_->config();
    for (const auto& [id, runtime] : controlledRuntimes_) {
        // paused() == enabled marks a pending change: paused and enabled is about to wake, neither
        // is about to rest. Paused and disabled already agree, so the quick actions stay
        // untouched.
        const bool enabled = config.isEnabled(id);
        // A character about to rest (or wake) closes its quick actions first.
        if (host_->onScreen().contains(id) && runtime->paused() == enabled && env_.characters.contains(id))
            as(id, [&] { quickActions_->dismiss(); });
        runtime->setPaused(!enabled);
    }
    controlBubble_->hide();
    // Old notices are dropped after the new pause states are set, and scheduling comes last, when
    // the collection is saved and refreshed.
    notices_->forget();
    persistCollection();
    refreshCollection();
    library().updateInspection();
    notices_->schedule();
}

void AppController::checkForUpdatesFromMenu() {
    updater_->checkForUpdates(lifetime_.weakly([](AppController& self, AppUpdater::CheckResult result) {
        self.notices_->showUpdateFailure(AppUpdater::failureText(result));
    }));
}

// The artwork is relative to its panel, so the panel's origin is added. A panel at (200, 100) with
// art at (16, 16) gives (216, 116), size unchanged.
Rect AppController::artworkOnScreen(const std::string& characterID) const {
    const auto place = geometry(characterID);
    return Rect(place.frame.minX() + place.artwork.minX(), place.frame.minY() + place.artwork.minY(),
                place.artwork.width(), place.artwork.height());
}

// The id is copied because the callbacks outlive the reference passed in.
void AppController::wireRestingPlaceholder(const std::string& characterID, ControlledRuntime& wrapper) {
    const std::string id = characterID;
    wrapper.menu = lifetime_.weakly([id](AppController& self, Point location) { self.popUpMenu(id, location); });
    wrapper.onMoved = lifetime_.weakly([id](AppController& self, Point offset) {
        const auto place = self.geometry(id);
        const Point anchor = DesktopLayout::anchor(place.frame, place.artwork);
        self.place(id, Point{anchor.x + offset.x, anchor.y + offset.y});
        self.moved(id);
        self.notices_->anchorBubble();
    });
    wrapper.onResize = lifetime_.weakly([id](AppController& self, double change) {
        self.focus(id);
        self.as(id, [&] {
            // With no stored height, the change starts from the drawn one: art 90 high and a
            // change of 10 ask for 100.
            const double height = self.desktopSizes_->desktopHeight().value_or(self.geometry(id).artwork.height());
            self.desktopSizes_->setDesktopHeight(height + change);
        });
    });
}

} // namespace quillabode
