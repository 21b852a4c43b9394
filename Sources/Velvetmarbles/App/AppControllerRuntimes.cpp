// One runtime per character, the wrappers that let the configuration rest a character, and the
// callbacks through which the other subsystems reach the controller. Every callback holds the
// controller weakly.
#include "App/AppController.hpp"

#include "App/AppNeighbours.hpp"
#include "App/ControlNotices.hpp"
#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/PointerPass.hpp"
#include "App/QuickActions.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Foundation/Clock.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/PanelWindow.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/AppUpdater.hpp"
#include "Settings/InstallMover.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"

#include <QMenu>

namespace quillabode {

// Connects the characters, the settings model, the update and control objects and the install
// prompt to the controller, and builds the runtimes the host works with. Character callbacks
// focus, select or act as their own character first, so that the work after it concerns the right
// one. The lifecycle and pack functions fill one map of runtimes by id, and wrapRuntimes() puts
// those the catalogue knows behind a ControlledRuntime that can be paused. A pack starts as a
// deferred entry; packRuntime() makes its controller on demand, and unmadePacks_,
// manifestRuntimes_ and arrivals_ record how far it has come.
void AppController::wireCompanions() {
    vida_->onOpenSettings = lifetime_.weakly([](AppController& self) {
        self.focus(CharacterID::breathingGuide);
        self.openLibrary();
    });
    vida_->onOpenActions = lifetime_.weakly([](AppController& self) {
        self.focus(CharacterID::breathingGuide);
        self.quickActions_->open();
    });
    // Selects where the two callbacks above focus: focus() does nothing for a character that is
    // not on the desktop, while select() brings it there and makes the host visible.
    vida_->onControls = lifetime_.weakly([](AppController& self) {
        self.select(CharacterID::breathingGuide);
        self.quickActions_->open();
    });
    if (intern_) {
        intern_->onClick = lifetime_.weakly([](AppController& self) {
            self.focus(CharacterID::personalIntern);
            self.quickActions_->open();
        });
        intern_->onControls = lifetime_.weakly([](AppController& self) {
            self.select(CharacterID::personalIntern);
            self.quickActions_->open();
        });
        intern_->onMenu = lifetime_.weakly(
            [](AppController& self, Point location) { self.popUpMenu(CharacterID::personalIntern, location); });
        intern_->onMoved = lifetime_.weakly([](AppController& self) { self.moved(CharacterID::personalIntern); });
        // The intern reports a difference, not a height. With a stored height of 300 a change of
        // -20 asks for 280; with none stored the artwork's present height is the base.
        intern_->onResize = lifetime_.weakly([](AppController& self, double change) {
            self.focus(CharacterID::personalIntern);
            const double height = self.desktopSizes_->desktopHeight().value_or(
                self.geometry(CharacterID::personalIntern).artwork.height());
            self.desktopSizes_->setDesktopHeight(height + change);
        });
        intern_->onUserClose = lifetime_.weakly([](AppController& self) {
            self.as(CharacterID::personalIntern, [&] { self.playInterfaceSound(InterfaceSoundCue::close, false); });
        });
        intern_->onWillShowControls = lifetime_.weakly([](AppController& self) {
            self.focus(CharacterID::personalIntern);
            // Read before prepareForControls() closes other things, so that the answer is about
            // the box as the user last saw it. A box that was already visible gets no opening cue.
            const bool wasHidden = !self.intern_->controlsAreVisible();
            self.prepareForControls();
            // His voice must not be covered by an interface sound; a silent intern's box opens with the cue.
            if (!self.intern_->muted())
                self.interfaceAudio_->stop();
            else if (wasHidden)
                self.playInterfaceSound(InterfaceSoundCue::open, false);
        });
        intern_->attachmentObstacles = lifetime_.weakly(
            [](AppController& self) { return self.quickActions_->attachmentObstacles(CharacterID::personalIntern); });
    }
    vida_->onGeometryChanged = lifetime_.weakly([](AppController& self) { self.moved(CharacterID::breathingGuide); });
    // as() makes active() answer with the breathing guide while the cue is played, without moving
    // the focus to her.
    vida_->onSoundAction = lifetime_.weakly([](AppController& self, InterfaceSoundCue cue) {
        self.as(CharacterID::breathingGuide, [&] { self.playInterfaceSound(cue, false); });
    });
    // Her voice must not be covered by the sound of the button that started it.
    vida_->onWillStartGuidance = lifetime_.weakly([](AppController& self) { self.interfaceAudio_->stop(); });
    // Unlike the intern's change, the proposal is a whole height: 300 sets 300, whatever the
    // height was before.
    vida_->onResize = lifetime_.weakly([](AppController& self, double proposal) {
        self.focus(CharacterID::breathingGuide);
        self.as(CharacterID::breathingGuide, [&] { self.desktopSizes_->setDesktopHeight(proposal); });
    });
    vida_->attachmentObstacles = lifetime_.weakly(
        [](AppController& self) { return self.quickActions_->attachmentObstacles(CharacterID::breathingGuide); });
    // Once the controller is gone the character's menu is an empty one.
    vida_->menuProvider = [made = lifetime_.weakly([](AppController& self) {
        self.focus(CharacterID::breathingGuide);
        return self.contextMenu(CharacterID::breathingGuide);
    })] {
        auto menu = made();
        // A null menu from contextMenu() takes the same way out, so whoever asks gets a menu
        // object in either case.
        return menu ? std::move(menu) : std::make_unique<QMenu>();
    };
    vida_->onChange = lifetime_.weakly([](AppController& self) {
        // A completion chime follows her volume and mute, and stops once her session leaves "completed".
        const bool completed = self.vida_->session().status() == BreathingStatus::completed;
        self.interfaceAudio_->setCharacterVolume(completed ? self.vida_->soundState().completionSoundVolume() : 0,
                                                 InterfaceSoundCue::vidaComplete);
        self.refreshMenu();
        self.pointerPass_->start();
        self.refreshSoundSettings();
        // Her session can change while another character is focused, so the quick actions are
        // updated under her id.
        self.as(CharacterID::breathingGuide, [&] { self.quickActions_->update(); });
    });
    // The settings window is made by the first call of library(), which dereferences control_;
    // control_ must therefore exist before this function runs.
    library().onZozedControls = lifetime_.weakly([](AppController& self) {
        self.select(CharacterID::focusLight);
        self.quickActions_->open();
    });
    // The id goes to select() unchecked, since select() ignores one the host does not have
    // available.
    library().model().onUse = lifetime_.weakly([](AppController& self, const std::string& id) { self.select(id); });
    if (intern_) intern_->onChange = lifetime_.weakly([](AppController& self) { self.refreshMenu(); });
}

// Builds the runtimes of the characters that are not packs. Each is a set of callbacks into the
// controller, so a runtime does not own its character. The intern's entry exists only if intern_
// did when the map was built.
AppController::Runtimes AppController::makeLifecycleRuntimes() {
    Runtimes runtimes;
    runtimes[CharacterID::focusLight] = std::make_shared<CharacterLifecycle>(
        lifetime_.weakly([](AppController& self) { self.focusLight_->pause(); }),
        lifetime_.weakly([](AppController& self) { self.focusLight_->setShown(true); }),
        lifetime_.weakly([](AppController& self) { self.focusLight_->setShown(false); }));
    runtimes[CharacterID::breathingGuide] = std::make_shared<CharacterLifecycle>(
        lifetime_.weakly([](AppController& self) { self.vida_->pause(); }), lifetime_.weakly([](AppController& self) {
            self.vida_->setShown(true);
            // Clamped before the panel is ordered to the front, so that a correction of its place
            // is not seen as a jump.
            self.vida_->clampFrame();
            self.vida_->panel().orderFrontRegardless();
        }),
        lifetime_.weakly([](AppController& self) {
            self.vida_->setShown(false);
            self.vida_->resetFeedback();
            self.vida_->pause();
            self.vida_->panel().orderOut();
            self.vida_->saveFrame(true);
        }));
    if (intern_) {
        runtimes[CharacterID::personalIntern] =
            std::make_shared<CharacterLifecycle>(lifetime_.weakly([](AppController& self) {
                // Tested again because the outer test speaks only for the moment the map was
                // built, and this runs later.
                if (self.intern_) self.intern_->activate();
            }),
                                                 lifetime_.weakly([](AppController& self) {
                                                     if (self.intern_) self.intern_->deactivate();
                                                 }));
    }
    return runtimes;
}

// Adds a DeferredRuntime under the id of each catalogue entry that has a pack, leaving the map's
// other ids alone. Its callback fetches the real controller from packRuntime(), and gets null if
// that cannot be made.
void AppController::makePackRuntimes(Runtimes& runtimes) {
    // Only the characters that come on the desktop are made: their panels and abilities cost start-up time and
    // memory that a character never shown should not.
    for (const auto& entry : env_.characters.allCases()) {
        if (!entry.hasPack) continue;
        const std::string id = entry.id;
        // packRuntime() makes a controller only for ids listed here; a pack missing from the set
        // would stay null.
        unmadePacks_.insert(id);
        runtimes[id] = std::make_shared<DeferredRuntime>(lifetime_.weakly(
            [id](AppController& self) -> std::shared_ptr<CharacterRuntime> { return self.packRuntime(id); }));
    }
}

// Returns the pack's one controller, making it on the first call. Later calls find it in
// manifestRuntimes_, so the deferred runtime and select() share the same object. Null means that
// the id is no unmade pack or that the making failed.
std::shared_ptr<ManifestCharacterController> AppController::packRuntime(const std::string& characterID) {
    if (const auto made = manifestRuntimes_.find(characterID); made != manifestRuntimes_.end()) return made->second;
    // The number erased is the test: 1 goes on to the making, 0 ends here. As the id leaves the
    // set before the attempt, a failed making is not repeated and later calls return null.
    if (unmadePacks_.erase(characterID) == 0) return nullptr;
    auto controller = env_.neighbours.makePackController(characterID);
    if (!controller) return nullptr;
    const std::string id = characterID;
    // Known before its ability is made, so that whatever the ability asks of the application finds it.
    manifestRuntimes_[id] = controller;
    controller->attachmentObstacles =
        lifetime_.weakly([id](AppController& self) { return self.quickActions_->attachmentObstacles(id); });
    // Comes before the callbacks below are set, so the pose update and redraw inside makeAbility()
    // happen before this function's onChange is in place.
    makeAbility(controller);
    controller->onClick = lifetime_.weakly([id](AppController& self) {
        self.focus(id);
        self.quickActions_->open();
    });
    controller->onMoved = lifetime_.weakly([id](AppController& self) { self.moved(id); });
    controller->onResize = lifetime_.weakly(
        [id, pack = std::weak_ptr<ManifestCharacterController>(controller)](AppController& self, double change) {
            // The callback belongs to the controller, so a shared pointer captured in it would
            // make the controller keep itself alive. The weak one is locked for the length of the
            // call instead.
            const auto alive = pack.lock();
            if (!alive) return;
            self.focus(id);
            std::optional<double> height;
            // as() returns nothing, so the height comes out through the captured variable.
            self.as(id, [&] { height = self.desktopSizes_->desktopHeight(); });
            // With a stored height of 300 a change of 25 asks for 325; with none stored and an
            // anchor rectangle 240 high it asks for 265.
            const double base = height.value_or(alive->layout().anchorRect().height());
            self.as(id, [&] { self.desktopSizes_->setDesktopHeight(base + change); });
        });
    controller->onChange = lifetime_.weakly([id](AppController& self) {
        self.refreshMenu();
        self.as(id, [&] { self.quickActions_->update(); });
    });
    // Once the controller is gone the character's menu is an empty one.
    controller->menuProvider = [made = lifetime_.weakly([id](AppController& self) { return self.contextMenu(id); })] {
        auto menu = made();
        return menu ? std::move(menu) : std::make_unique<QMenu>();
    };
    // Made as the restored collection comes out: it takes its size and place before it shows.
    if (const auto arrival = arrivals_.find(id); arrival != arrivals_.end()) {
        // Copied out first, because erase() destroys the entry it came from. The entry is used up
        // by this one making; an empty anchor is passed on to standAt() as it is.
        const std::optional<Point> anchor = arrival->second;
        arrivals_.erase(arrival);
        standAt(id, anchor);
    }
    return controller;
}

// Gives a pack its ability, if there is one for it, together with the hooks through which the
// ability reaches the application. The hooks that open something focus the character, as the user
// is turning to it.
void AppController::makeAbility(const std::shared_ptr<ManifestCharacterController>& controller) {
    const std::string id = controller->characterID();
    // Any other pack runs on its manifest's behaviours alone.
    auto ability = env_.neighbours.makeAbility(id, controller);
    if (!ability) return;
    AbilityHooks hooks;
    hooks.openSettings = lifetime_.weakly([id](AppController& self) {
        self.focus(id);
        self.openLibrary();
    });
    hooks.openQuickActions = lifetime_.weakly([id](AppController& self) {
        self.focus(id);
        self.quickActions_->open();
    });
    // From here on the hooks only act as the character: closing, dismissing or playing a cue
    // leaves the focus where it is.
    hooks.closeFromUser =
        lifetime_.weakly([id](AppController& self) { self.as(id, [&] { self.quickActions_->closeFromUser(); }); });
    hooks.closedByUser = lifetime_.weakly(
        [id](AppController& self) { self.as(id, [&] { self.playInterfaceSound(InterfaceSoundCue::close, false); }); });
    hooks.dismiss =
        lifetime_.weakly([id](AppController& self) { self.as(id, [&] { self.quickActions_->dismiss(); }); });
    hooks.playSound = lifetime_.weakly([id](AppController& self, InterfaceSoundCue cue) {
        self.as(id, [&] { self.playInterfaceSound(cue, false); });
    });
    // Connected before it is handed over, so that the hooks are in place once the controller can
    // use it. After the move the local pointer is empty; the pose and the picture are then brought
    // up to date with the ability present.
    ability->connect(hooks);
    controller->setAbility(std::move(ability));
    controller->updatePose();
    controller->redraw();
}

// Wraps each runtime together with a placeholder for the time it rests, and keeps the wrapper in
// controlledRuntimes_, where isDragging() looks up whether a character is paused and its
// placeholder held.
void AppController::wrapRuntimes(const Runtimes& runtimes) {
    for (const auto& [id, runtime] : runtimes) {
        // A runtime whose id names no character never reaches the host.
        if (!env_.characters.contains(id)) continue;
        auto wrapper = std::make_shared<ControlledRuntime>(runtime, id, env_.neighbours.makeRestingPlaceholder(id));
        wrapper->click = lifetime_.weakly([id](AppController& self) {
            self.focus(id);
            self.quickActions_->open();
        });
        wrapper->geometry = lifetime_.weakly([id](AppController& self) {
            // A resting picture is a whole canvas of the character's art, where it has one; the placeholder finds
            // the opaque part in it itself.
            const auto place = self.geometry(id);
            // Stands when no case below applies: for the intern, for a pack not found among those
            // made, and for the breathing guide while canvasRect() is empty.
            Rect canvas = place.artwork;
            // Looks only among the packs already made, so that this search does not itself make
            // one.
            if (const auto pack = self.manifestRuntimes_.find(id); pack != self.manifestRuntimes_.end())
                canvas = pack->second->layout().artwork;
            else if (id == CharacterID::focusLight)
                canvas = self.focusLight_->gridRect();
            else if (const auto vida = id == CharacterID::breathingGuide ? self.vida_->canvasRect() : std::nullopt)
                canvas = *vida;
            return ControlledRuntime::Geometry{place.frame, canvas};
        });
        wireRestingPlaceholder(id, *wrapper);
        // A character the configuration does not enable starts paused. This follows the wiring, so
        // that a placeholder that appears at once already has its callbacks.
        wrapper->setPaused(!control_->config().isEnabled(id));
        controlledRuntimes_[id] = wrapper;
    }
}

void AppController::wireServices() {
    control_->onChange = lifetime_.weakly([](AppController& self) { self.applyControlState(); });
    controlBubble_->onDismiss = lifetime_.weakly([](AppController& self) { self.notices_->dismiss(); });
    controlBubble_->onUpdate = lifetime_.weakly([](AppController& self) { self.checkForUpdatesFromMenu(); });
    auto& model = library().model();
    model.onCheckUpdates = lifetime_.weakly([](AppController& self) {
        // The answer may come after the controller has gone, so it gets a weak hold of its own
        // rather than a captured self.
        self.updater_->checkForUpdates(self.lifetime_.weakly([](AppController& later, AppUpdater::CheckResult result) {
            // Assigned for every result, so that the outcome of one check replaces the text an
            // earlier one left.
            later.library().model().updateError = AppUpdater::failureText(result);
        }));
    });
    updater_->onChange = lifetime_.weakly(
        [](AppController& self) { self.library().model().automaticUpdates = self.updater_->automaticChecks(); });
    // The switch only tells the updater; the model's value is copied back by the onChange above.
    model.onAutomaticUpdates =
        lifetime_.weakly([](AppController& self, bool enabled) { self.updater_->setAutomaticChecks(enabled); });
    // onChange reports later changes only, so the starting values are read once here.
    model.automaticUpdates = updater_->automaticChecks();
    model.automaticUpdatesAvailable = updater_->canCheckAutomatically();
}

void AppController::wireInstallPrompt() {
    onboarding_->onInstallMove =
        lifetime_.weakly([](AppController& self, std::function<void(bool, const std::string&)> completion) {
            // completion is captured by copy, as the move may finish after the outer callback has
            // returned and its parameter is gone.
            self.installMover_->move(
                self.lifetime_.weakly([completion](AppController& owner, bool moved, const std::string& failure) {
                    // Told of both outcomes, and before the application ends. After a failed move
                    // it receives false and the failure text, and the application runs on.
                    if (completion) completion(moved, failure);
                    if (!moved) return;
                    // Only the copy in its new place keeps running.
                    owner.onboarding_->cleanup();
                    owner.env_.application.terminate();
                }));
        });
}

} // namespace quillabode
