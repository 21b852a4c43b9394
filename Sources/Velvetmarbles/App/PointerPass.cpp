#include "App/PointerPass.hpp"

#include "App/AppEnvironment.hpp"
#include "App/QuickActions.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Host/CharacterHost.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/Pointer.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/ControlledRuntime.hpp"

namespace quillabode {

namespace {

constexpr double pointerInterval = 0.15;

} // namespace

PointerPass::PointerPass(Context context) : ctx_(std::move(context)), lifetime_(this) {}

PointerPass::~PointerPass() { lifetime_.end(); }

void PointerPass::start() {
    auto* host = ctx_.host();
    if (host && host->isVisible()) {
        if (!monitor_)
            monitor_ = ctx_.env.pointer.monitor(lifetime_.weakly([](PointerPass& self) { self.activity(); }));
        if (timer_.isActive()) return;
        timer_ = ctx_.env.scheduler.every(pointerInterval, lifetime_.weakly([](PointerPass& self) { self.tick(); }));
        update();
        return;
    }
    timer_.cancel();
    monitor_.reset();
    ctx_.quickActions.dismiss();
}

void PointerPass::activity() {
    if (timer_.isActive()) {
        update();
    } else {
        start();
    }
}

void PointerPass::stop() { timer_.cancel(); }

void PointerPass::tick() {
    update();
    // An idle desktop costs no wake-ups: whatever could need the pass next (a move or press over a window of ours,
    // a window of ours shown, hidden, moved or resized, a panel opening) starts it again.
    if (mayRest()) timer_.cancel();
}

bool PointerPass::mayRest() const {
    const auto* host = ctx_.host();
    if (!host || !host->isVisible()) return true;
    const auto& config = ctx_.control.config();
    for (const auto& id : host->onScreen().ids()) {
        if (!ctx_.env.characters.contains(id)) continue;
        if (!config.isEnabled(id)) {
            const auto wrapper = ctx_.controlledRuntimes.find(id);
            if (wrapper == ctx_.controlledRuntimes.end()) continue;
            const RestingPlaceholder* placeholder = wrapper->second->placeholder();
            if (placeholder != nullptr && (placeholder->followsPointer() || placeholder->dragging())) return false;
        } else if (id == CharacterID::personalIntern) {
            if (ctx_.intern && (ctx_.intern->followsPointer() || ctx_.intern->isDragging())) return false;
        } else if (id == CharacterID::breathingGuide) {
            if (ctx_.vida.followsPointer() || ctx_.vida.dragging()) return false;
        } else if (const auto pack = ctx_.manifestRuntimes.find(id); pack != ctx_.manifestRuntimes.end()) {
            if (pack->second->followsPointer() || pack->second->dragging()) return false;
        }
    }
    // An open bubble, card or panel stays where the last pass put it until its character moves, changes size or
    // hides; each of those reports to the monitor, so the pass need not look again meanwhile.
    // A notice held back by a menu, a card or the settings window shows from a later pass.
    return !ctx_.noticeWaiting();
}

void PointerPass::update() {
    // A window that the pass itself shows (a notice, a re-anchored panel) reports back through the monitor; the
    // pass under way covers it.
    auto* host = ctx_.host();
    if (!host || inPass_) return;
    inPass_ = true;
    const struct PassEnd {
        bool& running;
        ~PassEnd() { running = false; }
    } passEnd{inPass_};
    const auto& config = ctx_.control.config();
    // One reading of the pointer serves every character of the pass.
    std::optional<Point> pointer;
    const std::function<Point()> location = [&] {
        if (!pointer) pointer = ctx_.env.pointer.location();
        return *pointer;
    };
    const auto ids = host->onScreen().ids();
    for (const auto& id : ids) {
        if (!ctx_.env.characters.contains(id)) continue;
        if (!config.isEnabled(id)) {
            const auto wrapper = ctx_.controlledRuntimes.find(id);
            if (wrapper == ctx_.controlledRuntimes.end()) continue;
            auto& runtime = *wrapper->second;
            RestingPlaceholder* placeholder = runtime.placeholder();
            if (!runtime.paused() || !runtime.visible() || placeholder == nullptr || placeholder->dragging()) continue;
            runtime.syncArt();
            placeholder->updateMousePassthrough(location);
        } else if (id == CharacterID::personalIntern) {
            if (ctx_.intern) ctx_.intern->updateMousePassthrough();
        } else if (id == CharacterID::breathingGuide) {
            ctx_.vida.updateMousePassthrough();
        } else if (const auto pack = ctx_.manifestRuntimes.find(id); pack != ctx_.manifestRuntimes.end()) {
            auto& controller = *pack->second;
            if (controller.shown()) controller.updateMousePassthrough(location);
        }
    }
    // The focus light's panel takes the mouse by its own input shape.
    for (const auto& id : ids)
        if (ctx_.env.characters.contains(id)) ctx_.as(id, [&] { ctx_.quickActions.update(); });
}

} // namespace quillabode
