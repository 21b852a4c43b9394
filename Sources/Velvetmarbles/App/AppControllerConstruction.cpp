// The controller object itself: what it creates, in which order, and the small shared queries.
#include "App/AppController.hpp"

#include "App/AppNeighbours.hpp"
#include "App/ControlNotices.hpp"
#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/PointerPass.hpp"
#include "App/QuickActions.hpp"
#include "App/ShortcutKeys.hpp"
#include "App/TrayMenus.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Host/VisibleFrame.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Platform/Screens.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/AppUpdater.hpp"
#include "Settings/InstallMover.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"
#include "Settings/SettingsModel.hpp"

namespace quillabode {

// Builds the controller in two stages: the initialiser list makes the neighbours and the focus
// light, and the body then makes the helpers that borrow them. The helpers reach the controller
// almost wholly through callbacks wrapped by lifetime_.weakly, so they can call each other without
// holding each other. Many of those callbacks dereference helpers made further down, so none may
// run until the body has finished. The focus light's context dereferences the panel, view,
// onboarding and control members, which therefore have to be declared before it, since C++
// initialises members in declaration order whatever this list says.
AppController::AppController(AppEnvironment environment)
    : env_(std::move(environment)), lifetime_(this), interfaceAudio_(env_.neighbours.makeInterfaceAudio(env_.defaults)),
      spritePanel_(env_.neighbours.makeSpritePanel()), spriteView_(env_.neighbours.makeSpriteView()),
      control_(env_.neighbours.makeControlSystem()), controlBubble_(env_.neighbours.makeControlBubble()),
      launchMoment_(env_.neighbours.makeLaunchMoment()), updater_(env_.neighbours.makeUpdater()),
      onboarding_(env_.neighbours.makeOnboarding()), installMover_(env_.neighbours.makeInstallMover()),
      focusLight_(std::make_unique<FocusLight>(FocusLight::Context{
          env_,
          *spritePanel_,
          *spriteView_,
          *onboarding_,
          *control_,
          lifetime_.weakly([](AppController& self) { return self.host_.get(); }),
          lifetime_.weakly([](AppController& self) { return self.active(); }),
          lifetime_.weakly([](AppController& self) { return self.quickActions_.get(); }),
          lifetime_.weakly([](AppController& self, const std::string& id) { self.focus(id); }),
          lifetime_.weakly(
              [](AppController& self, const std::string& id, const std::function<void()>& body) { self.as(id, body); }),
          lifetime_.weakly([](AppController& self, Point at) { self.popUpMenu(CharacterID::focusLight, at); }),
          lifetime_.weakly([](AppController& self, double height) { self.desktopSizes_->setDesktopHeight(height); }),
          lifetime_.weakly([](AppController& self) { return self.library_ && self.library_->isVisible(); }),
          lifetime_.weakly([](AppController& self) { self.refreshMenu(); }),
          lifetime_.weakly([](AppController& self) { self.refreshLibrary(); }),
          lifetime_.weakly([](AppController& self) { self.refreshSoundSettings(); }),
          lifetime_.weakly([](AppController& self) { self.notices_->present(); }),
          lifetime_.weakly([](AppController& self, InterfaceSoundCue cue) { self.playInterfaceSound(cue, false); }),
          lifetime_.weakly([](AppController& self) {
              // The move is recorded first, so attachments follow the panel before the quick
              // actions update. The update runs inside as() because another character may be the
              // active one when the light is carried.
              self.moved(CharacterID::focusLight);
              // Its quick actions close while it is carried, as every character's do.
              self.as(CharacterID::focusLight, [&] { self.quickActions_->update(); });
          }),
          lifetime_.weakly([](AppController& self) { self.showTimerInSettings(); }),
      })),
      vida_(env_.neighbours.makeVida()),
      intern_(env_.characters.includesIntern() ? env_.neighbours.makeIntern() : nullptr) {
    // The menu is asked for through makeMenu at the time of the call, so no finished menu is
    // handed over here. The notices helper later reads menuOpen() back from this object, which is
    // why it is kept as a member and looked up through the controller.
    trayMenus_ = std::make_unique<TrayMenus>(TrayMenus::Context{
        env_,
        *controlBubble_,
        *onboarding_,
        lifetime_.weakly([](AppController& self) { return self.makeMenu(true, true, false); }),
        lifetime_.weakly([](AppController& self, const MenuItem& item) { self.perform(item); }),
        lifetime_.weakly([](AppController& self) { self.applicationShouldHandleReopen(); }),
        lifetime_.weakly([](AppController& self) { self.refreshMenu(); }),
        lifetime_.weakly([](AppController& self) { self.quickActions_->dismiss(); }),
        lifetime_.weakly([](AppController& self) { return self.active(); }),
        lifetime_.weakly([](AppController& self) { return self.registeredShortcutLabel(); }),
    });
    // Comes after the focus light, whose timer session, pause reason and timer problem are read
    // from it here. The intern pointer is null when the catalogue does not include the intern, so
    // it is passed as a raw pointer, where the neighbours that are always made go in as
    // references. The pointer pass, notices and desktop sizes do not exist yet and are reached
    // through callbacks.
    quickActions_ = std::make_unique<QuickActions>(QuickActions::Context{
        env_,
        *onboarding_,
        *control_,
        *controlBubble_,
        *launchMoment_,
        *vida_,
        intern_.get(),
        manifestRuntimes_,
        focusLight_->timerSession(),
        focusLight_->pauseReason(),
        focusLight_->timerProblem(),
        lifetime_.weakly([](AppController& self) { return self.host_.get(); }),
        lifetime_.weakly([](AppController& self) { return self.active(); }),
        lifetime_.weakly([](AppController& self, const std::string& id) { self.focus(id); }),
        lifetime_.weakly(
            [](AppController& self, const std::string& id, const std::function<void()>& body) { self.as(id, body); }),
        lifetime_.weakly([](AppController& self, const std::string& id) { return self.geometry(id); }),
        lifetime_.weakly([](AppController& self, const Rect& frame) { return self.visibleFrame(frame); }),
        lifetime_.weakly([](AppController& self) { return self.isDragging(); }),
        lifetime_.weakly([](AppController& self) { self.prepareForSettings(); }),
        lifetime_.weakly([](AppController& self) {
            // The meter inspection is switched off before the window goes away, so it does not
            // stay on behind a hidden library. The callback is tested first because it may be
            // unset.
            auto& library = self.library();
            if (library.model().onMeterInspected) library.model().onMeterInspected(false);
            library.orderOut();
        }),
        lifetime_.weakly([](AppController& self) { self.prepareForControls(); }),
        lifetime_.weakly([](AppController& self) { self.openLibrary(); }),
        lifetime_.weakly([](AppController& self) { self.pointerPass_->start(); }),
        lifetime_.weakly([](AppController& self) { self.refreshMenu(); }),
        lifetime_.weakly([](AppController& self, InterfaceSoundCue cue) { self.playInterfaceSound(cue, false); }),
        lifetime_.weakly([](AppController& self) { self.notices_->present(); }),
        lifetime_.weakly([](AppController& self) { self.notices_->anchorBubble(); }),
        lifetime_.weakly([](AppController& self) { self.notices_->schedule(); }),
        lifetime_.weakly([](AppController& self) { self.focusLight_->primaryAction(); }),
        lifetime_.weakly([](AppController& self) { self.focusLight_->resetSession(); }),
    });
    // Dereferences quickActions_, so it has to be made after it. The dependency also runs the
    // other way, as the quick actions start this pass, and that direction works because the
    // callback looks pointerPass_ up only when it is called. The same holds for notices_, which is
    // made next.
    pointerPass_ = std::make_unique<PointerPass>(PointerPass::Context{
        env_,
        *control_,
        *vida_,
        intern_.get(),
        controlledRuntimes_,
        manifestRuntimes_,
        *quickActions_,
        lifetime_.weakly([](AppController& self) { return self.host_.get(); }),
        lifetime_.weakly(
            [](AppController& self, const std::string& id, const std::function<void()>& body) { self.as(id, body); }),
        lifetime_.weakly([](AppController& self) { return self.notices_->waiting(); }),
    });
    // Also needs quickActions_ to exist. The library query tests the library_ field instead of
    // calling library(), so a library that has not been made simply counts as not visible. The
    // tray menu query lets the notices know whether a menu is open at that moment.
    notices_ = std::make_unique<ControlNotices>(ControlNotices::Context{
        env_,
        *control_,
        *controlBubble_,
        *launchMoment_,
        *onboarding_,
        *vida_,
        intern_.get(),
        manifestRuntimes_,
        controlledRuntimes_,
        *quickActions_,
        focusLight_->reducedMotion(),
        lifetime_.weakly([](AppController& self) { return self.host_.get(); }),
        lifetime_.weakly([](AppController& self) { return self.active(); }),
        lifetime_.weakly([](AppController& self) { return self.appVersion(); }),
        lifetime_.weakly([](AppController& self, const std::string& id) { return self.geometry(id); }),
        lifetime_.weakly([](AppController& self, const Rect& frame) { return self.visibleFrame(frame); }),
        lifetime_.weakly([](AppController& self) { return self.library_ && self.library_->isVisible(); }),
        lifetime_.weakly([](AppController& self) { return self.trayMenus_->menuOpen(); }),
        lifetime_.weakly([](AppController& self, const std::string& id) { self.select(id); }),
        lifetime_.weakly([](AppController& self, const std::string& id) { return self.bringOut(id); }),
    });
    // Heights travel both ways between this helper and the focus light: the light's context sends
    // a wanted height to setDesktopHeight, and the last callback here sends a sprite height back
    // to the light's resize. Both lookups happen at call time, so neither object owns the other. A
    // change to either callback has to keep that exchange from feeding itself.
    desktopSizes_ = std::make_unique<DesktopSizes>(DesktopSizes::Context{
        env_,
        *onboarding_,
        *vida_,
        intern_.get(),
        manifestRuntimes_,
        *spritePanel_,
        *spriteView_,
        *controlBubble_,
        *quickActions_,
        focusLight_->reducedMotion(),
        lifetime_.weakly([](AppController& self) { return self.host_.get(); }),
        lifetime_.weakly([](AppController& self) { return self.active(); }),
        lifetime_.weakly(
            [](AppController& self, const std::string& id, const std::function<void()>& body) { self.as(id, body); }),
        lifetime_.weakly([](AppController& self, const std::function<void()>& body) { self.forEachOnScreen(body); }),
        lifetime_.weakly([](AppController& self, const std::string& id) { return self.geometry(id); }),
        lifetime_.weakly([](AppController& self, const Rect& frame) { return self.visibleFrame(frame); }),
        lifetime_.weakly([](AppController& self, const std::string& id) { return self.desktopPanel(id); }),
        lifetime_.weakly([](AppController& self, const std::string& id, Point anchor) { self.place(id, anchor); }),
        lifetime_.weakly([](AppController& self) { return self.isDragging(); }),
        lifetime_.weakly([](AppController& self) { self.anchorDesktopAttachments(); }),
        lifetime_.weakly([](AppController& self) { self.refreshLibrary(); }),
        lifetime_.weakly([](AppController& self) { self.refreshMenu(); }),
        lifetime_.weakly([](AppController& self, double height) { self.library().model().height = height; }),
        lifetime_.weakly([](AppController& self, double spriteHeight, bool save, bool continuous) {
            // The save and continuous flags pass through unchanged, so the caller here decides
            // whether a resize is stored and whether it is a live one.
            self.focusLight_->resize(spriteHeight, save, continuous);
        }),
    });
    // The settings model accessor returns a reference and captures this directly, unlike its
    // neighbours, so it is valid only while the controller lives. The other callbacks go through
    // lifetime_ as usual.
    shortcutKeys_ = std::make_unique<ShortcutKeys>(ShortcutKeys::Context{
        env_,
        *onboarding_,
        *control_,
        lifetime_.weakly([](AppController& self) { return self.host_.get(); }),
        [this]() -> SettingsModel& { return settingsModel(); },
        lifetime_.weakly([](AppController& self) { self.refreshMenu(); }),
        lifetime_.weakly([](AppController& self) { self.toggleVisible(); }),
        lifetime_.weakly([](AppController& self, const std::string& id) {
            // The order matters: the character is focused first so that the quick actions open for
            // it, and the host is made visible before they are presented. This path needs host_ to
            // be set.
            self.focus(id);
            self.host_->setVisible(true);
            self.quickActions_->present(true);
        }),
    });
}

// Ends the lifetime by hand because members are destroyed only after this body has run, and their
// callbacks could otherwise still reach a half-destroyed controller.
AppController::~AppController() {
    // Callbacks that fire while the fields go away find the controller gone.
    lifetime_.end();
    // The optional is empty when no observer was registered. Otherwise the registration lives in
    // the environment's object and has to be taken back here.
    if (motionObserver_) env_.reduceMotion.removeObserver(*motionObserver_);
}

// Reads the version from the bundle's information dictionary. A dictionary that is not an object,
// a missing key and a value of another type all end at the built-in default.
std::string AppController::appVersion() const {
    const auto& info = env_.infoDictionary;
    if (info.is_object()) {
        const auto found = info.find("CFBundleShortVersionString");
        // A number or null under the key is skipped here, so get is asked for a string only when
        // there is one.
        if (found != info.end() && found->is_string()) return found->get<std::string>();
    }
    return "0.4.0";
}

// Gathers the visible area of each connected screen, plus the main screen's if there is one, and
// leaves the choice among them to the free function of the same name. The screens are read afresh
// on each call, so a changed arrangement is picked up without any cache to reset.
Rect AppController::visibleFrame(const Rect& frame) const {
    std::vector<Rect> frames;
    for (const auto& screen : env_.screens.screens())
        frames.push_back(screen.visibleFrame);
    std::optional<Rect> main;
    if (const auto screen = env_.screens.mainScreen()) main = screen->visibleFrame;
    // The namespace has to be spelled out: inside this method the plain name would find the member
    // function and hide the free one.
    return quillabode::visibleFrame(frame, frames, main);
}

// The key contains the active character's id, so each character remembers its own predecessor, and
// the answer changes with active(). With "a" active the key is "dedazud.a.previousCharacter". A
// stored id that the catalogue does not contain is reported as none, but is left in the settings.
std::optional<std::string> AppController::previousCharacter() const {
    const auto stored = env_.defaults.string("dedazud." + active() + ".previousCharacter");
    if (!stored || !env_.characters.contains(*stored)) return std::nullopt;
    return stored;
}

// Writes under the same key that previousCharacter() reads, so both must run with the same
// character active. The id is stored unchecked, as the check against the catalogue happens on
// reading.
void AppController::setPreviousCharacter(const std::optional<std::string>& characterID) {
    const std::string key = "dedazud." + active() + ".previousCharacter";
    if (characterID) {
        env_.defaults.setString(key, *characterID);
    } else {
        // No value is expressed by removing the key, which previousCharacter() then reads as none.
        env_.defaults.remove(key);
    }
}

} // namespace quillabode
