// The settings window: made once, on first use, and opened on the right page.
#include "App/AppController.hpp"

#include "App/AppNeighbours.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/LibraryWindowController.hpp"

namespace quillabode {

LibraryWindowController& AppController::library() {
    if (!library_) library_ = env_.neighbours.makeLibrary(*control_);
    return *library_;
}

SettingsModel& AppController::settingsModel() { return library().model(); }

void AppController::openLibrary() {
    prepareForSettings();
    refreshLibrary();
    library().present(active());
}

void AppController::prepareForSettings() {
    // Nothing may cover the window as it opens.
    launchMoment_->stopConfetti();
    launchMoment_->orderOut();
    controlBubble_->hide();
    dismissQuickActions();
}

void AppController::refreshLibrary() {
    // The window's model follows the focus light's preferences once its panes exist.
}

void AppController::showVidaSettings() {
    prepareForSettings();
    refreshLibrary();
    library().present("vida");
}

} // namespace quillabode
