/*
 * Samples listening servers, process load and containers in the background, turns the results into
 * a character pose, a status text and panel rows, and keeps the panel placed beside its character.
 * A poll takes the current authorization token, samples off the main thread and posts back to
 * pollResult(), which uses the sample only if the watch is still enabled and the token still
 * matches. Rows are rebuilt from kept state: the last snapshot and containers, the current
 * message, and the gates and quit attempts held by the actions. Timer, panel and posted callbacks
 * go through a weak lifetime handle, so one that runs late does nothing. activate() must come
 * before polls, poses or network samples take effect; deactivate() ends them.
 */
#include "DevWatch/DevWatchController.hpp"

#include "Characters/BubblePlacement.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ZozedDialogueStyle.hpp"
#include "DevWatch/DevWatchKind.hpp"
#include "DevWatch/DevWatchPanel.hpp"
#include "DevWatch/DevWatchPose.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/Screens.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace quillabode {

namespace {

// Counted on the uptime clock: a message set at 100 ends at 112, unless it has to wait for held
// rows.
constexpr double messageSeconds = 12;
const char* const awakeMark = "  \u00b7  \u2615 Awake";
const char* const couldNotKeepAwake = "Could not keep this computer awake";

std::string statusText(DevWatchActivityState state) {
    switch (state) {
    case DevWatchActivityState::calm: return "CPU calm";
    case DevWatchActivityState::busy: return "CPU busy for one minute";
    case DevWatchActivityState::hog: return "Process CPU high for two minutes";
    case DevWatchActivityState::idleServer: return "Listening process quiet for over two hours";
    }
    // The switch has no default, so a compiler can warn about an unhandled state; this line
    // answers for a value outside the enumeration.
    return "CPU calm";
}

} // namespace

// The initializers of keepAwake_ read env_, not the parameter, which has already been moved from;
// env_ must therefore stay declared before keepAwake_. The saving callback holds the settings by
// reference, so they must outlive keepAwake_. With no saved choice, keeping awake starts off.
DevWatchController::DevWatchController(std::weak_ptr<ManifestCharacterController> renderer, Environment environment)
    : panel_(std::make_unique<DevWatchPanel>()), renderer_(std::move(renderer)), env_(std::move(environment)),
      authorization_(std::make_shared<DevWatchAuthorization>()),
      keepAwake_(env_.assertions, env_.defaults.boolean(keepAwakeKey).value_or(false),
                 [&defaults = env_.defaults](bool on) { defaults.setBool(keepAwakeKey, on); }),
      lifetime_(this) {
    if (!env_.background) queue_ = std::make_unique<SerialQueue>("com.quillabode.devwatch");
    // Filled in before the actions are built, because they receive their own copy of the poster.
    if (!env_.mainThread) env_.mainThread = MainThread::poster();
    // The actions keep references to this controller, its panel view and relaunches_, and share
    // its token and background runner. Stops and samples therefore go through the same ordered
    // queue.
    actions_ = std::make_unique<DevWatchActions>(DevWatchActions::Environment{
        .host = *this,
        .view = *panel_->controls,
        .clock = env_.clock,
        .scheduler = env_.scheduler,
        .probe = env_.probe,
        .apps = env_.apps,
        .docker = env_.docker,
        .authorization = authorization_,
        .relaunches = relaunches_,
        .openURL = env_.openURL,
        .homeFolder = env_.homeFolder,
        .background = [this](std::function<void()> task) { runInBackground(std::move(task)); },
        .mainThread = env_.mainThread,
    });

    const std::weak_ptr<DevWatchController*> weak = lifetime_.weak();
    panel_->onDismiss = [weak] {
        if (const auto alive = weak.lock(); alive && (*alive)->onDismiss) (*alive)->onDismiss();
    };
    DevWatchPanelView& view = *panel_->controls;
    view.onClose = [weak] {
        if (const auto alive = weak.lock(); alive && (*alive)->onClose) (*alive)->onClose();
    };
    view.onSettings = [weak] {
        if (const auto alive = weak.lock(); alive && (*alive)->onSettings) (*alive)->onSettings();
    };
    view.onAwake = [weak](bool on) {
        if (const auto alive = weak.lock()) (*alive)->setKeepAwake(on);
    };
    // Reflowed rows can change the preferred height, so the panel is placed again, and a message
    // that waited may now be on screen.
    view.onRowsReflowed = [weak] {
        const auto alive = weak.lock();
        if (!alive || !(*alive)->panelVisible()) return;
        (*alive)->anchor();
        (*alive)->followMessage();
    };

    DialoguePalette palette{ZozedDialogueStyle::ink, ZozedDialogueStyle::paper, ZozedDialogueStyle::teal,
                            ZozedDialogueStyle::hover, ZozedDialogueStyle::pressed};
    // The accent is read once, here: a renderer already gone at construction leaves the teal
    // default.
    if (const auto owner = renderer_.lock()) {
        const auto& accent = owner->character().manifest().accent;
        palette.accent = Color{accent.red, accent.green, accent.blue};
    }
    view.setDialoguePalette(palette);

    if (env_.apps) {
        // The application list is shared and may outlive this controller, so the handler holds a
        // weak handle and the destructor also removes it.
        env_.apps->onChange = [weak] {
            const auto alive = weak.lock();
            if (!alive) return;
            DevWatchController& self = **alive;
            if (self.enabled_ && self.panelVisible()) {
                self.renderSample();
                self.anchor();
            }
        };
    }
}

