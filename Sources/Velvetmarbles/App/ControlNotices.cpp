// The configuration's notices beside the active character: a switched-off character's message, the request to
// update, and one news item a run, each when nothing else has the user's attention.
#include "App/ControlNotices.hpp"

#include "App/AppEnvironment.hpp"
#include "App/CharacterAbility.hpp"
#include "App/QuickActions.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/BubblePlacement.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DialoguePalette.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterHost.hpp"
#include "Platform/ApplicationShell.hpp"
#include "Platform/PanelWindow.hpp"
#include "Remote/ControlBubble.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/LaunchMoment.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

namespace {

/// The notice bubble's pointer aims this far below the character's face line.
constexpr double bubblePointerOffset = 116;
constexpr double bubbleGap = 8;

} // namespace

// The histories and the launch time are built from ctx_, so ctx_ has to stay declared before them.
// The uptime is read once here and then stays fixed for the life of the object.
ControlNotices::ControlNotices(Context context)
    : ctx_(std::move(context)), newsHistory_(ctx_.env.defaults, "collection.newsShown.v1"),
      launchHistory_(ctx_.env.defaults), launchedAt_(ctx_.env.clock.uptime()), lifetime_(this) {}

ControlNotices::~ControlNotices() {
    // A timer or panel callback that fires while the fields go away finds the notices gone.
    lifetime_.end();
}

// The comparison is by text: closing one message silences only that message, and a different one
// counts as waiting again.
bool ControlNotices::waiting() const {
    const auto due = notice();
    return due && due != dismissedNotice_;
}

// With both texts cleared, the next schedule() treats even an identical message as never shown and
// never closed.
void ControlNotices::forget() {
    lastNotice_.reset();
    dismissedNotice_.reset();
}

// Takes the text last presented rather than asking notice() again, so a configuration that changed
// while the bubble was up does not lose its new message.
void ControlNotices::dismiss() { dismissedNotice_ = lastNotice_; }

void ControlNotices::stop() { launchMomentTimer_.cancel(); }

// Worked out from the configuration on every call and never cached. For a character that is
// switched off in an outdated version, the pause message wins.
std::optional<std::string> ControlNotices::notice() const {
    const auto& config = ctx_.control.config();
    if (auto message = config.pauseMessage(ctx_.active())) return message;
    if (config.requiresUpdate(ctx_.appVersion())) return "Please update Quillabode.";
    return std::nullopt;
}

// Nothing is queued when a guard returns: the notice simply stays due, and a later call has to try
// again. The launch announcement goes first, and while it is visible no notice or news follows.
void ControlNotices::schedule() {
    scheduleLaunchMoment();
    if (ctx_.launchMoment.isVisible() || presenting_ || !ready_) return;
    if (!host() || !host()->isVisible() || ctx_.env.application.isHidden()) return;
    if (const auto state = ctx_.onboarding.state(); state && state->step) return;
    if (ctx_.onboarding.showsInstallPrompt() || ctx_.menuOpen()) return;
    const std::string id = ctx_.active();
    // Asks only for a panel that already exists, so checking does not create one.
    if (const auto* panel = ctx_.quickActions.panelIfMade(id); panel && panel->isVisible()) return;
    if (abilityPanelOpen(ctx_.manifestRuntimes, id)) return;
    // A breathing session is never interrupted.
    if (id == CharacterID::breathingGuide && ctx_.vida.soundState().sessionRunning) return;
    // Nor is a game: a bubble beside the board would cover it and take the pointer.
    if (const auto* ability = characterAbility(ctx_.manifestRuntimes, id); ability && ability->hasGameWindow()) return;
    if (ctx_.settingsVisible()) return;
    const auto due = notice();
    if (!due) {
        // News: one item a run, never beside a launch announcement of the same run.
        if (hasShownLaunchNews_ || launchHistory_.hasShownThisRun() || hasPendingLaunchMoment() ||
            ctx_.bubble.isVisible())
            return;
        const auto item = newsHistory_.next(ctx_.control.config(), id, ctx_.appVersion(), true);
        if (!item) return;
        show(item->text, false, true);
        newsHistory_.markShown(item->id);
        hasShownLaunchNews_ = true;
        return;
    }
    // A dismissal holds only while the same text stays due. If the update request was closed and a
    // pause message then becomes due, the texts differ, the dismissal is dropped and the pause
    // message shows.
    if (due != lastNotice_) dismissedNotice_.reset();
    if (due == dismissedNotice_) return;
    if (ctx_.bubble.isVisible() && lastNotice_ == due) return;
    present();
}

// Skips most of the attention checks in schedule() and needs only a visible host and a due notice.
// While presenting_ is set, a callback from closing the quick actions or showing the bubble cannot
// start a second presentation.
void ControlNotices::present() {
    if (presenting_ || !host() || !host()->isVisible()) return;
    const auto due = notice();
    if (!due) return;
    presenting_ = true;
    ctx_.quickActions.dismiss();
    lastNotice_ = due;
    dismissedNotice_.reset();
    show(*due, ctx_.control.config().requiresUpdate(ctx_.appVersion()), false);
    presenting_ = false;
}

void ControlNotices::show(const std::string& text, bool requiresUpdate, bool transient) {
    const std::string id = ctx_.active();
    ctx_.bubble.usePalette(id == CharacterID::breathingGuide   ? DialoguePalette::vida
                           : id == CharacterID::personalIntern ? DialoguePalette::intern
                                                               : DialoguePalette::zozed);
    ctx_.bubble.show(text, requiresUpdate, transient);
    anchorBubble();
}

// No failure text means there is nothing to say. lastNotice_ is left alone, because this message
// is not one of the configuration's notices.
void ControlNotices::showUpdateFailure(const std::optional<std::string>& failure) {
    if (!failure || !host() || !host()->isVisible() || ctx_.env.application.isHidden()) return;
    ctx_.quickActions.dismiss();
    ctx_.bubble.show(*failure, false, true);
    anchorBubble();
}

void ControlNotices::anchorBubble() {
    // A bubble that never showed has no window to ask about.
    if (!ctx_.bubble.isVisible()) return;
    // Placement works from the panel's present size, so this has to run after the text is shown,
    // not before.
    PanelWindow& panel = ctx_.bubble.panel();
    if (!panel.isVisible()) return;
    if (!host() || !host()->isVisible() || ctx_.env.application.isHidden()) {
        ctx_.bubble.hide();
        return;
    }
    const std::string id = ctx_.active();
    const auto place = ctx_.geometry(id);
    // The artwork is relative to its window, so the window's origin is added: a window at x 100
    // with artwork at x 20 gives 120 on the desktop.
    const Rect artwork(place.frame.minX() + place.artwork.minX(), place.frame.minY() + place.artwork.minY(),
                       place.artwork.width(), place.artwork.height());
    const double faceY = place.frame.minY() + place.faceY;
    const Rect visible = ctx_.visibleFrame(place.frame);
    const auto obstacles = ctx_.quickActions.attachmentObstacles(id);
    const Rect current = panel.frame();
    const auto placement = BubblePlacement::resolve(artwork, faceY, visible, current.size, bubblePointerOffset,
                                                    current.width(), bubbleGap, obstacles);
    if (!placement.canPresent) {
        panel.orderOut();
        return;
    }
    ctx_.bubble.setPointer(placement.pointerOnLeft, placement.pointerY);
    // An unchanged frame is not set again, so repeated anchoring does not move the window
    // needlessly.
    if (placement.frame != current) panel.setFrame(placement.frame);
}

} // namespace quillabode
