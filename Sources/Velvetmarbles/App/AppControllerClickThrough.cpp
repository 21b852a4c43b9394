// Click-through: panels take clicks only over opaque art. Each panel's input shape routes every press by its opaque
// pixels; the pointer pass keeps in step with the pointer the flags of any panel without one, and keeps the
// attached panels with their characters. With nothing left to follow it rests until something of ours moves,
// shows, is pressed or opens.
#include "App/AppController.hpp"

#include "App/CharacterAbility.hpp"
#include "App/QuickActions.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Foundation/Scheduler.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/Pointer.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

namespace {

constexpr double pointerInterval = 0.15;

} // namespace

void AppController::startPointerTimer() {
    if (host_ && host_->isVisible()) {
        if (!pointerMonitor_)
            pointerMonitor_ = env_.pointer.monitor(weakly([](AppController& self) { self.pointerActivity(); }));
        if (pointerTimer_.isActive()) return;
        pointerTimer_ = env_.scheduler.every(pointerInterval, weakly([](AppController& self) { self.pointerTick(); }));
        updateMousePassthrough();
        return;
    }
    pointerTimer_.cancel();
    pointerMonitor_.reset();
    quickActions_->dismiss();
}

void AppController::pointerActivity() {
    if (pointerTimer_.isActive()) {
        updateMousePassthrough();
    } else {
        startPointerTimer();
    }
}

void AppController::pointerTick() {
    updateMousePassthrough();
    // An idle desktop costs no wake-ups: whatever could need the pass next (a move, press or window of ours, a
    // panel opening, a character moved by the application) starts it again.
    if (pointerPassMayRest()) pointerTimer_.cancel();
}

bool AppController::abilityPanelOpen(const std::string& id) const {
    const auto* ability = characterAbility(manifestRuntimes_, id);
    return ability && ability->panelOpen();
}

bool AppController::pointerPassMayRest() const {
    if (!host_ || !host_->isVisible()) return true;
    const auto& config = control_->config();
    for (const auto& id : host_->onScreen().ids()) {
        if (!env_.characters.contains(id)) continue;
        if (!config.isEnabled(id)) {
            const auto wrapper = controlledRuntimes_.find(id);
            if (wrapper == controlledRuntimes_.end()) continue;
            const RestingPlaceholder* placeholder = wrapper->second->placeholder();
            if (placeholder != nullptr && (placeholder->followsPointer() || placeholder->dragging())) return false;
        } else if (id == CharacterID::personalIntern) {
            if (intern_ && (intern_->followsPointer() || intern_->isDragging())) return false;
        } else if (id == CharacterID::breathingGuide) {
            if (vida_->followsPointer() || vida_->dragging()) return false;
        } else if (const auto pack = manifestRuntimes_.find(id); pack != manifestRuntimes_.end()) {
            if (pack->second->followsPointer() || pack->second->dragging()) return false;
        }
    }
    if (onboarding_->state() || launchMoment_->isVisible() || controlBubble_->isVisible()) return false;
    for (const auto& entry : env_.characters.allCases()) {
        if (const auto* panel = quickActions_->panelIfMade(entry.id); panel && panel->isVisible()) return false;
        if (abilityPanelOpen(entry.id)) return false;
    }
    // A notice held back by a menu, a card or the settings window shows from a later pass.
    const auto notice = controlNotice();
    return !notice || notice == dismissedControlNotice_;
}

void AppController::updateMousePassthrough() {
    // A window that the pass itself shows (a notice, a re-anchored panel) reports back through the monitor; the
    // pass under way covers it.
    if (!host_ || inPointerPass_) return;
    inPointerPass_ = true;
    const struct PassEnd {
        bool& running;
        ~PassEnd() { running = false; }
    } passEnd{inPointerPass_};
    const auto& config = control_->config();
    // One reading of the pointer serves every character of the pass.
    std::optional<Point> pointer;
    const std::function<Point()> location = [&] {
        if (!pointer) pointer = env_.pointer.location();
        return *pointer;
    };
    const auto ids = host_->onScreen().ids();
    for (const auto& id : ids) {
        if (!env_.characters.contains(id)) continue;
        if (!config.isEnabled(id)) {
            const auto wrapper = controlledRuntimes_.find(id);
            if (wrapper == controlledRuntimes_.end()) continue;
            auto& runtime = *wrapper->second;
            RestingPlaceholder* placeholder = runtime.placeholder();
            if (!runtime.paused() || !runtime.visible() || placeholder == nullptr || placeholder->dragging()) continue;
            runtime.syncArt();
            placeholder->updateMousePassthrough(location);
        } else if (id == CharacterID::personalIntern) {
            if (intern_) intern_->updateMousePassthrough();
        } else if (id == CharacterID::breathingGuide) {
            vida_->updateMousePassthrough();
        } else if (const auto pack = manifestRuntimes_.find(id); pack != manifestRuntimes_.end()) {
            auto& controller = *pack->second;
            if (controller.shown()) controller.updateMousePassthrough(location);
        }
    }
    // The focus light's panel takes the mouse by its own input shape.
    for (const auto& id : ids)
        if (env_.characters.contains(id)) as(id, [&] { quickActions_->update(); });
}

bool AppController::isDragging() const {
    std::string id = CharacterID::focusLight;
    if (actionCharacter_) {
        id = *actionCharacter_;
    } else if (host_ && host_->activeID()) {
        id = *host_->activeID();
    }
    if (!control_->config().isEnabled(id)) {
        const auto wrapper = controlledRuntimes_.find(id);
        if (wrapper == controlledRuntimes_.end() || !wrapper->second->paused()) return false;
        const RestingPlaceholder* placeholder = wrapper->second->placeholder();
        return placeholder != nullptr && placeholder->dragging();
    }
    if (id == CharacterID::breathingGuide) return vida_->dragging();
    if (id == CharacterID::personalIntern) return intern_ && intern_->isDragging();
    const auto pack = manifestRuntimes_.find(id);
    return pack != manifestRuntimes_.end() && pack->second->dragging();
}

} // namespace quillabode
