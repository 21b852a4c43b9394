/*
 * Joins a breathing session to a sprite panel, a cue panel beside it, sound and stored files.
 * While a session runs, a repeating timer calls tick(), which advances it, starts the sound of
 * each new phase and redraws through updateDisplay() and updateCue(). User actions change session_
 * or preferences_, store them, redraw, and end in changed(), which refreshes the settings model
 * before telling the application. Size changes go through resize(), which keeps the figure's feet
 * in place and then clamps the panel to a screen. start() must come after the constructor, because
 * until then no session file is read or written.
 */
#include "Breathing/VidaDesktopController.hpp"

#include "Breathing/VidaAudio.hpp"
#include "Breathing/VidaBreathCuePanel.hpp"
#include "Breathing/VidaEnding.hpp"
#include "Breathing/VidaPreferencesStore.hpp"
#include "Breathing/VidaSettingsModel.hpp"
#include "Breathing/VidaSpriteView.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/SpritePanel.hpp"
#include "Characters/VidaCuePlacement.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/Pointer.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Platform/Screens.hpp"

#include <QMenu>

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

/// The face line: 89/129 of the art rectangle's height above its bottom.
constexpr double faceLine = 89.0 / 129.0;

// Matches a whole argument exactly; a longer argument that merely begins with the text does not
// count.
bool hasArgument(const std::vector<std::string>& arguments, std::string_view argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

} // namespace

// freshSession() reads preferences_, so that member must stay declared before session_ in the
// class; here it still holds default values. start() replaces the session once the stored
// preferences are loaded.
VidaDesktopController::VidaDesktopController(Environment environment)
    : env_(std::move(environment)), panel_(std::make_unique<SpritePanel>()),
      breathCue_(std::make_unique<VidaBreathCuePanel>()), lastTick_(env_.clock.now()), session_(freshSession()) {
    // Read once: the flag is handed to the audio object when that is built, and it also keeps the
    // completion chime from being scheduled.
    silent_ = hasArgument(env_.arguments, "--mute-vida-for-testing");
    sprite_ = new VidaSpriteView(env_.scheduler, env_.reduceMotion, env_.resources);
    sprite_->setWindow(panel_.get());
    settingsModel_ = std::make_shared<VidaSettingsModel>();
    // The callbacks hold only a weak reference to alive_. The settings model is shared and may
    // outlive this controller, and an edit arriving then must not reach the destroyed object
    // through `this`.
    const std::weak_ptr<bool> alive = alive_;
    settingsModel_->onChange = [this, alive](const VidaPreferences& preferences) {
        if (alive.lock()) apply(preferences);
    };
    settingsModel_->onControls = [this, alive] {
        if (alive.lock() && onControls) onControls();
    };
}

// Dropping alive_ first makes every callback that checks it do nothing from here on, even if one
// runs while the timers and the audio are being stopped.
VidaDesktopController::~VidaDesktopController() {
    alive_.reset();
    animation_.cancel();
    cueDismissal_.cancel();
    completionChime_.cancel();
    if (audio_) audio_->stop();
}

// Builds the audio on first call. The current preferences are applied at once because apply()
// passes changes only to audio that already exists. Without a resources path the clip map is
// empty.
VidaAudio& VidaDesktopController::audio() {
    if (!audio_) {
        audio_ = std::make_unique<VidaAudio>(
            env_.audio, env_.resources ? VidaAudio::loadClips(*env_.resources) : std::map<std::string, AudioClip>{},
            silent_);
        audio_->apply(preferences_);
    }
    return *audio_;
}

Date VidaDesktopController::now() const { return env_.clock.now(); }

bool VidaDesktopController::systemReduced() const { return env_.reduceMotion.isOn(); }

// Takes the rhythm from the preferences of this moment, so a changed rhythm reaches a session only
// when a new one is made; a running or paused session keeps its own.
BreathingSession VidaDesktopController::freshSession() const {
    return BreathingSession(preferences_.rhythm, BreathingSession::maximumSettlingDuration);
}

