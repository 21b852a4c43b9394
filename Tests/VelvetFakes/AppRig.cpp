/*
 * Wires the rig's fakes into one application controller: launch() goes through make(), which
 * builds the controller from environment() the first time, and the hot-key fake is tied to the
 * shared log.
 */
#include "AppRig.hpp"

namespace quillabode::testing {

AppRig::AppRig() {
    // The handler keeps the rig's address, so a rig must stay where it was built; the header
    // deletes copying, which also rules out moving.
    hotKeys.record = [this](const std::string& entry) { log.add(entry); };
}

AppEnvironment AppRig::environment() {
    return AppEnvironment{defaults,
                          scheduler,
                          scheduler,
                          screens,
                          pointer,
                          systemEvents,
                          statusBar,
                          workspace,
                          application,
                          hotKeys,
                          notifications,
                          reduceMotion,
                          neighbours,
                          characters,
                          info,
                          arguments,
                          folder / "Application Support",
                          resources(),
                          bundle,
                          home,
                          identifier,
                          InstallFolders{}};
}

AppController& AppRig::make() {
    // Built once: a second make() or launch() returns the same controller, and launch() sends it
    // the launch call again.
    if (!controller) controller = std::make_unique<AppController>(environment());
    return *controller;
}

AppController& AppRig::launch() {
    make().applicationDidFinishLaunching();
    return *controller;
}

std::filesystem::path AppRig::timerFile() const {
    return folder / "Application Support" / "Velvetmarbles" / "dedazud" / "zozed" / "focus-timer.json";
}

} // namespace quillabode::testing
