// Lining the on-screen characters up along the right or the bottom edge, fitted or at one compact height,
// with a short eased move.
#include "App/DesktopSizes.hpp"

#include "App/AppEnvironment.hpp"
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
#include "Host/CharacterHost.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Remote/ControlBubble.hpp"
#include "Settings/OnboardingController.hpp"

#include <algorithm>
#include <memory>

namespace quillabode {

// A missing or unknown value counts as the right edge; only the exact text "bottom" selects the
// other one.
ArrangeLayout::Edge DesktopSizes::lastArrangeEdge() const {
    const auto stored = ctx_.env.defaults.string("collection.arrangeEdge");
    return stored && *stored == "bottom" ? ArrangeLayout::Edge::bottom : ArrangeLayout::Edge::right;
}

// With neither flag set, the mode depends only on whether a compact height is already stored.
void DesktopSizes::arrangeRight() { arrange(ArrangeLayout::Edge::right, false, false); }
void DesktopSizes::arrangeBottom() { arrange(ArrangeLayout::Edge::bottom, false, false); }

// A running move or size preview is settled first, so the stored height is read in its final
// state. Exactly one flag is then true: with 300 stored, compact is true and the call asks to
// disable it; with nothing stored, it asks to enable it.
void DesktopSizes::toggleCompactSize() {
    finishArrangement();
    finishSizePreview();
    const bool compact = positiveNumber("collection.arrangeCompactHeight").has_value();
    arrange(lastArrangeEdge(), !compact, compact);
}

bool DesktopSizes::mayArrange() const {
    if (!host() || !host()->isVisible()) return false;
    if (const auto tutorial = ctx_.onboarding.state(); tutorial && tutorial->step) return false;
    return !ctx_.onboarding.showsInstallPrompt();
}

// Measures every character, chooses and stores the target heights, applies them once to learn the
// resulting window sizes, lays those out along the edge, and then either animates there or
// completes at once.
void DesktopSizes::arrange(ArrangeLayout::Edge edge, bool enableCompact, bool disableCompact) {
    if (!mayArrange()) return;
    // An earlier move has to land before measuring, or the start frames would be taken from the
    // middle of it.
    finishArrangement();
    finishSizePreview();

    auto plan = std::make_shared<ArrangementPlan>();
    plan->edge = edge;
    // The active character's frame decides the area, and the whole row is laid out in it.
    plan->visible = ctx_.visibleFrame(ctx_.geometry(active()).frame);
    const auto ids = host()->onScreen().ids();
    std::vector<ArrangeLayout::Metrics> normal;
    for (const auto& id : ids) {
        if (!ctx_.env.characters.contains(id)) continue;
        ArrangementPlan::Character character;
        character.id = id;
        ctx_.as(id, [&] {
            const auto place = ctx_.geometry(id);
            character.startFrame = place.frame;
            character.startHeight = place.artwork.height();
            if (const auto pack = ctx_.manifestRuntimes.find(id); pack != ctx_.manifestRuntimes.end()) {
                const auto& controller = *pack->second;
                // A pack's height comes from its window without the border, scaled by the
                // reference height over the grid height. With a border of 5, a window 210 high, a
                // reference of 160 and a grid of 200, that is 200 * 160 / 200 = 160.
                character.startHeight = (place.frame.height() - 2 * DesktopLayout::panelBorder) *
                                        controller.pack().scaleReferenceHeight() /
                                        double(controller.pack().manifest().grid.height);
            }
            const ArrangeLayout::Metrics start(character.startHeight, place.frame.size);
            // The character's own desktop height is preferred; its present height stands in when
            // there is none.
            const double height = crispVisibleHeight(desktopHeight().value_or(character.startHeight));
            normal.emplace_back(height, start.size(height));
        });
        // One entry goes into both normal and characters on each pass, so the same index means the
        // same character in both lists below.
        plan->characters.push_back(character);
    }

    const auto mode = ArrangementPlan::Mode::choose(enableCompact, disableCompact,
                                                    positiveNumber("collection.arrangeCompactHeight").has_value());
    // Clearing comes before the new heights are written; afterwards it would erase them.
    if (mode.clear) {
        ctx_.env.defaults.remove("collection.arrangeCompactHeight");
        for (const auto& character : plan->characters)
            ctx_.env.defaults.remove("dedazud." + character.id + ".arrangeHeight");
    }
    if (mode.compact) {
        // One height serves the whole row and is stored under a single key, so no separate heights
        // are written for the characters in this mode.
        const double compact = ArrangeLayout::compactHeight(normal, plan->visible);
        ctx_.env.defaults.setNumber("collection.arrangeCompactHeight", compact);
        for (auto& character : plan->characters)
            character.targetHeight = compact;
    } else {
        const auto fitted = ArrangeLayout::fittedHeights(normal, edge, plan->visible);
        // Keeps each height at 1 or more: a fitted 0.4 becomes 1.
        for (std::size_t i = 0; i < plan->characters.size(); ++i)
            plan->characters[i].targetHeight = std::max(fitted[i], 1.0);
    }
    ctx_.env.defaults.setString("collection.arrangeEdge", std::string(ArrangeLayout::toString(edge)));

    std::vector<Size> sizes;
    for (const auto& character : plan->characters) {
        ctx_.as(character.id, [&] {
            if (!mode.compact)
                ctx_.env.defaults.setNumber("dedazud." + character.id + ".arrangeHeight", character.targetHeight);
            // applyingSize_ is raised only around the resize made here. The call passes no
            // explicit height, which is why the target was stored first.
            applyingSize_ = true;
            applyDesktopHeight(character.id, std::nullopt);
            applyingSize_ = false;
            sizes.push_back(ctx_.geometry(character.id).frame.size);
        });
    }
    const auto targets = ArrangeLayout::frames(sizes, edge, plan->visible);
    for (std::size_t i = 0; i < plan->characters.size(); ++i)
        plan->characters[i].targetFrame = targets[i];

    // The completion shares ownership of the plan, which therefore outlives this function, and it
    // does nothing once this object is gone.
    auto completion = lifetime_.weakly([plan](DesktopSizes& self) { self.completeArrangement(*plan); });
    const bool vidaReduces = host()->onScreen().contains(CharacterID::breathingGuide) && ctx_.vida.reduceMotion();
    // Any one of the three reduced-motion settings skips the animation. The row then lands
    // immediately, with no timer and no stored completion.
    if (systemReducesMotion() || ctx_.focusLightReducesMotion || vidaReduces) {
        completion();
        return;
    }
    const double start = ctx_.env.clock.uptime();
    arrangementCompletion_ = completion;
    // The measuring pass has already resized the windows, so the start of the move is drawn before
    // the first tick.
    arrangementFrame(*plan, 0);
    arrangementTimer_ =
        ctx_.env.scheduler.every(ArrangementPlan::frameInterval, lifetime_.weakly([plan, start](DesktopSizes& self) {
            // Progress follows the clock rather than a count of ticks, so late ticks skip ahead
            // instead of lengthening the move. Reduced motion is checked on each tick too, and
            // turning it on ends the move early.
            const double elapsed = self.ctx_.env.clock.uptime() - start;
            if (self.systemReducesMotion() || elapsed >= ArrangementPlan::duration) {
                self.finishArrangement();
                return;
            }
            self.arrangementFrame(*plan, ArrangeLayout::progress(elapsed, ArrangementPlan::duration));
        }),
                                 TimerPrecision::precise);
}

void DesktopSizes::arrangementFrame(const ArrangementPlan& plan, double progress) {
    for (const auto& character : plan.characters) {
        // A character may leave the desktop during the move, while the plan still lists it.
        if (!host()->onScreen().contains(character.id)) continue;
        ctx_.as(character.id, [&] {
            applyingSize_ = true;
            applyDesktopHeight(character.id, character.height(progress));
            // The height is applied first, so the window's size is already the one for this step
            // and only the origin comes from the plan.
            if (PanelWindow* window = desktopWindow(character.id))
                window->setFrame(Rect(character.origin(progress), window->frame().size));
            applyingSize_ = false;
        });
    }
    // Attachments follow in a second pass, once every character has reached its place for this
    // step.
    for (const auto& character : plan.characters)
        ctx_.as(character.id, [&] { ctx_.anchorDesktopAttachments(); });
}

void DesktopSizes::completeArrangement(const ArrangementPlan& plan) {
    // Only characters still on screen are laid out, so the row closes up: if the middle one of
    // three has left, two sizes go in and two frames come out.
    std::vector<const ArrangementPlan::Character*> present;
    for (const auto& character : plan.characters)
        if (host()->onScreen().contains(character.id)) present.push_back(&character);

    std::vector<Size> sizes;
    for (const auto* character : present) {
        ctx_.as(character->id, [&] {
            applyingSize_ = true;
            if (PanelWindow* window = desktopWindow(character->id))
                window->setFrame(Rect(character->targetFrame.origin, window->frame().size));
            applyDesktopHeight(character->id, std::nullopt);
            applyingSize_ = false;
            sizes.push_back(ctx_.geometry(character->id).frame.size);
        });
    }
    // The frames are worked out again from the sizes just measured, as these can differ from the
    // plan. Edge and visible area still come from the plan, so a change of active character does
    // not move the row elsewhere.
    const auto finals = ArrangeLayout::frames(sizes, plan.edge, plan.visible);
    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::string& id = present[i]->id;
        ctx_.as(id, [&] {
            if (PanelWindow* window = desktopWindow(id)) window->setFrame(Rect(finals[i].origin, window->frame().size));
            // Read after the final move, so the recorded anchor belongs to the place where the
            // character now stands.
            const auto place = ctx_.geometry(id);
            ctx_.place(id, DesktopLayout::anchor(place.frame, place.artwork));
            recordDesktopAnchor();
        });
    }
    // The windows beside the characters come back in front of them.
    for (PanelWindow* window : frontWindows())
        window->orderFrontRegardless();
    for (const auto& character : plan.characters)
        ctx_.as(character.id, [&] { ctx_.anchorDesktopAttachments(); });
    ctx_.refreshLibrary();
    ctx_.refreshMenu();
}

