#include "DevWatch/DevWatchController.hpp"

#include "Characters/BubblePlacement.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ZozedDialogueStyle.hpp"
#include "DevWatch/DevWatchHTTP.hpp"
#include "DevWatch/DevWatchKind.hpp"
#include "DevWatch/DevWatchPanel.hpp"
#include "DevWatch/DevWatchPose.hpp"
#include "DevWatch/DevWatchPresentation.hpp"
#include "DevWatch/DevWatchProcessListState.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/ControlOrFormat.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/Screens.hpp"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>

namespace quillabode {

namespace {

constexpr double messageSeconds = 12;
constexpr double stopGrace = 5.0;
constexpr double quitWait = 3.0;
constexpr std::size_t scriptNameCacheLimit = 201;
const char* const separator = "  \u00b7  ";
const char* const awakeMark = "  \u00b7  \u2615 Awake";
const char* const serverChangedNote = "Server changed. Not opened.";
// Short enough for the status line: the desktop's opener was not there, or it could not open the address.
const char* const noOpenerNote = "Not opened: xdg-open missing or failed.";

bool sameProcess(const DevWatchProcess& a, const DevWatchProcess& b) {
    return a.identity == b.identity && a.name == b.name && a.executablePath == b.executablePath &&
           a.workingDirectory == b.workingDirectory;
}

std::string statusText(DevWatchActivityState state) {
    switch (state) {
    case DevWatchActivityState::calm: return "CPU calm";
    case DevWatchActivityState::busy: return "CPU busy for one minute";
    case DevWatchActivityState::hog: return "Process CPU high for two minutes";
    case DevWatchActivityState::idleServer: return "Listening process quiet for over two hours";
    }
    return "CPU calm";
}

std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

DevWatchListenerKey keyOf(const DevWatchListener& listener) { return {listener.process.identity, listener.port}; }

} // namespace

std::size_t DevWatchListenerKeyHash::operator()(const DevWatchListenerKey& key) const {
    std::size_t seed = DevWatchProcessIdentityHash()(key.identity);
    seed ^= std::hash<std::uint16_t>()(key.port) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

DevWatchController::DevWatchController(std::weak_ptr<ManifestCharacterController> renderer, Environment environment)
    : panel_(std::make_unique<DevWatchPanel>()), renderer_(std::move(renderer)), env_(std::move(environment)),
      authorization_(std::make_shared<DevWatchAuthorization>()),
      keepAwake_(env_.assertions, env_.defaults.boolean(keepAwakeKey).value_or(false),
                 [&defaults = env_.defaults](bool on) { defaults.setBool(keepAwakeKey, on); }),
      lifetime_(std::make_shared<DevWatchController*>(this)) {
    if (!env_.background) queue_ = std::make_unique<SerialQueue>("com.quillabode.devwatch");
    if (!env_.mainThread) env_.mainThread = MainThread::poster();

    const std::weak_ptr<DevWatchController*> weak = lifetime_;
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
    view.onRowsReflowed = [weak] {
        if (const auto alive = weak.lock(); alive && (*alive)->panelVisible()) (*alive)->anchor();
    };

    DialoguePalette palette{ZozedDialogueStyle::ink, ZozedDialogueStyle::paper, ZozedDialogueStyle::teal,
                            ZozedDialogueStyle::hover, ZozedDialogueStyle::pressed};
    if (const auto owner = renderer_.lock()) {
        const auto& accent = owner->character().manifest().accent;
        palette.accent = Color{accent.red, accent.green, accent.blue};
    }
    view.setDialoguePalette(palette);

    if (env_.apps) {
        env_.apps->onChange = [weak] {
            const auto alive = weak.lock();
            if (!alive) return;
            DevWatchController& self = **alive;
            if (self.enabled_ && self.panelVisible()) {
                self.render();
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
    quitTimers_.clear();
    if (env_.apps) env_.apps->onChange = nullptr;
    lifetime_.reset();
    // The queue waits for a running sample; its result finds the controller gone.
    queue_.reset();
}

bool DevWatchController::hidden() const { return env_.applicationHidden && env_.applicationHidden(); }

void DevWatchController::runInBackground(std::function<void()> task) {
    if (env_.background)
        env_.background(std::move(task));
    else
        queue_->async(std::move(task));
}

void DevWatchController::postToMain(std::function<void()> action) {
    if (env_.mainThread) env_.mainThread(std::move(action));
}

std::vector<PanelWindow*> DevWatchController::attachmentWindows() const {
    if (panel_->isVisible()) return {panel_.get()};
    return {};
}

bool DevWatchController::panelVisible() const { return panel_->isVisible(); }

DevWatchKind DevWatchController::kindOf(const DevWatchProcess& process) const {
    return DevWatchKind::classify(process, env_.probe->desktopApps());
}

void DevWatchController::showMessage(const std::string& text) {
    message_ = text;
    messageUntil_ = env_.clock.uptime() + messageSeconds;
}

// Lifecycle

void DevWatchController::activate() {
    if (enabled_ || hidden()) return;
    enabled_ = true;
    keepAwake_.activate();
    authorization_->advance();
    tracker_.reset();
    snapshot_.reset();
    gates_.clear();
    showAll_ = false;
    showApps_ = false;
    updatePose();
    runInBackground([probe = env_.probe] { probe->reset(); });
    reschedule();
    poll();
}

void DevWatchController::dismissPanel() {
    stopNetwork();
    authorization_->advance();
    panel_->orderOut();
    panel_->controls->clearConfirmation();
    if (enabled_) reschedule();
}

void DevWatchController::deactivate() {
    enabled_ = false;
    dismissPanel();
    pollTimer_.cancel();
    keepAwake_.deactivate();
    quitTimers_.clear();
    quitAttempts_.clear();
    stopReminder();
    tracker_.reset();
    snapshot_.reset();
    gates_.clear();
    setPose("idle", "Dev watch");
}

void DevWatchController::reschedule() {
    pollTimer_.cancel();
    if (!enabled_) return;
    if (hidden()) {
        deactivate();
        return;
    }
    pollInterval_ = DevWatchPolling::interval(panelVisible());
    const std::weak_ptr<DevWatchController*> weak = lifetime_;
    pollTimer_ = env_.scheduler.every(pollInterval_, [weak] {
        if (const auto alive = weak.lock()) (*alive)->poll();
    });
}

void DevWatchController::poll() {
    if (!enabled_ || inFlight_ || actionBusy_) return;
    inFlight_ = true;
    const std::uint64_t token = authorization_->current();
    const std::weak_ptr<DevWatchController*> weak = lifetime_;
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
    inFlight_ = false;
    if (!enabled_) return;
    if (!authorization_->matches(token)) {
        poll();
        return;
    }
    snapshot_ = std::move(snapshot);
    containers_ = std::move(containers);
    dockerStatus_ = std::move(dockerStatus);
    const DevWatchActivityState previous = tracker_.state();
    std::vector<DevWatchListener> devListeners;
    for (const auto& listener : snapshot_->listeners)
        if (kindOf(listener.process).isDeveloperProcess()) devListeners.push_back(listener);
    const DevWatchActivityState state =
        tracker_.observe(snapshot_->systemCPUPercent, snapshot_->usages, devListeners, snapshot_->sampledAt);
    if (state != previous) {
        stopReminder();
        if (state == DevWatchActivityState::idleServer && !env_.reduceMotion()) {
            reminderStartedAt_ = env_.clock.uptime();
            const std::weak_ptr<DevWatchController*> weak = lifetime_;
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
    if (!names.empty()) showMessage(clean(names.front()) + " came back. Something restarts it automatically.");

    std::erase_if(gates_, [&](const auto& entry) {
        const auto& [key, gate] = entry;
        return std::none_of(snapshot_->listeners.begin(), snapshot_->listeners.end(), [&](const DevWatchListener& l) {
            return keyOf(l) == key && sameProcess(l.process, gate.confirmation().process);
        });
    });
    render();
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
    if (keepAwake_.isOn() && renderer && renderer->pack().images().contains("awake"))
        pose = "awake";
    else
        pose = DevWatchPose::name(tracker_.state(), elapsed, reduceMotion);
    std::string status = statusText(tracker_.state());
    if (keepAwake_.isOn()) status += awakeMark;
    setPose(pose, status);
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
    stopNetwork();
    if (!enabled_ || !panelVisible() || !env_.network) return;
    const std::uint64_t generation = networkGeneration_;
    const std::weak_ptr<DevWatchController*> weak = lifetime_;
    networkStarted_ = true;
    env_.network->start([weak, generation](bool online) {
        if (const auto alive = weak.lock()) (*alive)->pathUpdate(generation, online);
    });
    sampleNetwork();
    networkTimer_ = env_.scheduler.every(2.0, [weak] {
        if (const auto alive = weak.lock()) (*alive)->sampleNetwork();
    });
}

void DevWatchController::pathUpdate(std::uint64_t generation, bool online) {
    if (!enabled_ || !panelVisible() || generation != networkGeneration_) return;
    if (!networkOnline_ || *networkOnline_ != online) networkPrevious_.reset();
    networkOnline_ = online;
    sampleNetwork();
}

void DevWatchController::sampleNetwork() {
    if (!enabled_ || !panelVisible()) return;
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

std::string DevWatchController::panelStatus() const {
    std::string status = networkStatus_.empty() ? std::string("Reading network\u2026") : networkStatus_;
    if (keepAwake_.isOn()) status += awakeMark;
    return status;
}

// Placement and opening

bool DevWatchController::anchor() {
    const auto renderer = renderer_.lock();
    if (!renderer) return false;
    const Rect frame = renderer->panel().frame();
    std::optional<Rect> visible;
    for (const auto& screen : env_.screens.screens()) {
        if (screen.visibleFrame.intersects(frame)) {
            visible = screen.visibleFrame;
            break;
        }
    }
    if (!visible) {
        const auto main = env_.screens.mainScreen();
        if (!main) return false;
        visible = main->visibleFrame;
    }
    const ManifestCharacterLayout& layout = renderer->layout();
    const Rect art(frame.minX() + layout.visible.minX(), frame.minY() + layout.visible.minY(), layout.visible.width(),
                   layout.visible.height());
    const double faceY = frame.minY() + layout.face.y;
    const Size size(DevWatchPanelView::standardWidth, panel_->controls->preferredHeight());
    const std::vector<Rect> obstacles =
        renderer->attachmentObstacles ? renderer->attachmentObstacles() : std::vector<Rect>();
    const auto placement = BubblePlacement::resolve(art, faceY, *visible, size, 116, 246, 8, obstacles);
    if (!placement.canPresent) {
        panel_->orderOut();
        return false;
    }
    panel_->controls->setPointerOnLeft(placement.pointerOnLeft);
    panel_->controls->setPointerY(placement.pointerY);
    if (panel_->frame() != placement.frame) panel_->setFrame(placement.frame);
    return true;
}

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

void DevWatchController::setKeepAwake(bool on) {
    if (!enabled_) return;
    if (!keepAwake_.setOn(on)) showMessage("Could not keep this computer awake");
    updatePose();
    render();
    anchor();
}

// Rows

std::string DevWatchController::clean(const std::string& text) { return UnicodeText::withoutControlOrFormat(text); }

std::string DevWatchController::shortFolder(const std::string& path) const {
    if (path.empty()) return "Folder unavailable";
    const std::string& home = env_.homeFolder;
    std::string result = path;
    if (!home.empty() &&
        (path == home || (path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/')))
        result = "~" + path.substr(home.size());
    return clean(result);
}

std::string DevWatchController::ports(const DevWatchDockerContainer& container) {
    if (container.ports.empty()) return "No published TCP ports";
    std::string text;
    for (std::size_t i = 0; i < container.ports.size(); ++i) {
        if (i > 0) text += ", ";
        text += ":" + std::to_string(container.ports[i]);
    }
    return text;
}

std::string DevWatchController::project(const DevWatchProcess& process) {
    const std::string& wd = process.workingDirectory;
    if (!wd.empty() && wd != "/" && wd != env_.homeFolder) return clean(lastComponent(wd));
    if (const auto script = scriptName(process)) return clean(*script);
    return clean(process.name);
}

std::optional<std::string> DevWatchController::scriptName(const DevWatchProcess& process) {
    if (const auto found = scriptNames_.find(process.identity); found != scriptNames_.end()) return found->second;
    std::optional<std::string> name;
    if (kindOf(process).kind == DevWatchKind::Case::devServer) {
        const auto args = env_.probe->arguments(process.identity.pid);
        if (args && args->size() >= 2) {
            const auto candidate =
                std::find_if(args->begin() + 1, args->end(), [](const std::string& a) { return !a.starts_with("-"); });
            if (candidate != args->end()) {
                std::string stem = std::filesystem::path(lastComponent(*candidate)).stem().string();
                static const std::vector<std::string> ignored{"index", "main", "server", "app", "cli"};
                if (!stem.empty() && std::find(ignored.begin(), ignored.end(), stem) == ignored.end())
                    name = std::move(stem);
            }
        }
    }
    if (scriptNames_.size() >= scriptNameCacheLimit) scriptNames_.clear();
    scriptNames_[process.identity] = name;
    return name;
}

std::optional<DevWatchApp> DevWatchController::appRecord(const DevWatchRunningApplication& running) const {
    const auto identity = env_.probe->appIdentity(running.pid);
    if (!identity) return std::nullopt;
    DevWatchApp app;
    app.identity = *identity;
    std::string name;
    if (running.localizedName && !running.localizedName->empty())
        name = *running.localizedName;
    else if (running.bundlePath && !running.bundlePath->empty())
        name = std::filesystem::path(*running.bundlePath).stem().string();
    else
        name = "App";
    app.name = clean(name);
    app.bundleIdentifier = running.bundleIdentifier;
    app.bundlePath = running.bundlePath.value_or("");
    app.regular = running.regular;
    app.terminated = running.terminated;
    return app;
}

std::optional<DevWatchRunningApplication> DevWatchController::freshApp(const DevWatchApp& app) {
    if (!env_.apps) return std::nullopt;
    for (const auto& running : env_.apps->list()) {
        if (running.pid != app.identity.pid) continue;
        const auto record = appRecord(running);
        if (!record || !(*record == app)) return std::nullopt;
        const auto& policy = env_.probe->policy();
        if (DevWatchApp::filtered({*record}, policy.currentUserID, policy.selfPID, DevWatchApp::ownIdentifier).empty())
            return std::nullopt;
        return running;
    }
    return std::nullopt;
}

std::vector<std::pair<DevWatchApp, DevWatchRunningApplication>> DevWatchController::runningApps() {
    std::vector<std::pair<DevWatchApp, DevWatchRunningApplication>> result;
    if (!env_.apps) return result;
    std::vector<DevWatchApp> records;
    std::vector<DevWatchRunningApplication> runnings;
    for (const auto& running : env_.apps->list()) {
        if (!running.regular) continue;
        if (auto record = appRecord(running)) {
            records.push_back(std::move(*record));
            runnings.push_back(running);
        }
    }
    const auto& policy = env_.probe->policy();
    const auto filtered =
        DevWatchApp::filtered(records, policy.currentUserID, policy.selfPID, DevWatchApp::ownIdentifier);
    for (const auto& app : filtered) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].identity == app.identity) {
                result.emplace_back(app, runnings[i]);
                break;
            }
        }
    }
    return result;
}

std::vector<DevWatchPanelRow> DevWatchController::rows() {
    const double now = env_.clock.uptime();
    const Date date = env_.clock.now();
    const std::weak_ptr<DevWatchController*> weak = lifetime_;
    const auto& policy = env_.probe->policy();
    std::vector<DevWatchPanelRow> rows;
    auto section = [&rows](const std::string& title) {
        DevWatchPanelRow row;
        row.title = title;
        row.section = true;
        rows.push_back(std::move(row));
    };

    if (snapshot_ && !snapshot_->enumerationSucceeded) {
        DevWatchPanelRow row;
        row.title = DevWatchProcessListState(false).emptyTitle();
        row.identity = "process-list-retry";
        row.actionTitle = "Retry";
        row.enabled = !inFlight_ && !actionBusy_;
        row.action = [weak] {
            if (const auto alive = weak.lock()) (*alive)->poll();
        };
        rows.push_back(std::move(row));
        return rows;
    }

    std::vector<DevWatchListener> devListeners;
    std::vector<std::pair<DevWatchListener, DevWatchKind>> otherListeners;
    if (snapshot_) {
        for (const auto& listener : snapshot_->listeners) {
            const DevWatchKind kind = kindOf(listener.process);
            if (kind.isDeveloperProcess())
                devListeners.push_back(listener);
            else
                otherListeners.emplace_back(listener, kind);
        }
    }

    section("DEV SERVERS");
    for (const auto& listener : devListeners) {
        const DevWatchProcess& process = listener.process;
        bool force = false;
        bool stopping = false;
        if (const auto gate = gates_.find(keyOf(listener)); gate != gates_.end()) {
            const auto refusal = gate->second.forceRefusal(process, {listener.port}, policy, now);
            force = !refusal;
            stopping = refusal && gate->second.stopDeliveredAt();
        }
        const std::string name = clean(process.name);
        const std::string projectName = project(process);
        DevWatchPanelRow row;
        row.title = ":" + std::to_string(listener.port) + "  " + projectName;
        row.detail = projectName == name ? shortFolder(process.workingDirectory)
                                         : name + separator + shortFolder(process.workingDirectory);
        const auto& idle = tracker_.idleServers();
        const bool quiet = std::find(idle.begin(), idle.end(), process.identity) != idle.end();
        row.meta = DevWatchPresentation::serverMeta(process.uptime(date), quiet);
        row.identity = std::to_string(process.identity.pid) + ":" +
                       std::to_string(process.identity.startedAtMicroseconds) + ":" + std::to_string(listener.port);
        row.actionTitle = force ? "Force" : stopping ? "Stopping" : "Stop";
        row.enabled = !actionBusy_ && !stopping && policy.canManage(process);
        row.action = [weak, listener, force] {
            if (const auto alive = weak.lock()) (*alive)->confirm(listener, force);
        };
        if (const auto url = DevWatchKind::httpURL(listener, env_.probe->desktopApps())) {
            row.open = [weak, listener, url = *url] {
                if (const auto alive = weak.lock()) (*alive)->open(listener, url);
            };
        }
        rows.push_back(std::move(row));
    }
    if (devListeners.empty()) {
        const DevWatchProcessListState state(snapshot_ ? std::optional<bool>(snapshot_->enumerationSucceeded)
                                                       : std::nullopt);
        DevWatchPanelRow row;
        row.title = state.emptyTitle();
        row.detail = state.emptyDetail();
        rows.push_back(std::move(row));
    }

    if ((env_.docker && env_.docker->available()) || !dockerStatus_.empty()) {
        section("DOCKER");
        for (const auto& container : containers_) {
            DevWatchPanelRow row;
            row.title = container.name + separator + ports(container);
            row.detail = container.projectDirectory ? shortFolder(*container.projectDirectory) : container.image;
            row.identity = container.id;
            row.actionTitle = "Stop";
            row.enabled = !actionBusy_;
            row.action = [weak, container] {
                if (const auto alive = weak.lock()) (*alive)->confirm(container);
            };
            rows.push_back(std::move(row));
        }
        if (containers_.empty()) {
            DevWatchPanelRow row;
            row.title = dockerStatus_.empty() ? "No running containers" : dockerStatus_;
            rows.push_back(std::move(row));
        }
    }

    section("APPS");
    if (!showApps_) {
        DevWatchPanelRow row;
        row.title = "Force quit an app\u2026";
        row.identity = "apps-expand";
        row.openHint.reset();
        row.openLabel = "Show running apps";
        row.open = [weak] {
            const auto alive = weak.lock();
            if (!alive) return;
            (*alive)->showApps_ = true;
            (*alive)->render();
            (*alive)->anchor();
        };
        rows.push_back(std::move(row));
    } else {
        const auto apps = runningApps();
        std::erase_if(quitAttempts_, [&](const auto& entry) {
            return std::none_of(apps.begin(), apps.end(),
                                [&](const auto& pair) { return pair.first.identity == entry.first; });
        });
        DevWatchPanelRow list;
        list.identity = "apps-list";
        list.children.emplace();
        for (const auto& [app, running] : apps) {
            const auto attempt = quitAttempts_.find(app.identity);
            const bool canForce = attempt != quitAttempts_.end() && attempt->second.canForce(app, now);
            const bool quitting = attempt != quitAttempts_.end() && !canForce;
            DevWatchPanelRow row;
            row.title = app.name;
            row.identity =
                "app:" + std::to_string(app.identity.pid) + ":" + std::to_string(app.identity.startedAtMicroseconds);
            row.actionTitle = canForce ? "Force quit" : quitting ? "Quitting\u2026" : "Quit";
            row.enabled = !quitting && !actionBusy_;
            row.action = [weak, app = app, canForce] {
                if (const auto alive = weak.lock()) (*alive)->quit(app, canForce);
            };
            if (!running.icon.isNull()) row.icon = running.icon;
            list.children->push_back(std::move(row));
        }
        if (list.children->empty()) {
            DevWatchPanelRow none;
            none.title = "No apps to quit";
            list.children->push_back(std::move(none));
        }
        rows.push_back(std::move(list));
    }

    std::vector<DevWatchProcessUsage> busy;
    if (snapshot_)
        for (const auto& usage : snapshot_->usages)
            if (usage.cpuPercent >= 50.0) busy.push_back(usage);
    if (!busy.empty()) {
        section("BUSY RIGHT NOW");
        for (std::size_t i = 0; i < busy.size() && i < 2; ++i) {
            const auto& usage = busy[i];
            const DevWatchKind kind = kindOf(usage.process);
            const std::string name =
                kind.kind == DevWatchKind::Case::appHelper ? clean(kind.app) : clean(usage.process.name);
            DevWatchPanelRow row;
            row.title =
                name + separator + std::to_string(static_cast<long long>(std::round(usage.cpuPercent))) + "% CPU";
            row.detail = kind.isDeveloperProcess() ? shortFolder(usage.process.workingDirectory) : "App";
            row.meta = DevWatchPresentation::serverMeta(usage.process.uptime(date), false);
            rows.push_back(std::move(row));
        }
    }

    // App helpers, grouped by application (or by name for system processes), in the snapshot's order.
    std::vector<std::pair<std::string, std::vector<std::pair<DevWatchListener, DevWatchKind>>>> groups;
    for (const auto& entry : otherListeners) {
        const std::string key = entry.second.kind == DevWatchKind::Case::appHelper ? clean(entry.second.app)
                                                                                   : clean(entry.first.process.name);
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (found == groups.end()) {
            groups.emplace_back(key, std::vector<std::pair<DevWatchListener, DevWatchKind>>{});
            found = groups.end() - 1;
        }
        found->second.push_back(entry);
    }
    if (!groups.empty()) {
        DevWatchPanelRow header;
        header.title = "APP HELPERS";
        header.section = true;
        header.actionTitle =
            showAll_ ? std::string("Hide app helpers")
                     : "Show " + std::to_string(groups.size()) + " app helper" + (groups.size() == 1 ? "" : "s");
        header.action = [weak] {
            const auto alive = weak.lock();
            if (!alive) return;
            (*alive)->showAll_ = !(*alive)->showAll_;
            (*alive)->render();
            (*alive)->anchor();
        };
        rows.push_back(std::move(header));
        if (showAll_) {
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
                return collator.compare(QString::fromStdString(a.first), QString::fromStdString(b.first)) < 0;
            });
            for (const auto& [key, members] : groups) {
                std::vector<std::uint16_t> ports;
                for (const auto& member : members)
                    ports.push_back(member.first.port);
                std::sort(ports.begin(), ports.end());
                std::string list;
                for (std::size_t i = 0; i < ports.size(); ++i)
                    list += (i > 0 ? ", :" : ":") + std::to_string(ports[i]);
                DevWatchPanelRow row;
                row.title = key + separator + list;
                row.detail = members.front().second.kind == DevWatchKind::Case::system
                                 ? "Part of the system"
                                 : "Restarts on its own. Quit the app to close it.";
                rows.push_back(std::move(row));
            }
        }
    }

    if (message_ && now < messageUntil_) {
        DevWatchPanelRow row;
        row.title = *message_;
        rows.push_back(std::move(row));
    }
    return rows;
}

void DevWatchController::render() { panel_->controls->update(rows(), panelStatus(), keepAwake_.isOn()); }

// Actions

void DevWatchController::confirm(const DevWatchListener& listener, bool force) {
    if (!enabled_ || !panelVisible() || actionBusy_) return;
    if (!env_.probe->policy().canManage(listener.process)) return;
    const std::uint64_t token = authorization_->advance();
    const auto existing = gates_.find(keyOf(listener));
    DevWatchTerminationGate gate = existing != gates_.end()
                                       ? existing->second
                                       : DevWatchTerminationGate(DevWatchProcessConfirmation(listener), stopGrace);
    const std::weak_ptr<DevWatchController*> weak = lifetime_;
    panel_->controls->confirm(
        force ? "Force" : "Stop", clean(listener.process.name),
        ":" + std::to_string(listener.port) + " \u00b7 " + shortFolder(listener.process.workingDirectory),
        [weak, token, listener, force, gate] {
            if (const auto alive = weak.lock()) (*alive)->proceedStop(token, listener, force, gate);
        },
        [weak] {
            if (const auto alive = weak.lock()) (*alive)->cancelConfirmation();
        });
    anchor();
}

void DevWatchController::proceedStop(std::uint64_t token, DevWatchListener listener, bool force,
                                     DevWatchTerminationGate gate) {
    if (!authorization_->matches(token) || !panelVisible()) return;
    panel_->controls->clearConfirmation();
    actionBusy_ = true;
    showMessage(force ? "Ending process\u2026" : "Requesting Stop\u2026");
    render();
    focusAfterQuestion();
    const std::weak_ptr<DevWatchController*> weak = lifetime_;
    runInBackground([weak, token, listener, force, gate, probe = env_.probe, authorization = authorization_,
                     clock = &env_.clock, post = env_.mainThread]() mutable {
        const DevWatchProcess& confirmed = gate.confirmation().process;
        const std::int32_t pid = confirmed.identity.pid;
        // The process is held from here on: the checks below and the signal name the same process.
        bool checked = false;
        const auto result = probe->signal(pid, force ? SIGKILL : SIGTERM, [&] {
            const auto fresh = probe->process(pid);
            const auto ports = probe->listeningPorts(pid);
            const auto refusal = force ? gate.forceRefusal(fresh, ports, probe->policy(), clock->uptime())
                                       : gate.authorizeStop(fresh, ports, probe->policy());
            const auto again = probe->process(pid);
            checked = !refusal && again && sameProcess(*again, confirmed) && authorization->matches(token);
            return checked;
        });
        const bool delivered = result == DevWatchSignalResult::delivered;
        std::string message = "Process changed. Nothing stopped.";
        if (checked) {
            if (force)
                message = delivered ? "Force sent" : "Could not stop this process";
            else
                message = delivered ? "Stop sent. Waiting for exit\u2026" : "Could not stop this process";
            if (!force) gate.recordStopResult(delivered, clock->uptime());
        }
        post([weak, token, listener, force, delivered, gate, message] {
            if (const auto alive = weak.lock())
                (*alive)->stopFinished(token, listener, force, delivered, gate, message);
        });
    });
}

void DevWatchController::stopFinished(std::uint64_t token, DevWatchListener listener, bool force, bool delivered,
                                      DevWatchTerminationGate gate, std::string message) {
    actionBusy_ = false;
    if (!enabled_) return;
    if (!force && delivered) gates_.insert_or_assign(keyOf(listener), gate);
    if (delivered) relaunches_.recordStop(listener, env_.clock.uptime());
    if (authorization_->matches(token)) {
        showMessage(message);
        render();
    }
    poll();
}

void DevWatchController::confirm(const DevWatchDockerContainer& container) {
    if (!enabled_ || !panelVisible() || actionBusy_) return;
    const std::uint64_t token = authorization_->advance();
    const std::weak_ptr<DevWatchController*> weak = lifetime_;
    panel_->controls->confirm(
        "Stop", clean(container.name),
        ports(container) + " \u00b7 " +
            (container.projectDirectory ? shortFolder(*container.projectDirectory) : container.image),
        [weak, token, container] {
            if (const auto alive = weak.lock()) (*alive)->proceedContainerStop(token, container);
        },
        [weak] {
            if (const auto alive = weak.lock()) (*alive)->cancelConfirmation();
        });
    anchor();
}

void DevWatchController::proceedContainerStop(std::uint64_t token, DevWatchDockerContainer container) {
    if (!panelVisible() || !authorization_->matches(token) || !env_.docker) return;
    actionBusy_ = true;
    panel_->controls->clearConfirmation();
    showMessage("Requesting container Stop\u2026");
    render();
    focusAfterQuestion();
    const std::weak_ptr<DevWatchController*> weak = lifetime_;
    runInBackground(
        [weak, token, container, docker = env_.docker, authorization = authorization_, post = env_.mainThread] {
            std::string message = "Container unavailable or changed";
            if (authorization->matches(token)) {
                try {
                    docker->stop(container, [&] { return authorization->matches(token); });
                    message = "Container stopped";
                } catch (const DevWatchHTTPFailure& failure) {
                    if (failure.kind() == DevWatchHTTPFailure::Case::timeout)
                        message = "Stop unconfirmed. Checking container\u2026";
                } catch (const DevWatchDockerFailure& failure) {
                    if (failure.kind() == DevWatchDockerFailure::Case::unsupportedAPI)
                        message = "Docker needs API 1.42 or later";
                } catch (...) {
                }
            }
            post([weak, token, message] {
                if (const auto alive = weak.lock()) (*alive)->containerStopFinished(token, message);
            });
        });
}

void DevWatchController::containerStopFinished(std::uint64_t token, std::string message) {
    actionBusy_ = false;
    if (enabled_ && authorization_->matches(token)) {
        showMessage(message);
        render();
    }
    poll();
}

void DevWatchController::quit(const DevWatchApp& app, bool force) {
    if (!enabled_ || !panelVisible() || actionBusy_) return;
    const auto running = freshApp(app);
    if (!running) return;
    const std::weak_ptr<DevWatchController*> weak = lifetime_;
    if (!force) {
        if (quitAttempts_.contains(app.identity)) return;
        // Closing the windows lets the application ask about unsaved work; a signal would not.
        env_.apps->terminate(running->pid);
        quitAttempts_.insert_or_assign(app.identity, DevWatchAppQuitAttempt{app, env_.clock.uptime()});
        quitTimers_[app.identity] = env_.scheduler.after(quitWait, [weak, identity = app.identity] {
            const auto alive = weak.lock();
            if (!alive) return;
            DevWatchController& self = **alive;
            // Ending here cancels the handle being run; the scheduler lets it finish.
            self.quitTimers_.erase(identity);
            if (self.enabled_ && self.panelVisible()) {
                self.render();
                self.anchor();
            }
        });
        render();
        anchor();
        return;
    }
    const auto attempt = quitAttempts_.find(app.identity);
    if (attempt == quitAttempts_.end()) return;
    if (!attempt->second.canForce(app, env_.clock.uptime())) return;
    const std::uint64_t token = authorization_->advance();
    panel_->controls->confirm(
        "Force quit", app.name, "Unsaved work will be lost.",
        [weak, token, app] {
            if (const auto alive = weak.lock()) (*alive)->proceedForceQuit(token, app);
        },
        [weak] {
            if (const auto alive = weak.lock()) (*alive)->cancelConfirmation();
        });
    anchor();
}

void DevWatchController::proceedForceQuit(std::uint64_t token, DevWatchApp app) {
    if (!enabled_ || !panelVisible() || !authorization_->matches(token)) return;
    const auto running = freshApp(app);
    if (!running) return;
    const auto attempt = quitAttempts_.find(app.identity);
    if (attempt == quitAttempts_.end()) return;
    const auto fresh = appRecord(*running);
    const double now = env_.clock.uptime();
    if (!attempt->second.canForce(fresh, now)) return;
    const auto result = env_.probe->signal(app.identity.pid, SIGKILL, [&] {
        // Read again while the process is held: the pid still names the application that was asked to quit.
        return env_.probe->appIdentity(app.identity.pid) == std::optional(app.identity);
    });
    const bool ok = result == DevWatchSignalResult::delivered;
    panel_->controls->clearConfirmation();
    showMessage(ok ? std::string("Force quit sent") : "Could not force quit " + app.name);
    quitAttempts_.erase(app.identity);
    render();
    anchor();
    focusAfterQuestion();
}

void DevWatchController::cancelConfirmation() {
    authorization_->advance();
    panel_->controls->clearConfirmation();
    render();
    anchor();
    focusAfterQuestion();
}

void DevWatchController::focusAfterQuestion() {
    DevWatchPanelView& view = *panel_->controls;
    if (!view.rowButtons().empty())
        view.rowButtons().front()->setFocus(Qt::OtherFocusReason);
    else
        view.awakeSwitch()->setFocus(Qt::OtherFocusReason);
}

void DevWatchController::open(const DevWatchListener& listener, const std::string& url) {
    if (!enabled_ || !panelVisible() || panel_->controls->confirming()) return;
    const auto fresh = env_.probe->process(listener.process.identity.pid);
    const bool unchanged = fresh && sameProcess(*fresh, listener.process) &&
                           env_.probe->listeningPorts(listener.process.identity.pid).contains(listener.port) &&
                           DevWatchKind::httpURL(listener, env_.probe->desktopApps()) == std::optional(url);
    if (!unchanged) return refuseOpen(serverChangedNote);
    if (!env_.openURL) return refuseOpen(noOpenerNote);
    // The desktop answers later.
    const std::weak_ptr<DevWatchController*> weak = lifetime_;
    env_.openURL(url, [weak](bool opened) {
        if (const auto alive = weak.lock(); alive && !opened) (*alive)->refuseOpen(noOpenerNote);
    });
}

void DevWatchController::refuseOpen(const char* why) {
    if (!panelVisible()) return;
    showMessage(why);
    render();
    anchor();
}

} // namespace quillabode
