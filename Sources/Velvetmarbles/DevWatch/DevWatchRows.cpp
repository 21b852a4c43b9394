/*
 * Turns one moment of the watch's state into the panel's rows, in display order. A failed process
 * listing ends the build at once with a single retry row; otherwise the listeners are split in one
 * pass into developer processes and the rest, and later sections draw on those two lists. The
 * small text functions shape names, folders and ports, passing process names and folder paths
 * through clean. Buttons and links capture copies of their listener, container or app, so a click
 * does not depend on the state's references still being there.
 */
#include "DevWatch/DevWatchRows.hpp"

#include "DevWatch/DevWatchControllerShared.hpp"
#include "DevWatch/DevWatchKind.hpp"
#include "DevWatch/DevWatchPresentation.hpp"
#include "DevWatch/DevWatchProcessListState.hpp"
#include "Foundation/ControlOrFormat.hpp"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <cmath>

namespace quillabode::DevWatchRows {

using DevWatchControllerShared::keyOf;
using DevWatchControllerShared::lastComponent;

namespace {

const char* const separator = "  \u00b7  ";

} // namespace

std::string clean(const std::string& text) { return UnicodeText::withoutControlOrFormat(text); }

std::string shortFolder(const std::string& path, const std::string& homeFolder) {
    if (path.empty()) return "Folder unavailable";
    const std::string& home = homeFolder;
    std::string result = path;
    // The slash test keeps sibling folders apart: with home "/home/me", "/home/me/site" becomes
    // "~/site" and home itself "~", while "/home/menu" stays whole. An empty home is skipped,
    // since otherwise every absolute path would match it and gain a "~".
    if (!home.empty() &&
        (path == home || (path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/')))
        result = "~" + path.substr(home.size());
    return clean(result);
}

// Keeps the container's own port order, so 8080 and 443 give ":8080, :443".
std::string ports(const DevWatchDockerContainer& container) {
    if (container.ports.empty()) return "No published TCP ports";
    std::string text;
    for (std::size_t i = 0; i < container.ports.size(); ++i) {
        if (i > 0) text += ", ";
        text += ":" + std::to_string(container.ports[i]);
    }
    return text;
}

std::string project(const DevWatchProcess& process, const std::string& homeFolder,
                    const std::function<std::optional<std::string>(const DevWatchProcess&)>& scriptName) {
    const std::string& wd = process.workingDirectory;
    // The root and the home folder say nothing about a project, so a process started there falls
    // through to its script and then to its own name.
    if (!wd.empty() && wd != "/" && wd != homeFolder) return clean(lastComponent(wd));
    // An empty std::function throws when called, so a missing lookup is treated like a lookup that
    // found nothing.
    if (const auto script = scriptName ? scriptName(process) : std::nullopt) return clean(*script);
    return clean(process.name);
}

std::vector<DevWatchPanelRow> build(const State& state, const Callbacks& callbacks) {
    const double now = state.now;
    const Date date = state.date;
    const auto& policy = state.policy;
    const auto& snapshot = state.snapshot;
    const auto kindOf = [&state](const DevWatchProcess& process) {
        return DevWatchKind::classify(process, state.desktopApps);
    };
    // Hides the namespace function of the same name, so the rest of build passes only a path. The
    // call inside must stay qualified, or it would name the lambda being declared.
    const auto shortFolder = [&state](const std::string& path) {
        return DevWatchRows::shortFolder(path, state.homeFolder);
    };
    std::vector<DevWatchPanelRow> rows;
    auto section = [&rows](const std::string& title) {
        DevWatchPanelRow row;
        row.title = title;
        row.section = true;
        rows.push_back(std::move(row));
    };

    // Only a listing that was tried and failed stops here, and then no other section nor the
    // message is shown. A snapshot not yet taken goes on, and its dev server section gets a
    // placeholder row.
    if (snapshot && !snapshot->enumerationSucceeded) {
        DevWatchPanelRow row;
        row.title = DevWatchProcessListState(false).emptyTitle();
        row.identity = "process-list-retry";
        row.actionTitle = "Retry";
        // Retry is off while a poll is under way or another action is busy.
        row.enabled = !state.inFlight && !state.actionBusy;
        row.action = callbacks.poll;
        rows.push_back(std::move(row));
        return rows;
    }

    std::vector<DevWatchListener> devListeners;
    // The kind is kept with the listener so that the grouping further down need not classify it
    // again.
    std::vector<std::pair<DevWatchListener, DevWatchKind>> otherListeners;
    if (snapshot) {
        for (const auto& listener : snapshot->listeners) {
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
        // A gate exists once something has been recorded for this listener. No refusal means force
        // is allowed now and the button reads "Force"; a refusal after a delivered stop reads
        // "Stopping" and disables it. With no gate, or a refusal before any stop was delivered, it
        // stays "Stop".
        if (const auto gate = state.gates.find(keyOf(listener)); gate != state.gates.end()) {
            const auto refusal = gate->second.forceRefusal(process, {listener.port}, policy, now);
            force = !refusal;
            stopping = refusal && gate->second.stopDeliveredAt();
        }
        const std::string name = clean(process.name);
        const std::string projectName = project(process, state.homeFolder, state.scriptName);
        DevWatchPanelRow row;
        row.title = ":" + std::to_string(listener.port) + "  " + projectName;
        // When the project fell back to the process name, the name is already in the title, so the
        // detail shows the folder alone.
        row.detail = projectName == name ? shortFolder(process.workingDirectory)
                                         : name + separator + shortFolder(process.workingDirectory);
        const auto& idle = state.idleServers;
        const bool quiet = std::find(idle.begin(), idle.end(), process.identity) != idle.end();
        row.meta = DevWatchPresentation::serverMeta(process.uptime(date), quiet);
        // The start time tells a reused pid from the earlier process, and the port separates two
        // listeners of one process: pid 412 on 3000 and 3001 gives two identities.
        row.identity = std::to_string(process.identity.pid) + ":" +
                       std::to_string(process.identity.startedAtMicroseconds) + ":" + std::to_string(listener.port);
        row.actionTitle = force ? "Force" : stopping ? "Stopping" : "Stop";
        row.enabled = !state.actionBusy && !stopping && policy.canManage(process);
        // The force flag is fixed at build time, so the click asks for what the button's label
        // said.
        row.action = [confirmStop = callbacks.confirmStop, listener, force] { confirmStop(listener, force); };
        // Only a listener with a web address becomes click-to-open; others keep just the button.
        if (const auto url = DevWatchKind::httpURL(listener, state.desktopApps)) {
            row.open = [openServer = callbacks.open, listener, url = *url] { openServer(listener, url); };
        }
        rows.push_back(std::move(row));
    }
    if (devListeners.empty()) {
        // A failed listing has already returned, so this is either true or nothing: listed without
        // finding dev servers, or not listed yet.
        const DevWatchProcessListState list(snapshot ? std::optional<bool>(snapshot->enumerationSucceeded)
                                                     : std::nullopt);
        DevWatchPanelRow row;
        row.title = list.emptyTitle();
        row.detail = list.emptyDetail();
        rows.push_back(std::move(row));
    }

    // A status text brings the section up even without the engine's socket, so that the text has a
    // row to stand in.
    if (state.dockerAvailable || !state.dockerStatus.empty()) {
        section("DOCKER");
        for (const auto& container : state.containers) {
            DevWatchPanelRow row;
            row.title = container.name + separator + ports(container);
            row.detail = container.projectDirectory ? shortFolder(*container.projectDirectory) : container.image;
            row.identity = container.id;
            row.actionTitle = "Stop";
            row.enabled = !state.actionBusy;
            row.action = [confirmContainer = callbacks.confirmContainer, container] { confirmContainer(container); };
            rows.push_back(std::move(row));
        }
        if (state.containers.empty()) {
            DevWatchPanelRow row;
            row.title = state.dockerStatus.empty() ? "No running containers" : state.dockerStatus;
            rows.push_back(std::move(row));
        }
    }

    section("APPS");
    if (!state.showApps) {
        DevWatchPanelRow row;
        row.title = "Force quit an app\u2026";
        row.identity = "apps-expand";
        row.openHint.reset();
        row.openLabel = "Show running apps";
        row.open = callbacks.showApps;
        rows.push_back(std::move(row));
    } else {
        const auto& quitAttempts = state.quitAttempts;
        DevWatchPanelRow list;
        list.identity = "apps-list";
        // Must exist before the loop: children is an optional, and pushing into it through the
        // arrow while it is empty would be undefined.
        list.children.emplace();
        for (const auto& [app, running] : state.apps) {
            const auto attempt = quitAttempts.find(app.identity);
            // An earlier quit that may now be forced offers "Force quit"; one that may not yet be
            // forced shows "Quitting…" with the button off. An app without an attempt gets a plain
            // "Quit".
            const bool canForce = attempt != quitAttempts.end() && attempt->second.canForce(app, now);
            const bool quitting = attempt != quitAttempts.end() && !canForce;
            DevWatchPanelRow row;
            row.title = app.name;
            // The prefix keeps an app apart from a dev server row that has the same pid and start
            // time.
            row.identity =
                "app:" + std::to_string(app.identity.pid) + ":" + std::to_string(app.identity.startedAtMicroseconds);
            row.actionTitle = canForce ? "Force quit" : quitting ? "Quitting\u2026" : "Quit";
            row.enabled = !quitting && !state.actionBusy;
            row.action = [quit = callbacks.quit, app = app, canForce] { quit(app, canForce); };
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
    if (snapshot)
        for (const auto& usage : snapshot->usages)
            if (usage.cpuPercent >= 50.0) busy.push_back(usage);
    if (!busy.empty()) {
        section("BUSY RIGHT NOW");
        // At most two rows, the first two in the snapshot's order rather than the two highest.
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
    // Grouping goes by the cleaned name, so names that differ only in control characters fall
    // together. The linear search keeps groups in the order they were first met.
    for (const auto& entry : otherListeners) {
        const std::string key = entry.second.kind == DevWatchKind::Case::appHelper ? clean(entry.second.app)
                                                                                   : clean(entry.first.process.name);
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (found == groups.end()) {
            groups.emplace_back(key, std::vector<std::pair<DevWatchListener, DevWatchKind>>{});
            // Adding a group can move the vector's storage, and found was the end iterator, so it
            // has to be set anew before use.
            found = groups.end() - 1;
        }
        found->second.push_back(entry);
    }
    if (!groups.empty()) {
        DevWatchPanelRow header;
        header.title = "APP HELPERS";
        header.section = true;
        // Counts groups, not listeners: one app holding three ports reads "Show 1 app helper". The
        // header is built by hand because the section helper pushes its row before an action could
        // be added.
        header.actionTitle =
            state.showAll ? std::string("Hide app helpers")
                          : "Show " + std::to_string(groups.size()) + " app helper" + (groups.size() == 1 ? "" : "s");
        header.action = callbacks.toggleAppHelpers;
        rows.push_back(std::move(header));
        if (state.showAll) {
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            // Sorted only when the groups are shown. Names that compare equal, such as two
            // differing only in case, keep their snapshot order.
            std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
                return collator.compare(QString::fromStdString(a.first), QString::fromStdString(b.first)) < 0;
            });
            for (const auto& [key, members] : groups) {
                std::vector<std::uint16_t> ports;
                for (const auto& member : members)
                    ports.push_back(member.first.port);
                // Ports are put in numeric order, so 8080 and 3000 read ":3000, :8080"; a port
                // found on two listeners is listed twice.
                std::sort(ports.begin(), ports.end());
                std::string list;
                for (std::size_t i = 0; i < ports.size(); ++i)
                    list += (i > 0 ? ", :" : ":") + std::to_string(ports[i]);
                DevWatchPanelRow row;
                row.title = key + separator + list;
                // The group's first member decides the text. There is one in every group, since a
                // group is created only to receive an entry.
                row.detail = members.front().second.kind == DevWatchKind::Case::system
                                 ? "Part of the system"
                                 : "Restarts on its own. Quit the app to close it.";
                rows.push_back(std::move(row));
            }
        }
    }

    // The message ends exactly at messageUntil: with a limit of 20, it shows at 19.9 and is gone
    // at 20.
    if (state.message && now < state.messageUntil) {
        DevWatchPanelRow row;
        row.title = *state.message;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace quillabode::DevWatchRows
