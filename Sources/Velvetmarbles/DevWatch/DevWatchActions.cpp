/*
 * Carries out what is asked of a listed server, container or application: stopping, quitting and
 * opening, with the questions that come first. A question takes a new token from
 * env_.authorization, and its answer is followed only while that token still matches, so a cancel
 * or a newer question makes older answers lapse. Stops of servers and containers run on
 * env_.background and come back through env_.mainThread; actionBusy_ turns away new requests to
 * stop or quit until then. Callbacks reach this object through a weak lifetime_. gates_ and
 * quitAttempts_ remember earlier requests for a later forced one.
 */
#include "DevWatch/DevWatchActions.hpp"

#include "DevWatch/DevWatchControllerShared.hpp"
#include "DevWatch/DevWatchHTTP.hpp"
#include "DevWatch/DevWatchKind.hpp"
#include "DevWatch/DevWatchPanelView.hpp"
#include "Foundation/Clock.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace quillabode {

using DevWatchControllerShared::keyOf;
using DevWatchControllerShared::lastComponent;
using DevWatchControllerShared::sameProcess;

namespace {

constexpr std::size_t scriptNameCacheLimit = 201;
constexpr double stopGrace = 5.0;
constexpr double quitWait = 3.0;
const char* const serverChangedNote = "Server changed. Not opened.";
// Short enough for the status line: the desktop's opener was not there, or it could not open the address.
const char* const noOpenerNote = "Not opened: xdg-open missing or failed.";

} // namespace

DevWatchActions::DevWatchActions(Environment environment) : env_(std::move(environment)), lifetime_(this) {}

DevWatchActions::~DevWatchActions() {
    // Without the handles no redraw comes due, and ending the lifetime makes the weak pointers in
    // posted results fail to lock.
    quitTimers_.clear();
    lifetime_.end();
}

std::string DevWatchActions::shortFolder(const std::string& path) const {
    return DevWatchRows::shortFolder(path, env_.homeFolder);
}

void DevWatchActions::pruneGates(const std::vector<DevWatchListener>& listeners) {
    // A gate belongs to one process, not just to its key: when another process takes over the same
    // key, the old gate goes, so the newcomer cannot inherit the earlier stop.
    std::erase_if(gates_, [&](const auto& entry) {
        const auto& [key, gate] = entry;
        return std::none_of(listeners.begin(), listeners.end(), [&](const DevWatchListener& l) {
            return keyOf(l) == key && sameProcess(l.process, gate.confirmation().process);
        });
    });
}

void DevWatchActions::pruneQuitAttempts(const DevWatchRows::RunningApps& apps) {
    std::erase_if(quitAttempts_, [&](const auto& entry) {
        return std::none_of(apps.begin(), apps.end(),
                            [&](const auto& pair) { return pair.first.identity == entry.first; });
    });
}

void DevWatchActions::forgetQuits() {
    quitTimers_.clear();
    quitAttempts_.clear();
}

void DevWatchActions::confirm(const DevWatchListener& listener, bool force) {
    if (!env_.host.enabled() || !env_.host.panelVisible() || actionBusy_) return;
    if (!env_.probe->policy().canManage(listener.process)) return;
    // Advancing makes the answers to earlier questions stale, so the newest question is the one
    // that counts.
    const std::uint64_t token = env_.authorization->advance();
    const auto existing = gates_.find(keyOf(listener));
    // A gate from an earlier stop is used again, as it holds the record of that stop. The gate
    // then travels by value through the question and the background work, and gates_ changes when
    // stopFinished stores it.
    DevWatchTerminationGate gate = existing != gates_.end()
                                       ? existing->second
                                       : DevWatchTerminationGate(DevWatchProcessConfirmation(listener), stopGrace);
    const std::weak_ptr<DevWatchActions*> weak = lifetime_.weak();
    ask(force ? "Force" : "Stop", DevWatchRows::clean(listener.process.name),
        ":" + std::to_string(listener.port) + " \u00b7 " + shortFolder(listener.process.workingDirectory),
        [weak, token, listener, force, gate] {
            if (const auto alive = weak.lock()) (*alive)->proceedStop(token, listener, force, gate);
        });
}

