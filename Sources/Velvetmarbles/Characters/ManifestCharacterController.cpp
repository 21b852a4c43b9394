/*
 * Runs one pack character on the desktop, joining its panel, sprite view, focus timer, blinking
 * and optional ability. View events and scheduled work come in through callbacks bound to
 * `lifetime_`, and lead to changes of timer, pose or frame. `updatePose` is the meeting point for
 * timer and ability: it picks the pose, repaints and refreshes what decides where clicks land.
 * `shown_` gates the primary action, blinking and click routing, so `activate` sets it first and
 * `deactivate` clears it before the last updates.
 */
#include "Characters/ManifestCharacterController.hpp"

#include "Characters/BubblePlacement.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/DesktopSize.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/ManifestCharacterRules.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/Pointer.hpp"
#include "Platform/QtPanelWindow.hpp"
#include "Platform/Screens.hpp"

#include <QMenu>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quillabode {

namespace {

using Behaviour = CharacterManifest::Behaviour;

// Runs while the view is being constructed, so a character without a pack stops construction with
// an exception before any member function uses the pack.
std::shared_ptr<const ManifestCharacter> requirePack(const Companion& character) {
    if (!character.pack()) throw std::invalid_argument("a pack character needs a pack: " + character.rawValue());
    return character.pack();
}

} // namespace

// `sprite_`, `store_` and `timerFile_` are built from `character_` and `env_`. Members are
// initialised in the order the class declares them, so those two must stay declared ahead of the
// rest.
ManifestCharacterController::ManifestCharacterController(Companion character, Environment environment,
                                                         std::unique_ptr<PanelWindow> panel)
    : character_(std::move(character)), env_(std::move(environment)), panel_(std::move(panel)),
      sprite_(std::make_unique<ManifestSpriteView>(requirePack(character_), env_.scheduler)),
      store_(FocusTimerStore::defaultURL(env_.applicationSupport, character_.rawValue())),
      timerFile_(character_.manifest().name, "timer"), lifetime_(this) {
    // Only a timer character reads its file; the others keep a fresh timer they never show.
    timer_ = FocusTimer(TimerSettings{});
    // The result is not needed yet: starting or resetting the timer asks again and stops if the
    // file cannot be read.
    timerRead();

    // The closure copies the function instead of capturing the controller. An empty function
    // counts as motion allowed.
    sprite_->feedback().reducedMotion = [motion = env_.reduceMotion] { return motion && motion(); };
    sprite_->setWindow(panel_.get());
    if (auto* window = dynamic_cast<QWidget*>(panel_.get())) {
        window->setWindowTitle(QString::fromStdString(character_.manifest().name + " companion"));
        sprite_->setParent(window);
        sprite_->show();
    }

    // The ability is looked up at each drawing, so one set after construction is picked up without
    // connecting the view again.
    sprite_->drawOverlay =
        lifetime_.weakly([](ManifestCharacterController& self, QPainter& painter, const QRectF& rect, double unit) {
            if (self.ability_) self.ability_->draw(painter, rect, unit);
        });
    sprite_->onClick = lifetime_.weakly([](ManifestCharacterController& self) {
        if (self.onClick) self.onClick();
    });
    sprite_->onMoved = lifetime_.weakly([](ManifestCharacterController& self) { self.viewMoved(); });
    sprite_->onPointerRegionChanged =
        lifetime_.weakly([](ManifestCharacterController& self) { self.pointerRegionChanged(); });
    sprite_->onResize = lifetime_.weakly([](ManifestCharacterController& self, double delta) {
        if (self.onResize) self.onResize(delta);
    });
    sprite_->menuProvider = lifetime_.weakly([](ManifestCharacterController& self) {
        return self.menuProvider ? self.menuProvider() : std::make_unique<QMenu>();
    });

    // Sizing comes before the stored position is restored, because it also moves the panel to keep
    // the art's anchor in place and would shift a restored origin.
    const auto height = env_.defaults.number(key(".desktopHeight"));
    setVisibleHeight(DesktopSize::normalized(height.value_or(DesktopSize::standard)), false);

    if (const auto text = env_.defaults.string(key(".frame")))
        if (const auto stored = rectFromString(*text);
            stored && std::isfinite(stored->minX()) && std::isfinite(stored->minY())) {
            // The size always comes from the layout.
            panel_->setFrame(Rect(stored->origin, panel_->frame().size));
        }
    updatePose();
}

ManifestCharacterController::~ManifestCharacterController() {
    // The weak callbacks are ended before timers and view are taken apart, so that none of them
    // runs on a half-destroyed controller.
    lifetime_.end();
    tickTimer_.cancel();
    blinkWork_.cancel();
    // The view lives in the panel; it goes first so that nothing draws into a panel being torn down.
    sprite_.reset();
}

