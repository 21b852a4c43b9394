/*
 * Starts a program in its own process group with pipes on its standard input and output, and
 * watches it from one thread until it is reaped. launch() does the set-up and returns an object
 * only when all of it succeeded. From then on the watcher thread reads the output, calls the
 * handlers and reaps the child, while the owner calls write() and terminate(). terminate() sends
 * SIGTERM and passes the grace period to the watcher through grace_ and an eventfd; the watcher
 * sends SIGKILL when that runs out.
 */
#include "Orlek/ChildProcess.hpp"

#include "Foundation/ProcessRunner.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillabode::orlek {

namespace {

// The descriptor keeps naming this process even if the pid number is reused, and poll() reports it
// readable once the process exits.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

void signalGroup(pid_t pid, int pidfd, int signal) {
    // The group id stays ours while the leader is unreaped; the pidfd reaches a leader that moved away.
    ::kill(-pid, signal);
    ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

// The -1 turns a second call into a no-op; closing the old number again could hit a descriptor
// opened since.
void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::launch(const ChildLaunch& launch, Handlers handlers, std::string& error) {
    // With SIGPIPE at its default, a write to a child that is gone would end this process instead
    // of returning an error.
    ProcessRunner::ignoreBrokenPipes();
    // Each launch empties the log. O_NOFOLLOW makes the open fail if the last part of the path is
    // a symbolic link.
    const int errorLog = ::open(launch.errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (errorLog < 0) {
        error = launch.errorLog.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    // The -1 values let the failure branch close only what was opened, as when the first pipe2()
    // succeeds and the second fails.
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        for (int fd : {input[0], input[1], output[0], output[1], errorLog})
            if (fd >= 0) ::close(fd);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorLog, STDERR_FILENO);
    // Runs after the dup2 actions, which need the higher descriptors it closes.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The program starts after this step, so a relative executable path would be resolved from the
    // working directory.
    posix_spawn_file_actions_addchdir_np(&actions, launch.workingDirectory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group with the child's pid as its id, which is what kill(-pid) relies
    // on. Blocked and ignored signals survive exec, so both are reset; otherwise the child could
    // miss SIGTERM.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    const std::string program = launch.executable.string();
    // The pointers borrow the strings of program and launch, which must stay unchanged until
    // posix_spawn() returns.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : launch.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : launch.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    // The child's pipe ends are closed here too: while our copy of output[1] stayed open,
    // output[0] would never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(output[1]);
    ::close(errorLog);
    if (spawned != 0) {
        // posix_spawn() returns its error number, so errno is not used.
        error = program + ": " + std::strerror(spawned);
        ::close(input[1]);
        ::close(output[0]);
        return nullptr;
    }
    const int pidfd = openPidfd(pid);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (pidfd < 0 || wake < 0) {
        // Read before the calls below can change errno. The child already runs and no object will
        // watch it, so it is killed and reaped here.
        error = std::strerror(errno);
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        for (int fd : {pidfd, wake, input[1], output[0]})
            if (fd >= 0) ::close(fd);
        return nullptr;
    }
    ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    // The object now owns the four descriptors. Both pipe ends are non-blocking: write() needs
    // that for its time limit, and drain() to stop when the pipe is empty.
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pidfd, input[1], output[0], wake, std::move(handlers)));
}

ChildProcess::ChildProcess(pid_t pid, int pidfd, int input, int output, int wake, Handlers handlers)
    : pid_(pid), pidfd_(pidfd), input_(input), output_(output), wake_(wake), handlers_(std::move(handlers)) {
    thread_ = std::thread([this] { watch(); });
}

ChildProcess::~ChildProcess() {
    // The join comes before the closes because the watcher still polls these descriptors. A
    // handler must not destroy the object, as the thread would then join itself.
    terminate();
    if (thread_.joinable()) thread_.join();
    closeQuietly(input_);
    closeQuietly(output_);
    closeQuietly(pidfd_);
    closeQuietly(wake_);
}

// True means that all bytes went into the pipe, not that the child read them. False may come after
// part of them was sent.
bool ChildProcess::write(std::string_view bytes, double seconds) {
    if (input_ < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!bytes.empty()) {
        const ssize_t n = ::write(input_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than one millisecond left counts as time out.
        if (left.count() <= 0) return false;
        pollfd entry{input_, POLLOUT, 0};
        ::poll(&entry, 1, static_cast<int>(left.count()));
    }
    return true;
}

void ChildProcess::closeInput() { closeQuietly(input_); }

void ChildProcess::terminate(double grace) {
    closeInput();
    // A reaped child's pid may already belong to another process, so no signal is sent.
    if (!running_) return;
    double expected = -1;
    // Succeeds only while grace_ is still -1, so the first call sets the grace period and later
    // ones change nothing.
    if (!grace_.compare_exchange_strong(expected, grace)) return;
    signalGroup(pid_, pidfd_, SIGTERM);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

void ChildProcess::watch() {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> killAt;
    bool outputOpen = true;
    char chunk[65536];
    const auto drain = [&] {
        for (;;) {
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n > 0) {
                if (handlers_.output) handlers_.output(std::string(chunk, static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) outputOpen = false;
            return;
        }
    };
    for (;;) {
        // poll() skips a negative descriptor. A pipe at end of file would report a hang-up each
        // time and make the loop spin.
        pollfd entries[3] = {{pidfd_, POLLIN, 0}, {wake_, POLLIN, 0}, {outputOpen ? output_ : -1, POLLIN, 0}};
        int timeout = -1;
        if (killAt) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - Clock::now()).count();
            // With a grace of 2.5 seconds the waits are about 1000, 1000 and 500 ms. The clamp
            // also keeps the far deadline set after SIGKILL within an int.
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 1000));
        }
        const int ready = ::poll(entries, 3, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (entries[2].revents) drain();
        if (entries[1].revents & POLLIN) {
            std::uint64_t value = 0;
            // Reading resets the counter; otherwise poll() would return at once in each round.
            [[maybe_unused]] const auto read = ::read(wake_, &value, sizeof value);
            if (!killAt)
                killAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(std::max(0.0, grace_.load())));
        }
        if (entries[0].revents & POLLIN) break;
        if (killAt && Clock::now() >= *killAt) {
            signalGroup(pid_, pidfd_, SIGKILL);
            // Keeps killAt set but out of reach, so SIGKILL is not repeated from this loop and no
            // new grace period starts.
            killAt = Clock::time_point::max();
        }
    }
    // The child has ended: hand over what it left in the pipe, end any grandchild still holding it, reap.
    if (outputOpen) drain();
    ::kill(-pid_, SIGKILL);
    // Reaping comes after the group kill because it frees the pid, and the number could then name
    // another group.
    siginfo_t info{};
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED) != 0 && errno == EINTR) {
    }
    // The exit status, or -1 when a signal ended it.
    status_ = info.si_code == CLD_EXITED ? info.si_status : -1;
    // Cleared before the handler runs, so work it queues sees the child as ended and Brain can
    // launch another.
    running_ = false;
    if (handlers_.ended) handlers_.ended();
}

} // namespace quillabode::orlek
