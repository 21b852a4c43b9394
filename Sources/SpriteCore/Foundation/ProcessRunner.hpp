#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// Lets another thread end a running child early (quitting, an owner going away). Safe to call from
/// any thread; a run that starts after cancel() ends at once.
class ProcessCancellation {
public:
    ProcessCancellation();
    ~ProcessCancellation();
    ProcessCancellation(const ProcessCancellation&) = delete;
    ProcessCancellation& operator=(const ProcessCancellation&) = delete;

    void cancel();
    bool isCancelled() const;
    /// Readable once cancelled (an eventfd); for the runner's poll.
    int descriptor() const { return descriptor_; }

private:
    int descriptor_ = -1;
};

/// One child process: an executable and its arguments, never a shell line built from data.
struct ProcessRequest {
    /// The program. An absolute or relative path, run as is unless `searchPath` is set.
    std::filesystem::path executable;
    /// argv[1...]; argv[0] is the executable's path.
    std::vector<std::string> arguments;
    /// Look the executable up in $PATH when it has no slash.
    bool searchPath = false;
    /// "NAME=value" entries; nullopt inherits ours.
    std::optional<std::vector<std::string>> environment;
    std::optional<std::filesystem::path> workingDirectory;
    /// Written to the child's standard input, which is then closed; empty means /dev/null.
    std::string input;
    /// Seconds until the whole process group gets SIGTERM.
    double timeout = 20;
    /// Seconds after SIGTERM until the group gets SIGKILL.
    double killGrace = 2;
    /// Bytes of standard output kept; the rest is read and dropped so the child never blocks.
    std::size_t outputLimit = 1 << 20;
    /// When set, standard output is handed over chunk by chunk as it arrives (on the calling thread) and
    /// not kept in the result; the limit does not apply.
    std::function<void(std::string_view)> onOutput;
    /// Standard error is discarded (/dev/null) unless captured, then bounded like the output.
    bool captureError = false;
    std::size_t errorLimit = 64 << 10;
    /// Bytes of standard output and standard error together; receiving more ends the group (SIGTERM,
    /// then SIGKILL after the grace) and sets `overflowed`. The pipes are still drained meanwhile.
    std::size_t totalOutputLimit = static_cast<std::size_t>(-1);
    const ProcessCancellation* cancellation = nullptr;
};

struct ProcessResult {
    /// errno of a child that could not be started (0 when it started).
    int startError = 0;
    /// The exit status when the child exited by itself.
    std::optional<int> exitStatus;
    /// The signal that ended the child.
    std::optional<int> signal;
    /// The deadline passed before the child ended and closed its output; the group was then killed.
    bool timedOut = false;
    /// The run was cancelled; the group was killed.
    bool cancelled = false;
    /// More than `totalOutputLimit` bytes arrived; the group was ended.
    bool overflowed = false;
    /// The child was started (false when the run was cancelled or failed before that).
    bool launched = false;
    std::string output;
    std::string errorOutput;
    bool outputTruncated = false;
    bool errorTruncated = false;

    bool started() const { return startError == 0; }
    /// Exited with status 0, on time, with all its output read.
    bool succeeded() const { return exitStatus == 0 && !timedOut && !cancelled; }
    bool operator==(const ProcessResult&) const = default;
};

/// Runs child processes safely: posix_spawn with an argument vector, close-on-exec everywhere, a
/// process group of its own, bounded output, and a deadline after which the whole group gets SIGTERM
/// and then SIGKILL. Every signal goes through a pidfd opened right after the spawn, to the child's whole
/// group, and the child stays unreaped until every signal has been sent, so a recycled process id is
/// never hit; it is always reaped before run() returns.
/// SIGPIPE is ignored process-wide from the first run on; children start with default signal
/// handling and an empty signal mask.
namespace ProcessRunner {

/// Blocks the calling thread until the child has ended and its output is read, or the deadline or a
/// cancellation has ended it.
ProcessResult run(const ProcessRequest& request);

/// Ignores SIGPIPE for the whole process (a closed pipe gives EPIPE instead of ending us).
void ignoreBrokenPipes();

} // namespace ProcessRunner

} // namespace quillabode