bool ManifestCharacterController::usesTimer() const { return character_.manifest().uses(Behaviour::timer); }

// Just stores the ability; it is neither activated nor asked for a pose here. Set it before
// `activate()`, which starts it.
void ManifestCharacterController::setAbility(std::shared_ptr<ManifestCharacterAbility> ability) {
    ability_ = std::move(ability);
}

const ManifestCharacterLayout& ManifestCharacterController::layout() const { return sprite_->layout(); }

bool ManifestCharacterController::dragging() const { return sprite_->pointer().dragging; }

PanelBeside ManifestCharacterController::panelBeside() const {
    PanelBeside beside;
    beside.frame = panel_->frame();
    beside.art = layout().visible;
    beside.faceY = layout().face.y;
    for (const auto& screen : env_.screens.screens())
        beside.screens.push_back(screen.visibleFrame);
    if (const auto main = env_.screens.mainScreen()) beside.mainScreen = main->visibleFrame;
    if (attachmentObstacles) beside.obstacles = attachmentObstacles();
    return beside;
}

void ManifestCharacterController::prepareForActivation() {
    // A pack character always comes on screen with its timer paused; the user resumes it.
    if (usesTimer()) pauseTimer();
}

// `shown_` must be set first: blinking, the input region and the mouse setting all return early
// without it. The last two follow the ability's activation so that they see any pose it caused.
void ManifestCharacterController::activate() {
    shown_ = true;
    clampFrame();
    panel_->orderFrontRegardless();
    scheduleBlink();
    if (ability_) ability_->activate();
    updateInputRegion();
    updateMousePassthrough();
}

void ManifestCharacterController::deactivate() {
    saveFrame(true);
    shown_ = false;
    // From here on `shown_` is false, so nothing the ability or the timer triggers can schedule a
    // new blink or rebuild the input region.
    if (ability_) ability_->deactivate();
    pauseTimer();
    blinkWork_.cancel();
    // Set after `pauseTimer()`, which chooses a pose of its own through `updatePose()` and would
    // replace this one.
    sprite_->setPose("idle");
    redraw();
    pointerRegionChanged();
    sprite_->feedback().reset();
    panel_->orderOut();
}

bool ManifestCharacterController::timerRead() {
    // The file may hold the user's settings and sessions: it is neither taken as a new timer nor written over.
    return timerFile_.read(store_.url(), [this] {
        if (!usesTimer()) return;
        const Date now = env_.clock.now();
        // Loading and pausing use the same instant, so no time passes for the timer between the
        // two.
        timer_ = store_.load(now);
        // A timer that ran when the program ended comes back paused.
        timer_.pause(now);
    });
}

// One button walks the timer through its states: idle starts, running pauses, paused resumes and
// completed starts the next phase. If the file cannot be read the timer stays untouched, but
// listeners are still told so that they can show the problem from `status()`.
void ManifestCharacterController::performPrimaryAction() {
    if (!shown_ || !usesTimer()) return;
    if (!timerRead()) {
        Log::error(Log::format("%@ did not start its timer: %@", {character().manifest().name, *timerProblem()}));
        changed();
        return;
    }
    const Date now = env_.clock.now();
    switch (timer_.status()) {
    case TimerStatus::idle: timer_.start(now); break;
    case TimerStatus::running: timer_.pause(now); break;
    case TimerStatus::paused: timer_.resume(now); break;
    case TimerStatus::completed: timer_.startNext(now); break;
    }
    // Cancelled in every case and started again just for a running timer, so two tick timers never
    // run side by side.
    tickTimer_.cancel();
    if (timer_.status() == TimerStatus::running) startTickTimer();
    saveTimer();
    updatePose();
    scheduleBlink();
    changed();
}

void ManifestCharacterController::startTickTimer() {
    // Fires during menu tracking and drags too: the scheduler's timers run in every mode.
    tickTimer_ = env_.scheduler.every(1.0, lifetime_.weakly([](ManifestCharacterController& self) { self.tick(); }));
}

// `tick` reports the end of a phase. The timer is written to disk then and not at each second;
// pose and listeners are refreshed every time.
void ManifestCharacterController::tick() {
    if (timer_.tick(env_.clock.now())) {
        // A completed phase waits for the user; the next primary action starts the following one.
        tickTimer_.cancel();
        saveTimer();
    }
    updatePose();
    changed();
}

