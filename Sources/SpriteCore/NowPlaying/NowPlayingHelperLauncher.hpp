#pragma once

#include "Foundation/ProcessRunner.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillabode {

/// A helper process as the now-playing service holds it.
class NowPlayingHelperProcess {
public:
    virtual ~NowPlayingHelperProcess() = default;
    /// Asks it to end (SIGTERM to its group, SIGKILL a little later); does not wait.
    virtual void terminate() = 0;
    virtual bool isRunning() const = 0;
};

/// Starts the helper's processes. Handlers run on a thread of the launcher's own; `output` gets every
/// chunk of standard output as it arrives, `exited` runs once, after the process has been reaped (or
/// could not start).
class NowPlayingHelperLauncher {
public:
    struct Handlers {
        std::function<void(std::string)> output;
        std::function<void()> exited;
    };
    virtual ~NowPlayingHelperLauncher() = default;
    /// Nothing once the launcher has been shut down.
    virtual std::shared_ptr<NowPlayingHelperProcess> start(ProcessRequest request, Handlers handlers) = 0;
    /// Ends every process it started and waits until all are reaped; nothing starts afterwards. Never
    /// called from a handler.
    virtual void shutdown() = 0;
};

/// The real launcher: one thread per process, running it through ProcessRunner (which always reaps).
class ThreadedHelperLauncher final : public NowPlayingHelperLauncher {
public:
    ThreadedHelperLauncher() = default;
    ~ThreadedHelperLauncher() override;
    std::shared_ptr<NowPlayingHelperProcess> start(ProcessRequest request, Handlers handlers) override;
    void shutdown() override;
    /// Processes whose thread has not finished yet.
    std::size_t liveCount();

private:
    struct Run;
    void joinFinished();

    std::mutex mutex_;
    bool closed_ = false;
    std::vector<std::shared_ptr<Run>> runs_;
};

} // namespace quillabode
