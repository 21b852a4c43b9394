// The focus light's glue: its view, display, timer file, one-second tick, primary command and reset, and
// the Focus link.
#include "App/AppController.hpp"

#include "App/ControlNotices.hpp"
#include "App/DesktopSizes.hpp"
#include "App/QuickActions.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Characters/SpritePanel.hpp"
#include "Focus/FocusModeLink.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Remote/ControlSystem.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/OnboardingController.hpp"
#include "Settings/TutorialPresentation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillabode {

namespace {

/// Every character panel keeps an empty border of 16 points around its art.
constexpr double border = 16;

} // namespace

// Rounds up, so the badge reaches zero only when the time is gone: 59.2 seconds become 60 and read
// "01:00". Negative times read "00:00", as do infinite or undefined ones. Minutes are not folded
// into hours, so 3725 seconds read "62:05".
std::string AppController::badgeText(double seconds) {
    const double whole = std::max(std::ceil(seconds), 0.0);
    // Badges beyond a few days do not fit anyway; the limit keeps the conversion defined.
    const long long total = std::isfinite(whole) ? static_cast<long long>(std::min(whole, 1e12)) : 0;
    // At the limit of 1e12 seconds the minutes take 11 digits, so the text fits well within the
    // buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
    return text;
}

void AppController::configureViews() {
    // Under test the panel may be a recording stand-in with no window to hold the view.
    if (auto* panel = dynamic_cast<SpritePanel*>(spritePanel_.get())) {
        panel->setTitle("Zozed companion");
        panel->setContentView(spriteView_.get());
    }
    spriteView_->setWindow(spritePanel_.get());
    spriteView_->setCompanion(Companion::signal());
    spriteView_->setMirrored(mirrored_);
    spriteView_->setReducedMotion(reducedMotion_);

    spriteView_->setOnClick(weakly([](AppController& self) {
        self.focus(CharacterID::focusLight);
        self.quickActions_->open();
    }));
    // During a drag the panel may pass the screen edge and saveFrame is told the move is not
    // final. Once the drag is over, the frame is clamped first, so the position saved is the
    // clamped one.
    spriteView_->onMoved = weakly([](AppController& self) {
        const bool dragging = self.spriteView_->dragging();
        if (!dragging) self.clampFrame();
        self.saveFrame(!dragging);
    });
    spriteView_->onResize = weakly([](AppController& self, double change) { self.resizeFocusLightBy(change); });
    spriteView_->onMenu = weakly([](AppController& self, Point at) { self.popUpMenu(CharacterID::focusLight, at); });
    refreshSoundSettings();
}

// Focus moves to the light first, and the height is then read for whichever character the host
// calls active, or for the light if there is none. Without a stored height the change is added to
// that of the visible art.
void AppController::resizeFocusLightBy(double change) {
    focus(CharacterID::focusLight);
    const std::string id = host_ && host_->activeID() ? *host_->activeID() : std::string(CharacterID::focusLight);
    auto current = defaults_.number("dedazud." + id + ".desktopHeight");
    if (!current) current = zozedArtwork().height();
    desktopSizes_->setDesktopHeight(*current + change);
}

// Gives the sprite's grid in the panel's coordinates, inside the empty border. It depends on the
// view's current bounds, scale and size mode, so those must be up to date before it is called.
Rect AppController::zozedGridRect() const {
    return spriteView_->artwork().grid().rect(spriteView_->bounds().insetBy(border, border),
                                              spriteView_->renderingScale(), spriteView_->continuousSize());
}

Rect AppController::zozedArtwork() const {
    return spriteView_->artwork().visibleRect(zozedGridRect(), spriteView_->mirrored());
}

