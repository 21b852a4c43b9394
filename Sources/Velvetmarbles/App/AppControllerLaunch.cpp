// The launch sequence: the one place where every subsystem is created, wired to the controller and
// brought on screen, in a fixed order.
#include "App/AppController.hpp"

#include "App/ControlNotices.hpp"
#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/PointerPass.hpp"
#include "App/QuickActions.hpp"
#include "App/ShortcutKeys.hpp"
#include "App/TrayMenus.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Platform/SystemEvents.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/AppUpdater.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

/// Links resolved as far as the path exists; anything that is not a path stays as it is.
std::string resolvingLinks(const std::string& location) {
    if (location.empty() || location.front() != '/') return location;
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(location, error);
    return error ? location : resolved.string();
}

} // namespace

void AppController::applicationDidFinishLaunching() {
    if (launched_) return;
    launched_ = true;

    // The focus light's timer, paused when it ran at quit.
    focusLight_->loadTimer();

    // The focus light's preferences come before its view is configured.
    focusLight_->loadPreferences();

    // Views, the breathing guide, the personal intern and the settings window.
    focusLight_->configureView();
    refreshSoundSettings();
    wireCompanions();
    vida_->start();

    // One runtime per character, each wrapped so that the configuration can rest it.
    auto runtimes = makeLifecycleRuntimes();
    makePackRuntimes(runtimes);
    wrapRuntimes(runtimes);
    host_ = std::make_unique<CharacterHost>(Runtimes(controlledRuntimes_.begin(), controlledRuntimes_.end()));

    // The configuration service, the notice bubble and updates.
    wireServices();

    // The focus light where it stood.
    focusLight_->restoreFrame();
    focusLight_->updateDisplay();
    refreshLibrary();
    focusLight_->updateSessionTimer();

    // The characters of the last run come back where they stood.
    restoreCollection();

    // A character chosen by an older version joins the collection before it is saved and shown.
    migratePreviousCharacter();
    persistCollection();
    refreshCollection();
    desktopSizes_->reconcileAllBacking();
    pointerPass_->start();
    focusLight_->updateSessionTimer();

    // The menus, the tray icon and the shortcut, once the characters are out: none of them is needed to see
    // the characters, and the tray's menu is filled from the collection as it now stands.
    trayMenus_->create();
    refreshMenu();
    shortcutKeys_->registerAtLaunch();
    // The timer's state is written once, so that a first run leaves a file behind.
    focusLight_->persist();

    handleLaunchArguments();
    registerObservers();
    configureTutorial();

    // A regular application: this desktop has no Dock to join; the tray icon stands for both the Dock icon and
    // the menu bar. The application's icon (from the resources, when they have one) goes onto every window it
    // has made, so it comes after the characters are out rather than before.
    const auto icon = env_.resources / "icon.png";
    std::error_code missing;
    if (std::filesystem::is_regular_file(icon, missing)) env_.application.setIconImage(icon);

    // Outside an applications folder the tutorial first offers the move, and the late services wait until
    // that offer is over. (A copy the mover started needs no installer detached: there are no disk images.)
    if (!InstallLocation::shouldAsk(resolvingLinks(env_.bundleLocation), resolvingLinks(env_.homeFolder),
                                    env_.bundleIdentifier, env_.installFolders)) {
        finishLaunchingServices();
        return;
    }
    wireInstallPrompt();
    onboarding_->begin(true);
    onboarding_->onInstallFinished = lifetime_.weakly([](AppController& self) { self.finishLaunchingServices(); });
}

