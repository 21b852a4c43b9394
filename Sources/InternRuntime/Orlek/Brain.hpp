#pragma once

#include "Foundation/MainThread.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Orlek/ChildProcess.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/InternLog.hpp"
#include "Orlek/StreamJson.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillabode::orlek {

/// The command line, folder, environment and error file of the language-model tool for a prompt.
ChildLaunch brainLaunch(const Config& config, const std::string& prompt, const std::vector<std::string>& inherited);

/// The tool's environment, built afresh: a few of ours (when present), then HOME, PWD, TERM, the
/// thinking budget for the low effort and a fixed PATH beside the Node.js folder.
std::vector<std::string> brainEnvironment(const Config& config, const std::vector<std::string>& inherited);

/// Seconds a question may wait, by the stored effort (40 for an effort not in the table).
double brainTimeout(const Config& config);

/// The intern's link to a language model: one long-lived child of the Claude Code tool in stream-JSON mode.
/// Questions go to its standard input as JSON lines; a line of type "result" answers the one question
/// waiting. Every field lives on the brain's own serial queue; answers reach the caller through the poster
/// (the main thread). The time limits run on the scheduler, so ask() is called on the scheduler's thread.
class Brain {
public:
    using Answer = std::function<void(std::optional<std::string>)>;

    Brain(std::string prompt, const Config& config, InternLog& log, Scheduler& scheduler,
          MainThread::Poster poster = MainThread::poster());
    ~Brain();
    Brain(const Brain&) = delete;
    Brain& operator=(const Brain&) = delete;

    /// Launches the child unless one runs. Blocks until done.
    void start();
    /// Sends the question and calls `answer` once: with the answer text, or nothing when the answer is
    /// missing or empty, the time limit passed (which also ends the child), the child is gone, another
    /// question took its place or the brain was stopped. An answer is only ever its own question's.
    void ask(std::string question, double timeout, Answer answer);
    /// Ends the child, answers a waiting question with nothing, empties the buffer. Blocks until done.
    void stop();

    /// The running child's process id (tests).
    std::optional<pid_t> pid() const;
    /// Why the last launch failed, until one succeeds; any thread.
    std::optional<std::string> startFailure() const;

private:
    void onQueue(std::function<void()> work);
    void startLocked();
    void consume(std::uint64_t launch, const std::string& bytes);
    void finish(std::optional<std::string> text);
    void pruneRetired();
    void retire();

    const std::string prompt_;
    const Config& config_;
    InternLog& log_;
    Scheduler& scheduler_;
    MainThread::Poster poster_;

    // On the queue only.
    std::unique_ptr<ChildProcess> process_;
    std::uint64_t launch_ = 0;
    std::vector<std::unique_ptr<ChildProcess>> retired_;
    LineBuffer buffer_;
    Answer pending_;
    std::uint64_t turn_ = 0;
    /// Result lines still owed to questions that were superseded; dropped when they come.
    int unanswered_ = 0;

    mutable std::mutex failureLock_;
    std::optional<std::string> startFailure_;

    // On the scheduler's thread only.
    Scheduled timeLimit_;

    // Last, so it stops before the fields its tasks use go away.
    SerialQueue queue_{"brain"};
};

} // namespace quillabode::orlek
