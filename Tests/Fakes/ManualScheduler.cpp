/*
 * Keeps timers and posted actions on a simulated clock and runs them on the thread that calls
 * advance() or runPosted(). The list owns the timer entries, while the token given to the caller
 * refers to its entry weakly. Cancelling only marks the entry, and the next pass of advance()
 * drops it. No lock guards this state, so calls must not overlap between threads.
 */
#include "ManualScheduler.hpp"

#include <algorithm>
#include <limits>

namespace quillabode::testing {

struct ManualScheduler::Entry {
    double due = 0;
    double interval = 0;
    bool repeating = false;
    bool precise = false;
    bool cancelled = false;
    unsigned long long order = 0;
    std::function<void()> action;
};

namespace {

class Token final : public ScheduledToken {
public:
    explicit Token(std::shared_ptr<ManualScheduler::Entry> entry) : entry_(std::move(entry)) {}
    void cancel() override {
        if (auto entry = entry_.lock()) {
            entry->cancelled = true;
            // Frees what the action captured right away. advance() runs a copy, so an action may
            // cancel its own timer.
            entry->action = nullptr;
        }
    }
    bool isActive() const override {
        auto entry = entry_.lock();
        return entry && !entry->cancelled;
    }

private:
    std::weak_ptr<ManualScheduler::Entry> entry_;
};

} // namespace

Scheduled ManualScheduler::after(double seconds, std::function<void()> action) {
    auto entry = std::make_shared<Entry>();
    entry->due = elapsed_ + std::max(0.0, seconds);
    entry->action = std::move(action);
    entry->order = sequence_++;
    entries_.push_back(entry);
    return Scheduled(std::make_unique<Token>(entry));
}

Scheduled ManualScheduler::repeat(double seconds, std::function<void()> action, TimerPrecision precision) {
    auto entry = std::make_shared<Entry>();
    // The lower limit keeps a zero interval from holding advance() at one moment forever.
    entry->interval = std::max(seconds, 1e-6);
    entry->due = elapsed_ + entry->interval;
    entry->repeating = true;
    entry->precise = precision == TimerPrecision::precise;
    entry->action = std::move(action);
    entry->order = sequence_++;
    entries_.push_back(entry);
    return Scheduled(std::make_unique<Token>(entry));
}

void ManualScheduler::post(std::function<void()> action) { posted_.push_back(std::move(action)); }

void ManualScheduler::runPosted() {
    while (!posted_.empty()) {
        // Taken out first because an action may post more, which would otherwise change the vector
        // during the loop. The new ones form the next batch.
        auto batch = std::move(posted_);
        posted_.clear();
        for (auto& action : batch)
            action();
    }
}

void ManualScheduler::advance(double seconds) {
    const double target = elapsed_ + std::max(0.0, seconds);
    runPosted();
    for (;;) {
        std::erase_if(entries_, [](const auto& entry) { return entry->cancelled; });
        std::shared_ptr<Entry> next;
        for (const auto& entry : entries_) {
            // The tolerance absorbs rounding: three steps of 0.1 add up to slightly more than 0.3,
            // yet a timer at that sum still runs when the target is 0.3.
            if (entry->due > target + 1e-9) continue;
            if (!next || entry->due < next->due || (entry->due == next->due && entry->order < next->order))
                next = entry;
        }
        if (!next) break;
        if (next->due > elapsed_) elapsed_ = next->due;
        auto action = next->action;
        if (next->repeating) {
            // Counts from the due time, not the target: with an interval of 2, advance(5) from 0
            // runs at 2 and 4 and leaves the next run at 6. The new order number puts it behind
            // others due at that time.
            next->due += next->interval;
            next->order = sequence_++;
        } else {
            next->cancelled = true;
        }
        if (action) action();
        runPosted();
    }
    elapsed_ = target;
}

int ManualScheduler::activeCount() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->cancelled; }));
}

int ManualScheduler::activePreciseCount() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->cancelled && e->precise; }));
}

} // namespace quillabode::testing
