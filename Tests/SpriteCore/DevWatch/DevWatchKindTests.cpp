/*
 * Checks the rules that turn listening processes and installed applications into what the user is
 * shown: the kind of a process, its link, the application it belongs to, the pose of the sprite
 * and the short texts. Nearly all of it is plain input and expected output, with clock times
 * passed in as numbers, so nothing has to sleep. The exception is the loading of desktop files,
 * which builds a small folder tree on disk and runs on a second thread with a time limit.
 * Processes come from one helper that varies just the name, the program path and the pid.
 */
#include "DevWatch/DevWatchKind.hpp"
#include "DevWatch/DevWatchPose.hpp"
#include "DevWatch/DevWatchPresentation.hpp"
#include "DevWatch/DevWatchProcessListState.hpp"
#include "DevWatch/DevWatchRelaunchWatch.hpp"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillabode;
using KindCase = DevWatchKind::Case;

namespace {

// The remaining fields are the same for every process made here, so a difference between two
// results comes from the pid, the name or the path.
DevWatchProcess process(std::string name, std::string exe, std::int32_t pid = 500) {
    return {{pid, 1000, 77}, std::move(name), std::move(exe), "/home/ann/app"};
}

} // namespace

// The rows fix which rule wins when several could apply. Known servers and databases come before
// applications, so `node` under /opt/spotify/ is a dev server and `postgres` inside an application
// bundle is a database. A row named `x` shows that the file name in the path is enough when the
// process name says nothing. For nested bundles the outer one gives the name, and a bundle with an
// empty name counts for nothing.
TEST(DevWatchKind, Classify) {
    // An entry ending in a slash claims what lies below that folder, while one without a slash
    // claims just that program. That is why `kdeconnectd-x` stays a tool although its path begins
    // with a listed one.
    const DevWatchDesktopApps apps({{"/opt/spotify/", "Spotify"}, {"/usr/bin/kdeconnectd", "KDE Connect"}});
    struct Row {
        const char* name;
        const char* exe;
        DevWatchKind kind;
    } const rows[] = {
        {"Node", "/usr/local/bin/node", DevWatchKind::of(KindCase::devServer)},
        {"python3.12", "/usr/bin/python3.12", DevWatchKind::of(KindCase::devServer)},
        {"x", "/usr/bin/python3.11", DevWatchKind::of(KindCase::devServer)},
        {"python2.7", "/usr/bin/python2.7", DevWatchKind::of(KindCase::tool)},
        {"postgres", "/Applications/Postgres.app/Contents/MacOS/postgres", DevWatchKind::of(KindCase::database)},
        {"clickhouse-serv", "/usr/bin/clickhouse-server", DevWatchKind::of(KindCase::database)},
        {"Editor", "/Applications/Editor.app/Contents/MacOS/Editor", DevWatchKind::appHelper("Editor")},
        {"helper", "/Applications/Editor.app/Contents/Editor Agent.app/helper", DevWatchKind::appHelper("Editor")},
        {"x", "/Applications/.app/x", DevWatchKind::of(KindCase::tool)},
        {"x", "/System/Applications/Mail.app/x", DevWatchKind::appHelper("Mail")},
        {"sshd", "/usr/sbin/sshd", DevWatchKind::of(KindCase::system)},
        {"x", "/usr/local/sbin/x", DevWatchKind::of(KindCase::tool)},
        {"x", "/usr/lib/systemd/systemd-resolved", DevWatchKind::of(KindCase::system)},
        {"x", "", DevWatchKind::of(KindCase::tool)},
        {"spotify", "/opt/spotify/spotify", DevWatchKind::appHelper("Spotify")},
        {"kdeconnectd", "/usr/bin/kdeconnectd", DevWatchKind::appHelper("KDE Connect")},
        {"kdeconnect-x", "/usr/bin/kdeconnectd-x", DevWatchKind::of(KindCase::tool)},
        {"node", "/opt/spotify/node", DevWatchKind::of(KindCase::devServer)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DevWatchKind::classify(process(row.name, row.exe), &apps), row.kind) << row.name << " " << row.exe;
    // The application list is optional. Without it the same process falls back to a plain tool.
    EXPECT_EQ(DevWatchKind::classify(process("spotify", "/opt/spotify/spotify")), DevWatchKind::of(KindCase::tool))
        << "without the installed applications";
    EXPECT_TRUE(DevWatchKind::of(KindCase::database).canOfferStop());
    EXPECT_FALSE(DevWatchKind::appHelper("x").canOfferStop());
    EXPECT_FALSE(DevWatchKind::of(KindCase::system).isDeveloperProcess());
}

// A link needs both a fitting kind and a fitting port. `node` on 5432 gets none because of the
// port, and `postgres` on 8080 gets none because of its kind. An unknown tool does get a link on
// an ordinary port, but port 0 gives none.
TEST(DevWatchKind, LocalhostLinks) {
    const auto url = [](const char* name, const char* exe, std::uint16_t port) {
        return DevWatchKind::httpURL({process(name, exe), port});
    };
    EXPECT_EQ(url("node", "/usr/bin/node", 3000), "http://localhost:3000");
    EXPECT_EQ(url("node", "/usr/bin/node", 5432), std::nullopt);
    EXPECT_EQ(url("tool", "/usr/bin/tool", 8080), "http://localhost:8080");
    EXPECT_EQ(url("postgres", "/usr/bin/postgres", 8080), std::nullopt);
    EXPECT_EQ(url("node", "/usr/bin/node", 0), std::nullopt);
    EXPECT_EQ(url("sshd", "/usr/sbin/sshd", 8080), std::nullopt);
    // These ports are refused whatever the process is, which the loop shows with a tool that would
    // otherwise get a link.
    for (std::uint16_t port : {5432, 5433, 3306, 33060, 27017, 27018, 27019, 6379, 6380, 11211, 9042, 26257})
        EXPECT_EQ(url("tool", "/usr/bin/tool", port), std::nullopt) << port;
}

// Only the keys of the `[Desktop Entry]` group count, and a translated name such as `Name[de]`
// does not replace the plain one. The command is cut down to its program: `spotify %U` gives
// `spotify`, and inside quotes spaces are kept and an escaped quote becomes a plain one. `TryExec`
// serves when there is no `Exec`. An unterminated quote rejects the whole entry instead of
// yielding half a path.
TEST(DevWatchDesktopEntry, Parse) {
    struct Row {
        const char* what;
        const char* text;
        std::optional<DevWatchDesktopEntry> entry;
    } const rows[] = {
        {"plain", "[Desktop Entry]\nType=Application\nName=Spotify\nName[de]=Spotify DE\nExec=spotify %U\n",
         DevWatchDesktopEntry{"Spotify", "spotify"}},
        {"quoted program", "[Desktop Entry]\nType=Application\nName=A\nExec=\"/opt/My App/run\\\"x\" --flag\n",
         DevWatchDesktopEntry{"A", "/opt/My App/run\"x"}},
        {"try-exec only", "[Desktop Entry]\nType=Application\nName=B\nTryExec=/usr/bin/b\n",
         DevWatchDesktopEntry{"B", "/usr/bin/b"}},
        {"another group's keys",
         "[Desktop Action new]\nName=New\nExec=x\n[Desktop Entry]\nType=Application\nName=C\nExec=c\n",
         DevWatchDesktopEntry{"C", "c"}},
        {"carriage returns and spaces", "[Desktop Entry]\r\nType = Application\r\nName = D \r\nExec = d -x\r\n",
         DevWatchDesktopEntry{"D", "d"}},
        {"a link", "[Desktop Entry]\nType=Link\nName=L\nExec=l\n", std::nullopt},
        {"hidden", "[Desktop Entry]\nType=Application\nName=H\nExec=h\nHidden=true\n", std::nullopt},
        {"no name", "[Desktop Entry]\nType=Application\nExec=h\n", std::nullopt},
        {"unterminated quote", "[Desktop Entry]\nType=Application\nName=Q\nExec=\"/opt/q\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DevWatchDesktopEntry::parse(row.text), row.entry) << row.what;
}

// Turns a program path into the widest claim that is still the application's own. A private folder
// such as /opt/spotify/ is claimed whole, so helpers beside the program are recognised too. A
// program in a shared folder is claimed alone, and general launchers such as `env` and `flatpak`
// give no entry, because they start programs of many applications.
TEST(DevWatchDesktopApps, EntriesAndLookup) {
    using Entry = DevWatchDesktopApps::Entry;
    EXPECT_EQ(DevWatchDesktopApps::entryFor("/opt/spotify/spotify", "Spotify"), (Entry{"/opt/spotify/", "Spotify"}));
    EXPECT_EQ(DevWatchDesktopApps::entryFor("/usr/lib/firefox-esr/firefox-esr", "Firefox"),
              (Entry{"/usr/lib/firefox-esr/", "Firefox"}));
    EXPECT_EQ(DevWatchDesktopApps::entryFor("/usr/lib/x86_64-linux-gnu/libexec/x", "X"),
              (Entry{"/usr/lib/x86_64-linux-gnu/libexec/x", "X"}))
        << "a shared folder claims nothing but the program";
    EXPECT_EQ(DevWatchDesktopApps::entryFor("/usr/bin/code", "Code"), (Entry{"/usr/bin/code", "Code"}));
    EXPECT_EQ(DevWatchDesktopApps::entryFor("/usr/bin/env", "Anything"), std::nullopt);
    EXPECT_EQ(DevWatchDesktopApps::entryFor("/usr/bin/flatpak", "Anything"), std::nullopt);
    EXPECT_EQ(DevWatchDesktopApps::entryFor("relative", "R"), std::nullopt);

    // Entries overlap on purpose. /opt/suite/lib/helper lies under both /opt/ and /opt/suite/ and
    // goes to the longer one, while /opt/other is left to the wide entry.
    const DevWatchDesktopApps apps({{"/opt/", "Wide"}, {"/opt/suite/", "Suite"}, {"/opt/suite/bin/tool", "Tool"}});
    EXPECT_EQ(apps.appName("/opt/suite/lib/helper"), "Suite") << "the longest folder wins";
    EXPECT_EQ(apps.appName("/opt/suite/bin/tool"), "Tool") << "an exact path wins over folders";
    EXPECT_EQ(apps.appName("/opt/other"), "Wide");
    EXPECT_EQ(apps.appName("/usr/bin/x"), std::nullopt);
}

// Builds data folders and a program folder below a temporary root, then loads them as the real
// ones would be. Several files are there to be passed over, and exactly one entry must remain.
TEST(DevWatchDesktopApps, LoadsInstalledFilesThroughThePath) {
    char pattern[] = "/tmp/devwatch-apps-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    // The stream is a temporary, so the file is written and closed at the end of that statement,
    // before its mode is changed. Parent folders are created as needed.
    const auto write = [](const std::filesystem::path& path, const std::string& text, bool executable = false) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        if (executable) ::chmod(path.c_str(), 0755);
    };
    write(root / "opt/suite/suite", "#!/bin/sh\n", true);
    write(root / "bin/suite", "", false);
    // The desktop file names this link and not the program, so loading has to find it in the
    // program folder and then resolve it to the real file.
    std::filesystem::create_symlink(root / "opt/suite/suite", root / "bin/suite-link");
    write(root / "home/applications/suite.desktop",
          "[Desktop Entry]\nType=Application\nName=Suite Home\nExec=suite-link\n");
    write(root / "system/applications/suite.desktop", "[Desktop Entry]\nType=Application\nName=Suite System\nExec=x\n");
    // A desktop file whose program is not found in the program folder gives no entry.
    write(root / "system/applications/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=missing\n");
    // The text is valid and its program can be found, so the file ending is all that keeps it out.
    write(root / "system/applications/notes.txt", "[Desktop Entry]\nType=Application\nName=Txt\nExec=suite-link\n");
    // A pipe under a desktop file's name is passed over, not waited on for a writer.
    const auto pipe = root / "home/applications/pipe.desktop";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    // Loading runs on its own thread so that a blocked open of the pipe can be noticed. The future
    // of `std::async` waits for its thread when it is destroyed, so leaving the test while the
    // thread is stuck would hang here. The list also holds a folder that does not exist, which
    // must not stop the others from being read.
    auto loading = std::async(std::launch::async, [&] {
        return DevWatchDesktopApps::load({root / "home", root / "none", root / "system"}, {root / "bin"});
    });
    if (loading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Let the stuck reader go, so that the test ends with its failure.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        // Opening for writing without blocking fails when no reader is waiting, hence the check.
        // When it succeeds, closing again gives the reader an end of file and lets the thread
        // finish.
        if (writer >= 0) ::close(writer);
        FAIL() << "loading waited on the pipe";
    }
    const auto apps = loading.get();
    // The symlink resolves into the application's own folder, which is not under /opt here, so the
    // program itself is the entry.
    ASSERT_EQ(apps.entries().size(), 1u);
    EXPECT_EQ(apps.entries()[0].name, "Suite Home");
    // Entries hold resolved paths, so the lookup needs the canonical path and not one that goes
    // through a link.
    EXPECT_EQ(apps.appName(std::filesystem::canonical(root / "opt/suite/suite").string()), "Suite Home");
    std::filesystem::remove_all(root);
}

// A stopped server counts as relaunched when the same program listens on the same port under a new
// pid within 20 seconds. Each block starts with a fresh watch, because a call may remove entries.
TEST(DevWatchRelaunchWatch, StoppedServerComingBack) {
    const DevWatchListener stopped{process("node", "/usr/bin/node", 500), 3000};
    const DevWatchListener again{process("node", "/usr/bin/node", 501), 3000};
    {
        DevWatchRelaunchWatch watch;
        watch.recordStop(stopped, 100);
        EXPECT_EQ(watch.relaunched({again}, 120), std::vector<std::string>{"node"}) << "20 s is inside the window";
        // A reported entry is removed, so one relaunch is reported once.
        EXPECT_TRUE(watch.stopped().empty());
    }
    {
        DevWatchRelaunchWatch watch;
        watch.recordStop(stopped, 100);
        // 20.5 seconds after the stop is too late: nothing is reported, and the entry is dropped
        // all the same.
        EXPECT_TRUE(watch.relaunched({again}, 120.5).empty());
        EXPECT_TRUE(watch.stopped().empty());
    }
    {
        DevWatchRelaunchWatch watch;
        watch.recordStop(stopped, 100);
        // Each of the next four calls misses in one respect: the same pid, another program,
        // another port, and a clock reading earlier than the stop. None of them may use up the
        // entry, which is why the count is still one at the end.
        EXPECT_TRUE(watch.relaunched({stopped}, 105).empty()) << "the same pid is still stopping";
        EXPECT_EQ(watch.stopped().size(), 1u);
        EXPECT_TRUE(watch.relaunched({{process("node", "/opt/node", 501), 3000}}, 106).empty());
        EXPECT_TRUE(watch.relaunched({{process("node", "/usr/bin/node", 501), 3001}}, 107).empty());
        EXPECT_TRUE(watch.relaunched({}, 50).empty()) << "an entry from the future stays";
        EXPECT_EQ(watch.stopped().size(), 1u);
    }
    {
        DevWatchRelaunchWatch watch;
        watch.recordStop(stopped, 100);
        // A second stop of the same program on the same port replaces the first entry instead of
        // adding another.
        watch.recordStop({process("vite", "/usr/bin/node", 502), 3000}, 101);
        ASSERT_EQ(watch.stopped().size(), 1u);
        EXPECT_EQ(watch.stopped()[0].name, "vite");
        watch.recordStop({process("deno", "/usr/bin/deno", 503), 4000}, 101);
        // The result follows the order in which the stops were recorded, not the order of the
        // listeners, which are given the other way round. The name is the recorded one: the
        // listener is called `node` but comes back as `vite`, so names play no part in the match.
        EXPECT_EQ(watch.relaunched({{process("deno", "/usr/bin/deno", 600), 4000}, again}, 110),
                  (std::vector<std::string>{"vite", "deno"}));
    }
}

TEST(DevWatchPose, PosesAndTheTappingReminder) {
    using S = DevWatchActivityState;
    EXPECT_EQ(DevWatchPose::name(S::calm, 0.35, false), "idle");
    EXPECT_EQ(DevWatchPose::name(S::busy, std::nullopt, false), "busy");
    EXPECT_EQ(DevWatchPose::name(S::hog, std::nullopt, false), "hog");
    struct Row {
        std::optional<double> elapsed;
        bool reduceMotion;
        const char* pose;
    } const rows[] = {
        {std::nullopt, false, "idle-server"}, {0.0, false, "idle-server"},
        {0.35, false, "idle-server-tap"},     {0.35, true, "idle-server"},
        {0.65, false, "idle-server"},         {0.95, false, "idle-server-tap"},
        {1.19, false, "idle-server-tap"},     {1.2, false, "idle-server"},
        {-0.1, false, "idle-server"},         {std::numeric_limits<double>::quiet_NaN(), false, "idle-server"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DevWatchPose::name(S::idleServer, row.elapsed, row.reduceMotion), row.pose)
            << row.elapsed.value_or(-1) << " " << row.reduceMotion;
}

// The list state has three inputs: no value while nothing has been read yet, true for a list that
// was read, and false for one that could not be. An empty list and a failed one must not show the
// same text.
TEST(DevWatchTexts, ListStatesAndUptimes) {
    EXPECT_EQ(DevWatchProcessListState(std::nullopt).emptyTitle(), "Reading your processes…");
    EXPECT_EQ(DevWatchProcessListState(std::nullopt).emptyDetail(), "");
    EXPECT_EQ(DevWatchProcessListState(true).emptyTitle(), "Nothing running");
    EXPECT_EQ(DevWatchProcessListState(true).emptyDetail(), "Start a dev server and it shows up here.");
    EXPECT_EQ(DevWatchProcessListState(false).emptyTitle(), "Process list unavailable");
    EXPECT_EQ(DevWatchProcessListState(false).state(), DevWatchProcessListState::Case::unavailable);

    // An uptime shows just its largest whole unit and is cut, not rounded: 59.9 seconds stay 59s,
    // 86399 seconds are 23h, and 200000 seconds are about 2.3 days and show as 2d. The rows sit on
    // both sides of each change of unit.
    struct Row {
        double seconds;
        const char* text;
    } const rows[] = {{0, "0s"},    {59.9, "59s"},  {60, "1m"},    {3599, "59m"},
                      {3600, "1h"}, {86399, "23h"}, {86400, "1d"}, {200000, "2d"}};
    for (const auto& row : rows)
        EXPECT_EQ(DevWatchPresentation::uptime(row.seconds), row.text) << row.seconds;
    EXPECT_EQ(DevWatchPresentation::serverMeta(90, false), "up 1m");
    EXPECT_EQ(DevWatchPresentation::serverMeta(3 * 3600, false), "up 3h");
    // The quiet flag takes precedence: the same 90 seconds that gave `up 1m` no longer appear in
    // the text.
    EXPECT_EQ(DevWatchPresentation::serverMeta(90, true), "quiet 2h+");
}
