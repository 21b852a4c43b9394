// Which character is active and whether it is being dragged, focusing and selecting characters, and the two routines
// every change of the collection ends with: saving it and refreshing what shows it.
#include "App/AppController.hpp"

#include "App/ControlNotices.hpp"
#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/PointerPass.hpp"
#include "App/QuickActions.hpp"
#include "Audio/InterfaceSoundCue.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

// Settles which character an operation is about, and moves the focus between characters.
// actionCharacter_ overrides the host's active character: as() sets it for one call, active() and
// isDragging() read it first, and focus() and refreshCollection() clear it for their own work and
// then put it back. select() hands a character already on screen to focus(); any other is made,
// sized and placed before the host shows it. host_ may be null, so it is tested before use, and
// the focus light is the fallback.
std::string AppController::active() const {
    if (actionCharacter_) return *actionCharacter_;
    const std::string focused = host_ && host_->activeID() ? *host_->activeID() : CharacterID::focusLight;
    return env_.characters.contains(focused) ? focused : CharacterID::focusLight;
}

// Calls can nest: as(A) inside as(B) gives B back at its end, and the outermost call gives back
// whatever was set before it.
void AppController::as(const std::string& characterID, const std::function<void()>& body) {
    const auto saved = actionCharacter_;
    actionCharacter_ = characterID;
    body();
    actionCharacter_ = saved;
}

// Has an effect only for a character on screen that is not yet the active one; bringing one in is
// the work of select().
void AppController::focus(const std::string& characterID) {
    const auto saved = actionCharacter_;
    // Cleared so that active() means the host's character in the steps below, even when the caller
    // acts as another.
    actionCharacter_.reset();
    if (host_ && host_->onScreen().contains(characterID) && host_->activeID() != characterID) {
        // Ended while the host still names the outgoing character, whose size is being previewed.
        desktopSizes_->finishSizePreview();
        controlBubble_->hide();
        notices_->forget();
        host_->focus(characterID);
        persistCollection();
        refreshCollection();
    }
    actionCharacter_ = saved;
}

void AppController::select(const std::string& characterID) {
    // Every character offered for selection has a runtime; anything else is ignored.
    if (!host_ || !host_->isAvailable(characterID)) return;
    desktopSizes_->finishArrangement();
    if (host_->onScreen().contains(characterID)) {
        focus(characterID);
        host_->setVisible(true);
        // Needed even after focus(), which skips its own refresh for a character already active
        // and otherwise ran it before setVisible().
        refreshCollection();
        return;
    }
    desktopSizes_->finishSizePreview();
    // Made now, so that it is sized and placed before it shows.
    packRuntime(characterID);
    // Both are read before host_->select() changes them; the record of the replaced character and
    // the choice of cue depend on the earlier state.
    const auto outgoing = host_->activeID();
    const bool wasVisible = host_->isVisible();
    std::optional<Point> anchor;
    if (outgoing) {
        const auto place = geometry(active());
        anchor = DesktopLayout::anchor(place.frame, place.artwork);
    }
    quickActions_->dismiss();
    controlBubble_->hide();
    notices_->forget();
    as(characterID, [&] { desktopSizes_->initializeSize(characterID); });
    // The newcomer takes over the anchor point found above. With no outgoing character there is
    // none, and it is not placed here.
    if (anchor) place(characterID, *anchor);
    // If the host refuses, nothing is recorded, saved or refreshed.
    if (!host_->select(characterID)) return;
    // The newcomer remembers whom it replaced, under its own key even while a caller acts as another character.
    if (outgoing && env_.characters.contains(*outgoing)) recordPreviousCharacter(characterID, *outgoing);
    desktopSizes_->reconcileAllBacking();
    persistCollection();
    refreshCollection();
    notices_->schedule();
    if (const auto cue = interfaceSoundSelection(outgoing, characterID, wasVisible)) playInterfaceSound(*cue, false);
}

// When B gives way to A, B is stored under A's key, so each character keeps its own predecessor.
void AppController::recordPreviousCharacter(const std::string& characterID, const std::string& previousID) {
    env_.defaults.setString("dedazud." + characterID + ".previousCharacter", previousID);
}

void AppController::persistCollection() {
    // The tutorial's demonstration rearranges the desktop without it becoming the user's.
    if (focusLight_->timerSession().isDemo() || !host_) return;
    host_->onScreen().save(env_.defaults);
    if (const auto& focused = host_->activeID()) {
        env_.defaults.setString("collection.activeCharacter", *focused);
    } else {
        // Removed rather than left, so that an id saved earlier does not pass for the focused one.
        env_.defaults.remove("collection.activeCharacter");
    }
}

// Works for the focused character, whomever the caller acts as. The ids on screen keep the host's
// order and the available ones the catalogue's; ids the catalogue does not know are dropped.
void AppController::refreshCollection() {
    const auto saved = actionCharacter_;
    actionCharacter_.reset();
    if (intern_) intern_->setKeyboardFocus(active() == CharacterID::personalIntern);
    if (host_) {
        std::vector<std::string> onScreen;
        for (const auto& id : host_->onScreen().ids())
            if (env_.characters.contains(id)) onScreen.push_back(id);
        std::vector<std::string> available;
        for (const auto& entry : env_.characters.allCases())
            if (host_->isAvailable(entry.id)) available.push_back(entry.id);
        library().setActive(active(), onScreen, available);
    }
    // The tutorial's card stands beside whichever character is focused now, in its colours.
    onboarding_->anchor();
    refreshMenu();
    pointerPass_->start();
    refreshSoundSettings();
    refreshLibrary();
    notices_->refreshLaunchActions();
    actionCharacter_ = saved;
}

void AppController::migratePreviousCharacter() {
    const std::string key = "dedazud." + active() + ".previousCharacter";
    // A value already stored under the character's own key wins, so repeated calls change nothing.
    if (env_.defaults.contains(key)) return;
    if (const auto legacy = env_.defaults.string("dedazud.previousCharacter")) env_.defaults.setString(key, *legacy);
}

bool AppController::isDragging() const {
    std::string id = CharacterID::focusLight;
    if (actionCharacter_) {
        id = *actionCharacter_;
    } else if (host_ && host_->activeID()) {
        id = *host_->activeID();
    }
    // A character that is not enabled is represented by its placeholder, so only that can be
    // dragged. Without a wrapper, a paused state or a placeholder the answer is false.
    if (!control_->config().isEnabled(id)) {
        const auto wrapper = controlledRuntimes_.find(id);
        if (wrapper == controlledRuntimes_.end() || !wrapper->second->paused()) return false;
        const RestingPlaceholder* placeholder = wrapper->second->placeholder();
        return placeholder != nullptr && placeholder->dragging();
    }
    if (id == CharacterID::focusLight) return focusLight_->dragging();
    if (id == CharacterID::breathingGuide) return vida_->dragging();
    if (id == CharacterID::personalIntern) return intern_ && intern_->isDragging();
    // Only looks the pack up: one not yet made counts as not dragged and is not made for the
    // question.
    const auto pack = manifestRuntimes_.find(id);
    return pack != manifestRuntimes_.end() && pack->second->dragging();
}

} // namespace quillabode
