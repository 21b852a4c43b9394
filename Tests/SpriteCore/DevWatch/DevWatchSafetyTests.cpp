/*
 * Pins down the rules that decide whether a process may be stopped, and which Docker containers
 * and sockets may be used. One shared policy judges plain process values; the gate tests reuse it,
 * because a gate checks a freshly read process against the policy, against the process that was
 * confirmed and against the ports now open. A gate keeps state between calls: a stop is
 * authorised, its delivery recorded, and only after the grace interval is force no longer refused.
 * Processes, ports and clock readings are all passed in as values, so the tests need no real
 * process or signal.
 */
#include "DevWatch/DevWatchDockerContainer.hpp"
#include "DevWatch/DevWatchTerminationGate.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace quillabode;
using Refusal = DevWatchSafetyRefusal;
using Kind = DevWatchTerminationRefusal::Kind;

namespace {

// User id 1000 and pid 4242 stand for ourselves. The path is deliberately not in its shortest
// form: it can equal "/opt/quillabode//bin/quillabode-app" in the table below only if both sides
// are standardised before they are compared.
const DevWatchSafetyPolicy policy{1000, 4242, std::string("/opt/quillabode/bin/../bin/quillabode-app")};

// The defaults describe a process the policy accepts, so a case names just the fields it wants to
// break. The start time only has to be nonzero, since 0 counts as an incomplete identity.
DevWatchProcess process(std::int32_t pid = 500, std::string name = "node", std::string exe = "/usr/bin/node",
                        std::string cwd = "/home/ann/app", std::uint32_t uid = 1000, std::uint64_t start = 77) {
    // The identity takes pid, user and start time in that order, although the parameters keep user
    // and start time for last.
    return {{pid, uid, start}, std::move(name), std::move(exe), std::move(cwd)};
}

} // namespace

// Some rows break two rules at once, and the expected refusal shows which check comes first. Pid
// 99 of user 0 gives protectedPID, so the pid limit precedes the owner; pid 4242 with empty paths
// and no start time gives selfProcess, so that check precedes completeness.
TEST(DevWatchSafetyPolicy, ChecksInOrder) {
    using namespace std::string_literals;
    // Protected roots match whole path components: "/usr/libexec" and "/usr/libexec/x" are
    // refused, "/usr/libexecx" is not. The working folder is held to the same roots as the
    // executable. The s suffix on the NUL rows matters: without it "/usr/bin/no\0de" would be cut
    // to "/usr/bin/no", an ordinary absolute path.
    struct Case {
        const char* what;
        DevWatchProcess process;
        // Empty means the policy has nothing against the process.
        std::optional<Refusal> refusal;
    } const cases[] = {
        {"an ordinary server", process(), std::nullopt},
        {"pid 99 of our own user", process(99), Refusal::protectedPID},
        {"pid 100", process(100), std::nullopt},
        {"pid 99 of another user", process(99, "node", "/usr/bin/node", "/", 0), Refusal::protectedPID},
        {"another user", process(500, "node", "/usr/bin/node", "/", 0), Refusal::anotherUser},
        {"ourselves before any path", process(4242, "", "", "", 1000, 0), Refusal::selfProcess},
        {"no start time", process(500, "node", "/usr/bin/node", "/", 1000, 0), Refusal::incompleteIdentity},
        {"a name of three spaces", process(500, "   "), Refusal::incompleteIdentity},
        {"a name of a line break", process(500, "\n"), Refusal::incompleteIdentity},
        {"a relative executable", process(500, "node", "node"), Refusal::incompleteIdentity},
        {"an unreadable executable", process(500, "node", ""), Refusal::incompleteIdentity},
        {"an unreadable folder", process(500, "node", "/usr/bin/node", ""), Refusal::incompleteIdentity},
        {"a NUL in the executable", process(500, "node", "/usr/bin/no\0de"s), Refusal::incompleteIdentity},
        {"a NUL in the folder", process(500, "node", "/usr/bin/node", "/home/\0x"s), Refusal::incompleteIdentity},
        {"a core service", process(500, "x", "/System/Library/CoreServices/x"), Refusal::protectedPath},
        {"a look-alike root", process(500, "x", "/Systematic/tool"), std::nullopt},
        {"working in the root itself", process(500, "x", "/usr/bin/x", "/usr/libexec"), Refusal::protectedPath},
        {"under the root", process(500, "x", "/usr/libexec/x"), Refusal::protectedPath},
        {"a root with a suffix", process(500, "x", "/usr/libexecx"), std::nullopt},
        {"a path that standardises into a root", process(500, "x", "/usr//bin/../libexec/./x"), Refusal::protectedPath},
        {"the init system's folder", process(500, "x", "/usr/lib/systemd/systemd-x"), Refusal::protectedPath},
        {"our program under another path", process(500, "renamed", "/opt/quillabode//bin/quillabode-app"),
         Refusal::selfProcess},
        {"Dock", process(500, "Dock", "/usr/bin/x"), Refusal::protectedProcess},
        {"Finder", process(500, "Finder", "/usr/bin/x"), Refusal::protectedProcess},
        {"an executable named launchd", process(500, "node", "/usr/local/bin/launchd"), Refusal::protectedProcess},
        {"the window server", process(500, "WindowServer", "/usr/bin/x"), Refusal::protectedProcess},
        {"an agent of ours is not the program", process(500, "Velvetmarbles Agent", "/usr/bin/x"), std::nullopt},
        {"another copy of ours", process(500, "quillabode", "/tmp/build/quillabode"), Refusal::protectedProcess},
        {"the message bus", process(500, "dbus-daemon", "/usr/bin/dbus-daemon"), Refusal::protectedProcess},
        {"the sound server", process(500, "pipewire", "/usr/bin/pipewire"), Refusal::protectedProcess},
        {"a shortened desktop session name", process(500, "gnome-session-b", "/usr/libx/gnome-session-binary"),
         Refusal::protectedProcess},
        {"the desktop shell", process(500, "gnome-shell", "/usr/bin/gnome-shell"), Refusal::protectedProcess},
        {"the X server", process(500, "Xorg", "/usr/lib/xorg/Xorg"), Refusal::protectedProcess},
    };
    // The three questions must agree on each row: no refusal goes with canManage and allows both
    // being true.
    for (const auto& c : cases) {
        EXPECT_EQ(policy.refusal(c.process), c.refusal) << c.what;
        EXPECT_EQ(policy.canManage(c.process), !c.refusal) << c.what;
        EXPECT_EQ(policy.allows(c.process), !c.refusal) << c.what;
    }
}

