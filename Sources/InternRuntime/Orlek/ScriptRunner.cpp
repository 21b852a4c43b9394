/*
 * Runs the user's scripts for one account and gives blocking work threads of its own. runScript
 * builds a filtered environment, blocks until the process ends and reduces the result to text and
 * a status. ConcurrentRuns keeps one list entry per thread under a mutex; ended threads are joined
 * by the next async call, the rest by the destructor.
 */
#include "Orlek/ScriptRunner.hpp"

#include "Foundation/ProcessRunner.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Orlek/Config.hpp"

#include <unistd.h>

extern char** environ;

namespace quillabode::orlek {

namespace {

bool named(std::string_view entry, std::string_view name) {
    // The equals sign must follow the name at once, so "GTASKS_ACCOUNT_OLD=x" does not count as
    // GTASKS_ACCOUNT.
    return entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=';
}

} // namespace

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

std::vector<std::string> scriptEnvironment(const std::vector<std::string>& inherited, std::string_view account) {
    std::vector<std::string> entries;
    for (const auto& entry : inherited)
        if (!named(entry, "GTASKS_ACCOUNT") && !named(entry, "ELEVENLABS_API_KEY")) entries.push_back(entry);
    entries.push_back("GTASKS_ACCOUNT=" + std::string(account));
    return entries;
}

ScriptRun runScript(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    std::string_view account, double timeout) {
    if (!Config::isAccountName(account)) return {};
    ProcessRequest request;
    request.executable = executable;
    request.arguments = arguments;
    request.environment = scriptEnvironment(currentEnvironment(), account);
    request.timeout = timeout;
    request.killGrace = 2;
    // People and agenda lists can be long; a cut answer is no valid envelope anyway.
    request.outputLimit = 16u << 20;
    const ProcessResult result = ProcessRunner::run(request);
    if (!result.started()) return {};
    ScriptRun run;
    run.status = result.exitStatus ? *result.exitStatus : result.signal ? *result.signal : -1;
    // Invalid UTF-8 leaves the text empty but keeps the status.
    if (UnicodeText::isValidUTF8(result.output)) run.out = result.output;
    return run;
}

ConcurrentRuns::~ConcurrentRuns() {
    std::list<Run> runs;
    {
        std::lock_guard lock(mutex_);
        // Swapping leaves the list's nodes where they are, so each thread's reference to its Run
        // stays valid. The joins come after the lock is released, because a thread needs the mutex
        // to set done.
        runs.swap(runs_);
    }
    for (auto& run : runs)
        if (run.thread.joinable()) run.thread.join();
}

void ConcurrentRuns::async(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    // Threads whose work has ended are joined here, so finished runs do not pile up.
    for (auto it = runs_.begin(); it != runs_.end();) {
        if (it->done) {
            // Cannot deadlock: done is set under the mutex as the thread's last step, so a thread
            // seen as done no longer needs it.
            it->thread.join();
            it = runs_.erase(it);
        } else {
            ++it;
        }
    }
    Run& run = runs_.emplace_back();
    run.thread = std::thread([this, &run, work = std::move(work)] {
        work();
        std::lock_guard finished(mutex_);
        run.done = true;
    });
}

} // namespace quillabode::orlek
