/*
 * Starts a child in its own process group, feeds its input, collects its output and waits for its
 * end, all from one poll loop on the calling thread. The loop watches the pipes, a pidfd that
 * turns readable when the child exits, and the eventfd another thread uses to cancel. A timeout, a
 * cancellation or too much output first sends SIGTERM and starts the grace period; SIGKILL follows
 * if that runs out. The child is reaped only after the loop, because its process id must stay
 * valid for as long as signals may be sent.
 */
#include "Foundation/ProcessRunner.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace quillabode {

ProcessCancellation::ProcessCancellation() { descriptor_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

ProcessCancellation::~ProcessCancellation() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

// Nothing here reads the counter back, so the descriptor stays readable: a cancellation is
// permanent and reaches each run that polls this object.
void ProcessCancellation::cancel() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(descriptor_, &one, sizeof one);
}

// A zero timeout makes poll report the present state at once, and the counter is left untouched.
bool ProcessCancellation::isCancelled() const {
    pollfd entry{descriptor_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
}

namespace ProcessRunner {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Called through syscall(2): the C library's wrappers are not usable from C++ on every system we build on.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int sendSignal(int pidfd, int signal, unsigned flags = 0) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, flags));
}
// From linux/pidfd.h (kernel 6.9); older kernels answer EINVAL.
constexpr unsigned signalProcessGroup = 1u << 2;

/// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // The source is left at -1, so exactly one object closes the descriptor.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

// Setting close-on-exec in the same call as the creation leaves no gap in which another thread's
// spawn could inherit the ends. On failure the pipe stays closed and errno holds the reason.
bool makePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read = Descriptor(fds[0]);
    pipe.write = Descriptor(fds[1]);
    return true;
}

// Only our ends get this flag. The two ends of a pipe have separate status flags, so the child
// still sees ordinary blocking streams.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

/// Signals we may ignore or block ourselves; a child starts with the default handling of each.
constexpr std::array resetSignals = {SIGPIPE, SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGCHLD,
                                     SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU};

// Zero, negative and NaN give a deadline that has already passed; infinity and anything above 1e9
// seconds give max(), which stands for no deadline. The cut also keeps the conversion to clock
// ticks from overflowing.
SteadyClock::time_point deadlineAfter(SteadyClock::time_point start, double seconds) {
    if (std::isnan(seconds) || seconds <= 0) return start;
    if (std::isinf(seconds) || seconds > 1e9) return SteadyClock::time_point::max();
    return start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

// The result is a poll timeout, where -1 waits without limit. Rounding up turns 0.4 ms into 1,
// since 0 would make the loop spin until the deadline. The cap of a minute keeps the cast in
// range; a longer wait just goes round the loop again.
int millisecondsUntil(SteadyClock::time_point deadline, SteadyClock::time_point now) {
    if (deadline == SteadyClock::time_point::max()) return -1;
    if (deadline <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

/// Reads what is available; false once the writer has closed its end (or on an error).
bool drain(int fd, std::string& into, std::size_t limit, bool& truncated, std::size_t& received,
           const std::function<void(std::string_view)>& deliver = {}) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) received += static_cast<std::size_t>(count);
        if (count > 0 && deliver) {
            deliver(std::string_view(buffer, static_cast<std::size_t>(count)));
            continue;
        }
        if (count > 0) {
            // With a limit of 100 and 90 bytes held, a read of 30 keeps 10, drops 20 and marks the
            // output truncated. Reading goes on regardless, so a full pipe does not stall the
            // child.
            const std::size_t room = limit > into.size() ? limit - into.size() : 0;
            const std::size_t kept = std::min(room, static_cast<std::size_t>(count));
            into.append(buffer, kept);
            if (kept < static_cast<std::size_t>(count)) truncated = true;
            continue;
        }
        if (count == 0) return false;
        if (errno == EINTR) continue;
        // An empty pipe whose writer is still open ends up here and counts as success. This relies
        // on the descriptor being non-blocking; otherwise the read above would wait instead.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Owns the pidfd but does not reap on destruction, so reap() has to be called once after the last
// signal.
class Child {
public:
    Child(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

    /// The leader stays unreaped until reap(), so its id (and the group's) cannot be reused meanwhile.
    void signalGroup(int signal) {
        if (sendSignal(pidfd_.get(), signal, signalProcessGroup) != 0 && errno == EINVAL) {
            // A kernel without group signalling by pidfd: the group id is safe while the leader is unreaped.
            ::kill(-pid_, signal);
        }
        // The leader may have moved itself to another group; reach it through the pidfd as well.
        sendSignal(pidfd_.get(), signal);
    }

    // Blocks until the child has ended and then releases its process id, so signalGroup() must not
    // be called afterwards. If waiting fails for a reason other than an interruption, both the
    // exit status and the signal stay unset.
    void reap(ProcessResult& result) {
        siginfo_t info{};
        while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info, WEXITED) != 0) {
            if (errno != EINTR) return;
        }
        // si_status holds an exit code or a signal number, depending on si_code.
        if (info.si_code == CLD_EXITED)
            result.exitStatus = info.si_status;
        else
            result.signal = info.si_status;
    }

    int pidfd() const { return pidfd_.get(); }

private:
    pid_t pid_;
    Descriptor pidfd_;
};

} // namespace