DevWatchController::~DevWatchController() {
    pollTimer_.cancel();
    reminderTimer_.cancel();
    networkTimer_.cancel();
    if (networkStarted_ && env_.network) env_.network->cancel();
    keepAwake_.deactivate();
    if (env_.apps) env_.apps->onChange = nullptr;
    // Ended before the queue is released, so a queued poll that starts from here on sees the
    // expired handle and returns without sampling.
    lifetime_.end();
    // The queue waits for a running sample; its result finds the controller gone.
    queue_.reset();
}

// Without a callback the application counts as not hidden.
bool DevWatchController::hidden() const { return env_.applicationHidden && env_.applicationHidden(); }

// The constructor makes queue_ exactly when no runner was supplied, so one of the two branches can
// run the task.
void DevWatchController::runInBackground(std::function<void()> task) {
    if (env_.background)
        env_.background(std::move(task));
    else
        queue_->async(std::move(task));
}

void DevWatchController::postToMain(std::function<void()> action) {
    if (env_.mainThread) env_.mainThread(std::move(action));
}

// The pointer is borrowed; the controller keeps ownership of the panel.
std::vector<PanelWindow*> DevWatchController::attachmentWindows() const {
    if (panel_->isVisible()) return {panel_.get()};
    return {};
}

bool DevWatchController::panelVisible() const { return panel_->isVisible(); }

DevWatchKind DevWatchController::kindOf(const DevWatchProcess& process) const {
    return DevWatchKind::classify(process, env_.probe->desktopApps());
}

// Replaces any earlier message and restarts its time, but draws nothing; the caller renders
// afterwards.
void DevWatchController::showMessage(const std::string& text) {
    message_ = text;
    messageUntil_ = env_.clock.uptime() + messageSeconds;
    messageWaiting_ = false;
}

// Gives a message its full time on screen when the view is holding its rows still. Set at 100 and
// still held back at 105, it is marked waiting and rows() gives it no end; if it reaches the rows
// at 130, it then lasts until 142.
void DevWatchController::followMessage() {
    if (!message_ || !panelVisible()) return;
    const DevWatchPanelView& view = *panel_->controls;
    const auto& shown = view.shownRows();
    // A message row has no identity, so it is recognised by its title among the rows that are not
    // section headings.
    const bool onScreen = std::any_of(shown.begin(), shown.end(), [&](const DevWatchPanelRow& row) {
        return !row.section && row.identity.empty() && row.title == *message_;
    });
    if (onScreen) {
        // The exchange lets the time restart once; later calls with the message still on screen do
        // not extend it.
        if (std::exchange(messageWaiting_, false)) messageUntil_ = env_.clock.uptime() + messageSeconds;
    } else if (view.holdingRows() && env_.clock.uptime() < messageUntil_) {
        // Reached only before the message's time is up, so an expired message is not revived.
        messageWaiting_ = true;
    }
}

