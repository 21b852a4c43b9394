/*
 * Turns the watch's current state into the rows of its panel and works out the names those rows
 * carry. The list is rebuilt from the latest sample, the containers, the open stop and quit
 * attempts and the fold flags, then handed to the panel's controls. Buttons act through closures
 * that hold copies of what their row described and go back to the controller to confirm, quit,
 * open or poll; the two fold switches change a flag, render again and place the panel anew.
 * Building the rows is not free of side effects: it fills the script name cache and drops quit
 * attempts for applications that have gone.
 */
#include "DevWatch/DevWatchController.hpp"

#include "DevWatch/DevWatchControllerShared.hpp"
#include "DevWatch/DevWatchKind.hpp"
#include "DevWatch/DevWatchPanel.hpp"
#include "DevWatch/DevWatchPresentation.hpp"
#include "DevWatch/DevWatchProcessListState.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/ControlOrFormat.hpp"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace quillabode {

using DevWatchControllerShared::keyOf;

namespace {

// When the cache holds this many entries, the next process not found in it empties the whole map
// before its own entry goes in, so the size stays at 201 or below without tracking the age of
// entries.
constexpr std::size_t scriptNameCacheLimit = 201;
const char* const separator = "  \u00b7  ";

// "/srv/web//" gives "web", and a path without a slash comes back whole. The loop leaves one
// character standing, so "/" does not shrink to nothing before back() is read; its result is the
// empty string after that slash.
std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

// Names of processes and folders are chosen by other programs. Taking out control and format
// characters keeps line breaks or direction marks in them from disturbing a row, and cleaned names
// can be compared with one another, as the server and helper rows do.
std::string DevWatchController::clean(const std::string& text) { return UnicodeText::withoutControlOrFormat(text); }

// With the home folder "/Users/zoe", "/Users/zoe/web" becomes "~/web" and "/Users/zoe" becomes
// "~".
std::string DevWatchController::shortFolder(const std::string& path) const {
    if (path.empty()) return "Folder unavailable";
    const std::string& home = env_.homeFolder;
    std::string result = path;
    // A matching prefix is not enough: the next character must be a slash, or "/Users/zoey" would
    // turn into "~y". This relies on homeFolder having no slash at its end.
    if (!home.empty() &&
        (path == home || (path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/')))
        result = "~" + path.substr(home.size());
    return clean(result);
}

// Ports 3000 and 8080 give ":3000, :8080", in the container's own order.
std::string DevWatchController::ports(const DevWatchDockerContainer& container) {
    if (container.ports.empty()) return "No published TCP ports";
    std::string text;
    for (std::size_t i = 0; i < container.ports.size(); ++i) {
        if (i > 0) text += ", ";
        text += ":" + std::to_string(container.ports[i]);
    }
    return text;
}

// Picks the most telling name there is: the working folder's last part, then the script's name,
// then the process name. The root and the home folder are passed over because many unrelated
// processes run there and the folder would say nothing about the project.
std::string DevWatchController::project(const DevWatchProcess& process) {
    const std::string& wd = process.workingDirectory;
    if (!wd.empty() && wd != "/" && wd != env_.homeFolder) return clean(lastComponent(wd));
    if (const auto script = scriptName(process)) return clean(*script);
    return clean(process.name);
}

// Takes the first argument after the program that does not start with a dash: "node --inspect
// /srv/web/worker.js" gives "worker". Stems such as "index" or "server" are too common to tell
// projects apart and give none, which sends project() on to the process name.
std::optional<std::string> DevWatchController::scriptName(const DevWatchProcess& process) {
    // A stored none counts as an answer too, so a process without a usable script is not asked for
    // its arguments at each rebuild. The key holds the start time beside the pid, so a reused pid
    // gets its own entry.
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
    // Clearing loses nothing but time: names are worked out again when next asked for.
    if (scriptNames_.size() >= scriptNameCacheLimit) scriptNames_.clear();
    scriptNames_[process.identity] = name;
    return name;
}

// The identity comes from the probe, not from the running application, since a pid alone cannot
// tell a later process from this one. Without an identity there is no record and the application
// is left out. The name falls back from the localized one to the bundle's file name,
// "/Applications/Example.app" giving "Example", and then to "App".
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

// Finds the live application behind a record a row copied earlier. The pid may belong to another
// program by now, so a new record is built and must equal the old one; a mismatch ends the search
// with none.
std::optional<DevWatchRunningApplication> DevWatchController::freshApp(const DevWatchApp& app) {
    if (!env_.apps) return std::nullopt;
    for (const auto& running : env_.apps->list()) {
        if (running.pid != app.identity.pid) continue;
        const auto record = appRecord(running);
        if (!record || !(*record == app)) return std::nullopt;
        const auto& policy = env_.probe->policy();
        // The same filter as in runningApps(), applied to the present state, so an application
        // that would no longer be listed is not handed back either.
        if (DevWatchApp::filtered({*record}, policy.currentUserID, policy.selfPID, DevWatchApp::ownIdentifier).empty())
            return std::nullopt;
        return running;
    }
    return std::nullopt;
}

// Pairs each listed application's record with its running counterpart, which carries the icon. The
// filter works on records alone, so the counterparts are found again by identity afterwards.
std::vector<std::pair<DevWatchApp, DevWatchRunningApplication>> DevWatchController::runningApps() {
    std::vector<std::pair<DevWatchApp, DevWatchRunningApplication>> result;
    if (!env_.apps) return result;
    std::vector<DevWatchApp> records;
    std::vector<DevWatchRunningApplication> runnings;
    for (const auto& running : env_.apps->list()) {
        if (!running.regular) continue;
        // Both lists grow together, and just when a record exists, so the same index means the
        // same application in the lookup below.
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
    // Two clocks: the uptime is measured against the stop gates, quit attempts and the message's
    // end, while the date is for telling how long a process has run. They are read once so that
    // the whole list agrees on the moment.
    const double now = env_.clock.uptime();
    const Date date = env_.clock.now();
    // The closures below hold this handle instead of the controller itself; one that runs after
    // the controller is gone fails to lock it and does nothing.
    const std::weak_ptr<DevWatchController*> weak = lifetime_.weak();
    const auto& policy = env_.probe->policy();
    std::vector<DevWatchPanelRow> rows;
    auto section = [&rows](const std::string& title) {
        DevWatchPanelRow row;
        row.title = title;
        row.section = true;
        rows.push_back(std::move(row));
    };

    // A failed listing must not look like an absence of servers, so the retry row stands alone and
    // the other sections and the message are skipped. No sample yet is a different case and goes
    // on to the full list.
    if (snapshot_ && !snapshot_->enumerationSucceeded) {
        DevWatchPanelRow row;
        row.title = DevWatchProcessListState(false).emptyTitle();
        row.identity = "process-list-retry";
        row.actionTitle = "Retry";
        // Off while a sample runs, since poll() would not start a second one.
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
        // A gate exists once a stop was tried. No refusal means force is allowed now; a refusal
        // after a delivered stop means the process is still being given time, shown as a disabled
        // "Stopping"; a refusal without a delivered stop leaves the plain "Stop".
        if (const auto gate = gates_.find(keyOf(listener)); gate != gates_.end()) {
            const auto refusal = gate->second.forceRefusal(process, {listener.port}, policy, now);
            force = !refusal;
            stopping = refusal && gate->second.stopDeliveredAt();
        }
        const std::string name = clean(process.name);
        const std::string projectName = project(process);
        DevWatchPanelRow row;
        row.title = ":" + std::to_string(listener.port) + "  " + projectName;
        // Avoids showing the same word twice. A "node" process in "/Users/zoe/web" has "web" in
        // its title, so "node" goes before the folder here; where the title already fell back to
        // the process name, the folder stands alone.
        row.detail = projectName == name ? shortFolder(process.workingDirectory)
                                         : name + separator + shortFolder(process.workingDirectory);
        const auto& idle = tracker_.idleServers();
        const bool quiet = std::find(idle.begin(), idle.end(), process.identity) != idle.end();
        row.meta = DevWatchPresentation::serverMeta(process.uptime(date), quiet);
        // The port is part of the identity because one process may listen on several, each with
        // its own row.
        row.identity = std::to_string(process.identity.pid) + ":" +
                       std::to_string(process.identity.startedAtMicroseconds) + ":" + std::to_string(listener.port);
        row.actionTitle = force ? "Force" : stopping ? "Stopping" : "Stop";
        row.enabled = !actionBusy_ && !stopping && policy.canManage(process);
        // The force choice is captured with the row, so a click asks for what the label said even
        // if the gate has moved on since.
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
    // The state is none before the first sample and true after a sample without dev servers; a
    // failed one has already returned above.
    if (devListeners.empty()) {
        const DevWatchProcessListState state(snapshot_ ? std::optional<bool>(snapshot_->enumerationSucceeded)
                                                       : std::nullopt);
        DevWatchPanelRow row;
        row.title = state.emptyTitle();
        row.detail = state.emptyDetail();
        rows.push_back(std::move(row));
    }

    // A status text keeps the section in view even when the engine is not available, so the reason
    // can still be read.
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
    // While folded, the running applications are not listed or looked up at all, which spares that
    // work on each rebuild.
    if (!showApps_) {
        DevWatchPanelRow row;
        row.title = "Force quit an app\u2026";
        row.identity = "apps-expand";
        row.openHint.reset();
        row.openLabel = "Show running apps";
        // The flag must change before render(), which reads it, and anchor() comes last so the
        // panel is placed with its new rows.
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
        // Attempts whose application is no longer listed are forgotten before the loop looks them
        // up. The identity includes the start time, so an application started again begins with a
        // plain "Quit".
        std::erase_if(quitAttempts_, [&](const auto& entry) {
            return std::none_of(apps.begin(), apps.end(),
                                [&](const auto& pair) { return pair.first.identity == entry.first; });
        });
        DevWatchPanelRow list;
        list.identity = "apps-list";
        // Creates the empty list first; the rows below are pushed through the optional, which must
        // hold a value by then.
        list.children.emplace();
        for (const auto& [app, running] : apps) {
            const auto attempt = quitAttempts_.find(app.identity);
            // An attempt that does not allow force yet shows as "Quitting…" and disabled; without
            // an attempt the button is "Quit".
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

    // The threshold is tested before rounding: 49.6 would print as 50% but is left out. Of those
    // that pass, the first two in the snapshot's order are shown, with no sorting here.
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
        // A linear search instead of a map keeps the groups in order of first appearance.
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (found == groups.end()) {
            groups.emplace_back(key, std::vector<std::pair<DevWatchListener, DevWatchKind>>{});
            // Adding to the vector may move its elements, so the iterator is taken anew.
            found = groups.end() - 1;
        }
        found->second.push_back(entry);
    }
    if (!groups.empty()) {
        DevWatchPanelRow header;
        header.title = "APP HELPERS";
        header.section = true;
        // Counts groups, not listeners: one application with three ports reads "Show 1 app
        // helper".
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
            // Compares by the user's language rules, ignoring case; names that compare equal keep
            // their earlier order.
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
                // A group is created together with its first member, so front() exists, and that
                // member's kind decides the text for the whole group.
                row.detail = members.front().second.kind == DevWatchKind::Case::system
                                 ? "Part of the system"
                                 : "Restarts on its own. Quit the app to close it.";
                rows.push_back(std::move(row));
            }
        }
    }

    // An expired message is not cleared here, just left out from the moment messageUntil_ is
    // reached.
    if (message_ && now < messageUntil_) {
        DevWatchPanelRow row;
        row.title = *message_;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Replaces the rows as a whole, so a flag or attempt changed beforehand shows without updating
// single rows.
void DevWatchController::render() { panel_->controls->update(rows(), panelStatus(), keepAwake_.isOn()); }

} // namespace quillabode
