/*
 * Runs the sampler and the signaller against real child processes, real sockets and the kernel's
 * own records. A test typically spawns a Child, polls with waitFor until /proc or the sampler
 * shows the state it needs, then samples and compares the result with something read
 * independently. The polling matters because a spawned program needs time to start, bind or exit,
 * and sampling too early would see a half-started child. CPU figures need two samples from the
 * same DevWatchSampler, since the first one only sets the baseline. The signalling tests pass a
 * check that looks the process up again just before the signal goes out.
 */
#include "DevWatch/DevWatchKind.hpp"
#include "DevWatch/DevWatchSampler.hpp"
#include "DevWatch/DevWatchSignaller.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace quillabode;

namespace {

/// A child of the test, killed and reaped when it goes out of scope. Until it is reaped its pid
/// cannot be handed to another process, so signalling it by pid is safe here.
class Child {
public:
    // Spawns argv[0], looked up in PATH, with stdin on /dev/null. The argument pointers refer to
    // the by-value argv, which lives until the constructor returns; by then posix_spawnp is
    // finished with them.
    explicit Child(std::vector<std::string> argv, bool quiet = true) {
        std::vector<char*> args;
        for (auto& arg : argv)
            args.push_back(arg.data());
        // The exec family finds the end of the argument array by this null pointer.
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Output is dropped by default; a child such as `yes` would otherwise flood the test log.
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        // posix_spawnp returns an error number and may leave the pid unspecified on failure, so -1
        // is stored as the one value that means no child.
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        // Both conditions matter: kill with -1 would signal every process the user may signal, and
        // a reaped pid may already belong to someone else.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would kill and reap the same pid a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    /// Waits for the child to end; its wait status.
    int reap() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // From here on the destructor leaves the pid alone. pid() still returns the old number,
        // which the signaller test uses to aim at a process that has ended.
        reaped_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

/// Polls `condition` until it holds or a generous deadline passes (the machine may be very busy).
bool waitFor(const std::function<bool()>& condition, double seconds = 120) {
    // The steady clock keeps the deadline unaffected by changes to the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, so a condition that came true during the final sleep still counts.
    return condition();
}

std::string readText(const std::string& path) {
    // Files under /proc report a size of zero, so the text is streamed to its end instead of being
    // sized first. A file that cannot be opened gives an empty string, which polling conditions
    // simply treat as not yet.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Finds the state letter after the last ')', because the command name may itself contain
// parentheses: in "7 (a) b) Z 1" the second one counts, and two places on stands 'Z'. A process
// that has vanished gives '?'.
char stateOf(pid_t pid) {
    const auto stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// A loopback connect succeeds as soon as the kernel queues it for a listening socket, so this
// shows that the port is being listened on without waiting for the server to call accept.
bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Keeps the snapshot's order, which the dual-stack test relies on when it compares neighbouring
// ports.
std::vector<DevWatchListener> listenersOf(const DevWatchSnapshot& snapshot, pid_t pid) {
    std::vector<DevWatchListener> result;
    for (const auto& listener : snapshot.listeners)
        if (listener.process.identity.pid == pid) result.push_back(listener);
    return result;
}

// The result points into the snapshot, so the snapshot must outlive it; passing a temporary would
// leave the pointer dangling. Null means the snapshot holds no figure for this pid.
const DevWatchProcessUsage* usageOf(const DevWatchSnapshot& snapshot, pid_t pid) {
    for (const auto& usage : snapshot.usages)
        if (usage.process.identity.pid == pid) return &usage;
    return nullptr;
}

} // namespace

TEST(DevWatchLive, HttpServerIsOneDevServerListener) {
    // Port 0 lets the kernel pick a free port, so runs side by side do not collide; the test
    // learns the number from the sampler.
    Child server({"python3", "-m", "http.server", "0", "--bind", "127.0.0.1"});
    ASSERT_GT(server.pid(), 0);
    DevWatchSampler sampler;
    ASSERT_TRUE(waitFor([&] { return !sampler.listeningPorts(server.pid()).empty(); }));
    const auto listeners = listenersOf(sampler.sample(), server.pid());
    // Fatal on purpose, since the lines below index the first element.
    ASSERT_EQ(listeners.size(), 1u);
    EXPECT_TRUE(accepts(listeners[0].port)) << "the port we read is the one it serves";
    EXPECT_EQ(listeners[0].process.name, "python3");
    EXPECT_EQ(DevWatchKind::classify(listeners[0].process).kind, DevWatchKind::Case::devServer);
    EXPECT_EQ(DevWatchKind::httpURL(listeners[0]), "http://localhost:" + std::to_string(listeners[0].port));
}

TEST(DevWatchLive, DualStackListenerIsOneEntryAndOtherSocketsNone) {
    // v4 and v6 on one port, plus a UDP socket and a connected TCP pair, which never count.
    const char* script = R"(
import socket, time
a = socket.socket(socket.AF_INET); a.bind(('127.0.0.1', 0)); a.listen(); port = a.getsockname()[1]
try:
    b = socket.socket(socket.AF_INET6); b.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
    b.bind(('::1', port)); b.listen()
except OSError:
    pass  # a machine without IPv6: the v4 listeners still count
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0))
c = socket.create_connection(('127.0.0.1', port)); s, _ = a.accept()
w = socket.socket(socket.AF_INET); w.bind(('127.0.0.1', 0)); w.listen()
time.sleep(600)
)";
    Child child({"python3", "-c", script});
    DevWatchSampler sampler;
    // The script opens its second TCP listener `w` last, so once two ports show up, the v6 twin,
    // the UDP socket and the connected pair have been dealt with as well and would be visible if
    // they were counted.
    ASSERT_TRUE(waitFor([&] { return sampler.listeningPorts(child.pid()).size() == 2; }));
    const auto listeners = listenersOf(sampler.sample(), child.pid());
    ASSERT_EQ(listeners.size(), 2u) << "one per port; the v6 twin, UDP and the connected pair add none";
    // Holds only if the sampler orders a process's listeners by port, as the kernel may hand out
    // the two numbers in either order.
    EXPECT_LT(listeners[0].port, listeners[1].port);
}

TEST(DevWatchLive, SocketDiagnosticsAndTheTextTablesAgree) {
    // Our own listeners (v4 and, where there is one, v6): both ways of asking the kernel name them
    // with the same inode and port.
    std::vector<std::pair<int, int>> families{{AF_INET, ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)},
                                              {AF_INET6, ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0)}};
    std::vector<DevWatchProcText::ListeningSocket> ours;
    for (const auto& [family, fd] : families) {
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof v4;
        } else {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            length = sizeof v6;
        }
        // The port is left at zero, so bind picks a free one. Only the v6 socket may fail, and it
        // is then left out of `ours`, so nothing is expected of it later.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0) {
            ASSERT_EQ(family, AF_INET6) << "a v4 listener on the loopback can always be made";
            continue;
        }
        // Replaces the address with the bound one, which now carries the port the kernel chose.
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        struct stat status {};
        // The inode that fstat gives for a socket is the number the kernel's socket listings show
        // for it, which makes the two comparable.
        ASSERT_EQ(::fstat(fd, &status), 0);
        const auto port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                                  : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
        ours.push_back({status.st_ino, port});
    }
    std::vector<DevWatchProcText::ListeningSocket> diagnosed;
    // Both families must answer; if the v4 request fails, the v6 one is not made. Both calls add
    // to the same vector.
    const bool answered = DevWatchSampler::diagnosedListeners(AF_INET, diagnosed) &&
                          DevWatchSampler::diagnosedListeners(AF_INET6, diagnosed);
    std::vector<DevWatchProcText::ListeningSocket> tabled;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        for (const auto& socket : DevWatchProcText::parseListeningSockets(readText(table)))
            tabled.push_back(socket);
    // The sampler's combined view, a map from inode to port, is checked whether or not the
    // diagnostics answered.
    const auto sockets = DevWatchSampler().listeningSockets();
    for (const auto& socket : ours) {
        EXPECT_NE(std::find(tabled.begin(), tabled.end(), socket), tabled.end()) << socket.port;
        if (answered) {
            EXPECT_NE(std::find(diagnosed.begin(), diagnosed.end(), socket), diagnosed.end()) << socket.port;
        }
        const auto found = sockets.find(socket.inode);
        ASSERT_NE(found, sockets.end()) << socket.port;
        EXPECT_EQ(found->second, socket.port);
    }
    // The sockets stay open until everything has been read, because closing one removes it from
    // the kernel's listings.
    for (const auto& [family, fd] : families)
        if (fd >= 0) ::close(fd);
    // Skipping comes last so that the checks on the text tables have already run.
    if (!answered) GTEST_SKIP() << "the kernel's socket diagnostics cannot be asked here; the tables were used";
}