PanelWindow& VidaDesktopController::panel() { return *panel_; }

// The order matters: preferences come first because fresh sessions take their rhythm from them,
// and the store must exist before sessionRead(), which without one reports success and reads
// nothing. The normalized preferences are written straight back, so the stored values are in range
// too.
void VidaDesktopController::start() {
    VidaPreferencesStore preferencesStore(env_.defaults);
    preferences_ = preferencesStore.load();
    preferences_.normalize();
    persistPreferences();
    store_.emplace(BreathingSessionStore::defaultURL(env_.applicationSupport));
    sessionFile_.restart();
    sessionRead();

    const std::weak_ptr<bool> alive = alive_;
    breathCue_->cue().onSettings = [this, alive] {
        if (alive.lock() && onOpenSettings) onOpenSettings();
    };
    panel_->setTitle("Vida companion");
    panel_->setContentView(sprite_);
    sprite_->setOnClick([this, alive] {
        if (alive.lock() && onOpenActions) onOpenActions();
    });
    sprite_->onMoved = [this, alive] {
        if (alive.lock()) moved();
    };
    sprite_->onPointerRegionChanged = [this, alive] {
        if (alive.lock()) updateMousePassthrough();
    };
    sprite_->onResize = [this, alive](double delta) {
        if (!alive.lock() || !onResize) return;
        // The change of canvas height, scaled to the visible figure.
        const double a = sprite_->attachmentRect().height();
        // For example, with a canvas height of 200, a visible height of 150 and a delta of 20, it
        // proposes 150 + 20 * 150 / 200 = 165.
        onResize(a + delta * a / preferences_.height);
    };
    sprite_->menuProvider = [this, alive]() -> std::unique_ptr<QMenu> {
        if (alive.lock() && menuProvider) {
            if (auto menu = menuProvider()) return menu;
        }
        // The view gets an empty menu rather than a null pointer when no provider is set or the
        // provider returns nothing.
        return std::make_unique<QMenu>();
    };

    // Must be read before the resize below, which saves the panel's frame under this same key and
    // would overwrite the stored position.
    const auto saved = env_.defaults.string(std::string(key) + "frame");
    resize(std::nullopt, true, false);
    const Rect current = panel_->frame();
    if (saved) {
        // Only the origin counts: the size always follows the preferences. Text that does not parse
        // gives the zero origin, which the clamp then brings on screen.
        const Rect parsed = rectFromString(*saved).value_or(Rect());
        if (std::isfinite(parsed.minX()) && std::isfinite(parsed.minY()))
            panel_->setFrame(Rect(parsed.minX(), parsed.minY(), current.width(), current.height()));
    } else if (const auto main = env_.screens.mainScreen()) {
        const Rect visible = main->visibleFrame;
        // Leaves 325 points free to the right of the panel and 35 below it. On a visible area from
        // 0 to 1440 with a panel 200 wide, the left edge lands at 915.
        panel_->setFrame(
            Rect(visible.maxX() - current.width() - 325, visible.minY() + 35, current.width(), current.height()));
    }
    clampFrame();
    saveFrame(true);

    // Also covers a session file that could not be read: session_ is then still the one from the
    // constructor, made with default preferences instead of the loaded ones.
    if (session_.status() == BreathingStatus::idle) session_ = freshSession();
    updateDisplay(now());
    settingsModel_->preferences = preferences_;
    settingsModel_->session = session_;
}

// Before start() there is no store, so this returns true and the session lives in memory only. An
// idle session from the file is replaced, so that it follows the current rhythm instead of the one
// it was saved with.
bool VidaDesktopController::sessionRead() {
    if (!store_) return true;
    // The file may hold a paused session: it is neither taken as none nor written over.
    return sessionFile_.read(store_->url(), [this] {
        session_ = store_->load();
        if (session_.status() == BreathingStatus::idle) session_ = freshSession();
    });
}