// Lifecycle

void DevWatchController::activate() {
    if (enabled_ || hidden()) return;
    enabled_ = true;
    // A saved choice this system cannot keep is said as when the switch is turned on.
    if (!keepAwake_.activate()) showMessage(couldNotKeepAwake);
    // Voids a sample left running by an earlier activation. While it runs, inFlight_ makes the
    // poll() below return at once; its late result then fails the token check, and pollResult()
    // starts the fresh poll.
    authorization_->advance();
    tracker_.reset();
    snapshot_.reset();
    actions_->forgetGates();
    showAll_ = false;
    showApps_ = false;
    updatePose();
    // Queued ahead of the first poll, so the probe is reset before it samples and is not touched
    // from the main thread.
    runInBackground([probe = env_.probe] { probe->reset(); });
    reschedule();
    // The timer first fires after a whole interval, so the first sample is asked for directly.
    poll();
}

void DevWatchController::dismissPanel() {
    stopNetwork();
    // Drops the result of a sample in flight; if the watch is still enabled, pollResult() asks for
    // another.
    authorization_->advance();
    panel_->orderOut();
    panel_->controls->clearConfirmation();
    // Closed, the panel holds no rows: a message that waited in them goes at its time.
    messageWaiting_ = false;
    // Comes after the panel is ordered out, because the interval depends on whether the panel is
    // visible.
    if (enabled_) reschedule();
}

void DevWatchController::deactivate() {
    // Cleared first, so dismissPanel() does not start the timer again and a late sample is
    // ignored.
    enabled_ = false;
    dismissPanel();
    pollTimer_.cancel();
    keepAwake_.deactivate();
    actions_->forgetQuits();
    stopReminder();
    tracker_.reset();
    snapshot_.reset();
    actions_->forgetGates();
    // Set directly, because updatePose() returns early once the watch is disabled.
    setPose("idle", "Dev watch");
}

// Reads the panel's visibility now and does not follow it, so it must run again after the panel is
// shown or dismissed. If the application has become hidden, it shuts the watch down instead.
void DevWatchController::reschedule() {
    pollTimer_.cancel();
    if (!enabled_) return;
    if (hidden()) {
        deactivate();
        return;
    }
    pollInterval_ = DevWatchPolling::interval(panelVisible());
    const std::weak_ptr<DevWatchController*> weak = lifetime_.weak();
    pollTimer_ = env_.scheduler.every(pollInterval_, [weak] {
        if (const auto alive = weak.lock()) (*alive)->poll();
    });
}

void DevWatchController::poll() {
    // Allows one sample at a time and none while a stop runs; a poll refused here is not
    // remembered.
    if (!enabled_ || inFlight_ || actions_->actionBusy()) return;
    inFlight_ = true;
    const std::uint64_t token = authorization_->current();
    const std::weak_ptr<DevWatchController*> weak = lifetime_.weak();
    // The task captures the probe, engine and poster by value, so it reads no controller member
    // off the main thread. The handle is locked only in the posted part.
    runInBackground([weak, token, probe = env_.probe, docker = env_.docker, post = env_.mainThread] {
        if (weak.expired()) return;
        DevWatchSnapshot snapshot = probe->sample();
        std::vector<DevWatchDockerContainer> containers;
        std::string status;
        if (docker && docker->available()) {
            try {
                containers = docker->containers();
            } catch (...) {
                // Whatever went wrong, the next poll asks again.
                containers.clear();
                // Tells a failed query apart from an engine that has no containers, which leaves
                // the status empty.
                status = "Docker unavailable";
            }
        }
        post([weak, token, snapshot = std::move(snapshot), containers = std::move(containers),
              status = std::move(status)]() mutable {
            if (const auto alive = weak.lock())
                (*alive)->pollResult(token, std::move(snapshot), std::move(containers), std::move(status));
        });
    });
}