void ignoreBrokenPipes() {
    // Done a single time, so a later run does not override a SIGPIPE handling installed in
    // between.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

ProcessResult run(const ProcessRequest& request) {
    ignoreBrokenPipes();
    ProcessResult result;
    if (request.cancellation && request.cancellation->isCancelled()) {
        // startError stays 0 here, so started() is true although launched is false.
        result.cancelled = true;
        return result;
    }
    // Taken before the pipes and the spawn, so the timeout covers the start-up as well.
    const auto start = SteadyClock::now();

    Pipe output, error, input;
    const bool feedsInput = !request.input.empty();
    if (!makePipe(output) || (request.captureError && !makePipe(error)) || (feedsInput && !makePipe(input))) {
        result.startError = errno;
        return result;
    }

    // The child carries these actions out in the order they are added. The copies onto 0, 1 and 2
    // must come before the closing of everything from 3 up, which takes the original pipe ends
    // with it. A descriptor made by dup2 loses close-on-exec and so survives the exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (feedsInput)
        posix_spawn_file_actions_adddup2(&actions, input.read.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write.get(), STDOUT_FILENO);
    if (request.captureError)
        posix_spawn_file_actions_adddup2(&actions, error.write.get(), STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Descriptors opened elsewhere without close-on-exec must not leak into the child either.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (request.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory->c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Each attribute set below takes effect only if its flag is given here. Process group 0 makes
    // the child the leader of a new group whose id equals its pid, which is what lets kill(-pid)
    // reach its descendants in that group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // An ignored signal stays ignored across exec, so without this the child would inherit our
    // SIG_IGN for SIGPIPE.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : resetSignals)
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    const std::string program = request.executable.string();
    // These are borrowed pointers into program and the request's strings, which must stay
    // unchanged until the spawn returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : request.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // An empty list is not the same as nullopt: it leaves just the terminating null, and the child
    // starts with no variables at all.
    if (request.environment) {
        for (const auto& entry : *request.environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }
    char* const* environment = request.environment ? envp.data() : environ;

    pid_t pid = -1;
    const int spawned = request.searchPath
                            ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environment)
                            : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0) {
        result.startError = spawned;
        return result;
    }

    const int pidfd = openPidfd(pid);
    if (pidfd < 0) {
        // Without a pidfd we cannot wait safely with a deadline: end it now. The id is still ours
        // because the child is unreaped.
        result.startError = errno;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return result;
    }
    Child child(pid, pidfd);
    result.launched = true;

    // The child has its own copies by now. An output write end left open here would keep end of
    // file from ever arriving, and an input read end left open would hide that the child has
    // stopped reading.
    output.write.reset();
    error.write.reset();
    input.read.reset();
    setNonBlocking(output.read.get());
    if (error.read.isOpen()) setNonBlocking(error.read.get());
    if (input.write.isOpen()) setNonBlocking(input.write.get());

    // The phase decides which time limit the loop obeys: the timeout while running, killAt while
    // terminating.
    enum class Phase { running, terminating, killed };
    Phase phase = Phase::running;
    const auto deadline = deadlineAfter(start, request.timeout);
    auto killAt = SteadyClock::time_point::max();
    bool exited = false;
    std::size_t written = 0;
    std::size_t received = 0;
    const int cancelFd = request.cancellation ? request.cancellation->descriptor() : -1;

    auto terminate = [&](SteadyClock::time_point now) {
        child.signalGroup(SIGTERM);
        phase = Phase::terminating;
        killAt = deadlineAfter(now, request.killGrace);
    };

    for (;;) {
        // The exit alone is not enough: unread output may remain, or a process started by the
        // child may still hold the pipe. The loop then goes on until end of file or the deadline.
        if (exited && !output.read.isOpen() && !error.read.isOpen()) break;
        auto now = SteadyClock::now();
        if (phase == Phase::running && now >= deadline) {
            result.timedOut = true;
            terminate(now);
        }
        if (phase == Phase::terminating && now >= killAt) {
            child.signalGroup(SIGKILL);
            phase = Phase::killed;
            // A process that left our group may still hold the pipes; stop reading them.
            break;
        }

        std::array<pollfd, 5> entries{};
        std::size_t count = 0;
        auto add = [&](int fd, short events) {
            entries[count] = pollfd{fd, events, 0};
            return count++;
        };
        // One past the last possible index, so it marks a descriptor that was not added this
        // round.
        const std::size_t absent = entries.size();
        const std::size_t outIndex = output.read.isOpen() ? add(output.read.get(), POLLIN) : absent;
        const std::size_t errIndex = error.read.isOpen() ? add(error.read.get(), POLLIN) : absent;
        const std::size_t inIndex = input.write.isOpen() ? add(input.write.get(), POLLOUT) : absent;
        // A pidfd stays readable after the exit, so it is left out from then on, or poll would
        // return at once every time.
        const std::size_t exitIndex = !exited ? add(child.pidfd(), POLLIN) : absent;
        // Left out after the running phase for the same reason: a cancelled eventfd stays readable
        // and would turn the grace period into a busy loop.
        const std::size_t cancelIndex = phase == Phase::running && cancelFd >= 0 ? add(cancelFd, POLLIN) : absent;

        const auto next = phase == Phase::running ? deadline : killAt;
        const int ready = ::poll(entries.data(), count, millisecondsUntil(next, now));
        if (ready < 0 && errno != EINTR) {
            terminate(SteadyClock::now());
            continue;
        }
        // Timeouts and interruptions go back to the top, where the limits are compared with a
        // fresh clock reading.
        if (ready <= 0) continue;

        // Any event leads to a read, not just POLLIN, because a closed writer with nothing left to
        // read shows up as POLLHUP alone.
        if (outIndex != absent && entries[outIndex].revents &&
            !drain(output.read.get(), result.output, request.outputLimit, result.outputTruncated, received,
                   request.onOutput))
            output.read.reset();
        if (errIndex != absent && entries[errIndex].revents &&
            !drain(error.read.get(), result.errorOutput, request.errorLimit, result.errorTruncated, received))
            error.read.reset();
        // Counts both streams, including bytes dropped or handed to onOutput. With a limit of 100,
        // 60 bytes of output and 50 of errors make 110 and end the run.
        if (received > request.totalOutputLimit && !result.overflowed) {
            result.overflowed = true;
            if (phase == Phase::running) terminate(SteadyClock::now());
        }
        if (inIndex != absent && entries[inIndex].revents) {
            // The child has closed its input. That is no failure of the run; the rest of the input
            // is simply not sent.
            if (entries[inIndex].revents & (POLLERR | POLLHUP)) {
                input.write.reset();
            } else {
                // Never zero, since the pipe is closed as soon as everything is written. An input
                // of 100000 bytes goes out as at most 65536, then the remainder; a partial write
                // just advances the offset, and the next round continues there.
                const std::size_t chunk = std::min<std::size_t>(request.input.size() - written, 65536);
                const ssize_t sent = ::write(input.write.get(), request.input.data() + written, chunk);
                if (sent > 0) written += static_cast<std::size_t>(sent);
                if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == request.input.size())
                    input.write.reset();
            }
        }
        if (exitIndex != absent && entries[exitIndex].revents) {
            exited = true;
            // Nobody reads the rest of the input once the child is gone.
            input.write.reset();
        }
        if (cancelIndex != absent && entries[cancelIndex].revents) {
            result.cancelled = true;
            terminate(SteadyClock::now());
        }
    }

    // Closed before the wait below, so a process still writing gets SIGPIPE or EPIPE and does not
    // hang on a full pipe that nobody reads.
    output.read.reset();
    error.read.reset();
    input.write.reset();
    child.reap(result);
    return result;
}

} // namespace ProcessRunner

} // namespace quillabode