// One action for three cases: a running session pauses, a paused one resumes, and an idle or
// completed one is replaced by a new one. Nothing happens while she is not shown.
void VidaDesktopController::primary() {
    if (!shown_) return;
    if (!sessionRead()) {
        Log::error("Vida did not begin: " + *sessionFile_.problem());
        changed();
        return;
    }
    if (session_.isRunning()) {
        pause();
        if (onSoundAction) onSoundAction(InterfaceSoundCue::pause);
        return;
    }
    // A chime or closing phrase may still be pending from the session that just completed; left
    // alone, it would run into the new one.
    completionChime_.cancel();
    cueDismissal_.cancel();
    completionBeganAt_.reset();
    // Decided before session_ is replaced and started, since the status no longer tells a new
    // session from a resumed one afterwards.
    const bool fresh = session_.status() == BreathingStatus::idle || session_.status() == BreathingStatus::completed;
    if (fresh) {
        session_ = freshSession();
        // The flag is stored at once, so the hint appears for one muted beginning and not again
        // after a restart. Resuming a paused session does not bring it up.
        if (preferences_.muted && !preferences_.hasSeenMutedBeginHint) {
            preferences_.hasSeenMutedBeginHint = true;
            mutedHintBeganAt_ = now();
            persistPreferences();
        }
    }
    // Called before the session starts and the first tick plays anything, so other sounds have
    // already given way. Muted, at zero volume, or with both voice and breath off, there is
    // nothing to make way for.
    if (!preferences_.muted && (preferences_.voice || preferences_.breath) && preferences_.volume > 0 &&
        onWillStartGuidance)
        onWillStartGuidance();
    const Date at = now();
    session_.start(at);
    // An empty key makes the next tick treat the phase as new, so its sound starts again even when
    // the session resumes in the phase it was paused in.
    phaseKey_.clear();
    // Without this, the first tick after a long pause would measure the whole pause as a stall and
    // pause the session again.
    lastTick_ = at;
    if (fresh) eyes_.begin(at, preferences_.reduceMotion || systemReduced());
    // Draws and sounds the first moment right away instead of waiting for the timer's first call.
    tick();
    persistSession();
    changed();
    if (onSoundAction) onSoundAction(InterfaceSoundCue::start);
    // The first tick may already have completed a session of no length.
    if (!session_.isRunning()) return;
    const std::weak_ptr<bool> alive = alive_;
    animation_ = env_.scheduler.every(
        tickInterval,
        [this, alive] {
            if (alive.lock()) tick();
        },
        TimerPrecision::precise);
}

// Runs from the timer and once directly from primary(). It ends in one of three ways: a stall
// pauses the session, completion starts the ending, and otherwise the current phase is sounded and
// drawn.
void VidaDesktopController::tick() {
    const Date at = now();
    const double gap = at - lastTick_;
    // With the last tick at 10.0 and this one at 13.5, the gap of 3.5 exceeds 2.0 and the session
    // is paused as of 10.0. A gap of exactly 2.0 still counts as an ordinary tick.
    if (gap > stallGap || at < lastTick_) {
        // Sleep, a blocked main thread or a clock change: the lost time is not breathing time.
        session_.pause(lastTick_);
        pause();
        return;
    }
    lastTick_ = at;
    if (session_.tick(at)) {
        animation_.cancel();
        // Set before updateDisplay(), which picks the closing phrase and shows the cue by the time
        // passed since this instant.
        completionBeganAt_ = at;
        // The returned time delays the chime, so that it follows the closing sound rather than
        // covering it.
        const double closing = audio().finish(preferences_);
        persistSession();
        updateDisplay(at);
        scheduleEndingStep(VidaEnding::restDuration);
        changed();
        scheduleCompletionChime(closing);
        return;
    }
    if (!session_.isRunning()) return;
    const BreathingPhase phase = session_.phase(at);
    // The round is part of the key, so the same phase in the next round counts as new and sounds
    // again.
    const std::string phaseKey = std::to_string(session_.round(at)) + "-" + std::string(toString(phase));
    const double duration = session_.phaseDuration(at);
    const double progress = session_.phaseProgress(at);
    if (phaseKey != phaseKey_) {
        phaseKey_ = phaseKey;
        // Progress is passed along because a resumed phase begins part of the way through. Saving
        // here writes the session once per phase instead of on every tick.
        audio().phase(phase, duration, progress, preferences_);
        persistSession();
    }
    // Passes the seconds left in the phase: at progress 0.75 of a 4-second phase, that is 1.
    if (audio_) audio_->fadeNearBoundary(duration * (1 - progress));
    updateDisplay(at);
}

