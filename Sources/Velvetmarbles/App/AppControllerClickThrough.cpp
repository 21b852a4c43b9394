// Click-through: panels take clicks only over opaque art. Each panel's input shape routes every press by its opaque
// pixels; the pointer pass keeps the panels' flags in step with the pointer, and keeps the attached panels with
// their characters.
#include "App/AppController.hpp"

#include "Breathing/VidaController.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Foundation/Scheduler.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/Pointer.hpp"
#include "Remote/ControlSystem.hpp"

namespace quillabode {

namespace {

constexpr double pointerInterval = 0.15;

} // namespace

void AppController::startPointerTimer() {
    if (host_ && host_->isVisible()) {
        if (!pointerMonitor_)
            pointerMonitor_ = env_.pointer.monitor(weakly([](AppController& self) { self.updateMousePassthrough(); }));
        if (pointerTimer_.isActive()) return;
        pointerTimer_ =
            env_.scheduler.every(pointerInterval, weakly([](AppController& self) { self.updateMousePassthrough(); }));
        updateMousePassthrough();
        return;
    }
    pointerTimer_.cancel();
    pointerMonitor_.reset();
    dismissQuickActions();
}

void AppController::updateMousePassthrough() {
    if (!host_) return;
    const auto& config = control_->config();
    // One reading of the pointer serves every character of the pass.
    std::optional<Point> pointer;
    auto location = [&] {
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
            placeholder->updateMousePassthrough(location());
        } else if (id == "intern-orlek") {
            if (intern_) intern_->updateMousePassthrough();
        } else if (id == "vida") {
            vida_->updateMousePassthrough();
        } else if (const auto pack = manifestRuntimes_.find(id); pack != manifestRuntimes_.end()) {
            auto& controller = *pack->second;
            if (controller.shown()) controller.updateMousePassthrough(location());
        }
    }
    // The focus light's panel takes the mouse by its own input shape.
    for (const auto& id : ids)
        if (env_.characters.contains(id)) as(id, [&] { updateQuickActions(); });
}

bool AppController::isDragging() const {
    std::string id = "zozed";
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
    if (id == "vida") return vida_->dragging();
    if (id == "intern-orlek") return intern_ && intern_->isDragging();
    const auto pack = manifestRuntimes_.find(id);
    return pack != manifestRuntimes_.end() && pack->second->dragging();
}

} // namespace quillabode