// The order matters, because the caller raises the windows one after another: the notice bubble is
// added last and so ends up in front.
std::vector<PanelWindow*> DesktopSizes::frontWindows() const {
    // Read when they are brought forward, so that none that closed meanwhile is touched.
    std::vector<PanelWindow*> windows;
    auto add = [&](const std::vector<PanelWindow*>& more) { windows.insert(windows.end(), more.begin(), more.end()); };
    for (const auto& id : host()->onScreen().ids()) {
        if (id == CharacterID::breathingGuide)
            add(ctx_.vida.attachmentWindows());
        else if (id == Companion::intern().rawValue() && ctx_.intern)
            add(ctx_.intern->attachmentWindows());
        else if (const auto pack = ctx_.manifestRuntimes.find(id); pack != ctx_.manifestRuntimes.end())
            if (const auto* ability = pack->second->ability()) add(ability->attachmentWindows());
    }
    // The notice stays readable above the row it speaks about.
    if (ctx_.controlBubble.isVisible() && ctx_.controlBubble.panel().isVisible())
        windows.push_back(&ctx_.controlBubble.panel());
    return windows;
}

void DesktopSizes::finishArrangement() {
    arrangementTimer_.cancel();
    // The stored completion is emptied before it runs, so a nested call finds nothing left and the
    // row is not completed twice. With no move under way, this does nothing.
    if (auto completion = std::move(arrangementCompletion_)) {
        arrangementCompletion_ = nullptr;
        completion();
    }
}

bool DesktopSizes::systemReducesMotion() const { return ctx_.env.reduceMotion.isOn(); }

} // namespace quillabode