// Also called by tick() after a stall. Everything timed is dropped, including the ending and the
// muted hint, so no later callback changes what shows while she is paused.
void VidaDesktopController::pause() {
    completionChime_.cancel();
    cueDismissal_.cancel();
    completionBeganAt_.reset();
    mutedHintBeganAt_.reset();
    const Date at = now();
    session_.pause(at);
    animation_.cancel();
    if (audio_) audio_->stop();
    persistSession();
    updateDisplay(at);
    changed();
}

void VidaDesktopController::end() {
    // While the file cannot be read, the session is left as it is, because ending it would save a
    // fresh one over whatever the file holds.
    if (!sessionRead()) {
        changed();
        return;
    }
    completionChime_.cancel();
    // Kept from before the session is replaced, so the end sound plays only if there was something
    // to end.
    const BreathingStatus before = session_.status();
    cueDismissal_.cancel();
    completionBeganAt_.reset();
    mutedHintBeganAt_.reset();
    animation_.cancel();
    if (audio_) audio_->stop();
    session_ = freshSession();
    persistSession();
    updateDisplay(now());
    changed();
    if (before != BreathingStatus::idle && onSoundAction) onSoundAction(InterfaceSoundCue::end);
}

// Heights are compared after normalizing, so a value brought back into range to the old height
// causes no resize. Only an idle session is rebuilt, and audio_ is used directly so that changing
// a setting does not load the sounds.
void VidaDesktopController::apply(const VidaPreferences& preferences) {
    const double oldHeight = preferences_.height;
    preferences_ = preferences;
    preferences_.normalize();
    if (preferences_.height != oldHeight) resize(std::nullopt, true, false);
    if (session_.status() == BreathingStatus::idle) session_ = freshSession();
    if (audio_) audio_->apply(preferences_);
    persistPreferences();
    updateDisplay(now());
    changed();
}

// The model is updated before onChange runs, so whoever listens already finds the new state in it.
void VidaDesktopController::changed() {
    settingsModel_->preferences = preferences_;
    settingsModel_->session = session_;
    if (onChange) onChange();
}

// Ending and chime.

void VidaDesktopController::scheduleEndingStep(double delay) {
    const std::weak_ptr<bool> alive = alive_;
    cueDismissal_ = env_.scheduler.after(delay, [this, alive] {
        if (alive.lock()) endingStep();
    });
}

void VidaDesktopController::endingStep() {
    // The session may have been restarted, paused or ended since the step was scheduled; then
    // there is no ending left to show.
    if (session_.status() != BreathingStatus::completed || !completionBeganAt_) return;
    const Date at = now();
    updateDisplay(at);
    const double elapsed = at - *completionBeganAt_;
    if (VidaEnding::totalDuration - elapsed > 0) {
        // A timer may fire a little early: then the next phrase is still ahead, and the step waits for it
        // rather than leaving "Rest here" up until the end.
        const double next = elapsed < VidaEnding::restDuration ? VidaEnding::restDuration : VidaEnding::totalDuration;
        // The floor of 0.001 keeps the delay above zero when the next boundary is practically
        // reached.
        scheduleEndingStep(std::max(next - elapsed, 0.001));
    } else {
        // Once this is cleared, the cue has nothing to present and the description settles on
        // "Back to it".
        completionBeganAt_.reset();
        updateDisplay(at);
    }
}