void DevWatchController::pollResult(std::uint64_t token, DevWatchSnapshot snapshot,
                                    std::vector<DevWatchDockerContainer> containers, std::string dockerStatus) {
    // Cleared before any return; otherwise poll() would refuse to run from then on.
    inFlight_ = false;
    if (!enabled_) return;
    // The token moved on while the sample was being taken, for instance because the panel was
    // dismissed, so the sample is discarded whole.
    if (!authorization_->matches(token)) {
        poll();
        return;
    }
    snapshot_ = std::move(snapshot);
    containers_ = std::move(containers);
    dockerStatus_ = std::move(dockerStatus);
    // Read before observe(), which can change the state.
    const DevWatchActivityState previous = tracker_.state();
    std::vector<DevWatchListener> devListeners;
    // Only developer processes count as possibly idle servers, while the load figures are passed
    // on unfiltered.
    for (const auto& listener : snapshot_->listeners)
        if (kindOf(listener.process).isDeveloperProcess()) devListeners.push_back(listener);
    const DevWatchActivityState state =
        tracker_.observe(snapshot_->systemCPUPercent, snapshot_->usages, devListeners, snapshot_->sampledAt);
    // The reminder starts on entering the idle state, so further polls that find the same state do
    // not restart it.
    if (state != previous) {
        stopReminder();
        if (state == DevWatchActivityState::idleServer && !env_.reduceMotion()) {
            reminderStartedAt_ = env_.clock.uptime();
            const std::weak_ptr<DevWatchController*> weak = lifetime_.weak();
            // Drives the reminder's animation between polls; updatePose() cancels it once the
            // reminder's duration has passed.
            reminderTimer_ = env_.scheduler.every(
                0.3,
                [weak] {
                    if (const auto alive = weak.lock()) (*alive)->updatePose();
                },
                TimerPrecision::precise);
        }
    }
    updatePose();

    const double now = env_.clock.uptime();
    const auto names = relaunches_.relaunched(snapshot_->listeners, now);
    // There is room for one message, so only the first name is told when several servers return
    // together. It is set before renderSample(), so that draw already includes it.
    if (!names.empty())
        showMessage(DevWatchRows::clean(names.front()) + " came back. Something restarts it automatically.");

    actions_->pruneGates(snapshot_->listeners);
    renderSample();
    if (panelVisible()) anchor();
}

void DevWatchController::stopReminder() {
    reminderTimer_.cancel();
    reminderStartedAt_.reset();
}

void DevWatchController::updatePose() {
    if (!enabled_) return;
    if (hidden()) {
        deactivate();
        return;
    }
    const double now = env_.clock.uptime();
    const std::optional<double> elapsed =
        reminderStartedAt_ ? std::optional<double>(now - *reminderStartedAt_) : std::nullopt;
    const bool reduceMotion = env_.reduceMotion();
    std::string pose;
    const auto renderer = renderer_.lock();
    // A character pack without an "awake" image falls back to the pose for the activity state; the
    // status text still gets the awake mark.
    if (keepAwake_.isOn() && renderer && renderer->pack().images().contains("awake"))
        pose = "awake";
    else
        pose = DevWatchPose::name(tracker_.state(), elapsed, reduceMotion);
    std::string status = statusText(tracker_.state());
    if (keepAwake_.isOn()) status += awakeMark;
    setPose(pose, status);
    // Stops after the pose is set, so this last step still used the elapsed time; the next call
    // passes none.
    if (reduceMotion || (reminderStartedAt_ && elapsed && *elapsed >= DevWatchPose::reminderDuration)) stopReminder();
}

void DevWatchController::setPose(const std::string& pose, const std::string& status) {
    currentPose_ = pose;
    currentStatus_ = status;
    if (const auto renderer = renderer_.lock()) {
        renderer->updatePose();
        renderer->redraw();
    }
}

// The network line