TEST(DevWatchSafetyPolicy, StandardisedPaths) {
    EXPECT_EQ(devWatchStandardizedPath("/usr//libexec/"), "/usr/libexec");
    // The "." is dropped and ".." cancels "b", which leaves "/a/c".
    EXPECT_EQ(devWatchStandardizedPath("/a/./b/../c"), "/a/c");
    // The root has no parent, so surplus ".." parts vanish in an absolute path.
    EXPECT_EQ(devWatchStandardizedPath("/../.."), "/");
    // In a relative path the first ".." cancels "a", while the second has nothing left to cancel
    // and must stay.
    EXPECT_EQ(devWatchStandardizedPath("a/../../b"), "../b");
    // Case, the underscore and the trailing space are removed, so spelling variants of a protected
    // name compare equal.
    EXPECT_EQ(DevWatchSafetyPolicy::normalizedName("Kwin_X11 "), "kwinx11");
}

// A confirmation ties a process to the port it was shown with, and a fresh reading must agree on
// both.
TEST(DevWatchProcessConfirmation, DetailsAndFreshMatch) {
    const DevWatchProcessConfirmation confirmation({process(500, "node", "/usr/bin/node", "/Users/ann/app"), 3000});
    EXPECT_EQ(confirmation.displayDetails(), "node · :3000\n/Users/ann/app");
    // Other open ports do no harm as long as the confirmed one is among them.
    EXPECT_TRUE(confirmation.matchesFresh(confirmation.process, {80, 3000}));
    EXPECT_FALSE(confirmation.matchesFresh(confirmation.process, {80}));
    // The pid and start time still agree here; a different working folder alone is enough to break
    // the match.
    EXPECT_FALSE(confirmation.matchesFresh(process(500, "node", "/usr/bin/node", "/Users/ann"), {3000}));
    // Port 0 does not match even when the fresh list contains 0.
    const DevWatchProcessConfirmation portZero({process(), 0});
    EXPECT_FALSE(portZero.matchesFresh(portZero.process, {0, 3000}));
}