// Muting and volume are checked here and again when the timer fires, because preferences can
// change during the delay. A negative delay is treated as zero.
void VidaDesktopController::scheduleCompletionChime(double delay) {
    completionChime_.cancel();
    if (preferences_.muted || !(preferences_.volume > 0) || silent_) return;
    const std::weak_ptr<bool> alive = alive_;
    completionChime_ = env_.scheduler.after(std::max(delay, 0.0), [this, alive] {
        if (!alive.lock()) return;
        if (shown_ && session_.status() == BreathingStatus::completed && !preferences_.muted &&
            preferences_.volume > 0 && onSoundAction)
            onSoundAction(InterfaceSoundCue::vidaComplete);
    });
}

// What shows.

std::string VidaDesktopController::stateDescription() const { return sprite_->stateDescription(); }

void VidaDesktopController::updateDisplay(Date at) {
    const BreathingPhase phase = session_.phase(at);
    const bool resting = session_.status() == BreathingStatus::idle || session_.status() == BreathingStatus::completed;
    sprite_->setResting(resting);
    const bool reduced = preferences_.reduceMotion || systemReduced();
    sprite_->setEyeFrame(eyes_.frame(session_.status(), at, reduced));
    // Only her own preference is passed on, because the view was given the system setting when it
    // was made; the combined value is used for the eyes, the expansion and the cue.
    sprite_->setReducedMotion(preferences_.reduceMotion);
    double expansion = 0;
    // With reduced motion, each phase has one fixed size, so she changes in steps instead of
    // growing smoothly. When the rhythm has a sip, the inhale stops at 0.55 to leave a clear step
    // up to the sip's 1; without one it goes to 0.8.
    if (!resting && reduced) {
        switch (phase) {
        case BreathingPhase::settle:
        case BreathingPhase::rest: expansion = 0; break;
        case BreathingPhase::inhale: expansion = session_.settings().sip > 0 ? 0.55 : 0.8; break;
        case BreathingPhase::sip:
        case BreathingPhase::hold: expansion = 1; break;
        case BreathingPhase::exhale: expansion = 0.15; break;
        }
    } else if (!resting) {
        expansion = session_.expansion(at);
    }
    sprite_->setExpansion(expansion);
    std::string text;
    switch (session_.status()) {
    case BreathingStatus::completed: {
        std::optional<std::string_view> ending;
        // Without a start instant, as with a completed session loaded from the file, or once no
        // phrase applies, the text is "Back to it".
        if (completionBeganAt_) ending = VidaEnding::phrase(at - *completionBeganAt_);
        text = ending ? std::string(*ending) : "Back to it";
        break;
    }
    case BreathingStatus::paused: text = "Paused"; break;
    case BreathingStatus::running: text = std::string(title(phase)); break;
    case BreathingStatus::idle: text = "At your pace"; break;
    }
    sprite_->setStateDescription(text);
    updateCue(at, reduced);
}

