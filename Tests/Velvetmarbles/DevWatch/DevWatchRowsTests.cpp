/*
 * Feeds hand-built processes, containers and apps to the DevWatch row functions and checks the
 * texts and actions that come out. The first two tests call the text helpers directly, with a
 * fixed home folder where one is needed. The last test passes a whole State and a set of recording
 * callbacks to build, looks up rows by title and fires their actions. One ordered list of strings
 * then shows which callback each button reached and with what arguments.
 */
#include "DevWatch/DevWatchRows.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::DevWatchRows;
using Strings = std::vector<std::string>;

namespace {

const std::string home = "/home/ann";

// The third identity value grows with the pid, so processes 900 and 901 differ there too, while
// 501 equals the first value of the policy in the last test.
DevWatchProcess rowProcess(std::int32_t pid, const std::string& name, const std::string& folder) {
    DevWatchProcess p;
    p.identity = {pid, 501, 1'700'000'000'000'000ULL + std::uint64_t(pid)};
    p.name = name;
    p.executablePath = "/usr/bin/" + name;
    p.workingDirectory = folder;
    return p;
}

// A row's own title is compared before those of its children, and the first match wins. The
// pointer refers to data held by the passed rows, so they must outlive it. An unknown title gives
// nullptr.
const DevWatchPanelRow* find(const std::vector<DevWatchPanelRow>& rows, const std::string& title) {
    for (const auto& row : rows) {
        if (row.title == title) return &row;
        if (row.children)
            for (const auto& child : *row.children)
                if (child.title == title) return &child;
    }
    return nullptr;
}

} // namespace

TEST(DevWatchRows, TextOperations) {
    // /home/anna shares its first characters with the home folder but not a whole path component,
    // so it must stay as it is; swapping the bare prefix would give ~a/site. The last pair expects
    // a control character to be dropped.
    const std::pair<const char*, const char*> folders[] = {
        {"/home/ann/site", "~/site"}, {"/home/anna/site", "/home/anna/site"}, {"/home/ann", "~"},
        {"", "Folder unavailable"},   {"/srv/a\x07pp", "/srv/app"},
    };
    for (const auto& [path, shown] : folders)
        EXPECT_EQ(shortFolder(path, home), shown) << path;
    // The tab and the zero width space vanish without a replacement, while the outer spaces and
    // the accented letter stay: cleaning neither trims nor reduces text to ASCII.
    EXPECT_EQ(clean("  a\tb\u200Bc\u00e9 "), "  abc\u00e9 ");
    EXPECT_EQ(clean(""), "");
    EXPECT_EQ(ports(DevWatchDockerContainer{}), "No published TCP ports");
    DevWatchDockerContainer container;
    container.ports = {8080, 5432};
    EXPECT_EQ(ports(container), ":8080, :5432");
}

TEST(DevWatchRows, AProjectIsItsFolderElseItsScriptElseItsName) {
    int asked = 0;
    // Counts its calls, so the test can tell whether the script was consulted at all. The control
    // character in its answer must not reach the project name.
    const auto vite = [&asked](const DevWatchProcess&) -> std::optional<std::string> {
        ++asked;
        return "vi\x07te";
    };
    EXPECT_EQ(project(rowProcess(900, "node", "/home/ann/shop/"), home, vite), "shop");
    EXPECT_EQ(asked, 0) << "a folder that names the project needs no script";
    // None of these folders names a project, so each one falls through to the script and raises
    // asked by one, from 0 to 3.
    for (const char* folder : {"", "/", "/home/ann"})
        EXPECT_EQ(project(rowProcess(900, "node", folder), home, vite), "vite") << folder;
    EXPECT_EQ(asked, 3);
    const auto none = [](const DevWatchProcess&) -> std::optional<std::string> { return std::nullopt; };
    // The literal is split because a hex escape swallows every hex digit after it, and d and e are
    // hex digits.
    EXPECT_EQ(project(rowProcess(900, std::string("no\x1b") + "de", "/"), home, none), "node");
}

TEST(DevWatchRows, EachButtonCallsItsOwnActionWithItsRow) {
    const DevWatchSafetyPolicy policy{501, 42, std::nullopt};
    const DevWatchProcess node = rowProcess(900, "node", "/home/ann/shop");
    const DevWatchProcess vite = rowProcess(901, "node", "/home/ann/blog");
    DevWatchSnapshot sample;
    sample.enumerationSucceeded = true;
    sample.listeners = {{node, 3000}, {vite, 5173}};
    // This takes a copy, so the listeners have to be filled in before it.
    const std::optional<DevWatchSnapshot> snapshot = sample;

    // The server on 3000 was asked to stop at 100 and still listens after the grace interval.
    DevWatchTerminationGate gate(DevWatchProcessConfirmation(sample.listeners[0]), 5.0);
    ASSERT_FALSE(gate.authorizeStop(node, {3000}, policy));
    // With an interval of 5.0 and a State time of 106, 6 have passed since 100, which turns this
    // row's button into Force.
    gate.recordStopResult(true, 100);
    // The gate is filed under identity and port together. The server on 5173 has no entry and so
    // keeps the plain stop.
    const DevWatchGates gates{{{node.identity, 3000}, gate}};

    DevWatchDockerContainer web;
    web.id = std::string(64, '2');
    web.name = "web";
    web.ports = {8080};
    const std::vector<DevWatchDockerContainer> containers{web};
    DevWatchApp xterm;
    xterm.identity = {700, 501, 1'699'999'000'000'000ULL};
    xterm.name = "XTerm";
    xterm.regular = true;
    const RunningApps apps{{xterm, DevWatchRunningApplication{700, "XTerm", std::nullopt, "/usr/bin/xterm", true}}};
    const QuitAttempts quitAttempts;
    const std::vector<DevWatchProcessIdentity> idle;
    const std::string noStatus;
    const std::optional<std::string> noMessage;

    const State state{.now = 106,
                      .date = Date::fromUnix(1'700'000'660),
                      .snapshot = snapshot,
                      .gates = gates,
                      .idleServers = idle,
                      .policy = policy,
                      .homeFolder = home,
                      .dockerAvailable = true,
                      .containers = containers,
                      .dockerStatus = noStatus,
                      .showApps = true,
                      .apps = apps,
                      .quitAttempts = quitAttempts,
                      .message = noMessage};
    Strings calls;
    // Each callback writes its arguments into the text, so a button wired to the wrong row or the
    // wrong force flag shows up in calls.
    const Callbacks callbacks{
        .poll = [&] { calls.push_back("poll"); },
        .confirmStop =
            [&](const DevWatchListener& listener, bool force) {
                calls.push_back("stop :" + std::to_string(listener.port) + (force ? " by force" : ""));
            },
        .open = [&](const DevWatchListener& listener,
                    const std::string& url) { calls.push_back("open :" + std::to_string(listener.port) + " " + url); },
        .confirmContainer =
            [&](const DevWatchDockerContainer& container) { calls.push_back("stop " + container.name); },
        .quit = [&](const DevWatchApp& app,
                    bool force) { calls.push_back("quit " + app.name + (force ? " by force" : "")); },
        .showApps = [&] { calls.push_back("show apps"); },
        .toggleAppHelpers = [&] { calls.push_back("app helpers"); },
    };
    const auto rows = build(state, callbacks);

    const auto* shop = find(rows, ":3000  shop");
    const auto* blog = find(rows, ":5173  blog");
    const auto* container = find(rows, "web  \u00b7  :8080");
    const auto* app = find(rows, "XTerm");
    // The pointers are dereferenced below, so a missing row has to end the test here.
    ASSERT_TRUE(shop && blog && container && app);
    EXPECT_EQ(shop->actionTitle, "Force");
    shop->action();
    blog->action();
    ASSERT_TRUE(shop->open);
    shop->open();
    container->action();
    app->action();
    // The whole list is compared in order, so an extra call, such as a poll set off by a button,
    // would fail as well.
    EXPECT_EQ(calls, (Strings{"stop :3000 by force", "stop :5173", "open :3000 http://localhost:3000", "stop web",
                              "quit XTerm"}));
}