TEST(DevWatchTerminationGate, PoliteThenForcedAfterGrace) {
    const auto p = process();
    DevWatchTerminationGate gate(DevWatchProcessConfirmation({p, 3000}), 5);
    // Force is refused first, because no polite stop has been delivered yet.
    EXPECT_EQ(gate.forceRefusal(p, {3000}, policy, 100), DevWatchTerminationRefusal::of(Kind::stopNotDelivered));
    // Authorising only prepares a stop. The gate counts as stopping once a delivery is recorded,
    // which is why the second request passes too.
    EXPECT_EQ(gate.authorizeStop(p, {3000}, policy), std::nullopt);
    EXPECT_EQ(gate.authorizeStop(p, {3000}, policy), std::nullopt) << "asking twice before the signal is allowed";
    // The grace interval of 5 seconds runs from this time, so force opens at 105.
    gate.recordStopResult(true, 100);
    EXPECT_EQ(gate.stopDeliveredAt(), 100.0);
    EXPECT_EQ(gate.authorizeStop(p, {3000}, policy), DevWatchTerminationRefusal::of(Kind::alreadyStopping));
    // Only 4.9 seconds have passed here; the next check, at exactly 5, shows that the limit itself
    // is enough.
    EXPECT_EQ(gate.forceRefusal(p, {3000}, policy, 104.9), DevWatchTerminationRefusal::of(Kind::gracePeriod));
    EXPECT_EQ(gate.forceRefusal(p, {3000}, policy, 105.0), std::nullopt);
    // Waiting out the grace interval does not replace the fresh check: the confirmed port is gone,
    // so force is refused again.
    EXPECT_EQ(gate.forceRefusal(p, {}, policy, 105.0), DevWatchTerminationRefusal::of(Kind::listenerChanged));
    // An infinite time would satisfy a plain elapsed-time comparison, so it has to be rejected as
    // a time.
    EXPECT_EQ(gate.forceRefusal(p, {3000}, policy, std::numeric_limits<double>::infinity()),
              DevWatchTerminationRefusal::of(Kind::invalidTime));
}

