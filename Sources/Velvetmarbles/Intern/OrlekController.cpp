/*
 * Runs three panels, for the sprite, the dialog box and the badge, whose views report back through
 * callbacks wired in the constructor. A line enters through show(), which pages it and hands it to
 * the voice; the voice's start sets off the typewriter, and typewriter, voice end and advance()
 * meet in pageFinishedIfReady(), which chooses between the next-page arrow and the stored
 * follow-up. Placement starts from the sprite: a resize, or a move once the drag is over, clamps
 * it before box and badge are placed against it. A timer running from activate() to deactivate()
 * drives blinking, bobbing, the arrow and the thinking dots.
 */
#include "Intern/OrlekController.hpp"

#include "Characters/ArtPixelGrid.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Foundation/Clock.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/DialogRules.hpp"
#include "Orlek/Guarded.hpp"
#include "Orlek/PixelFont.hpp"
#include "Orlek/WordRules.hpp"
#include "Platform/Pointer.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Platform/Screens.hpp"

#include <QLineEdit>
#include <QMenu>

#include <cmath>

namespace quillabode {

namespace {

// About 22 ms a character, so a page of 90 characters takes two seconds.
constexpr double typeInterval = 1.0 / 45;

/// Sets the panel's frame and makes its one view fill it at once, so geometry read right after is current.
void setFrame(QtPanelWindow& panel, QWidget& content, const Rect& frame) {
    panel.setFrame(frame);
    // The panel gets the frame as it is, while the view's size is rounded to whole units: a width
    // of 180.6 becomes 181.
    content.setGeometry(0, 0, static_cast<int>(std::lround(frame.width())),
                        static_cast<int>(std::lround(frame.height())));
}

} // namespace

OrlekController::OrlekController(Environment environment)
    : env_(std::move(environment)), animation_(env_.clock.uptime(), env_.seed) {
    sprite_ =
        env_.makeSpritePanel ? env_.makeSpritePanel() : std::make_unique<QtPanelWindow>(QtPanelWindow::Keys::refused);
    sprite_->setWindowTitle("Intern Orlek companion");
    spriteView_ = new OrlekSpriteView(env_.art, env_.scheduler, sprite_.get());
    box_ = std::make_unique<OrlekDialogPanel>();
    box_->setWindowTitle("Intern Orlek conversation");
    dialog_ = new DialogView(env_.boxFont, box_.get());
    // The panel hands Escape to the view through this pointer; while it is null, cancelOperation()
    // does nothing.
    box_->dialog = dialog_;
    badge_ = std::make_unique<QtPanelWindow>(QtPanelWindow::Keys::refused);
    badge_->setWindowTitle("Intern Orlek power-up");
    badgeView_ = new OrlekBadgeView(env_.badgeFont, badge_.get());
    badge_->setIgnoresMouseEvents(true);
    // The width given here carries on, because sizeBox() changes the height alone and placeBox()
    // passes the current size to the placement rules.
    setFrame(*box_, *dialog_, Rect(0, 0, 470, 200));
    setFrame(*badge_, *badgeView_, Rect(0, 0, 80, 30));
    spriteView_->setWindow(sprite_.get());

    // The lambdas hold alive_ weakly, so the destructor can switch them off by dropping the
    // controller's own reference.
    const std::weak_ptr<bool> alive = alive_;
    const auto guarded = [this](auto action) { return orlek::guarded(alive_, *this, std::move(action)); };
    spriteView_->setOnClick(guarded([](OrlekController& self) {
        if (self.onClick) self.onClick();
    }));
    spriteView_->onMoved = guarded([](OrlekController& self) { self.moved(); });
    spriteView_->onPointerRegionChanged = guarded([](OrlekController& self) { self.updateMousePassthrough(); });
    // The factor is relative to his present standing height: 1.5 on a ground rectangle 200 high
    // asks for 300. An owner with onResize decides what to do with that height; without one it is
    // applied and saved at once.
    spriteView_->onResize = [this, alive](double factor) {
        if (!alive.lock()) return;
        const double height = factor * spriteView_->groundRect().height();
        if (onResize)
            onResize(height);
        else
            setVisibleHeight(height, false);
    };
    // Without an owner's provider the view gets an empty menu; what a provider returns is passed
    // on as it is, null included.
    spriteView_->menuProvider = [this, alive]() -> std::unique_ptr<QMenu> {
        if (alive.lock() && menuProvider) return menuProvider();
        return std::make_unique<QMenu>();
    };
    dialog_->onSubmit = [this, alive](const std::string& text) {
        if (alive.lock() && onSubmit) onSubmit(text);
    };
    dialog_->onAdvance = guarded([](OrlekController& self) { self.advance(); });
    dialog_->onMic = guarded([](OrlekController& self) {
        if (self.onMic) self.onMic();
    });
    dialog_->onType = guarded([](OrlekController& self) {
        if (self.onType) self.onType();
    });
    dialog_->onChoice = [this, alive](bool yes) {
        if (alive.lock() && onChoice) onChoice(yes);
    };
    dialog_->onEscape = guarded([](OrlekController& self) {
        // Escape on a hidden box is ignored, so onUserClose reports only a box that was really
        // open. The box closes before the call, and the owner then finds speech stopped and the
        // follow-up gone.
        if (!self.box_->isVisible()) return;
        self.closeBox();
        if (self.onUserClose) self.onUserClose();
    });
    restoreFrame();
}

OrlekController::~OrlekController() {
    // Dropped first, so that a callback arriving during the rest of the teardown returns early.
    alive_.reset();
    typer_.cancel();
    anim_.cancel();
}

// The screens are read afresh on each call, so a changed arrangement counts at once. An empty
// result means there is no area to use: clampSprite() then leaves him where he is, while
// placeBox() and placeBadge() hide their windows.
std::optional<Rect> OrlekController::placementVisible() const {
    std::vector<orlek::ScreenArea> areas;
    for (const auto& screen : env_.screens.screens())
        areas.push_back({screen.frame, screen.visibleFrame});
    const auto main = env_.screens.mainScreen();
    return orlek::placementArea(sprite_->frame(), areas, main ? std::optional<Rect>(main->visibleFrame) : std::nullopt);
}

std::vector<Rect> OrlekController::obstacles() const {
    return attachmentObstacles ? attachmentObstacles() : std::vector<Rect>{};
}

// The view's rectangles are relative to its window: x 20 in a window whose left edge is at 500
// becomes 520.
Rect OrlekController::spriteArtOnScreen(const Rect& rect) const {
    const Point origin = sprite_->frame().origin;
    return rect.offsetBy(origin.x, origin.y);
}

void OrlekController::restoreFrame() {
    auto& defaults = env_.config.defaults();
    // The stored "h" is the height of the whole window, as saveFrame() writes it, not the visible
    // height that setVisibleHeight() takes.
    const orlek::StoredFrame stored{defaults.number("x"), defaults.number("y"), defaults.number("h")};
    const auto main = env_.screens.mainScreen();
    std::vector<Rect> visible;
    for (const auto& screen : env_.screens.screens())
        visible.push_back(screen.visibleFrame);
    const Rect frame = orlek::restoredFrame(stored, main ? std::optional<Rect>(main->visibleFrame) : std::nullopt,
                                            visible, OrlekArt::aspect(), env_.art->idleBounds().height());
    setFrame(*sprite_, *spriteView_, frame);
}

// Stores the lower left corner and the height. The width is left out, as restoreFrame() supplies
// the art's aspect instead.
void OrlekController::saveFrame() {
    const Rect frame = sprite_->frame();
    auto& defaults = env_.config.defaults();
    defaults.setNumber("x", frame.minX());
    defaults.setNumber("y", frame.minY());
    defaults.setNumber("h", frame.height());
}

void OrlekController::clampSprite() {
    const auto visible = placementVisible();
    if (!visible) return;
    const Rect frame = sprite_->frame();
    const Rect clamped = orlek::clampedFrame(frame, *visible);
    // A sprite already inside its area causes no window change.
    if (clamped != frame) setFrame(*sprite_, *spriteView_, clamped);
}

// Returns whether the box has a place. It can hide the box but does not bring it forward; show()
// does so when the result is true.
bool OrlekController::placeBox() {
    const auto visible = placementVisible();
    const Rect frame = box_->frame();
    const auto placement = visible ? orlek::boxPlacement(spriteArtOnScreen(spriteView_->attachmentRect()),
                                                         sprite_->frame(), *visible, frame.size, obstacles())
                                   : BubblePlacement{};
    if (!placement.canPresent) {
        box_->orderOut();
        return false;
    }
    dialog_->setPointerOnLeft(placement.pointerOnLeft);
    dialog_->setPointerY(placement.pointerY);
    setFrame(*box_, *dialog_, placement.frame);
    return true;
}

bool OrlekController::placeBadge() {
    // A hidden badge still goes on when he is powered up, because updateBadge() asks for its place
    // before showing it.
    if (!badge_->isVisible() && !env_.config.poweredUp()) return false;
    const auto visible = placementVisible();
    const auto frame =
        visible ? orlek::badgeFrame(sprite_->frame(), *visible, badgeView_->pillSize(), obstacles()) : std::nullopt;
    if (!frame) {
        badge_->orderOut();
        return false;
    }
    setFrame(*badge_, *badgeView_, *frame);
    return true;
}

// Resizes him about his anchor on the ground, so that he grows upwards and to both sides instead
// of from a window corner. The height is that of the visible idle pose, which fills only a
// fraction of the canvas; the grid turns it into the size of one art pixel.
void OrlekController::setVisibleHeight(double height, bool continuous) {
    const Rect before = sprite_->frame();
    const Point anchor = DesktopLayout::anchor(before, spriteView_->groundRect());
    const double fraction = env_.art->idleBounds().height();
    const double scale = sprite_->backingScaleFactor();
    const auto& grid = ArtPixelGrid::intern();
    const double unit = grid.unit(height, fraction, scale, continuous);
    spriteView_->setRenderingScale(scale);
    spriteView_->setContinuousSize(continuous);
    // The 32 points are added at every size: a unit of 2 on a 73 × 116 canvas gives a window of
    // 178 × 264.
    const Size size{unit * grid.canvas.width + 32, unit * grid.canvas.height + 32};
    // Two passes are needed, since the view can report its ground rectangle for the new size only
    // once it has that size. The second pass puts the middle of the ground's bottom edge on the
    // anchor: with the anchor at x 600 and the ground's middle at 89, the window's left edge goes
    // to 511.
    setFrame(*sprite_, *spriteView_, Rect(before.midX() - size.width / 2, before.minY(), size.width, size.height));
    const Rect ground = spriteView_->groundRect();
    setFrame(*sprite_, *spriteView_, Rect(anchor.x - ground.midX(), anchor.y - ground.minY(), size.width, size.height));
    clampSprite();
    const Rect after = sprite_->frame();
    // Measured after the clamp, so the shift covers the corner's whole displacement, clamping
    // included.
    spriteView_->shiftWindowStart(after.minX() - before.minX(), after.minY() - before.minY());
    spriteView_->update();
    spriteView_->updateInputRegion();
    placeBox();
    placeBadge();
    // Continuous steps are neither stored nor announced; a call with `continuous` false is needed
    // to settle the size.
    if (!continuous) {
        saveFrame();
        if (onGeometryChanged) onGeometryChanged();
    }
}

void OrlekController::moved() {
    // The drop snaps the sprite back inside the screen; during the drag it may leave it.
    if (!spriteView_->dragStart()) clampSprite();
    // A hidden box is skipped, as show() places it before bringing it forward. placeBadge() makes
    // its own check.
    if (box_->isVisible()) placeBox();
    placeBadge();
    saveFrame();
    if (onGeometryChanged) onGeometryChanged();
}

void OrlekController::updateMousePassthrough() {
    // During a drag the setting stays as it is: a pointer that runs ahead of the art would
    // otherwise make the window let go of the mouse.
    if (!active_ || spriteView_->dragStart()) return;
    if (sprite_->routesClicksByRegion()) {
        sprite_->setIgnoresMouseEvents(false);
        return;
    }
    // The pointer is in global points and the hit test in window coordinates: a pointer at x 530
    // over a window starting at 500 is tested at 30.
    const Point pointer = env_.pointer.location();
    const Rect frame = sprite_->frame();
    const bool over = spriteView_->hits(Point{pointer.x - frame.minX(), pointer.y - frame.minY()});
    sprite_->setIgnoresMouseEvents(!over);
}

void OrlekController::activate() {
    active_ = true;
    // Must come before updateBadge(), which shows the badge only while the sprite is visible.
    sprite_->orderFrontRegardless();
    spriteView_->updateInputRegion();
    updateBadge();
    const std::weak_ptr<bool> alive = alive_;
    anim_ = env_.scheduler.every(
        orlek::Animation::tickSeconds,
        [this, alive] {
            if (alive.lock()) tick();
        },
        TimerPrecision::precise);
}

void OrlekController::deactivate() {
    // Cleared first, so updateMousePassthrough() leaves the window alone from here on. closeBox()
    // below drops a waiting follow-up without running it.
    active_ = false;
    spriteView_->feedback().reset();
    closeBox();
    sprite_->orderOut();
    badge_->orderOut();
    anim_.cancel();
}

void OrlekController::updateBadge() {
    if (env_.config.poweredUp() && sprite_->isVisible()) {
        // The text is set before placing, because placeBadge() takes the badge's size from the
        // pill.
        badgeView_->setText(QString::fromStdString(orlek::powerLabel(env_.config.model(), env_.config.effort())));
        badgeView_->update();
        // When there is no room, placeBadge() has already hidden the badge.
        if (placeBadge()) badge_->orderFrontRegardless();
        return;
    }
    badge_->orderOut();
}

std::vector<PanelWindow*> OrlekController::attachmentWindows() const {
    std::vector<PanelWindow*> windows;
    if (box_->isVisible()) windows.push_back(box_.get());
    if (badge_->isVisible()) windows.push_back(badge_.get());
    return windows;
}

void OrlekController::redrawDialog() {
    ++dialogRedraws_;
    dialog_->update();
}

void OrlekController::tick() {
    const auto& state = dialog_->state();
    // The phase flips on each tick whether or not anything shows it; a redraw is requested only
    // for a visible box with a finished page that has an arrow or a choice.
    dialog_->setArrowOn(!state.arrowOn);
    const bool arrowShows = state.showArrow && state.pageComplete();
    const bool choiceShows = state.mode == DialogView::Mode::choice && state.pageComplete();
    if (box_->isVisible() && (arrowShows || choiceShows)) redrawDialog();
    if (state.mode == DialogView::Mode::thinking) {
        dialog_->setDots(state.dots + 1);
        if (box_->isVisible()) redrawDialog();
    }
    // The animation receives the present pose and bob and answers with changes; an empty value
    // leaves that part of the view alone. Reduced motion is asked for on each tick, so switching
    // it takes effect on the next one.
    const auto step = animation_.tick(env_.clock.uptime(), spriteView_->pose(), spriteView_->bob(),
                                      env_.reduceMotion.isOn(), speaking_, spriteView_->unit());
    if (step.pose) spriteView_->setPose(*step.pose);
    if (step.bob) spriteView_->setBob(*step.bob);
}

// Differences of up to one point are ignored, so 200 against 200.6 changes nothing. The lower left
// corner stays put here; callers run placeBox() next for the final position.
void OrlekController::sizeBox(double height) {
    const Rect frame = box_->frame();
    if (std::abs(frame.height() - height) > 1)
        setFrame(*box_, *dialog_, Rect(frame.origin, Size{frame.width(), height}));
}

// Replaces whatever line was in progress; the follow-up of that line is overwritten, not run.
void OrlekController::show(const std::string& text, const std::optional<std::string>& spoken, DialogView::Mode mode,
                           orlek::Pose pose, std::function<void()> then) {
    typer_.cancel();
    const bool choice = mode == DialogView::Mode::choice;
    auto pages = orlek::paginate(text, dialog_->charsPerLine(), choice ? 6 : 7);
    // Counted before the pages are moved into the view. One height has to serve the whole line,
    // since advance() does not resize the box.
    const int lines = orlek::linesForPages(pages, choice);
    dialog_->setPages(std::move(pages));
    dialog_->setPage(0);
    dialog_->setRevealed(0);
    dialog_->setMode(mode);
    dialog_->setShowInput(false);
    dialog_->setShowArrow(false);
    afterText_ = std::move(then);
    sizeBox(orlek::boxHeight(lines));
    // Without room the box stays hidden, yet the line is still spoken and typed out, so a line of
    // one page still reaches `then`.
    if (placeBox()) {
        box_->makeKeyAndOrderFront();
        dialog_->setFocus(Qt::OtherFocusReason);
    }
    spriteView_->setPose(pose);
    // Set before say(), because a voice may call both callbacks before say() returns. Set
    // afterwards, the flag would stay true and the last page would never finish.
    speaking_ = true;
    const std::weak_ptr<bool> alive = alive_;
    env_.voice.say(
        spoken.value_or(""),
        [this, alive] {
            if (alive.lock()) typeOut();
        },
        [this, alive](std::optional<orlek::VoiceError> error) {
            if (!alive.lock()) return;
            speaking_ = false;
            // A failed voice still reveals the text.
            if (error) typeOut();
            // Only the talking pose gives way to idle; another pose passed to show() is kept.
            if (spriteView_->pose() == orlek::Pose::talk) spriteView_->setPose(orlek::Pose::idle);
            // Voice and typewriter may end in either order. If text is still being typed this call
            // returns at once, and the typewriter makes it again when it is done.
            pageFinishedIfReady();
        });
}

// Goes on from the characters already revealed, so a second call resumes the page; muteVoice()
// relies on that.
void OrlekController::typeOut() {
    const std::weak_ptr<bool> alive = alive_;
    typer_ = env_.scheduler.every(
        typeInterval,
        [this, alive] {
            if (!alive.lock()) return;
            const auto& state = dialog_->state();
            // The end is noticed one beat after the last character: 10 characters take 10 beats,
            // and the eleventh stops the timer.
            if (state.pageComplete()) {
                // Stopped before the follow-up can run, as that may call show() and start a new
                // typewriter, which a later cancel would stop.
                typer_.cancel();
                pageFinishedIfReady();
                return;
            }
            dialog_->setRevealed(state.revealed + 1);
        },
        TimerPrecision::precise);
}

void OrlekController::pageFinishedIfReady() {
    const auto& state = dialog_->state();
    if (!state.pageComplete()) return;
    const bool last = state.page >= static_cast<int>(state.pages.size()) - 1;
    // The last page waits for the voice, whose end calls this again. Earlier pages get their arrow
    // even while he speaks.
    if (last && speaking_) return;
    if (!last) {
        dialog_->setShowArrow(true);
        return;
    }
    // Taken out before it is called, so it runs once. A follow-up that calls show() stores its own
    // successor, which clearing the member afterwards would wipe out.
    auto then = std::move(afterText_);
    afterText_ = nullptr;
    if (then) then();
}

// A press does one thing at a time: it completes a page still being typed, else turns to the next
// page, else runs a follow-up that is still waiting.
void OrlekController::advance() {
    const auto& state = dialog_->state();
    if (!state.pageComplete()) {
        dialog_->setRevealed(state.pageLength());
        typer_.cancel();
        pageFinishedIfReady();
        return;
    }
    // Pages count from 0: of three, pages 0 and 1 turn and page 2 falls through.
    if (state.page + 1 < static_cast<int>(state.pages.size())) {
        env_.voice.blip(orlek::Blip::tick);
        dialog_->setPage(state.page + 1);
        dialog_->setRevealed(0);
        dialog_->setShowArrow(false);
        typeOut();
        return;
    }
    // A choice is not passed by a press; it needs its answer. Often pageFinishedIfReady() has
    // already taken the follow-up, and the press does nothing.
    if (state.mode == DialogView::Mode::text && !state.showInput && !speaking_) {
        auto then = std::move(afterText_);
        afterText_ = nullptr;
        if (then) then();
    }
}

void OrlekController::showInputRow() {
    dialog_->setMode(DialogView::Mode::text);
    dialog_->setShowArrow(false);
    dialog_->setShowInput(true);
    // Sized for the page on show plus the typing row, so the text stays above it.
    sizeBox(orlek::boxHeight(dialog_->state().pageLines(), true));
    placeBox();
    spriteView_->setPose(orlek::Pose::idle);
    box_->makeKeyAndOrderFront();
    dialog_->input().setFocus(Qt::OtherFocusReason);
}

// Unlike listening(), neither brings the box forward nor takes the focus. tick() moves the dots on
// while this mode lasts.
void OrlekController::thinking() {
    dialog_->setMode(DialogView::Mode::thinking);
    dialog_->setShowInput(false);
    dialog_->setShowArrow(false);
    sizeBox(orlek::stripHeight);
    placeBox();
    spriteView_->setPose(orlek::Pose::think);
}

void OrlekController::listening() {
    dialog_->setMode(DialogView::Mode::listening);
    dialog_->setShowInput(false);
    dialog_->setShowArrow(false);
    sizeBox(orlek::stripHeight);
    placeBox();
    box_->makeKeyAndOrderFront();
    dialog_->setFocus(Qt::OtherFocusReason);
    spriteView_->setPose(orlek::Pose::listen);
}

// Sets the text alone; mode, height and placement are left to a call such as showInputRow(), and a
// stored follow-up is kept.
void OrlekController::showNote(const std::string& text) {
    typer_.cancel();
    dialog_->setPages({text});
    dialog_->setPage(0);
    // Read after the new page is set, so that it measures the note and not the text before it.
    dialog_->setRevealed(dialog_->state().pageLength());
}

void OrlekController::stopVoice() {
    typer_.cancel();
    afterText_ = nullptr;
    env_.voice.stop();
    // A stopped voice does not call its end callback, so the flag has to be cleared here.
    speaking_ = false;
}

void OrlekController::muteVoice() {
    const bool wasSpeaking = speaking_;
    env_.voice.stop();
    if (!wasSpeaking) return;
    // The text goes on by the typewriter, and what follows the box still follows it.
    speaking_ = false;
    // Resumes typing, or starts it if the voice had not begun. On a page already complete, the
    // first beat only calls pageFinishedIfReady(), which the voice's end would otherwise have
    // done.
    typeOut();
}

void OrlekController::closeBox() {
    // First, so that neither the typewriter nor the follow-up acts on a closed box.
    stopVoice();
    box_->orderOut();
    dialog_->setShowInput(false);
    dialog_->setMode(DialogView::Mode::text);
    if (spriteView_->pose() != orlek::Pose::idle) spriteView_->setPose(orlek::Pose::idle);
    // A line cut off mid-bob leaves him standing on the ground, and he blinks afresh from here.
    spriteView_->setBob(0);
    animation_.restartBlink(env_.clock.uptime());
}

} // namespace quillabode
