/*
 * Runs each helper process on a thread of its own and keeps a record of it, in a list guarded by
 * one mutex, until that thread is joined. Starting and counting sweep out finished records, while
 * shutdown closes the list for good and joins the rest.
 */
#include "NowPlaying/NowPlayingHelperLauncher.hpp"

#include <atomic>

namespace quillabode {

struct ThreadedHelperLauncher::Run final : NowPlayingHelperProcess {
    ProcessCancellation cancellation;
    std::atomic<bool> finished{false};
    std::thread thread;

    void terminate() override { cancellation.cancel(); }
    bool isRunning() const override { return !finished.load(); }
};

ThreadedHelperLauncher::~ThreadedHelperLauncher() { shutdown(); }

std::shared_ptr<NowPlayingHelperProcess> ThreadedHelperLauncher::start(ProcessRequest request, Handlers handlers) {
    std::lock_guard lock(mutex_);
    if (closed_) return nullptr;
    joinFinished();
    auto run = std::make_shared<Run>();
    request.cancellation = &run->cancellation;
    if (handlers.output)
        request.onOutput = [deliver = handlers.output](std::string_view chunk) { deliver(std::string(chunk)); };
    // A helper that keeps running is ended only by us; the deadline is a last resort.
    Run* raw = run.get();
    // The thread gets a bare pointer: runs_, or shutdown's local list, keeps the record alive
    // until the join. Owning it here could destroy the std::thread from within itself.
    run->thread = std::thread([raw, request = std::move(request), exited = std::move(handlers.exited)] {
        ProcessRunner::run(request);
        raw->finished = true;
        if (exited) exited();
    });
    runs_.push_back(run);
    return run;
}

// Needs mutex_ held. The flag is set before the exited handler runs, so this join may wait for
// that handler, which must therefore not call back into the launcher.
void ThreadedHelperLauncher::joinFinished() {
    std::erase_if(runs_, [](const std::shared_ptr<Run>& run) {
        if (!run->finished) return false;
        run->thread.join();
        return true;
    });
}

void ThreadedHelperLauncher::shutdown() {
    std::vector<std::shared_ptr<Run>> runs;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        runs.swap(runs_);
    }
    // All are cancelled before the first join, so the processes wind down side by side instead of
    // one after another.
    for (const auto& run : runs)
        run->cancellation.cancel();
    for (const auto& run : runs)
        if (run->thread.joinable()) run->thread.join();
}

std::size_t ThreadedHelperLauncher::liveCount() {
    std::lock_guard lock(mutex_);
    joinFinished();
    return runs_.size();
}

} // namespace quillabode
