#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace quillabode::orlek {

/// How to start a long-lived child that we talk to through its standard input and output.
struct ChildLaunch {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::filesystem::path workingDirectory;
    /// "NAME=value" entries: the child's whole environment.
    std::vector<std::string> environment;
    /// Standard error goes to this file, created empty (0600) before every launch.
    std::filesystem::path errorLog;
};

/// A child process in a process group of its own, with a pipe to its standard input and one from its
/// standard output. A thread of its own reads the output and watches for the exit: `output` gets the bytes as
/// they come and `ended` is called once after the last of them. Writing never raises SIGPIPE: a child that is
/// gone makes the write fail. terminate() asks the group to end and kills it after a grace period.
/// Destroying the object terminates the child and waits for its thread.
class ChildProcess {
public:
    struct Handlers {
        std::function<void(std::string bytes)> output;
        std::function<void()> ended;
    };

    /// nullptr with the reason in `error` when the child cannot start.
    static std::unique_ptr<ChildProcess> launch(const ChildLaunch& launch, Handlers handlers, std::string& error);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool isRunning() const { return running_; }
    /// Once it has ended: its exit status, or -1 when a signal ended it.
    int exitStatus() const { return status_; }
    /// Writes all bytes, waiting at most `seconds` for the pipe to take them; false on any failure.
    bool write(std::string_view bytes, double seconds = 10);
    void closeInput();
    /// SIGTERM to the group now, SIGKILL after the grace period if it still runs. Closes the input.
    void terminate(double grace = 2);

private:
    ChildProcess(pid_t pid, int pidfd, int input, int output, int wake, Handlers handlers);
    void watch();

    pid_t pid_;
    int pidfd_;
    int input_;
    int output_;
    int wake_;
    Handlers handlers_;
    std::atomic<bool> running_{true};
    std::atomic<int> status_{-1};
    std::atomic<double> grace_{-1};
    std::thread thread_;
};

} // namespace quillabode::orlek