// A delivery counts only if an authorised stop is pending, and each pending stop is used up by one
// result or by a later refusal.
TEST(DevWatchTerminationGate, UndeliveredOrUnpreparedResultsRecordNothing) {
    const auto p = process();
    DevWatchTerminationGate gate(DevWatchProcessConfirmation({p, 3000}), 5);
    gate.recordStopResult(true, 10);
    EXPECT_EQ(gate.stopDeliveredAt(), std::nullopt) << "nothing was prepared";
    ASSERT_EQ(gate.authorizeStop(p, {3000}, policy), std::nullopt);
    // A failed signal records no time and also uses up the preparation, so the success reported at
    // 11 finds nothing pending.
    gate.recordStopResult(false, 10);
    EXPECT_EQ(gate.stopDeliveredAt(), std::nullopt);
    gate.recordStopResult(true, 11);
    EXPECT_EQ(gate.stopDeliveredAt(), std::nullopt) << "the failed signal ended the preparation";
    ASSERT_EQ(gate.authorizeStop(p, {3000}, policy), std::nullopt);
    // The process is gone, and this refusal must also cancel the authorisation granted just before
    // it.
    EXPECT_NE(gate.authorizeStop(std::nullopt, {3000}, policy), std::nullopt);
    gate.recordStopResult(true, 12);
    EXPECT_EQ(gate.stopDeliveredAt(), std::nullopt) << "a refusal ends the preparation";
    ASSERT_EQ(gate.authorizeStop(p, {3000}, policy), std::nullopt);
    // The stop was prepared and delivered, but NaN is no usable start for the grace interval, so
    // nothing is stored.
    gate.recordStopResult(true, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(gate.stopDeliveredAt(), std::nullopt);
}

// The safety policy speaks before the comparison with the confirmed process. "/usr/libexec/node"
// is both protected and different from the confirmed path, and the expected answer is
// protectedPath.
TEST(DevWatchTerminationGate, Revalidation) {
    const auto p = process();
    // One gate can serve all rows, because each is refused and no delivery is recorded that would
    // turn later answers into alreadyStopping.
    DevWatchTerminationGate gate(DevWatchProcessConfirmation({p, 3000}), 5);
    struct Case {
        const char* what;
        // Empty means the pid could no longer be read. In the reused pid row only the start time
        // differs, 78 instead of 77, which marks another process.
        std::optional<DevWatchProcess> fresh;
        std::set<std::uint16_t> ports;
        DevWatchTerminationRefusal refusal;
    } const cases[] = {
        {"gone", std::nullopt, {3000}, DevWatchTerminationRefusal::of(Kind::processGone)},
        {"now another user's",
         process(500, "node", "/usr/bin/node", "/home/ann/app", 0),
         {3000},
         DevWatchTerminationRefusal::unsafeBecause(Refusal::anotherUser)},
        {"unsafe before changed",
         process(500, "node", "/usr/libexec/node"),
         {3000},
         DevWatchTerminationRefusal::unsafeBecause(Refusal::protectedPath)},
        {"pid reused",
         process(500, "node", "/usr/bin/node", "/home/ann/app", 1000, 78),
         {3000},
         DevWatchTerminationRefusal::of(Kind::processChanged)},
        {"renamed", process(500, "deno"), {3000}, DevWatchTerminationRefusal::of(Kind::processChanged)},
        {"moved",
         process(500, "node", "/usr/local/bin/node"),
         {3000},
         DevWatchTerminationRefusal::of(Kind::processChanged)},
        {"another folder",
         process(500, "node", "/usr/bin/node", "/home/ann"),
         {3000},
         DevWatchTerminationRefusal::of(Kind::processChanged)},
        {"stopped listening", p, {3001}, DevWatchTerminationRefusal::of(Kind::listenerChanged)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gate.authorizeStop(c.fresh, c.ports, policy), c.refusal) << c.what;
    // A confirmation for port 0 cannot be authorised, even with 0 in the fresh list.
    DevWatchTerminationGate portZero(DevWatchProcessConfirmation({p, 0}), 5);
    EXPECT_EQ(portZero.authorizeStop(p, {0}, policy), DevWatchTerminationRefusal::of(Kind::listenerChanged));
}

// Shorter intervals are raised to 5 and longer ones kept. NaN and infinity also fall back to 5; an
// infinite interval would never run out.
TEST(DevWatchTerminationGate, GraceIntervalIsAtLeastFiveSeconds) {
    const DevWatchProcessConfirmation confirmation({process(), 3000});
    EXPECT_EQ(DevWatchTerminationGate(confirmation, 2).graceInterval(), 5.0);
    EXPECT_EQ(DevWatchTerminationGate(confirmation, 30).graceInterval(), 30.0);
    EXPECT_EQ(DevWatchTerminationGate(confirmation, std::numeric_limits<double>::quiet_NaN()).graceInterval(), 5.0);
    EXPECT_EQ(DevWatchTerminationGate(confirmation, std::numeric_limits<double>::infinity()).graceInterval(), 5.0);
}

// A safe id is exactly 64 lowercase hexadecimal digits, so a container name such as "web" does not
// pass as one.
TEST(DevWatchDockerContainer, SafeIDs) {
    const auto container = [](std::string id) {
        return DevWatchDockerContainer{std::move(id), "web", "nginx", {}, {}};
    };
    EXPECT_TRUE(container(std::string(64, 'a')).hasSafeID());
    // Covers both ends of the digit range, 0 and f.
    EXPECT_TRUE(container(std::string(32, '0') + std::string(32, 'f')).hasSafeID());
    EXPECT_FALSE(container(std::string(64, 'A')).hasSafeID());
    EXPECT_FALSE(container(std::string(63, 'a')).hasSafeID());
    EXPECT_FALSE(container(std::string(65, 'a')).hasSafeID());
    // The length is right and only the last character is wrong, so the check has to reach the end
    // of the text.
    EXPECT_FALSE(container(std::string(63, 'a') + "/").hasSafeID());
    EXPECT_FALSE(container("web").hasSafeID());
}

TEST(DevWatchDockerSocketPolicy, OnlyOurOwnSocketAtTheExpectedPath) {
    using namespace std::string_literals;
    // The defaults meet every condition, so each call below changes the one it is about.
    const auto allows = [](std::string_view path, std::uint32_t owner = 1000, bool socket = true, bool link = false,
                           std::string_view home = "/home/ann") {
        // The 1000 here is the current user, whom the socket's owner has to match.
        return DevWatchDockerSocketPolicy::allows(path, owner, socket, link, 1000, home);
    };
    EXPECT_TRUE(allows("/home/ann/.docker/run/docker.sock"));
    EXPECT_TRUE(allows("/home/ann//.docker/run/docker.sock")) << "a doubled slash standardises away";
    EXPECT_TRUE(allows("/home/ann/.docker/run/docker.sock", 1000, true, false, "/home/ann/"));
    EXPECT_FALSE(allows("/home/ann/.docker/run/docker.sock", 1000, true, true)) << "a link to it";
    EXPECT_FALSE(allows("/home/ann/.docker/run/docker.sock", 0)) << "another owner";
    EXPECT_FALSE(allows("/home/ann/.docker/run/docker.sock", 1000, false)) << "not a socket";
    EXPECT_FALSE(allows("/var/run/docker.sock"));
    // The view carries its full length, so the bytes after the NUL take part in the check. The
    // temporary string lives until the call has returned.
    EXPECT_FALSE(allows("/home/ann/.docker/run/docker.sock\0x"s));
    // A relative home folder is refused, although it differs from the good one only by the leading
    // slash.
    EXPECT_FALSE(allows("/home/ann/.docker/run/docker.sock", 1000, true, false, "home/ann"));
    EXPECT_FALSE(allows("/home/ann/.docker/run/docker.sock", 1000, true, false, "/home/ann\0"s));
}

TEST(DevWatchDockerSocketPolicy, TheUsersOwnEngineSocketsOfThisSystem) {
    // Here the runtime folder is given as well, which adds the sockets below it to those below the
    // home folder.
    const auto allows = [](std::string_view path, std::uint32_t owner = 1000, std::uint32_t user = 1000,
                           std::string_view runtime = "/run/user/1000") {
        return DevWatchDockerSocketPolicy::allows(path, owner, true, false, user, "/home/ann", runtime);
    };
    // The last spelling standardises to "/run/user/1000/docker.sock" and is accepted for that
    // reason.
    for (const auto* path :
         {"/home/ann/.docker/run/docker.sock", "/home/ann/.docker/desktop/docker.sock", "/run/user/1000/docker.sock",
          "/run/user/1000/podman/podman.sock", "/run/user/1000/podman/../docker.sock"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(allows(path));
        EXPECT_FALSE(allows(path, 1001)) << "another owner";
        // Owner and user agree here, so it is user 0 itself that is refused.
        EXPECT_FALSE(allows(path, 0, 0)) << "root's socket, even for root";
        EXPECT_FALSE(DevWatchDockerSocketPolicy::allows(path, 1000, true, true, 1000, "/home/ann", "/run/user/1000"));
    }
    EXPECT_FALSE(allows("/var/run/docker.sock", 0, 0, "/var/run"));
    EXPECT_FALSE(allows("/run/user/1000/docker.sock", 1000, 1000, "")) << "no runtime folder";
    EXPECT_FALSE(allows("run/user/1000/docker.sock", 1000, 1000, "run/user/1000")) << "a relative runtime folder";
    // The podman socket is expected inside its own "podman" folder, not directly in the runtime
    // folder.
    EXPECT_FALSE(allows("/run/user/1000/podman.sock"));
    // The vector comparison fixes the order too: the home folder's sockets come before those of
    // the runtime folder.
    EXPECT_EQ(DevWatchDockerSocketPolicy::candidatePaths("/home/ann", "/run/user/1000"),
              (std::vector<std::string>{"/home/ann/.docker/run/docker.sock", "/home/ann/.docker/desktop/docker.sock",
                                        "/run/user/1000/docker.sock", "/run/user/1000/podman/podman.sock"}));
    // A relative runtime folder adds no candidates, which leaves the two below the home folder.
    EXPECT_EQ(DevWatchDockerSocketPolicy::candidatePaths("/home/ann", "relative").size(), 2u);
}
