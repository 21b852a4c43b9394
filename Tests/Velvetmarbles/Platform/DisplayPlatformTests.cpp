/*
 * Checks how chooseDisplayPlatform turns environment variables into a Qt platform, a note about
 * Xwayland or a one-line problem, and how its two probes judge real servers. The choice is tested
 * with tables: each row supplies an environment through a lookup function, and where it matters
 * fake probes say which Wayland sockets listen and which X displays accept a client. The probes
 * xDisplayRefusal and unixSocketListens are then run against an Xvfb process and a Unix socket
 * made on the spot. Those two tests need their steps in order, since each check depends on the
 * state the server has reached.
 */
#include "Platform/DisplayPlatform.hpp"

#include "ScopedVariable.hpp"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillabode {
namespace {

using testing::ScopedVariable;

// One row of the first table. An empty qtPlatform means that the function sets none, either
// because the default will do, the user has already chosen, or there is a problem. The last field
// says only whether a problem is reported, not which.
struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::optional<std::string> qtPlatform;
    bool throughXwayland;
    bool problem;
};

TEST(DisplayPlatform, ChoosesXcbInAWaylandSessionAndKeepsTheUsersChoice) {
    // A Wayland session with DISPLAY set gets xcb. When QT_QPA_PLATFORM is already xcb, qtPlatform
    // stays empty because there is nothing to override, yet throughXwayland is still true. An
    // offscreen platform needs no display variable.
    const Case cases[] = {
        {"plain X11 session", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, std::nullopt, false, false},
        {"Wayland with Xwayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb", true, false},
        {"Wayland named only by the session type",
         {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}},
         "xcb",
         true,
         false},
        {"Wayland without Xwayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt, false, true},
        {"empty DISPLAY is no Xwayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}},
         std::nullopt,
         false,
         true},
        {"user asked for xcb",
         {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "xcb"}},
         std::nullopt,
         true,
         false},
        {"user asked for wayland",
         {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
         std::nullopt,
         false,
         false},
        {"tests run offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt, false, false},
        {"nothing at all", {}, std::nullopt, false, true},
        {"no display but a session type", {{"XDG_SESSION_TYPE", "x11"}}, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the lookup is passed, no probes. A missing key gives nullopt while an empty value
        // gives an empty string, which is how the row with an empty DISPLAY differs from the one
        // without it; both must count as no Xwayland.
        const DisplayPlatform platform = chooseDisplayPlatform([&](const char* key) -> std::optional<std::string> {
            const auto found = c.environment.find(key);
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        });
        EXPECT_EQ(platform.qtPlatform, c.qtPlatform);
        EXPECT_EQ(platform.throughXwayland, c.throughXwayland);
        EXPECT_EQ(platform.problem.has_value(), c.problem);
    }
}

TEST(DisplayPlatform, APlatformTheUserChoseNeedsItsDisplay) {
    struct Chosen {
        const char* name;
        std::map<std::string, std::string> environment;
        /// The sockets where a compositor listens.
        std::vector<std::string> listening;
        /// Empty when it can work; otherwise a part of the one-line problem.
        const char* problem;
    };
    // The socket is XDG_RUNTIME_DIR joined with WAYLAND_DISPLAY, or with wayland-0 when that is
    // unset: /run/u and wayland-1 give /run/u/wayland-1, so a listener at /run/u/wayland-0 does
    // not help. An absolute WAYLAND_DISPLAY is used as it is, and WAYLAND_SOCKET needs no listener
    // at all. In a list such as wayland;xcb one usable entry is enough; if none is usable, the
    // first one's problem is reported. What follows a colon, as in xcb:nograb, is options and not
    // part of the name.
    const Chosen cases[] = {
        {"wayland without a compositor",
         {{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {},
         "none listens at /run/user/1000/wayland-0"},
        {"wayland with its compositor",
         {{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"/run/user/1000/wayland-0"},
         ""},
        {"wayland at a named socket nobody serves",
         {{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", "/run/u"}},
         {"/run/u/wayland-0"},
         "none listens at /run/u/wayland-1"},
        {"wayland at a socket path", {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "/tmp/w"}}, {"/tmp/w"}, ""},
        {"wayland without a runtime folder", {{"QT_QPA_PLATFORM", "wayland"}}, {}, "XDG_RUNTIME_DIR is not set"},
        {"wayland handed a connection", {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_SOCKET", "5"}}, {}, ""},
        {"wayland, then X11 that is there",
         {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", "/r"}},
         {},
         ""},
        {"wayland, then X11 that is not there",
         {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"XDG_RUNTIME_DIR", "/r"}},
         {},
         "none listens at /r/wayland-0"},
        {"xcb without DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}}, {}, "needs an X server, and DISPLAY is not set"},
        {"xcb with options", {{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":3"}}, {}, ""},
        {"offscreen needs nothing", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, ""},
    };
    for (const Chosen& c : cases) {
        SCOPED_TRACE(c.name);
        // The second function is the socket probe. No probe for X displays is passed here, so the
        // xcb rows turn on whether DISPLAY is set.
        const DisplayPlatform platform = chooseDisplayPlatform(
            [&](const char* key) -> std::optional<std::string> {
                const auto found = c.environment.find(key);
                if (found == c.environment.end()) return std::nullopt;
                return found->second;
            },
            [&](const std::string& socket) {
                // Compares whole paths, so a row passes only if the socket's path was put together
                // exactly as listed.
                return std::find(c.listening.begin(), c.listening.end(), socket) != c.listening.end();
            });
        if (std::string(c.problem).empty()) {
            // The message after << is evaluated only when the check fails, which is when problem
            // holds a value to dereference.
            EXPECT_FALSE(platform.problem) << *platform.problem;
        } else {
            // ASSERT rather than EXPECT, because the lines below dereference the optional.
            ASSERT_TRUE(platform.problem);
            EXPECT_NE(platform.problem->find(c.problem), std::string::npos) << *platform.problem;
            EXPECT_EQ(platform.problem->find('\n'), std::string::npos);
        }
    }
}

TEST(DisplayPlatform, AnXDisplayThatDoesNotTakeTheWindowsIsAProblem) {
    struct Reached {
        const char* name;
        std::map<std::string, std::string> environment;
        /// Empty when it can work; otherwise a part of the one-line problem.
        const char* problem;
    };
    // Display :0 accepts and others answer "refused", which must appear after the semicolon in the
    // problem. With xcb;offscreen the dead display does no harm, as offscreen can take over. When
    // both entries of a list fail, the first is named, so swapping wayland and xcb swaps the
    // message. In the last row /r and w give /r/w, the one socket that listens, so the dead X
    // display is not a problem.
    const Reached cases[] = {
        {"an X11 session whose server answers", {{"DISPLAY", ":0"}}, ""},
        {"an X11 session whose server is gone", {{"DISPLAY", ":99"}}, "cannot reach the X display :99; refused"},
        {"a Wayland session whose Xwayland is gone",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":99"}},
         "cannot reach the X display :99; refused"},
        {"xcb chosen on a display that is gone",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":99"}},
         "cannot reach the X display :99; refused"},
        {"xcb chosen, then offscreen", {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", ":99"}}, ""},
        {"wayland then xcb, neither there",
         {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":99"}, {"XDG_RUNTIME_DIR", "/r"}},
         "none listens at /r/wayland-0"},
        {"xcb then wayland, neither there",
         {{"QT_QPA_PLATFORM", "xcb;wayland"}, {"DISPLAY", ":99"}, {"XDG_RUNTIME_DIR", "/r"}},
         "cannot reach the X display :99; refused"},
        {"an X display that is gone is no matter to a Wayland platform",
         {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":99"}, {"XDG_RUNTIME_DIR", "/r"}, {"WAYLAND_DISPLAY", "w"}},
         ""},
    };
    for (const Reached& c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments in order: the environment, the socket probe, the X display probe. The last
        // returns nullopt when the display takes the client and otherwise the reason.
        const DisplayPlatform platform = chooseDisplayPlatform(
            [&](const char* key) -> std::optional<std::string> {
                const auto found = c.environment.find(key);
                if (found == c.environment.end()) return std::nullopt;
                return found->second;
            },
            [](const std::string& socket) { return socket == "/r/w"; },
            [](const std::string& display) -> std::optional<std::string> {
                if (display == ":0") return std::nullopt;
                return "refused";
            });
        if (std::string(c.problem).empty()) {
            EXPECT_FALSE(platform.problem) << *platform.problem;
        } else {
            ASSERT_TRUE(platform.problem);
            EXPECT_NE(platform.problem->find(c.problem), std::string::npos) << *platform.problem;
            // Also pins the start of the message, which the search above would let vary.
            EXPECT_TRUE(platform.problem->starts_with("No display: ")) << *platform.problem;
        }
    }
}

TEST(DisplayPlatform, AnXServerTakesAClientOnlyWithTheCookieInItsAuthorityFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string cookies = folder.filePath("cookies").toStdString();
    {
        // One entry for any host and display: family "wild" (0xffff), no address, no display number, and a
        // 16-byte MIT-MAGIC-COOKIE-1, lengths big-endian.
        std::ofstream file(cookies, std::ios::binary);
        // The length is spelled out because the data holds zero bytes, at which a plain string
        // write would stop. It adds up to 2 for the family, 2 + 2 for the empty address and
        // number, 2 + 18 for the name and its length (0x12), and 2 for the cookie's length: 28.
        file.write("\xff\xff\0\0\0\0\0\x12MIT-MAGIC-COOKIE-1\0\x10", 28);
        // Must stay exactly 16 characters to match the length 0x10 just written.
        file << "quillabode-test!";
    }
    // The block above has closed the file by now, so the cookie is on disk before Xvfb reads it.
    QProcess server;
    // With -displayfd 1 the server picks a free display and prints its number on standard output,
    // so the test cannot clash with a running one. -noreset keeps it from resetting when its last
    // client leaves, which happens after each check here. Only screen 0 is defined.
    server.start("Xvfb", {"-displayfd", "1", "-auth", QString::fromStdString(cookies), "-noreset", "-nolisten", "tcp",
                          "-screen", "0", "64x64x24"});
    ASSERT_TRUE(server.waitForStarted()) << "Xvfb is not installed";
    // Xvfb writes its display number once it takes connections.
    while (!server.canReadLine() && server.waitForReadyRead(30000)) {
    }
    // The loop also ends when the server dies or stays silent for 30 seconds; then there is no
    // line, and its error output explains why.
    ASSERT_TRUE(server.canReadLine()) << server.readAllStandardError().toStdString();
    // The server prints the bare number and a newline, so "7\n" becomes ":7".
    const std::string display = ":" + server.readLine().trimmed().toStdString();
    {
        const ScopedVariable authority("XAUTHORITY", cookies);
        EXPECT_EQ(xDisplayRefusal(display), std::nullopt);
        EXPECT_EQ(xDisplayRefusal(display + ".0"), std::nullopt);
        // The display itself accepts the client, but only screen 0 exists.
        EXPECT_EQ(xDisplayRefusal(display + ".1"), "it has no such screen");
    }
    {
        // Points to a file that does not exist, so the client has no cookie to offer and the
        // server must turn it away.
        const ScopedVariable authority("XAUTHORITY", folder.filePath("none").toStdString());
        ::testing::internal::CaptureStderr();
        const auto refusal = xDisplayRefusal(display);
        // The refusal belongs in the return value; nothing may be printed to standard error on the
        // way.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(refusal);
        // The server's own reason, without the newline that came with it.
        EXPECT_TRUE(refusal->starts_with("its X server refuses this user (")) << *refusal;
        // The closing bracket comes last only if the newline of the server's text was removed.
        EXPECT_TRUE(refusal->ends_with(")")) << *refusal;
    }
    server.terminate();
    // Waits for the process to be gone; otherwise the next check could still find it answering.
    ASSERT_TRUE(server.waitForFinished(10000));
    {
        // The right cookie is back, so the absent server is the only reason left for a refusal.
        const ScopedVariable authority("XAUTHORITY", cookies);
        EXPECT_EQ(xDisplayRefusal(display), "no X server answers there");
    }
    // No colon and number, so this must be rejected as a name rather than reported as a server
    // that does not answer.
    EXPECT_EQ(xDisplayRefusal("no display"), "that is not the name of an X display");
}

TEST(DisplayPlatform, ASocketListensOnlyWhileSomethingServesIt) {
    // The process id keeps test runs going on at the same time from using the same path.
    const std::string path = "/tmp/quillabode-display-" + std::to_string(::getpid());
    EXPECT_FALSE(unixSocketListens(path));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the path without its terminator. The zeroed address supplies it, provided the path is
    // shorter than sun_path, as this one is.
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // Binding creates the socket file, so from here on the path exists although nobody accepts
    // connections.
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Bound but not listening is what a compositor that went away leaves behind.
    EXPECT_FALSE(unixSocketListens(path));
    ASSERT_EQ(::listen(server, 1), 0);
    EXPECT_TRUE(unixSocketListens(path));
    ::close(server);
    ::unlink(path.c_str());
    EXPECT_FALSE(unixSocketListens(path));
}

TEST(DisplayPlatform, AWaylandSessionWithoutDisplayNeedsItsCompositorBeforeXwayland) {
    // The whole text is compared, so a change of wording in the program has to be made here as
    // well.
    const std::string xwayland = "This Wayland session has no Xwayland (DISPLAY is not set). Quillabode shows its "
                                 "characters as X11 windows: install Xwayland (Debian's package xwayland) and log "
                                 "in again.";
    struct Session {
        const char* name;
        std::map<std::string, std::string> environment;
        std::string problem;
    };
    // None of the rows has a usable DISPLAY, so two things could be reported: the compositor that
    // does not answer or the missing Xwayland. The compositor comes first, since installing
    // Xwayland would not help without one. The message names the display and not the path: with
    // only a session type it says wayland-0, looked for at /run/user/1001/wayland-0, where nothing
    // listens. WAYLAND_SOCKET counts as a compositor that answers, even though wayland-9 has no
    // listener.
    const Session cases[] = {
        {"a display no compositor serves",
         {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         "No display: Quillabode cannot reach the Wayland display wayland-9; no compositor answers there."},
        {"the same with DISPLAY empty",
         {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}, {"DISPLAY", ""}},
         "No display: Quillabode cannot reach the Wayland display wayland-9; no compositor answers there."},
        {"a socket path no compositor serves",
         {{"WAYLAND_DISPLAY", "/tmp/gone"}},
         "No display: Quillabode cannot reach the Wayland display /tmp/gone; no compositor answers there."},
        {"a session type and no compositor at the usual socket",
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", "/run/user/1001"}},
         "No display: Quillabode cannot reach the Wayland display wayland-0; no compositor answers there."},
        {"a display without a runtime folder",
         {{"WAYLAND_DISPLAY", "wayland-0"}},
         "No display: Quillabode cannot reach the Wayland display wayland-0; XDG_RUNTIME_DIR is not set, so its "
         "socket cannot be found."},
        {"a compositor that answers",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         xwayland},
        {"a compositor that answers at a path", {{"WAYLAND_DISPLAY", "/tmp/w"}}, xwayland},
        {"a compositor found by the session type",
         {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         xwayland},
        {"a connection handed down by the compositor",
         {{"WAYLAND_DISPLAY", "wayland-9"}, {"WAYLAND_SOCKET", "5"}},
         xwayland},
    };
    for (const Session& c : cases) {
        SCOPED_TRACE(c.name);
        // Two sockets listen. The X probe refuses whatever it is asked, so a mistaken attempt to
        // reach an X display would show up as a different message.
        const DisplayPlatform platform = chooseDisplayPlatform(
            [&](const char* key) -> std::optional<std::string> {
                const auto found = c.environment.find(key);
                if (found == c.environment.end()) return std::nullopt;
                return found->second;
            },
            [](const std::string& socket) { return socket == "/run/user/1000/wayland-0" || socket == "/tmp/w"; },
            [](const std::string&) -> std::optional<std::string> { return "refused"; });
        // The optional is compared with a plain string, so a missing problem fails too.
        EXPECT_EQ(platform.problem, c.problem);
        EXPECT_EQ(platform.qtPlatform, std::nullopt);
    }
}

TEST(DisplayPlatform, TheMissingXwaylandProblemSaysWhatToInstall) {
    // WAYLAND_DISPLAY is the only variable set, and no probe is passed, unlike in the table above.
    const auto platform = chooseDisplayPlatform([](const char* key) -> std::optional<std::string> {
        if (std::string(key) == "WAYLAND_DISPLAY") return "wayland-0";
        return std::nullopt;
    });
    ASSERT_TRUE(platform.problem);
    // The search is case-sensitive: "Xwayland" alone does not match, so the lowercase package name
    // has to be in the text.
    EXPECT_NE(platform.problem->find("xwayland"), std::string::npos);
}

} // namespace
} // namespace quillabode