// Runs at every redraw and decides anew whether the cue belongs on screen, so hiding her or
// suppressing guidance takes effect at the next redraw without a separate call.
void VidaDesktopController::updateCue(Date at, bool reduced) {
    VidaBreathCueView& cue = breathCue_->cue();
    const bool showHint =
        session_.isRunning() && preferences_.muted && mutedHintBeganAt_ && at - *mutedHintBeganAt_ < mutedHintDuration;
    cue.setShowsMutedHint(showHint);
    // Done here and not left to the pointer check: once the hint is gone, followsPointer() may
    // turn false, and the cue would then go on catching clicks.
    if (!showHint && !breathCue_->ignoresMouseEvents()) breathCue_->setIgnoresMouseEvents(true);
    bool present = false;
    if (shown_ && !guidanceSuppressed) {
        if (session_.status() == BreathingStatus::completed && completionBeganAt_) {
            const double e = at - *completionBeganAt_;
            // The lower bound hides the cue if the clock is set back to before the completion.
            if (e >= 0 && e < VidaEnding::totalDuration) {
                cue.finish(e < VidaEnding::restDuration ? "Rest here" : "Back to it", reduced);
                present = true;
            }
        } else if (session_.isRunning()) {
            cue.update(session_.phase(at), session_.phaseDuration(at), session_.phaseProgress(at), reduced);
            present = true;
        }
    }
    if (!present) {
        if (breathCue_->isVisible()) breathCue_->orderOut();
        return;
    }
    // Placed before it is ordered front, so it does not appear at its previous position first.
    if (!placeCue()) return;
    if (!breathCue_->isVisible()) breathCue_->orderFrontRegardless();
    if (showHint) updateMousePassthrough();
}

// The returned pointer stays owned by this controller and must not be deleted by the caller.
std::vector<PanelWindow*> VidaDesktopController::attachmentWindows() const {
    if (breathCue_->isVisible()) return {breathCue_.get()};
    return {};
}

bool VidaDesktopController::cueVisible() const { return breathCue_->isVisible(); }

BreathingGuideSoundState VidaDesktopController::soundState() const {
    return BreathingGuideSoundState{session_.isRunning(), preferences_.muted, preferences_.voice, preferences_.breath,
                                    preferences_.volume};
}

void VidaDesktopController::resetFeedback() { sprite_->resetFeedback(); }

bool VidaDesktopController::dragging() const { return sprite_->dragging(); }

// Persistence.

void VidaDesktopController::persistPreferences() { VidaPreferencesStore(env_.defaults).save(preferences_); }

// Does nothing before start() has set up the store.
void VidaDesktopController::persistSession() {
    if (!store_) return;
    // The session goes on in memory and the next save tries again; her quick actions say so meanwhile.
    sessionFile_.save(store_->url(), [this] { store_->save(session_, now()); });
}

// Geometry.

double VidaDesktopController::renderingScale() const { return sprite_->renderingScale(); }

double VidaDesktopController::canvasHeight() const { return sprite_->artRect().height(); }

std::optional<Rect> VidaDesktopController::attachmentRect() const { return sprite_->attachmentRect(); }

std::optional<Rect> VidaDesktopController::canvasRect() const { return sprite_->artRect(); }

// With the art's bottom at 10 and a height of 258, the line is at 10 + 258 * 89 / 129 = 188.
double VidaDesktopController::faceY() const {
    const Rect art = sprite_->artRect();
    return art.minY() + art.height() * faceLine;
}