void DevWatchController::startNetwork() {
    // Ends any earlier run and raises the generation, which is read just below.
    stopNetwork();
    // Needs the panel already on screen, so open() calls this after bringing it to the front.
    if (!enabled_ || !panelVisible() || !env_.network) return;
    const std::uint64_t generation = networkGeneration_;
    const std::weak_ptr<DevWatchController*> weak = lifetime_.weak();
    networkStarted_ = true;
    env_.network->start([weak, generation](bool online) {
        if (const auto alive = weak.lock()) (*alive)->pathUpdate(generation, online);
    });
    // Shows a status at once instead of after two seconds; there is no earlier sample to compare
    // with yet.
    sampleNetwork();
    networkTimer_ = env_.scheduler.every(2.0, [weak] {
        if (const auto alive = weak.lock()) (*alive)->sampleNetwork();
    });
}

// Drops reports from an ended run. If a run starts as generation 4 and the panel is dismissed, the
// number becomes 5 and a late report carrying 4 is ignored.
void DevWatchController::pathUpdate(std::uint64_t generation, bool online) {
    if (!enabled_ || !panelVisible() || generation != networkGeneration_) return;
    // Forgets the earlier sample when the path is first known or flips, so no rate is measured
    // across the change.
    if (!networkOnline_ || *networkOnline_ != online) networkPrevious_.reset();
    networkOnline_ = online;
    sampleNetwork();
}

void DevWatchController::sampleNetwork() {
    if (!enabled_ || !panelVisible()) return;
    // True only for a known offline path; while nothing has been reported, the code goes on to
    // sample.
    if (networkOnline_ == false) {
        networkPrevious_.reset();
        networkStatus_ = "Offline";
    } else {
        const auto sample = env_.network ? env_.network->sample() : std::nullopt;
        if (!sample) {
            networkPrevious_.reset();
            networkStatus_ = "Network unavailable";
        } else if (sample->interfaces.empty()) {
            networkStatus_ = "Offline";
            networkPrevious_ = sample;
        } else {
            networkStatus_ = DevWatchNetworkRate::between(networkPrevious_, *sample).display();
            networkPrevious_ = sample;
        }
    }
    // While a question is shown its panel is left alone; the new text stays in networkStatus_ for
    // a later draw.
    if (!panel_->controls->confirming()) {
        panel_->controls->setStatus(panelStatus());
        panel_->controls->setAwake(keepAwake_.isOn());
    }
}

void DevWatchController::stopNetwork() {
    ++networkGeneration_;
    networkTimer_.cancel();
    if (networkStarted_ && env_.network) env_.network->cancel();
    networkStarted_ = false;
    networkPrevious_.reset();
    networkOnline_.reset();
    networkStatus_.clear();
}

// An empty network text means that nothing has been sampled since the last stopNetwork().
std::string DevWatchController::panelStatus() const {
    std::string status = networkStatus_.empty() ? std::string("Reading network\u2026") : networkStatus_;
    if (keepAwake_.isOn()) status += awakeMark;
    return status;
}

// Placement and opening

bool DevWatchController::anchor() {
    const auto renderer = renderer_.lock();
    if (!renderer) return false;
    const PanelBeside beside = renderer->panelBeside();
    const auto visible = beside.visible();
    if (!visible) return false;
    // The height comes from the rows now in the view, so callers render before they anchor.
    const Size size(DevWatchPanelView::standardWidth, panel_->controls->preferredHeight());
    // The user asked for the panel: another character's panel in every clear spot must not keep it away.
    const auto placement = beside.placeBest(*visible, size, 116, 246, 8);
    if (!placement.canPresent) {
        // A panel that no longer fits is hidden here without the rest of dismissPanel().
        panel_->orderOut();
        return false;
    }
    panel_->controls->setPointerOnLeft(placement.pointerOnLeft);
    panel_->controls->setPointerY(placement.pointerY);
    if (panel_->frame() != placement.frame) panel_->setFrame(placement.frame);
    return true;
}

// The order matters: rows are drawn before placement because they set the height, and the panel is
// shown before the network and the timer start because both check its visibility.
void DevWatchController::open() {
    activate();
    panel_->controls->clearConfirmation();
    render();
    if (!anchor()) return;
    panel_->makeKeyAndOrderFront();
    panel_->controls->setFocus(Qt::OtherFocusReason);
    startNetwork();
    reschedule();
    poll();
}

