/*
 * Runs one snake game at a time over the screen the character stands on. play() builds the game,
 * its view and its window; after that each step() moves the game, records scores, hands the new
 * state to the view and arms the next one-shot timer while the game still runs. Keys and buttons
 * come back from the view as callbacks that change the game here. window_, view_ and game_ are
 * filled in play() and emptied in quit(), so the methods in between test what they need first.
 * Observers of windows, focus and screens pause, hide or close the game.
 */
#include "Snake/SnakeAbility.hpp"

#include "Characters/DesktopLayout.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Platform/ApplicationActivity.hpp"
#include "Platform/Screens.hpp"
#include "Snake/SnakeBoardLayout.hpp"
#include "Snake/SnakeGameView.hpp"
#include "Snake/SnakeGameWindow.hpp"

#include <algorithm>

namespace quillabode {

namespace {

// Each side is clamped on its own: an inverted rectangle of -10 by -20 would otherwise multiply to
// an area of 200 and win as an overlap.
double area(const Rect& rect) { return std::max(0.0, rect.width()) * std::max(0.0, rect.height()); }

/// The screen that holds the anchor, else the one that overlaps the panel most (the first on a tie).
std::optional<ScreenDescription> screenFor(const std::vector<ScreenDescription>& screens, Point anchor,
                                           const Rect& panel) {
    if (screens.empty()) return std::nullopt;
    for (const auto& screen : screens)
        if (screen.frame.contains(anchor)) return screen;
    // When no screen overlaps the panel, no area exceeds the starting one and the first screen is
    // returned.
    const ScreenDescription* best = &screens.front();
    double bestArea = area(best->frame.intersection(panel));
    for (const auto& screen : screens) {
        const double overlap = area(screen.frame.intersection(panel));
        if (overlap > bestArea) {
            best = &screen;
            bestArea = overlap;
        }
    }
    return *best;
}

} // namespace

SnakeAbility::SnakeAbility(std::weak_ptr<ManifestCharacterController> renderer, Environment environment)
    : renderer_(std::move(renderer)), env_(std::move(environment)), store_(env_.defaults, env_.notifications),
      lifetime_(this) {
    // The window active right now is taken at once, since the observer below reports later changes
    // and not the present state.
    rememberActive();
    activeObservers_.push_back(env_.activeWindows.observe(
        ActiveWindows::Change::activeWindow, lifetime_.weakly([](SnakeAbility& self) { self.rememberActive(); })));
    activeObservers_.push_back(env_.activeWindows.observe(
        ActiveWindows::Change::desktop, lifetime_.weakly([](SnakeAbility& self) { self.hideForDesktopChange(); })));
    activityObservers_.push_back(
        env_.activity.observe(ApplicationActivity::Event::resignedActive,
                              lifetime_.weakly([](SnakeAbility& self) { self.pauseForFocusLoss(); })));
    activityObservers_.push_back(env_.activity.observe(ApplicationActivity::Event::screensChanged,
                                                       lifetime_.weakly([](SnakeAbility& self) { self.quit(true); })));
}

SnakeAbility::~SnakeAbility() {
    // The callbacks on the window are cleared before it is deleted, because losing focus while it
    // is torn down would otherwise call into an ability that is half destroyed.
    timer_.cancel();
    for (const int id : activeObservers_)
        env_.activeWindows.removeObserver(id);
    for (const int id : activityObservers_)
        env_.activity.removeObserver(id);
    if (window_) {
        window_->onFocusLost = nullptr;
        window_->onFocusGained = nullptr;
        delete window_;
    }
}

void SnakeAbility::connect(const AbilityHooks& hooks) {
    onSound = hooks.playSound;
    dismissQuickActions_ = hooks.dismiss;
    // Captures the weak renderer and locks it on each call, so the stored callback neither keeps
    // the controller alive nor calls one that is gone.
    onChange = [renderer = renderer_] {
        const auto controller = renderer.lock();
        if (controller && controller->onChange) controller->onChange();
    };
}

std::string SnakeAbility::accessibilityValue() const {
    return "Snake game, best score " + std::to_string(store_.bestScore()) + ". Click for Play and Settings.";
}

std::optional<std::string> SnakeAbility::artworkPose() const {
    if (ready || window_ != nullptr) return std::string("ready");
    return std::nullopt;
}

std::optional<std::string> SnakeAbility::statusOverride() const {
    return "Best score · " + std::to_string(store_.bestScore());
}

void SnakeAbility::deactivate() {
    quit(true);
    refresh();
}

void SnakeAbility::quickActionsPresented(bool presented) {
    // A repeated report of the same state stops here and causes no redraw.
    if (ready == presented) return;
    ready = presented;
    refresh();
}

void SnakeAbility::refresh() {
    if (const auto controller = renderer_.lock()) {
        controller->updatePose();
        controller->redraw();
    }
    if (onChange) onChange();
}

void SnakeAbility::sound(InterfaceSoundCue cue) {
    if (onSound && store_.sounds()) onSound(cue);
}

void SnakeAbility::rememberActive() {
    const auto active = env_.activeWindows.active();
    // Our own windows are never the one to go back to.
    if (active && (active->processID == 0 || active->processID != env_.processID)) lastExternal_ = active;
}

void SnakeAbility::play() {
    if (window_) {
        window_->makeKeyAndOrderFront();
        return;
    }
    const auto controller = renderer_.lock();
    // Every early return from here to the size check comes before any member is changed, so a
    // refused start leaves no half-built game.
    if (!controller || !controller->shown() || !controller->panel().isVisible()) return;

    const Rect panel = controller->panel().frame();
    const Rect anchorRect = controller->layout().anchorRect();
    const auto screen = screenFor(env_.screens.screens(), DesktopLayout::anchor(panel, anchorRect), panel);
    if (!screen) return;
    const Rect covered = SnakeBoardLayout::overlayFrame(screen->frame, screen->visibleFrame);
    // The art unit comes from the height at which the character is laid out on this screen, so the
    // board's pixels follow the size of the character's.
    const double unit = controller->pack().layout(anchorRect.height(), screen->backingScale, false).unit;
    const SnakeBoardLayout board(covered.size, unit, screen->backingScale);
    if (board.columns < SnakeGame::minSide || board.rows < SnakeGame::minSide) return;

    // Taken before the game's window is shown, as from then on the active window may be our own.
    // previous_ then stays fixed for this game while lastExternal_ goes on changing.
    rememberActive();
    previous_ = lastExternal_;
    bestAtStart_ = store_.bestScore();
    game_ = SnakeGame(board.columns, board.rows, env_.chooseFood);

    auto* view = new SnakeGameView(board, *game_, bestAtStart_,
                                   SnakeGameView::Environment{env_.scheduler, env_.clock, env_.reduceMotion});
    view->onDirection = lifetime_.weakly([](SnakeAbility& self, SnakeDirection direction) {
        if (self.game_) self.game_->turn(direction);
    });
    view->onPause = lifetime_.weakly([](SnakeAbility& self) { self.togglePause(); });
    view->onQuit = lifetime_.weakly([](SnakeAbility& self) { self.quit(true); });
    view->onRestart = lifetime_.weakly([](SnakeAbility& self) { self.restart(); });
    view->onSpeed = lifetime_.weakly([](SnakeAbility& self, int step) { self.nudgeSpeed(step); });
    view->setBackdropDim(store_.backdropDim());

    auto* window = new SnakeGameWindow(covered, view);
    window->onFocusLost = lifetime_.weakly([](SnakeAbility& self) { self.pauseForFocusLoss(); });
    window->onFocusGained = lifetime_.weakly([](SnakeAbility& self) { self.gameHasKeyboard(); });
    // Stored before the window is shown: getting the keyboard can run the focus callbacks at once,
    // and they reach the game through these members.
    window_ = window;
    view_ = view;
    window->makeKeyAndOrderFront();
    schedule(firstStepDelay);
    sound(InterfaceSoundCue::start);
    refresh();
}

void SnakeAbility::gameHasKeyboard() {
    // The quick actions that held the keyboard close only now: closed while they still had it, the window
    // manager would give it to another program's window before the game got it.
    if (ready && dismissQuickActions_) dismissQuickActions_();
}

double SnakeAbility::interval() const {
    // Worked out afresh for each step, so a changed speed or score takes effect from the next one
    // scheduled.
    return SnakeGame::stepInterval(game_ ? game_->score() : 0, store_.speed(), store_.rampAsEating());
}

void SnakeAbility::schedule(double seconds) {
    timer_ = env_.scheduler.after(seconds, lifetime_.weakly([](SnakeAbility& self) { self.step(); }));
}

void SnakeAbility::showState() {
    if (!view_ || !game_) return;
    // Compared with the best from before this game, because the store may already hold the present
    // score. With 12 at the start, a score of 13 counts as new even once 13 is stored; a score of
    // 0 never does.
    const bool newBest = game_->score() > std::max<std::int64_t>(bestAtStart_, 0);
    view_->update(*game_, store_.bestScore(), newBest);
}

void SnakeAbility::step() {
    // The timer has fired, so its handle is emptied and stepPending() is false until a next step
    // is armed.
    timer_ = Scheduled();
    if (!game_ || game_->status() != SnakeStatus::running) return;
    const SnakeStep outcome = game_->step(env_.chooseFood);
    switch (outcome) {
    case SnakeStep::wallCollision:
    case SnakeStep::selfCollision:
        store_.record(game_->score());
        sound(InterfaceSoundCue::end);
        break;
    case SnakeStep::filledBoard:
        store_.record(game_->score());
        sound(InterfaceSoundCue::complete);
        break;
    case SnakeStep::ate:
        store_.record(game_->score());
        sound(InterfaceSoundCue::open);
        break;
    case SnakeStep::moved:
    case SnakeStep::none: break;
    }
    // Recording may have run observers that quit the game.
    if (!game_) return;
    showState();
    // A finished game arms nothing, which is what ends the chain of steps.
    if (game_->status() == SnakeStatus::running) schedule(interval());
    // Depends on the order in which SnakeStep declares its values: moving them changes which
    // outcomes refresh the character.
    if (outcome >= SnakeStep::ate) refresh();
}

void SnakeAbility::togglePause() {
    if (!game_) return;
    const SnakeStatus before = game_->status();
    // A finished game cannot be paused or resumed, and makes no sound for the attempt.
    if (before != SnakeStatus::running && before != SnakeStatus::paused) return;
    game_->togglePause();
    // The pending step is dropped either way, so resuming waits a full interval instead of the
    // rest of an old one.
    timer_.cancel();
    const bool running = game_->status() == SnakeStatus::running;
    if (running) schedule(interval());
    showState();
    sound(running ? InterfaceSoundCue::start : InterfaceSoundCue::pause);
}

void SnakeAbility::pauseForFocusLoss() {
    if (!game_) return;
    game_->pauseForFocusLoss();
    // No step is left to fire while the user is elsewhere; resuming through togglePause() arms a
    // new one.
    timer_.cancel();
    showState();
    refresh();
}

void SnakeAbility::hideForDesktopChange() {
    pauseForFocusLoss();
    // Hidden, not closed: the game and window are kept, and play() brings them back to the front.
    if (window_) window_->hide();
}

void SnakeAbility::restart() {
    if (!game_ || !view_) return;
    // Made aside first: the chooser may look at the game being replaced.
    SnakeGame fresh(game_->columns(), game_->rows(), env_.chooseFood);
    game_ = std::move(fresh);
    // The best is read again, so a record set in the last game becomes the mark to beat in this
    // one. The old score needs no recording here, as step() did that when the game ended.
    bestAtStart_ = store_.bestScore();
    view_->update(*game_, bestAtStart_, false);
    schedule(firstStepDelay);
    sound(InterfaceSoundCue::start);
}

void SnakeAbility::nudgeSpeed(int step) {
    const SnakeSpeed stored = store_.speed();
    const SnakeSpeed next = stored.nudged(step);
    // When the nudge leaves the level as it was, nothing is stored or announced, yet the title is
    // still flashed so the key press gets an answer.
    if (next.level() != stored.level()) {
        store_.setSpeed(next);
        if (view_) view_->flashSpeed(next.title());
        if (onChange) onChange();
        return;
    }
    if (view_) view_->flashSpeed(next.title());
}

void SnakeAbility::quit(bool restoreApp) {
    // Also stops a nested call: window_ is emptied below before anything that can run outside
    // code, such as hiding the window or recording the score.
    if (!window_) return;
    timer_.cancel();
    std::optional<SnakeGame> game = std::move(game_);
    // Moving out of an optional leaves it holding a moved-from game, so it has to be reset to read
    // as no game.
    game_.reset();
    const auto previous = previous_;
    previous_.reset();
    SnakeGameWindow* window = window_;
    window_ = nullptr;
    view_ = nullptr;
    window->onFocusLost = nullptr;
    window->onFocusGained = nullptr;
    window->hide();
    // A key press or button inside the window may have called us: it goes once that event is done.
    window->deleteLater();
    // A game left half-way counts too. This comes after the members are emptied, so observers of
    // the store already see the game as closed.
    if (game) store_.record(game->score());
    refresh();
    // Comes last, once our window is hidden, and is left out when the settings are about to open
    // so that they keep the keyboard.
    if (restoreApp && previous && env_.activeWindows.alive(*previous)) env_.activeWindows.activate(*previous);
}

} // namespace quillabode
