// Lining the on-screen characters up along the right or the bottom edge, fitted or at one compact height,
// with a short eased move.
#include "App/AppController.hpp"

#include "Breathing/VidaController.hpp"
#include "Characters/ArrangementPlan.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/PanelWindow.hpp"
#include "Remote/ControlBubble.hpp"
#include "Settings/OnboardingController.hpp"

#include <algorithm>
#include <memory>

namespace quillabode {

namespace {

/// The empty border that every character panel keeps around its art, on each side.
constexpr double border = 16;

} // namespace

ArrangeLayout::Edge AppController::lastArrangeEdge() const {
    const auto stored = defaults_.string("collection.arrangeEdge");
    return stored && *stored == "bottom" ? ArrangeLayout::Edge::bottom : ArrangeLayout::Edge::right;
}

void AppController::arrangeRight() { arrange(ArrangeLayout::Edge::right, false, false); }
void AppController::arrangeBottom() { arrange(ArrangeLayout::Edge::bottom, false, false); }

void AppController::toggleCompactSize() {
    finishArrangement();
    finishSizePreview();
    const bool compact = positiveNumber("collection.arrangeCompactHeight").has_value();
    arrange(lastArrangeEdge(), !compact, compact);
}

bool AppController::mayArrange() const {
    if (!host_ || !host_->isVisible()) return false;
    if (const auto tutorial = onboarding_->state(); tutorial && tutorial->step) return false;
    return !onboarding_->showsInstallPrompt();
}

void AppController::arrange(ArrangeLayout::Edge edge, bool enableCompact, bool disableCompact) {
    if (!mayArrange()) return;
    finishArrangement();
    finishSizePreview();

    auto plan = std::make_shared<ArrangementPlan>();
    plan->edge = edge;
    plan->visible = visibleFrame(geometry(active()).frame);
    const auto ids = host_->onScreen().ids();
    std::vector<ArrangeLayout::Metrics> normal;
    for (const auto& id : ids) {
        if (!env_.characters.contains(id)) continue;
        ArrangementPlan::Character character;
        character.id = id;
        as(id, [&] {
            const auto place = geometry(id);
            character.startFrame = place.frame;
            character.startHeight = place.artwork.height();
            if (const auto pack = manifestRuntimes_.find(id); pack != manifestRuntimes_.end()) {
                const auto& controller = *pack->second;
                character.startHeight = (place.frame.height() - 2 * border) * controller.pack().scaleReferenceHeight() /
                                        double(controller.pack().manifest().grid.height);
            }
            const ArrangeLayout::Metrics start(character.startHeight, place.frame.size);
            const double height = crispVisibleHeight(desktopHeight().value_or(character.startHeight));
            normal.emplace_back(height, start.size(height));
        });
        plan->characters.push_back(character);
    }

    const auto mode = ArrangementPlan::Mode::choose(enableCompact, disableCompact,
                                                    positiveNumber("collection.arrangeCompactHeight").has_value());
    if (mode.clear) {
        defaults_.remove("collection.arrangeCompactHeight");
        for (const auto& character : plan->characters)
            defaults_.remove("dedazud." + character.id + ".arrangeHeight");
    }
    if (mode.compact) {
        const double compact = ArrangeLayout::compactHeight(normal, plan->visible);
        defaults_.setNumber("collection.arrangeCompactHeight", compact);
        for (auto& character : plan->characters)
            character.targetHeight = compact;
    } else {
        const auto fitted = ArrangeLayout::fittedHeights(normal, edge, plan->visible);
        for (std::size_t i = 0; i < plan->characters.size(); ++i)
            plan->characters[i].targetHeight = std::max(fitted[i], 1.0);
    }
    defaults_.setString("collection.arrangeEdge", std::string(ArrangeLayout::toString(edge)));

    std::vector<Size> sizes;
    for (const auto& character : plan->characters) {
        as(character.id, [&] {
            if (!mode.compact)
                defaults_.setNumber("dedazud." + character.id + ".arrangeHeight", character.targetHeight);
            applyingSize_ = true;
            applyDesktopHeight(character.id, std::nullopt);
            applyingSize_ = false;
            sizes.push_back(geometry(character.id).frame.size);
        });
    }
    const auto targets = ArrangeLayout::frames(sizes, edge, plan->visible);
    for (std::size_t i = 0; i < plan->characters.size(); ++i)
        plan->characters[i].targetFrame = targets[i];

    auto completion = weakly([plan](AppController& self) { self.completeArrangement(*plan); });
    const bool vidaReduces = host_->onScreen().contains(CharacterID::breathingGuide) && vida_->reduceMotion();
    if (systemReducesMotion() || reducedMotion_ || vidaReduces) {
        completion();
        return;
    }
    const double start = env_.clock.uptime();
    arrangementCompletion_ = completion;
    arrangementFrame(*plan, 0);
    arrangementTimer_ = env_.scheduler.every(
        ArrangementPlan::frameInterval, weakly([plan, start](AppController& self) {
            const double elapsed = self.env_.clock.uptime() - start;
            if (self.systemReducesMotion() || elapsed >= ArrangementPlan::duration) {
                self.finishArrangement();
                return;
            }
            self.arrangementFrame(*plan, ArrangeLayout::progress(elapsed, ArrangementPlan::duration));
        }),
        TimerPrecision::precise);
}

void AppController::arrangementFrame(const ArrangementPlan& plan, double progress) {
    for (const auto& character : plan.characters) {
        if (!host_->onScreen().contains(character.id)) continue;
        as(character.id, [&] {
            applyingSize_ = true;
            applyDesktopHeight(character.id, character.height(progress));
            if (PanelWindow* window = desktopWindow(character.id))
                window->setFrame(Rect(character.origin(progress), window->frame().size));
            applyingSize_ = false;
        });
    }
    for (const auto& character : plan.characters)
        as(character.id, [&] { anchorDesktopAttachments(); });
}

void AppController::completeArrangement(const ArrangementPlan& plan) {
    std::vector<const ArrangementPlan::Character*> present;
    for (const auto& character : plan.characters)
        if (host_->onScreen().contains(character.id)) present.push_back(&character);

    std::vector<Size> sizes;
    for (const auto* character : present) {
        as(character->id, [&] {
            applyingSize_ = true;
            if (PanelWindow* window = desktopWindow(character->id))
                window->setFrame(Rect(character->targetFrame.origin, window->frame().size));
            applyDesktopHeight(character->id, std::nullopt);
            applyingSize_ = false;
            sizes.push_back(geometry(character->id).frame.size);
        });
    }
    const auto finals = ArrangeLayout::frames(sizes, plan.edge, plan.visible);
    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::string& id = present[i]->id;
        as(id, [&] {
            if (PanelWindow* window = desktopWindow(id)) window->setFrame(Rect(finals[i].origin, window->frame().size));
            const auto place = geometry(id);
            this->place(id, DesktopLayout::anchor(place.frame, place.artwork));
            recordDesktopAnchor();
        });
    }
    // The windows beside the characters come back in front of them.
    for (PanelWindow* window : frontWindows())
        window->orderFrontRegardless();
    for (const auto& character : plan.characters)
        as(character.id, [&] { anchorDesktopAttachments(); });
    refreshLibrary();
    refreshMenu();
}

std::vector<PanelWindow*> AppController::frontWindows() const {
    // Read when they are brought forward, so that none that closed meanwhile is touched.
    std::vector<PanelWindow*> windows;
    auto add = [&](const std::vector<PanelWindow*>& more) { windows.insert(windows.end(), more.begin(), more.end()); };
    for (const auto& id : host_->onScreen().ids()) {
        if (id == CharacterID::breathingGuide)
            add(vida_->attachmentWindows());
        else if (id == Companion::intern().rawValue() && intern_)
            add(intern_->attachmentWindows());
        else if (const auto pack = manifestRuntimes_.find(id); pack != manifestRuntimes_.end())
            if (const auto* ability = pack->second->ability()) add(ability->attachmentWindows());
    }
    return windows;
}

} // namespace quillabode
