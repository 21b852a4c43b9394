#pragma once

#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillabode::orlek {

/// What a script run gave: its standard output as text (empty when it was not valid UTF-8) and its
/// termination status (the exit status, the signal number when a signal ended it, -1 when it never ran).
struct ScriptRun {
    std::string out;
    int status = -1;
    bool operator==(const ScriptRun&) const = default;
};

/// The environment of the user's scripts: ours, with "GTASKS_ACCOUNT" set to the account (replacing an
/// inherited value) and without the voice service's key, which no script needs.
std::vector<std::string> scriptEnvironment(const std::vector<std::string>& inherited, std::string_view account);

/// Our own environment as "NAME=value" entries.
std::vector<std::string> currentEnvironment();

/// Runs the executable (a path, never searched for) with the arguments, standard error discarded. When
/// the timeout passes, the script's whole process group is asked to end, and killed two seconds later if
/// it has not; whatever it printed until then is returned. An account that is not "work" or "personal"
/// runs nothing. Blocks the calling thread: call it off the main thread.
ScriptRun runScript(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    std::string_view account, double timeout);

/// Runs blocking work, such as script runs, each on a thread of its own, so that a slow run never holds up
/// another. Destroying it waits for the work under way.
class ConcurrentRuns {
public:
    ConcurrentRuns() = default;
    ~ConcurrentRuns();
    ConcurrentRuns(const ConcurrentRuns&) = delete;
    ConcurrentRuns& operator=(const ConcurrentRuns&) = delete;

    void async(std::function<void()> work);

private:
    struct Run {
        std::thread thread;
        bool done = false;
    };
    std::mutex mutex_;
    std::list<Run> runs_;
};

} // namespace quillabode::orlek