std::vector<DevWatchPanelRow> DevWatchController::rows() {
    const std::weak_ptr<DevWatchController*> weak = lifetime_.weak();
    DevWatchRows::RunningApps apps;
    if (showApps_) {
        apps = actions_->runningApps();
        // Attempts of applications that have quit are forgotten while the list is shown.
        actions_->pruneQuitAttempts(apps);
    }
    // This state serves the build() call below. A waiting message gets an infinite end, so it
    // cannot expire before the held rows show it.
    const DevWatchRows::State state{
        .now = env_.clock.uptime(),
        .date = env_.clock.now(),
        .snapshot = snapshot_,
        .gates = actions_->gates(),
        .idleServers = tracker_.idleServers(),
        .policy = env_.probe->policy(),
        .desktopApps = env_.probe->desktopApps(),
        .homeFolder = env_.homeFolder,
        .inFlight = inFlight_,
        .actionBusy = actions_->actionBusy(),
        .dockerAvailable = env_.docker && env_.docker->available(),
        .containers = containers_,
        .dockerStatus = dockerStatus_,
        .showApps = showApps_,
        .showAll = showAll_,
        .apps = apps,
        .quitAttempts = actions_->quitAttempts(),
        .message = message_,
        .messageUntil = messageWaiting_ ? std::numeric_limits<double>::infinity() : messageUntil_,
        .scriptName = [this](const DevWatchProcess& process) { return actions_->scriptName(process); },
    };
    // These outlive this call inside the rows and can be triggered much later, so they hold the
    // weak handle, not this.
    const DevWatchRows::Callbacks callbacks{
        .poll =
            [weak] {
                if (const auto alive = weak.lock()) (*alive)->poll();
            },
        .confirmStop =
            [weak](const DevWatchListener& listener, bool force) {
                if (const auto alive = weak.lock()) (*alive)->actions_->confirm(listener, force);
            },
        .open =
            [weak](const DevWatchListener& listener, const std::string& url) {
                if (const auto alive = weak.lock()) (*alive)->actions_->open(listener, url);
            },
        .confirmContainer =
            [weak](const DevWatchDockerContainer& container) {
                if (const auto alive = weak.lock()) (*alive)->actions_->confirm(container);
            },
        .quit =
            [weak](const DevWatchApp& app, bool force) {
                if (const auto alive = weak.lock()) (*alive)->actions_->quit(app, force);
            },
        .showApps =
            [weak] {
                const auto alive = weak.lock();
                if (!alive) return;
                (*alive)->showApps_ = true;
                (*alive)->render();
                (*alive)->anchor();
            },
        .toggleAppHelpers =
            [weak] {
                const auto alive = weak.lock();
                if (!alive) return;
                (*alive)->showAll_ = !(*alive)->showAll_;
                (*alive)->render();
                (*alive)->anchor();
            },
    };
    return DevWatchRows::build(state, callbacks);
}

void DevWatchController::render() {
    // The note is outside the rows, so it shows at once even while the pointer holds the list still.
    panel_->controls->setAwakeNote(keepAwake_.refusal().value_or(DevWatchPanelView::awakeNoteText));
    // The cause tells the view that the user asked for this draw, unlike one that follows a
    // sample.
    panel_->controls->update(rows(), panelStatus(), keepAwake_.isOn(), DevWatchPanelView::Cause::user);
    // Must follow update(), because it looks for the message among the rows the view now shows.
    followMessage();
}

void DevWatchController::renderSample() {
    panel_->controls->setAwakeNote(keepAwake_.refusal().value_or(DevWatchPanelView::awakeNoteText));
    panel_->controls->update(rows(), panelStatus(), keepAwake_.isOn(), DevWatchPanelView::Cause::sample);
    followMessage();
}

// Pose and panel are redrawn from isOn(), not from the value asked for, so they show what took
// effect. Placement comes last because a refusal message can change the height.
void DevWatchController::setKeepAwake(bool on) {
    if (!enabled_) return;
    if (!keepAwake_.setOn(on)) showMessage(couldNotKeepAwake);
    updatePose();
    render();
    anchor();
}

} // namespace quillabode
