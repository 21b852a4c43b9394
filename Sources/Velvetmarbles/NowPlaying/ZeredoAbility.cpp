/*
 * Turns what the music player reports into a dancing character, a track cue and a control panel.
 * Service deliveries enter through handleUpdate, which stores them in the state, refreshes the
 * panel and then runs advance, while a repeating half-second tick runs advance for changes that
 * depend only on time. From there updateAttachment decides which of the two windows may show, and
 * place puts it beside the character. Button clicks travel the other way, from the panel's
 * callbacks to the service or to the owner's hooks. Monitoring runs only between activate and
 * deactivate, and stopping it also hides both windows.
 */
#include "NowPlaying/ZeredoAbility.hpp"

#include "Characters/BubblePlacement.hpp"
#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePalette.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Foundation/Clock.hpp"
#include "NowPlaying/NowPlayingApp.hpp"
#include "NowPlaying/ZeredoPanel.hpp"
#include "Platform/Screens.hpp"
#include "Platform/WindowActivation.hpp"

#include <QLabel>

#include <algorithm>

namespace quillabode {

// The service is built from the env_ member because the environment parameter has already been
// moved from. This relies on env_ being declared before service_ and state_.
ZeredoAbility::ZeredoAbility(std::weak_ptr<ManifestCharacterController> runtime, Environment environment)
    : runtime_(std::move(runtime)), env_(std::move(environment)), service_(env_.makeService()),
      panel_(std::make_unique<ZeredoPanel>()), cue_(std::make_unique<ZeredoTrackCue>()), state_(env_.clock.uptime()),
      lifetime_(this) {
    // The panel and the cue speak in the character's accent.
    DialoguePalette palette = DialoguePalette::zozed;
    // With no live controller the default palette's accent stays in use.
    if (const auto controller = runtime_.lock()) {
        const auto& accent = controller->character().manifest().accent;
        palette.accent = Color{accent.red, accent.green, accent.blue, 1};
    }
    panel_->controls->setPalette(palette);
    cue_->cue->setPalette(palette);

    // Every callback is bound through lifetime_, which the destructor ends first. The owner's
    // hooks are looked up when the event fires, so connect may set them after construction.
    auto& view = *panel_->controls;
    view.onCommand = lifetime_.weakly([](ZeredoAbility& self, Command command) { self.send(command); });
    view.onSettings = lifetime_.weakly([](ZeredoAbility& self) {
        if (self.onSettings) self.onSettings();
    });
    view.onReveal = lifetime_.weakly([](ZeredoAbility& self) { self.revealSource(); });
    view.onClose = lifetime_.weakly([](ZeredoAbility& self) {
        if (self.onClose) self.onClose();
    });
    panel_->onDismiss = lifetime_.weakly([](ZeredoAbility& self) {
        if (self.onDismiss) self.onDismiss();
    });
    service_->onUpdate = lifetime_.weakly([](ZeredoAbility& self, const std::optional<NowPlayingTrack>& track,
                                             bool available) { self.handleUpdate(track, available); });
}

// The order matters: stopping the service makes it report silence, so the handler is cleared
// before stop and no update runs on a half-destroyed ability.
ZeredoAbility::~ZeredoAbility() {
    lifetime_.end();
    tick_.cancel();
    cueFollowUp_.cancel();
    service_->onUpdate = nullptr;
    service_->stop();
}

std::vector<PanelWindow*> ZeredoAbility::attachmentWindows() const {
    std::vector<PanelWindow*> windows;
    if (panel_->isVisible()) windows.push_back(panel_.get());
    if (cue_->isVisible()) windows.push_back(cue_.get());
    return windows;
}

bool ZeredoAbility::panelOpen() const { return panel_->isVisible(); }

bool ZeredoAbility::canControl() const { return active_ && state_.available() && state_.track().has_value(); }

DancerControls ZeredoAbility::dancerControls() const {
    return DancerControls{canControl(), state_.track() && state_.track()->playing};
}

// An environment without a reduceMotion function counts as motion allowed.
std::optional<std::string> ZeredoAbility::artworkPose() const {
    return state_.pose(env_.clock.uptime(), env_.reduceMotion && env_.reduceMotion());
}

// A playing track wins over dozing, and a value is returned in every case.
std::optional<std::string> ZeredoAbility::statusOverride() const {
    if (state_.track() && state_.track()->playing) return "Dancing";
    if (state_.mode(env_.clock.uptime()) == NowPlayingState::Mode::dozing) return "Dozing";
    return "Ready for music";
}

std::optional<std::string> ZeredoAbility::missing() const {
    if (state_.available() || !env_.missing) return std::nullopt;
    return env_.missing();
}

// The missing text is laid out in lines for the panel. Here its line breaks become spaces, so it
// reads as running text after the name.
std::string ZeredoAbility::accessibilityValue() const {
    const auto& track = state_.track();
    if (!track) {
        if (auto text = missing()) {
            std::replace(text->begin(), text->end(), '\n', ' ');
            return "Zeredo. " + *text;
        }
        return "Zeredo. Play something and I will dance.";
    }
    return "Zeredo. " + std::string(track->playing ? "Dancing" : "Paused") + ". " + track->title + ". " +
           track->artist + ". " + sourceName() + ".";
}

// Empty without a track. The window system's name for the application is only offered as a
// fallback, and NowPlayingApp makes the final choice.
std::string ZeredoAbility::sourceName() const {
    const auto& track = state_.track();
    if (!track) return std::string();
    std::optional<std::string> fallback;
    if (env_.windows) fallback = env_.windows->applicationName(track->bundleIdentifier);
    return NowPlayingApp::name(track->bundleIdentifier, fallback);
}

void ZeredoAbility::activate() {
    if (active_) return;
    active_ = true;
    startMonitoring();
}

// The flag drops before the stop, so the silence reported during the stop finds the ability
// inactive and updateAttachment keeps both windows hidden.
void ZeredoAbility::deactivate() {
    active_ = false;
    stopMonitoring();
}

// The state is replaced before the service starts, so the quiet time counts from now and no
// delivery of this run is overwritten. The direct advance spares the first pose a wait of half a
// second.
void ZeredoAbility::startMonitoring() {
    if (!active_ || tick_.isActive()) return;
    state_ = NowPlayingState(env_.clock.uptime());
    service_->start();
    tick_ = env_.scheduler.every(tickInterval, lifetime_.weakly([](ZeredoAbility& self) { self.advance(); }));
    advance();
}

void ZeredoAbility::stopMonitoring() {
    tick_.cancel();
    cueFollowUp_.cancel();
    panel_->orderOut();
    cue_->orderOut();
    // Its own report of silence comes back through handleUpdate at once.
    service_->stop();
    // advance redraws only when the pose differs from the last one, so the character is refreshed
    // here whatever the pose.
    if (const auto controller = runtime_.lock()) {
        controller->updatePose();
        controller->redraw();
    }
}

void ZeredoAbility::handleUpdate(const std::optional<NowPlayingTrack>& track, bool available) {
    const double now = env_.clock.uptime();
    // The comparison must come before the state takes the new track, or the track would be
    // compared with itself and no follow-up would be scheduled.
    const bool changed = track && track->isDifferentTrack(state_.track());
    state_.update(track, now, available);
    panel_->controls->update(state_.track(), state_.available(), sourceName(), missing());
    advance();
    if (const auto controller = runtime_.lock(); controller && controller->onChange) controller->onChange();
    // One more look when the cue's three seconds are over, so it goes even without a tick.
    if (changed && state_.bubble(now))
        cueFollowUp_ = env_.scheduler.after(NowPlayingState::announcementDuration,
                                            lifetime_.weakly([](ZeredoAbility& self) { self.updateAttachment(); }));
}

// Runs on each tick and each delivery, so the last pose is remembered and the character is redrawn
// only when it changes. The windows are checked regardless, because the cue can expire while the
// pose stays the same.
void ZeredoAbility::advance() {
    const std::string pose = *artworkPose();
    if (pose != lastPose_) {
        lastPose_ = pose;
        if (const auto controller = runtime_.lock()) {
            controller->updatePose();
            controller->redraw();
        }
    }
    updateAttachment();
}

// An inactive ability, or a character that is gone, hidden or being dragged, hides both windows.
// Otherwise an open panel takes precedence over the cue. This method never opens the panel; only
// presentPanel does.
void ZeredoAbility::updateAttachment() {
    const auto controller = runtime_.lock();
    if (!active_ || !controller || !controller->shown() || controller->dragging()) {
        panel_->orderOut();
        cue_->orderOut();
        return;
    }
    if (panel_->isVisible()) {
        cue_->orderOut();
        if (!place(*panel_, panelSize, panelPointerOffset)) panel_->orderOut();
        return;
    }
    const auto text = state_.bubble(env_.clock.uptime());
    if (!text) {
        cue_->orderOut();
        return;
    }
    const QString title = QString::fromStdString(*text);
    auto& view = *cue_->cue;
    // This runs twice a second, so the title is wrapped again only when its text differs.
    if (view.titleText() != title) view.setTitle(title);
    view.title->setAccessibleName(QStringLiteral("Now playing. ") + title);
    // The cue is placed before it is shown, so it does not appear first at an old position.
    if (place(*cue_, Size{double(view.width()), double(view.height())}, cuePointerOffset)) {
        if (!cue_->isVisible()) cue_->orderFrontRegardless();
    } else {
        cue_->orderOut();
    }
}

// Returns false and leaves the window as it was when the character is gone, has no visible area or
// leaves no room. The caller then decides whether to hide it. The cue is placed with the same
// reserved width of 322 as the panel.
bool ZeredoAbility::place(PanelWindow& window, Size size, double pointerOffset) {
    const auto controller = runtime_.lock();
    if (!controller) return false;
    const PanelBeside beside = controller->panelBeside();
    const auto visible = beside.visible();
    if (!visible) return false;
    const auto placement = beside.place(*visible, size, pointerOffset, reserveWidth, gap);
    if (!placement.canPresent) return false;
    // The pointer's side shifts the box inside the window, so the view is laid out again even when
    // its size stays the same and no resize event follows.
    if (&window == panel_.get()) {
        auto& view = *panel_->controls;
        view.pointerOnLeft = placement.pointerOnLeft;
        view.pointerY = placement.pointerY;
        view.layoutNow();
        // The view has its own update that takes a track and hides the repaint request, so the
        // base class is named.
        view.QWidget::update();
    } else {
        auto& view = *cue_->cue;
        view.pointerOnLeft = placement.pointerOnLeft;
        view.pointerY = placement.pointerY;
        view.layoutNow();
        view.QWidget::update();
    }
    if (window.frame() != placement.frame) window.setFrame(placement.frame);
    return true;
}

// When no place is found the panel is not brought up, and present reports that through panelOpen.
void ZeredoAbility::presentPanel() {
    if (!active_) return;
    cue_->orderOut();
    panel_->controls->update(state_.track(), state_.available(), sourceName(), missing());
    if (!place(*panel_, panelSize, panelPointerOffset)) return;
    panel_->makeKeyAndOrderFront();
    // Play is disabled when nothing can be controlled and could not take the focus, so the view
    // itself receives it.
    if (canControl())
        panel_->controls->play->setFocus(Qt::OtherFocusReason);
    else
        panel_->controls->setFocus(Qt::OtherFocusReason);
}

void ZeredoAbility::closePanel() {
    panel_->orderOut();
    cue_->orderOut();
}

// Commands are dropped silently while inactive, without a track or without a reporting helper.
void ZeredoAbility::send(Command command) {
    if (!canControl()) return;
    // The player whose track the panel shows, not whichever one the helper would pick afresh.
    const auto& track = state_.track();
    service_->send(command, track ? track->player : std::nullopt);
}

void ZeredoAbility::revealSource() {
    const auto& track = state_.track();
    if (!track) return;
    // The reply captures copies instead of the ability, so it still names the right application if
    // the track has changed by then.
    const std::string application = track->bundleIdentifier;
    WindowActivation* windows = env_.windows;
    // The player raises itself when it can; else its window is asked to the front.
    service_->raise(application, track->player, [windows, application](bool raised, std::optional<long> processID) {
        if (!raised && windows) windows->activate(processID, application);
    });
    panel_->orderOut();
    cue_->orderOut();
}

} // namespace quillabode