// Also runs for characters without a timer when they leave the desktop: their unused timer is
// paused harmlessly in memory, but no file is written.
void ManifestCharacterController::pauseTimer() {
    timer_.pause(env_.clock.now());
    tickTimer_.cancel();
    if (usesTimer()) saveTimer();
    updatePose();
    changed();
}

void ManifestCharacterController::reset() {
    if (!timerRead()) {
        changed();
        return;
    }
    timer_.reset();
    tickTimer_.cancel();
    if (usesTimer()) saveTimer();
    updatePose();
    changed();
}

void ManifestCharacterController::saveTimer() {
    // A timer that cannot be written goes on in memory, and the character's status says so meanwhile.
    timerFile_.save(store_.url(), [this] { store_.save(timer_); });
}

void ManifestCharacterController::changed() {
    if (onChange) onChange();
}

std::string ManifestCharacterController::primaryTitle() const {
    return ManifestCharacterRules::primaryTitle(usesTimer(), timer_);
}

std::string ManifestCharacterController::status() const {
    // A problem with the timer's file goes before everything else, including the ability's own
    // status line.
    if (timerProblem()) return *timerProblem();
    std::optional<std::string> override;
    if (ability_) override = ability_->statusOverride();
    return ManifestCharacterRules::status(usesTimer(), timer_, env_.clock.now(), override, character_.manifest().role);
}

void ManifestCharacterController::updatePose() {
    std::optional<std::string> wanted;
    if (ability_) wanted = ability_->artworkPose();
    sprite_->setPose(ManifestCharacterRules::pose(pack(), usesTimer(), timer_.status(), wanted));
    redraw();
    pointerRegionChanged();
    sprite_->setAccessibilityValue(ability_ ? ability_->accessibilityValue() : status());
}

void ManifestCharacterController::redraw() { sprite_->update(); }

// One half of the blink cycle: after the interval `blinkStep` shows the blink, and after the
// duration it calls back here. With the standard values a round takes 4.6 + 0.14 = 4.74 seconds.
// Both halves share `blinkWork_`, so a single cancel stops the cycle wherever it is.
void ManifestCharacterController::scheduleBlink() {
    blinkWork_.cancel();
    // Comes before the early returns because it also ends a blink under way; otherwise the "blink"
    // pose could stay when the cycle stops.
    updatePose();
    if (!shown_ || !character_.manifest().uses(Behaviour::blink)) return;
    if (env_.reduceMotion && env_.reduceMotion()) return;
    const double interval = ability_ ? ability_->blinkInterval() : ManifestCharacterAbility::standardBlinkInterval;
    blinkWork_ =
        env_.scheduler.after(interval, lifetime_.weakly([](ManifestCharacterController& self) { self.blinkStep(); }));
}

void ManifestCharacterController::blinkStep() {
    if (!shown_) return;
    // Only the resting pose blinks; an ability's pose stays.
    if (sprite_->pose() == "idle") {
        sprite_->setPose("blink");
        redraw();
        pointerRegionChanged();
    }
    // Scheduled even when no blink was shown, so the cycle goes on and blinking returns once the
    // pose is "idle" again.
    const double duration = ability_ ? ability_->blinkDuration() : ManifestCharacterAbility::standardBlinkDuration;
    blinkWork_ = env_.scheduler.after(
        duration, lifetime_.weakly([](ManifestCharacterController& self) { self.scheduleBlink(); }));
}

void ManifestCharacterController::motionChanged() {
    sprite_->feedback().reset();
    if (ability_) ability_->motionChanged();
    // Restarts the cycle if motion is allowed again, or ends it if it is now reduced.
    scheduleBlink();
}

void ManifestCharacterController::viewMoved() {
    const bool dragging = sprite_->pointer().dragging;
    // During a drag the art may pass the screen's edge. When the drag is over the frame is clamped
    // first, and the forced save then stores the corrected position.
    if (!dragging) clampFrame();
    saveFrame(!dragging);
    if (onMoved) onMoved();
}

void ManifestCharacterController::saveFrame(bool force) {
    const Date now = env_.clock.now();
    // Limits the writes during a drag: after a save at 10.0 a move at 10.6 is skipped and one at
    // 11.2 is stored. Forced saves ignore the limit and restart the count.
    if (!force && !(now - lastFrameSave_ > 1.0)) return;
    lastFrameSave_ = now;
    env_.defaults.setString(key(".frame"), toString(panel_->frame()));
}