void DevWatchActions::proceedStop(std::uint64_t token, DevWatchListener listener, bool force,
                                  DevWatchTerminationGate gate) {
    if (!env_.authorization->matches(token) || !env_.host.panelVisible()) return;
    env_.view.clearConfirmation();
    // Set before the work is handed over and cleared in stopFinished; confirm and quit return
    // early in between.
    actionBusy_ = true;
    env_.host.showMessage(force ? "Ending process\u2026" : "Requesting Stop\u2026");
    env_.host.render();
    focusAfterQuestion();
    const std::weak_ptr<DevWatchActions*> weak = lifetime_.weak();
    // The work captures copies of the shared parts and not this, since the object may be gone
    // before it ends. The clock is taken by address and has to outlive the work. The lambda is
    // mutable because the gate records the result.
    env_.background([weak, token, listener, force, gate, probe = env_.probe, authorization = env_.authorization,
                     clock = &env_.clock, post = env_.mainThread]() mutable {
        const DevWatchProcess& confirmed = gate.confirmation().process;
        const std::int32_t pid = confirmed.identity.pid;
        // The process is held from here on: the checks below and the signal name the same process.
        bool checked = false;
        // A plain stop sends SIGTERM, which a process can handle to shut down in order; SIGKILL
        // cannot be caught. The callback answers whether the checks held, and checked keeps that
        // answer for the message.
        const auto result = probe->signal(pid, force ? SIGKILL : SIGTERM, [&] {
            const auto fresh = probe->process(pid);
            const auto ports = probe->listeningPorts(pid);
            const auto refusal = force ? gate.forceRefusal(fresh, ports, probe->policy(), clock->uptime())
                                       : gate.authorizeStop(fresh, ports, probe->policy());
            // A second reading, as the process may have changed while its ports were read. The
            // token is tested last, so a cancel counts up to this point.
            const auto again = probe->process(pid);
            checked = !refusal && again && sameProcess(*again, confirmed) && authorization->matches(token);
            return checked;
        });
        const bool delivered = result == DevWatchSignalResult::delivered;
        // This text stays when a check refused or the checks did not run at all; a signal that
        // failed after passing the checks gets its own text.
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

void DevWatchActions::stopFinished(std::uint64_t token, DevWatchListener listener, bool force, bool delivered,
                                   DevWatchTerminationGate gate, std::string message) {
    // Cleared before the early return, or a host disabled meanwhile would leave the actions
    // barred.
    actionBusy_ = false;
    if (!env_.host.enabled()) return;
    // What was sent is recorded even if the token has lapsed, because the signal cannot be taken
    // back; a lapsed token merely withholds the message.
    if (!force && delivered) gates_.insert_or_assign(keyOf(listener), gate);
    if (delivered) env_.relaunches.recordStop(listener, env_.clock.uptime());
    if (env_.authorization->matches(token)) {
        env_.host.showMessage(message);
        env_.host.render();
    }
    env_.host.poll();
}

void DevWatchActions::confirm(const DevWatchDockerContainer& container) {
    if (!env_.host.enabled() || !env_.host.panelVisible() || actionBusy_) return;
    const std::uint64_t token = env_.authorization->advance();
    const std::weak_ptr<DevWatchActions*> weak = lifetime_.weak();
    ask("Stop", DevWatchRows::clean(container.name),
        DevWatchRows::ports(container) + " \u00b7 " +
            (container.projectDirectory ? shortFolder(*container.projectDirectory) : container.image),
        [weak, token, container] {
            if (const auto alive = weak.lock()) (*alive)->proceedContainerStop(token, container);
        });
}

void DevWatchActions::proceedContainerStop(std::uint64_t token, DevWatchDockerContainer container) {
    if (!env_.host.panelVisible() || !env_.authorization->matches(token) || !env_.docker) return;
    actionBusy_ = true;
    env_.view.clearConfirmation();
    env_.host.showMessage("Requesting container Stop\u2026");
    env_.host.render();
    focusAfterQuestion();
    const std::weak_ptr<DevWatchActions*> weak = lifetime_.weak();
    env_.background(
        [weak, token, container, docker = env_.docker, authorization = env_.authorization, post = env_.mainThread] {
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
            // Reached after a failure in stop too, as the handlers above let no exception out;
            // without it actionBusy_ would stay set.
            post([weak, token, message] {
                if (const auto alive = weak.lock()) (*alive)->containerStopFinished(token, message);
            });
        });
}

void DevWatchActions::containerStopFinished(std::uint64_t token, std::string message) {
    actionBusy_ = false;
    if (env_.host.enabled() && env_.authorization->matches(token)) {
        env_.host.showMessage(message);
        env_.host.render();
    }
    env_.host.poll();
}

void DevWatchActions::quit(const DevWatchApp& app, bool force) {
    if (!env_.host.enabled() || !env_.host.panelVisible() || actionBusy_) return;
    const auto running = freshApp(app);
    if (!running) return;
    const std::weak_ptr<DevWatchActions*> weak = lifetime_.weak();
    if (!force) {
        // One request per application is enough; a second click does not ask again or restart the
        // wait.
        if (quitAttempts_.contains(app.identity)) return;
        // Closing the windows lets the application ask about unsaved work; a signal would not.
        env_.apps->terminate(running->pid);
        // The time is kept for canForce. Asked at uptime 100, the timer redraws the panel at 103,
        // if it is still shown; it forces nothing itself.
        quitAttempts_.insert_or_assign(app.identity, DevWatchAppQuitAttempt{app, env_.clock.uptime()});
        quitTimers_[app.identity] = env_.scheduler.after(quitWait, [weak, identity = app.identity] {
            const auto alive = weak.lock();
            if (!alive) return;
            DevWatchActions& self = **alive;
            // Ending here cancels the handle being run; the scheduler lets it finish.
            self.quitTimers_.erase(identity);
            if (self.env_.host.enabled() && self.env_.host.panelVisible()) {
                self.env_.host.render();
                self.env_.host.anchor();
            }
        });
        env_.host.render();
        env_.host.anchor();
        return;
    }
    // A forced quit needs an earlier ordinary request to the same application, and canForce has to
    // accept the time gone by since.
    const auto attempt = quitAttempts_.find(app.identity);
    if (attempt == quitAttempts_.end()) return;
    if (!attempt->second.canForce(app, env_.clock.uptime())) return;
    const std::uint64_t token = env_.authorization->advance();
    ask("Force quit", app.name, "Unsaved work will be lost.", [weak, token, app] {
        if (const auto alive = weak.lock()) (*alive)->proceedForceQuit(token, app);
    });
}

void DevWatchActions::proceedForceQuit(std::uint64_t token, DevWatchApp app) {
    if (!env_.host.enabled() || !env_.host.panelVisible() || !env_.authorization->matches(token)) return;
    // The application may have exited while the question stood, so the look-up, the attempt and
    // the time are all tested again.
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
    env_.view.clearConfirmation();
    env_.host.showMessage(ok ? std::string("Force quit sent") : "Could not force quit " + app.name);
    // Dropped whether or not the signal was delivered, so another forced quit has to start from an
    // ordinary one.
    quitAttempts_.erase(app.identity);
    env_.host.render();
    env_.host.anchor();
    focusAfterQuestion();
}

void DevWatchActions::ask(const std::string& title, const std::string& name, const std::string& detail,
                          std::function<void()> proceed) {
    const std::weak_ptr<DevWatchActions*> weak = lifetime_.weak();
    env_.view.confirm(title, name, detail, std::move(proceed), [weak] {
        if (const auto alive = weak.lock()) (*alive)->cancelConfirmation();
    });
    env_.host.anchor();
}

void DevWatchActions::cancelConfirmation() {
    env_.authorization->advance();
    env_.view.clearConfirmation();
    env_.host.render();
    env_.host.anchor();
    focusAfterQuestion();
}

// The question's own buttons are gone, so the keyboard needs a new place. Callers render first, as
// the first row button is taken from the rows as they stand then.
void DevWatchActions::focusAfterQuestion() {
    DevWatchPanelView& view = env_.view;
    if (!view.rowButtons().empty())
        view.rowButtons().front()->setFocus(Qt::OtherFocusReason);
    else
        view.awakeSwitch()->setFocus(Qt::OtherFocusReason);
}

void DevWatchActions::open(const DevWatchListener& listener, const std::string& url) {
    if (!env_.host.enabled() || !env_.host.panelVisible() || env_.view.confirming()) return;
    // The row may be out of date by the time it is clicked. The address opens if the same process
    // still listens on that port and the address worked out now equals the one given.
    const auto fresh = env_.probe->process(listener.process.identity.pid);
    const bool unchanged = fresh && sameProcess(*fresh, listener.process) &&
                           env_.probe->listeningPorts(listener.process.identity.pid).contains(listener.port) &&
                           DevWatchKind::httpURL(listener, env_.probe->desktopApps()) == std::optional(url);
    if (!unchanged) return refuseOpen(serverChangedNote);
    if (!env_.openURL) return refuseOpen(noOpenerNote);
    // The desktop answers later.
    const std::weak_ptr<DevWatchActions*> weak = lifetime_.weak();
    env_.openURL(url, [weak](bool opened) {
        if (const auto alive = weak.lock(); alive && !opened) (*alive)->refuseOpen(noOpenerNote);
    });
}

void DevWatchActions::refuseOpen(const char* why) {
    if (!env_.host.panelVisible()) return;
    env_.host.showMessage(why);
    env_.host.render();
    env_.host.anchor();
}

std::optional<std::string> DevWatchActions::scriptName(const DevWatchProcess& process) {
    // A missing name is cached as well as a found one, so a later call with the same identity
    // returns it without reading the arguments again, until the cache is emptied.
    if (const auto found = scriptNames_.find(process.identity); found != scriptNames_.end()) return found->second;
    std::optional<std::string> name;
    if (DevWatchKind::classify(process, env_.probe->desktopApps()).kind == DevWatchKind::Case::devServer) {
        const auto args = env_.probe->arguments(process.identity.pid);
        // The first argument is the program, so the search starts after it and skips options. From
        // node --inspect src/worker.js comes worker; from node server.js comes nothing, as server
        // is too common to tell projects apart.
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
    // Emptying before the insert holds the cache to 201 entries as processes come and go; dropped
    // names are worked out again when asked for.
    if (scriptNames_.size() >= scriptNameCacheLimit) scriptNames_.clear();
    scriptNames_[process.identity] = name;
    return name;
}

std::optional<DevWatchApp> DevWatchActions::appRecord(const DevWatchRunningApplication& running) const {
    const auto identity = env_.probe->appIdentity(running.pid);
    if (!identity) return std::nullopt;
    DevWatchApp app;
    app.identity = *identity;
    // The name falls back from the localized one to the bundle's file name, so a path ending in
    // Editor.app gives Editor, and at last to App.
    std::string name;
    if (running.localizedName && !running.localizedName->empty())
        name = *running.localizedName;
    else if (running.bundlePath && !running.bundlePath->empty())
        name = std::filesystem::path(*running.bundlePath).stem().string();
    else
        name = "App";
    app.name = DevWatchRows::clean(name);
    app.bundleIdentifier = running.bundleIdentifier;
    app.bundlePath = running.bundlePath.value_or("");
    app.regular = running.regular;
    app.terminated = running.terminated;
    return app;
}

std::optional<DevWatchRunningApplication> DevWatchActions::freshApp(const DevWatchApp& app) {
    if (!env_.apps) return std::nullopt;
    for (const auto& running : env_.apps->list()) {
        if (running.pid != app.identity.pid) continue;
        // The pid alone could belong to a different application by now; the fresh record has to
        // equal the one the caller holds.
        const auto record = appRecord(running);
        if (!record || !(*record == app)) return std::nullopt;
        // The same filter as in runningApps, so an application the list would leave out is not
        // acted on either.
        const auto& policy = env_.probe->policy();
        if (DevWatchApp::filtered({*record}, policy.currentUserID, policy.selfPID, DevWatchApp::ownIdentifier).empty())
            return std::nullopt;
        return running;
    }
    return std::nullopt;
}

DevWatchRows::RunningApps DevWatchActions::runningApps() {
    DevWatchRows::RunningApps result;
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
        // The filter returns records alone, so each is paired with its application by identity;
        // the break keeps one pair for it.
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].identity == app.identity) {
                result.emplace_back(app, runnings[i]);
                break;
            }
        }
    }
    return result;
}

} // namespace quillabode