// Turns a requested sprite height into a whole grid unit size, resizes panel and view to match,
// and puts the art back on the point where it stood. The resulting height can differ from the
// request, because the grid decides the unit.
void AppController::resizeZozed(double requested, bool save, bool continuous) {
    const Rect before = spritePanel_->frame();
    std::optional<Point> anchor;
    // A view of 8 or less has no usable art position yet, so no anchor is taken and the panel
    // keeps its bottom middle instead.
    if (spriteView_->height() > 8) anchor = DesktopLayout::anchor(before, zozedArtwork());

    const double scale = spritePanel_->backingScaleFactor();
    spriteView_->setRenderingScale(scale);
    spriteView_->setContinuousSize(continuous);

    double height = 320;
    // A live resize may go down to 1, a settled one only to 120: a request for 90 stays 90 while
    // continuous and becomes 120 otherwise. Values that are not finite keep the 320 above, since
    // clamping would not remove NaN.
    if (std::isfinite(requested)) height = std::clamp(requested, continuous ? 1.0 : 120.0, 1000.0);
    const auto& artwork = spriteView_->artwork();
    const ArtPixelGrid& grid = artwork.grid();
    const double fraction = ArtPixelGrid::sanitizedFraction(artwork.normalizedOpaqueRect().height());
    const double unit = grid.unit(height * fraction, fraction, scale, continuous);
    // With a unit of 2 and a canvas 64 high the sprite is 128 high, and the panel 160 with both
    // borders.
    spriteHeight_ = unit * grid.canvas.height;

    // The panel keeps its horizontal middle and its bottom edge.
    const double width = unit * grid.canvas.width + 2 * border;
    spritePanel_->setFrame(Rect(before.midX() - width / 2, before.minY(), width, spriteHeight_ + 2 * border));
    const Rect resized = spritePanel_->frame();
    // The view takes its new size before the art is measured again below, because zozedArtwork()
    // works from the view's bounds.
    spriteView_->setGeometry(0, 0, static_cast<int>(std::lround(resized.width())),
                             static_cast<int>(std::lround(resized.height())));

    if (anchor) {
        const Rect art = zozedArtwork();
        const Rect frame = spritePanel_->frame();
        // Moves the panel so that the art's bottom middle lands on the anchor: an anchor x of 500
        // and an art middle at 64 put the panel's left edge at 436.
        spritePanel_->setFrame(Rect(anchor->x - art.midX(), anchor->y - art.minY(), frame.width(), frame.height()));
    }
    clampFrame();
    const Rect after = spritePanel_->frame();
    // The difference covers the resize, the anchoring and the clamp together, so it has to be
    // taken after all three.
    spriteView_->shiftInitialOrigin(after.minX() - before.minX(), after.minY() - before.minY());
    spriteView_->update();

    // A preview ends here and leaves the stored height, the stored frame and the library as they
    // were.
    if (!save) return;
    defaults_.setNumber(prefix_ + "height", spriteHeight_);
    saveFrame(true);
    refreshLibrary();
}

// Redraws everything that shows the timer from its current state and syncs the Focus link first.
// During the tutorial the current step takes part in choosing the seconds shown, and with no
// tutorial state that step is empty.
void AppController::updateDisplay() {
    syncFocusMode(false);
    const auto step = onboarding_->state() ? onboarding_->state()->step : std::nullopt;
    const FocusTimer& timer = timerSession_.timer;
    const std::string badge = badgeText(TutorialPresentation::displayedSeconds(step, timer, env_.clock.now()));
    spriteView_->updateTimer(timer.phase(), timer.status());
    spriteView_->setBadge(badge);
    const ZozedTimerPresentation presentation(timer.phase(), timer.status(), zozedPauseReason_);
    spriteView_->setStateDescription(presentation.statusTitle + ", " + badge + " remaining");
    // The settings window's timer line and the light's open quick actions follow with their panels.
    if (const auto* panel = quickActions_->panelIfMade(CharacterID::focusLight); panel && panel->isVisible())
        as(CharacterID::focusLight, [this] { quickActions_->refresh(); });
}

// The Focus link is synced even when there is no store. A failed save is logged and goes no
// further, so the timer keeps running in memory.
void AppController::persist() {
    syncFocusMode(false);
    if (!store_) return;
    // Only the user's own timer is saved, never the tutorial's demonstration timer.
    try {
        store_->save(timerSession_.persistentTimer());
    } catch (const std::exception& error) {
        Log::error(Log::format("Zozed could not save its timer: %@", {error.what()}));
    }
}

// Cancels before it schedules, so there is never a second tick running alongside the first. It has
// to be called after anything that may change the timer's status, since a timer that is not
// running gets no tick.
void AppController::updateSessionTimer() {
    sessionTimer_.cancel();
    if (timerSession_.timer.status() != TimerStatus::running) return;
    sessionTimer_ = env_.scheduler.every(1.0, weakly([](AppController& self) { self.tick(); }));
}

// A tick that completes nothing only redraws. When a phase completes, the new state is saved
// before any sound or panel, and the schedule is then renewed from the status the timer has now.
void AppController::tick() {
    if (!timerSession_.timer.tickForZozed(env_.clock.now())) {
        updateDisplay();
        return;
    }
    persist();
    // Another character may be active when the time runs out, so the sound is played as the focus
    // light.
    if (sounds_) as(CharacterID::focusLight, [&] { playInterfaceSound(InterfaceSoundCue::complete, false); });
    const bool libraryVisible = library_ && library_->isVisible();
    // The quick actions open by themselves only if the light is shown and active and the library
    // window is not in view.
    if (shown_ && host_ && host_->activeID() == CharacterID::focusLight && !libraryVisible)
        quickActions_->present(false);
    updateSessionTimer();
    updateDisplay();
    spriteView_->flashCompletion();
    refreshMenu();
}