// Without a canvas height, the preferred one is used. The panel is first resized about its
// horizontal centre and bottom edge, then shifted so that the art's anchor point returns to where
// it was.
void VidaDesktopController::resize(std::optional<double> canvasHeight, bool save, bool continuous) {
    const Rect oldFrame = panel_->frame();
    std::optional<Point> anchor;
    // Taken before anything changes size. A view no more than 8 high has no useful art position
    // yet, so the panel's own centre and bottom serve instead.
    if (sprite_->height() > 8) anchor = DesktopLayout::anchor(oldFrame, sprite_->attachmentRect());
    const double scale = panel_->backingScaleFactor();
    sprite_->setContinuousSize(continuous);
    sprite_->setRenderingScale(scale);
    const double h = canvasHeight.value_or(preferences_.height);
    const ArtPixelGrid& grid = sprite_->artwork().grid();
    const double f = sprite_->artwork().normalizedOpaqueRect().height();
    // The unit is the size in points of one art pixel: multiplied by the canvas's pixel counts, it
    // gives the panel size, to which the border is added on both sides.
    const double unit = grid.unit(f * h, f, scale, continuous);
    const Size size{unit * grid.canvas.width + 2 * DesktopLayout::panelBorder,
                    unit * grid.canvas.height + 2 * DesktopLayout::panelBorder};
    panel_->setFrame(Rect(oldFrame.midX() - size.width / 2, oldFrame.minY(), size.width, size.height));
    sprite_->setGeometry(0, 0, static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
    sprite_->update();
    if (anchor) {
        const Rect attachment = sprite_->attachmentRect();
        const Rect frame = panel_->frame();
        // The attachment rectangle is relative to the panel, so its offset is subtracted: with the
        // anchor at x 500 and the art's middle at 80, the panel's left edge goes to 420.
        panel_->setFrame(
            Rect(anchor->x - attachment.midX(), anchor->y - attachment.minY(), frame.width(), frame.height()));
    }
    clampFrame();
    const Rect newFrame = panel_->frame();
    // Uses the frame after clamping, so the view's stored origin moves exactly as far as the panel
    // really did.
    sprite_->shiftInitialOrigin(newFrame.minX() - oldFrame.minX(), newFrame.minY() - oldFrame.minY());
    sprite_->updateInputRegion();
    if (breathCue_->isVisible()) placeCue();
    if (save) {
        saveFrame(true);
        if (onGeometryChanged) onGeometryChanged();
    }
}

// The given height covers only the opaque art, whereas preferences_.height covers the whole
// canvas, hence the conversion through the art pixel unit.
void VidaDesktopController::setVisibleHeight(double height, bool continuous) {
    const double f = sprite_->artwork().normalizedOpaqueRect().height();
    const ArtPixelGrid& grid = sprite_->artwork().grid();
    const double unit = grid.unit(height, f, panel_->backingScaleFactor(), continuous);
    const double canvas = unit * grid.canvas.height;
    if (continuous) {
        // An intermediate size during a gesture changes neither the preferences nor the stored
        // frame; a later call that is not continuous settles both.
        resize(canvas, false, true);
        return;
    }
    // Set before resize(), which reads the preference when it is given no height.
    preferences_.height = canvas;
    resize(std::nullopt, true, false);
    persistPreferences();
    changed();
}

// Compares visible areas; on equal overlap the earlier screen wins, and when she overlaps none,
// the first screen in the list is used.
void VidaDesktopController::clampFrame() {
    const auto screens = env_.screens.screens();
    if (screens.empty()) return;
    const Rect frame = panel_->frame();
    const ScreenDescription* chosen = &screens.front();
    double best = -1;
    for (const auto& screen : screens) {
        const Rect overlap = screen.visibleFrame.intersection(frame);
        const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (area > best) {
            best = area;
            chosen = &screen;
        }
    }
    const Rect visible = chosen->visibleFrame;
    // On a visible range of 0 to 1000, a panel 200 wide at 950 moves to 800. One 1200 wide goes to
    // 0: the outer max makes the left and bottom edges win when the panel does not fit.
    const double x = std::max(visible.minX(), std::min(frame.minX(), visible.maxX() - frame.width()));
    const double y = std::max(visible.minY(), std::min(frame.minY(), visible.maxY() - frame.height()));
    if (x != frame.minX() || y != frame.minY()) panel_->setFrame(Rect(x, y, frame.width(), frame.height()));
}

void VidaDesktopController::saveFrame(bool force) {
    const double uptime = env_.clock.uptime();
    // Measured in uptime, so setting the wall clock does not disturb the interval. A skipped save
    // is not made up later; the forced one in moved() stores the final position.
    if (!force && lastFrameSave_ && uptime - *lastFrameSave_ <= 1.0) return;
    lastFrameSave_ = uptime;
    env_.defaults.setString(std::string(key) + "frame", toString(panel_->frame()));
}

void VidaDesktopController::moved() {
    // While she is dragged she may leave the visible area; she is brought back by the first move
    // reported after the drag has ended.
    if (!sprite_->dragging()) clampFrame();
    if (breathCue_->isVisible()) placeCue();
    saveFrame(!sprite_->dragging());
    if (onGeometryChanged) onGeometryChanged();
}

// Overlap is measured on whole screens, but the visible area is returned. Unlike in clampFrame(),
// a panel that touches no screen falls back to the main one.
std::optional<Rect> VidaDesktopController::visibleFrameForCue() const {
    // The screen the panel overlaps most, else the main one.
    const auto screens = env_.screens.screens();
    const Rect frame = panel_->frame();
    std::optional<Rect> chosen;
    double best = 0;
    for (const auto& screen : screens) {
        const Rect overlap = screen.frame.intersection(frame);
        const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (area > best) {
            best = area;
            chosen = screen.visibleFrame;
        }
    }
    if (chosen) return chosen;
    if (const auto main = env_.screens.mainScreen()) return main->visibleFrame;
    return std::nullopt;
}

bool VidaDesktopController::placeCue() {
    const auto visible = visibleFrameForCue();
    // With no screen to place it on, the cue is left as it is; only a failed placement below takes
    // it away.
    if (!visible) return false;
    const std::vector<Rect> obstacles = attachmentObstacles ? attachmentObstacles() : std::vector<Rect>{};
    const BubblePlacement placement =
        VidaCuePlacement::resolve(panel_->frame(), sprite_->artRect(), sprite_->attachmentRect(), *visible,
                                  Size{VidaBreathCuePanel::width, VidaBreathCuePanel::height}, obstacles);
    if (!placement.canPresent) {
        breathCue_->orderOut();
        return false;
    }
    breathCue_->cue().setPointerOnLeft(placement.pointerOnLeft);
    breathCue_->cue().setPointerY(placement.pointerY);
    // This runs with every tick while the cue shows, so the window is moved only when its place
    // has changed.
    if (breathCue_->frame() != placement.frame) breathCue_->setFrame(placement.frame);
    return true;
}

// Handles the two panels separately: the cue takes the mouse only over its muted hint, her own
// panel only over drawn art.
void VidaDesktopController::updateMousePassthrough() {
    const Point pointer = env_.pointer.location();
    bool hit = false;
    if (shown_ && breathCue_->isVisible() && breathCue_->cue().showsMutedHint()) {
        const Rect frame = breathCue_->frame();
        // Subtracting the frame's origin turns the screen position into one inside the panel: a
        // pointer at x 520 over a panel starting at 500 is at 20.
        hit = breathCue_->cue().hitsHint(Point{pointer.x - frame.minX(), pointer.y - frame.minY()});
    }
    // Equal values mean the window is in the wrong state, ignoring the mouse over the hint or
    // catching it elsewhere, so it is set only when it has to flip.
    if (breathCue_->ignoresMouseEvents() == hit) breathCue_->setIgnoresMouseEvents(!hit);
    // During a drag the panel keeps its state, since a quick pointer can run ahead of the art and
    // the panel would otherwise stop receiving the mouse.
    if (!shown_ || sprite_->dragOrigin()) return;
    // Where the window system routes clicks by the drawn pixels, the panel never passes them all through.
    bool over = true;
    if (!panel_->routesClicksByRegion()) {
        const Rect frame = panel_->frame();
        over = sprite_->containsArt(Point{pointer.x - frame.minX(), pointer.y - frame.minY()});
    }
    if (panel_->ignoresMouseEvents() == over) panel_->setIgnoresMouseEvents(!over);
}

bool VidaDesktopController::followsPointer() const {
    // Where the window system routes clicks by the drawn shape, only the hint needs the pointer.
    return shown_ &&
           (!panel_->routesClicksByRegion() || (breathCue_->isVisible() && breathCue_->cue().showsMutedHint()));
}

} // namespace quillabode