TEST(DevWatchLive, UnreapedChildIsLeftOut) {
    Child child({"true"});
    // `true` exits at once, and as nobody has waited for it yet, it stays in state 'Z' for the
    // rest of the test.
    ASSERT_TRUE(waitFor([&] { return stateOf(child.pid()) == 'Z'; }));
    DevWatchSampler sampler;
    EXPECT_FALSE(sampler.process(child.pid()));
    const auto snapshot = sampler.sample();
    // Shows that the empty result below does not come from a failed listing of processes.
    EXPECT_TRUE(snapshot.enumerationSucceeded);
    EXPECT_TRUE(listenersOf(snapshot, child.pid()).empty());
}

TEST(DevWatchLive, AnotherUsersChildIsLeftOut) {
    if (::getuid() != 0) GTEST_SKIP() << "starting a child under another user needs root";
    Child child({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sleep", "600"});
    // setpriv starts as root and changes its ids before it runs sleep. Sampling before the real
    // uid reads 65534 would still find a process of our own user.
    ASSERT_TRUE(waitFor([&] {
        return readText("/proc/" + std::to_string(child.pid()) + "/status").find("Uid:\t65534") != std::string::npos;
    }));
    DevWatchSampler sampler;
    EXPECT_FALSE(sampler.process(child.pid()));
    const auto pids = sampler.processIDs();
    ASSERT_TRUE(pids);
    EXPECT_EQ(std::count(pids->begin(), pids->end(), child.pid()), 0);
}

TEST(DevWatchLive, CommandNameWithSpacesAndParenthesisIsReadWhole) {
    // The name has 14 characters, within the 15 the kernel keeps. It contains a ')' followed by a
    // space and also ends in ')', so cutting at the first one would yield "my (odd".
    const char* script = R"(
import ctypes, time
ctypes.CDLL(None).prctl(15, b'my (odd) name)', 0, 0, 0)
time.sleep(600)
)";
    Child child({"python3", "-c", script});
    const auto comm = "/proc/" + std::to_string(child.pid()) + "/comm";
    ASSERT_TRUE(waitFor([&] { return readText(comm) == "my (odd) name)\n"; }));
    DevWatchSampler sampler;
    const auto process = sampler.process(child.pid());
    ASSERT_TRUE(process);
    EXPECT_EQ(process->name, "my (odd) name)");
}

TEST(DevWatchLive, OwnProcessIsReadableButNeverSampled) {
    DevWatchSampler sampler;
    EXPECT_TRUE(sampler.process(::getpid()));
    const auto snapshot = sampler.sample();
    EXPECT_TRUE(snapshot.enumerationSucceeded);
    for (const auto& usage : snapshot.usages)
        EXPECT_NE(usage.process.identity.pid, ::getpid());
    // Usages appear from the second sample on, so only this one really tests that our own process
    // is left out of them.
    const auto again = sampler.sample();
    EXPECT_EQ(usageOf(again, ::getpid()), nullptr);
}

/// The CPU ticks a process has used so far, read straight from the kernel.
std::uint64_t ticksOf(pid_t pid) {
    // The process must still have its stat file, running or unreaped, because the parsing below
    // expects a complete line.
    const auto stat = readText("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    std::uint64_t user = 0, system = 0;
    // The text after the name begins with field 3, the state, hence the starting index. Fields 14
    // and 15 are the user and system ticks.
    for (int index = 3; rest >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return user + system;
}

TEST(DevWatchLive, BusyChildShowsItsCPUFromTheSecondSample) {
    Child busy({"yes"});
    ASSERT_GT(busy.pid(), 0);
    ASSERT_TRUE(waitFor([&] { return readText("/proc/" + std::to_string(busy.pid()) + "/comm") == "yes\n"; }));
    DevWatchSampler sampler;
    // On an idle machine `yes` takes a whole core; on a loaded one it gets what the scheduler gives it.
    // Either way the figure must be the share it really had between the two samples, which the kernel's
    // tick counts read just before and just after each sample bound.
    const auto before1 = ticksOf(busy.pid());
    const auto first = sampler.sample();
    const auto after1 = ticksOf(busy.pid());
    // A percentage needs two readings, so the first sample has none to give.
    EXPECT_TRUE(first.usages.empty());
    // At 100 ticks a second, 20 ticks are 0.2 s of CPU time, enough to keep the lower bound
    // clearly above zero.
    ASSERT_TRUE(waitFor([&] { return ticksOf(busy.pid()) >= after1 + 20; }, 120)) << "yes never ran";
    const auto before2 = ticksOf(busy.pid());
    const auto second = sampler.sample();
    const auto after2 = ticksOf(busy.pid());
    const auto* usage = usageOf(second, busy.pid());
    ASSERT_NE(usage, nullptr) << "a figure on the second sample";
    const double elapsed = second.sampledAt - first.sampledAt;
    const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    // The span from after1 to before2 lies inside the sampled interval, and the one from before1
    // to after2 encloses it. With 100 ticks a second and 0.5 s elapsed, 20 inner ticks give at
    // least 40 percent and 24 outer ticks at most 48.
    const double least = static_cast<double>(before2 - after1) / ticksPerSecond / elapsed * 100;
    const double most = static_cast<double>(after2 - before1) / ticksPerSecond / elapsed * 100;
    EXPECT_GE(usage->cpuPercent, least - 0.01);
    EXPECT_LE(usage->cpuPercent, most + 0.01);
    EXPECT_GT(usage->cpuPercent, 0);
}

TEST(DevWatchSignaller, DeliversOnlyToTheProcessThatPassedTheCheck) {
    Child child({"sleep", "600"});
    // The process is recorded only after it is known as sleep, so the record stays the same for
    // the later comparisons.
    ASSERT_TRUE(waitFor([&] { return readText("/proc/" + std::to_string(child.pid()) + "/comm") == "sleep\n"; }));
    DevWatchSampler sampler;
    const auto seen = sampler.process(child.pid());
    ASSERT_TRUE(seen);

    // The pid now names a process other than the one confirmed (another start time): refused.
    auto confirmed = *seen;
    // One microsecond is enough: the pid still matches, and the start time alone makes it a
    // different process.
    confirmed.identity.startedAtMicroseconds += 1;
    EXPECT_EQ(DevWatchSignaller::send(child.pid(), SIGTERM, [&] { return sampler.process(child.pid()) == confirmed; }),
              DevWatchSignalResult::refused);
    // With WNOHANG, zero means the child exists and has not ended.
    EXPECT_EQ(::waitpid(child.pid(), nullptr, WNOHANG), 0) << "nothing was sent";

    EXPECT_EQ(DevWatchSignaller::send(child.pid(), SIGTERM, [&] { return sampler.process(child.pid()) == *seen; }),
              DevWatchSignalResult::delivered);
    // Ending by SIGTERM proves that the signaller's signal did it, as the destructor would use
    // SIGKILL.
    const int status = child.reap();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Reaped: the pid is free. Should another process have it already, the check refuses it.
    const auto late =
        DevWatchSignaller::send(child.pid(), SIGTERM, [&] { return sampler.process(child.pid()) == *seen; });
    EXPECT_TRUE(late == DevWatchSignalResult::gone || late == DevWatchSignalResult::refused);
}

TEST(DevWatchSignaller, ProcessEndingAfterTheCheckIsNeverConfusedWithANewcomer) {
    Child child({"sleep", "600"});
    ASSERT_GT(child.pid(), 0);
    // The held process ends and is reaped after the check: its pid is free for anyone, yet the
    // signal goes through the pidfd, which still names the ended process.
    const auto result = DevWatchSignaller::send(child.pid(), SIGTERM, [&] {
        ::kill(child.pid(), SIGKILL);
        // Reaping inside the check frees the pid before the signaller goes on, and keeps the
        // destructor from signalling it later. As the check then returns true, the result `gone`
        // has to come from the sending step and not from a refusal.
        child.reap();
        return true;
    });
    EXPECT_EQ(result, DevWatchSignalResult::gone);
}