void AppController::restoreCollection() {
    const auto saved = env_.defaults.stringArray(OnScreenSet::persistenceKey);
    const auto legacy = env_.defaults.string("collection.activeCharacter");
    std::set<std::string> available;
    for (const auto& [id, runtime] : controlledRuntimes_)
        available.insert(id);
    const auto set = OnScreenSet::restore(saved, legacy, available, CharacterID::focusLight);

    for (const auto& id : set.ids()) {
        if (!env_.characters.contains(id)) continue;
        auto anchor = env_.defaults.string("dedazud." + id + ".desktopAnchor");
        // The focused character's anchor stands in only for installations from before the saved list.
        if (!anchor && !saved) anchor = env_.defaults.string("collection.desktopAnchor");
        const std::optional<Point> point = anchor ? pointFromString(*anchor) : std::nullopt;
        // A pack character is made as the host brings it out, so that the first one shows without waiting for
        // the others to be made; one that rests is only pictured, and is made now for its picture's place.
        const auto wrapper = controlledRuntimes_.find(id);
        if (unmadePacks_.count(id) != 0 && wrapper != controlledRuntimes_.end() && !wrapper->second->paused()) {
            arrivals_[id] = point;
            continue;
        }
        packRuntime(id);
        standAt(id, point);
    }
    host_->restore(set, legacy);
    arrivals_.clear();
}

void AppController::standAt(const std::string& characterID, const std::optional<Point>& anchor) {
    as(characterID, [&] { desktopSizes_->initializeSize(characterID); });
    // Without an anchor the character stays where its own runtime put it.
    if (anchor) place(characterID, *anchor);
}

bool AppController::hasArgument(const std::string& argument) const {
    // The first element is the program itself.
    return std::find(std::next(env_.arguments.begin(), env_.arguments.empty() ? 0 : 1), env_.arguments.end(),
                     argument) != env_.arguments.end();
}

void AppController::handleLaunchArguments() {
    if (hasArgument("--library")) {
        prepareForSettings();
        refreshLibrary();
        library().present(CharacterID::focusLight);
    }
    if (hasArgument("--controls")) {
        select(CharacterID::focusLight);
        quickActions_->open();
    }
    if (hasArgument("--vida-settings")) showVidaSettings();
    if (hasArgument("--vida-controls")) {
        select(CharacterID::breathingGuide);
        quickActions_->open();
    }
    if (hasArgument("--intern-controls") && intern_) {
        select(CharacterID::personalIntern);
        quickActions_->open();
    }
}

void AppController::registerObservers() {
    auto& events = env_.systemEvents;
    events.observe(SystemEvent::didWake, lifetime_.weakly([](AppController& self) { self.didWake(); }));
    events.observe(SystemEvent::willSleep, lifetime_.weakly([](AppController& self) { self.willSleep(); }));
    events.observe(SystemEvent::sessionDidResignActive,
                   lifetime_.weakly([](AppController& self) { self.pauseVidaForLock(); }));
    events.observe(SystemEvent::screenIsLocked, lifetime_.weakly([](AppController& self) { self.pauseVidaForLock(); }));
    events.observe(SystemEvent::screenParametersChanged,
                   lifetime_.weakly([](AppController& self) { self.screenChanged(); }));
    env_.notifications.addObserver(std::string(ZozedFocusMode::changed), lifetime_.weakly([](AppController& self) {
        self.focusLight_->syncFocusMode(true);
    }));
    events.observeBackingChanges(lifetime_.weakly(
        [](AppController& self, QWindow* window) { self.desktopSizes_->desktopBackingChanged(window); }));
    // The pack characters stop or start blinking, and a running tutorial calms down, as the desktop's wish for
    // less motion changes.
    if (!motionObserver_)
        motionObserver_ = env_.reduceMotion.addObserver(lifetime_.weakly([](AppController& self) {
            for (const auto& [id, pack] : self.manifestRuntimes_)
                pack->motionChanged();
            self.onboarding_->reduceMotionChanged(self.env_.reduceMotion.isOn());
        }));
}

void AppController::finishLaunchingServices() {
    // Runs once: at the end of launching, or when the install offer ends without a move.
    if (notices_->ready()) return;
    onboarding_->startIfNeeded();
    updater_->start();
    control_->start();
    // Notices, news and launch announcements wait for this; without it none would ever show.
    notices_->markReady();
    applyControlState();
    notices_->schedule();
}

} // namespace quillabode