// Starts, pauses or completes the timer. For a switched-off character it shows the notice and
// leaves the timer alone.
void AppController::primaryAction() {
    if (!control_->config().isEnabled(active())) {
        notices_->present();
        return;
    }
    onboarding_->send(TutorialEvent::startedOrClosed);
    zozedPauseReason_.reset();
    // Read before the action changes it, because the choice between the pause and start sounds
    // depends on what the timer was doing.
    const TimerStatus before = timerSession_.timer.status();
    const bool completed = timerSession_.timer.performZozedPrimaryAction(env_.clock.now());
    if (!completed) {
        persist();
        updateDisplay();
        updateSessionTimer();
        refreshMenu();
        playInterfaceSound(before == TimerStatus::running ? InterfaceSoundCue::pause : InterfaceSoundCue::start, false);
        return;
    }
    if (sounds_) playInterfaceSound(InterfaceSoundCue::complete, false);
    persist();
    updateDisplay();
    updateSessionTimer();
    refreshMenu();
    spriteView_->flashCompletion();
}

// Obeys the same switch as primaryAction(), so a switched-off character's timer cannot be reset
// either.
void AppController::resetSession() {
    if (!control_->config().isEnabled(active())) {
        notices_->present();
        return;
    }
    const TimerStatus before = timerSession_.timer.status();
    zozedPauseReason_.reset();
    // Back to a fresh focus phase; the settings and the count of completed sessions stay.
    timerSession_.timer.reset();
    persist();
    updateDisplay();
    updateSessionTimer();
    refreshMenu();
    // Resetting a timer that was already idle stays silent, as nothing came to an end.
    if (before != TimerStatus::idle) playInterfaceSound(InterfaceSoundCue::end, false);
}

// Reports focusing only for the user's own timer, and not while a tutorial step or the install
// prompt is up. The force flag is handed on as given.
void AppController::syncFocusMode(bool force) {
    const auto state = onboarding_->state();
    const bool tutorialUnderWay = state && state->step.has_value();
    const bool focusing = !tutorialUnderWay && !onboarding_->showsInstallPrompt() &&
                          FocusModeLink::isFocusing(timerSession_.persistentTimer());
    focusMode_->update(focusing, force);
}

// Saves the timer along with the two switches, then redraws and renews the tick so that the
// display and schedule match the new settings.
void AppController::applySettings(const TimerSettings& settings, bool sound, bool motion) {
    // Reaches the user's set-aside timer first while the tutorial's demonstration runs.
    timerSession_.updateSettings(settings);
    sounds_ = sound;
    reducedMotion_ = motion;
    spriteView_->setReducedMotion(motion);
    defaults_.setBool(prefix_ + "sounds", sound);
    defaults_.setBool(prefix_ + "reducedMotion", motion);
    persist();
    updateDisplay();
    refreshLibrary();
    updateSessionTimer();
    refreshMenu();
}

void AppController::setMirror(bool mirrored) {
    mirrored_ = mirrored;
    defaults_.setBool(prefix_ + "mirrored", mirrored);
    spriteView_->setMirrored(mirrored);
    refreshMenu();
    refreshLibrary();
}

void AppController::configureTutorial() {
    // Either the app's own setting or the system's is enough to reduce motion. The weak pointer
    // lets the callback outlast the controller, after which only the system's answer counts.
    onboarding_->reduceMotion = [lifetime = std::weak_ptr<AppController*>(lifetime_), &system = env_.reduceMotion] {
        if (auto self = lifetime.lock())
            if ((*self)->reducedMotion_) return true;
        return system.isOn();
    };
    onboarding_->onStepChanged = weakly([](AppController& self) { self.updateDisplay(); });
    onboarding_->onWillShowDialogue = weakly([](AppController& self) { self.quickActions_->dismiss(); });
    wireTutorial();
}

void AppController::refreshSoundSettings() {
    if (!library_) return;
    // A preview would talk over a breathing session the user can hear.
    const BreathingGuideSoundState vida = vida_->soundState();
    // A running session counts as audible only if it is not muted, has voice or breath on and has
    // a volume above zero. At volume 0 it is silent, so previews are allowed.
    const bool audible = vida.sessionRunning && !vida.muted && (vida.voice || vida.breath) && vida.volume > 0;
    library_->refreshInterfaceSounds(interfaceAudio_->enabled(), interfaceAudio_->volume(), !audible);
}

} // namespace quillabode