// Takes the first listed screen that the frame touches, or the main one if it touches none; with
// no screen at all the panel stays where it is. The position is worked out from the art's anchor,
// not from the panel's corner.
void ManifestCharacterController::clampFrame() {
    const Rect frame = panel_->frame();
    std::optional<Rect> visible;
    for (const auto& screen : env_.screens.screens())
        if (screen.visibleFrame.intersects(frame)) {
            visible = screen.visibleFrame;
            break;
        }
    if (!visible) {
        const auto main = env_.screens.mainScreen();
        if (!main) return;
        visible = main->visibleFrame;
    }
    const Rect anchorRect = layout().anchorRect();
    const Rect clamped =
        DesktopLayout::frame(frame.size, anchorRect, DesktopLayout::anchor(frame, anchorRect), *visible);
    if (clamped != frame) panel_->setFrame(clamped);
    redraw();
}

void ManifestCharacterController::setVisibleHeight(double height, bool continuous) {
    const Rect frame = panel_->frame();
    // Must be read before `setLayout`, since `layout()` returns the view's current layout and
    // would then describe the new size.
    const Point anchor = DesktopLayout::anchor(frame, layout().anchorRect());
    sprite_->renderingScale = panel_->backingScaleFactor();
    const ManifestCharacterLayout next = pack().layout(height, sprite_->renderingScale, continuous);
    sprite_->setLayout(next);
    const Rect anchorRect = next.anchorRect();
    // Puts the bottom centre of the new anchor rectangle on the old anchor point, so the character
    // grows from where it stands. With the anchor at (500, 40) and a new rectangle whose `midX` is
    // 60 and `minY` 10, the origin becomes (440, 30).
    const Point origin{anchor.x - anchorRect.midX(), anchor.y - anchorRect.minY()};
    panel_->setFrame(Rect(origin, next.size));
    sprite_->setGeometry(0, 0, static_cast<int>(std::lround(next.size.width)),
                         static_cast<int>(std::lround(next.size.height)));
    // A drag under way goes on from where the art now stands.
    sprite_->pointer().shiftInitialOrigin(origin.x - frame.minX(), origin.y - frame.minY());
    if (!continuous) redraw();
    pointerRegionChanged();
}

void ManifestCharacterController::pointerRegionChanged() {
    updateInputRegion();
    updateMousePassthrough();
}

void ManifestCharacterController::updateMousePassthrough() {
    updateMousePassthrough([this] { return env_.pointer.location(); });
}

void ManifestCharacterController::updateMousePassthrough(Point pointer) {
    updateMousePassthrough([pointer] { return pointer; });
}

// Takes a function rather than a point, so that the pointer's position is fetched only when a hit
// test needs it.
void ManifestCharacterController::updateMousePassthrough(const std::function<Point()>& pointer) {
    // During a press or drag the panel keeps the mouse.
    if (!shown_ || sprite_->pointer().dragOrigin) return;
    bool ignores = false;
    // Where the drawn pixels' region routes the clicks, the panel never passes them all through and the pointer
    // is not read.
    if (!panel_->routesClicksByRegion()) {
        const Point at = pointer();
        const Rect frame = panel_->frame();
        // The view expects a point relative to the panel: a pointer at (510, 230) over a frame
        // starting at (500, 200) is tested at (10, 30).
        ignores = !sprite_->hitsArt(Point{at.x - frame.minX(), at.y - frame.minY()});
    }
    if (panel_->ignoresMouseEvents() != ignores) panel_->setIgnoresMouseEvents(ignores);
}

// True when a pointer position can change the outcome of `updateMousePassthrough`: the character
// is shown and its panel does not route clicks by region.
bool ManifestCharacterController::followsPointer() const { return shown_ && !panel_->routesClicksByRegion(); }

void ManifestCharacterController::updateInputRegion() {
    // The window system routes each press by the opaque pixels as drawn; recomputed only when the drawing changed.
    // A character off screen has none: it is drawn when it comes out.
    if (!shown_) {
        inputRegions_.clear();
        return;
    }
    const double scale = panel_->backingScaleFactor();
    // The key gathers what the region is computed from: pose, layout, alignment, press deformation
    // and scale. Anything new that alters the drawn shape must join it, or the panel would keep a
    // region that no longer matches.
    InputRegionKey next{sprite_->pose(),
                        layout(),
                        sprite_->alignedArtwork(),
                        sprite_->feedback().squash(),
                        sprite_->feedback().lift(),
                        scale};
    // The newest kept region is the panel's.
    if (inputRegions_.isNewest(next)) return;
    // Rendering the art and reading its alpha is passed as a function, which leaves it to `take`
    // whether the work is done.
    panel_->setInputRegion(
        inputRegions_.take(std::move(next), [&] { return QtPanelWindow::alphaMap(sprite_->renderArt(scale)); }));
}

void ManifestCharacterController::setOnDropText(std::function<void(const std::string&)> callback) {
    sprite_->setOnDropText(std::move(callback));
}

} // namespace quillabode
