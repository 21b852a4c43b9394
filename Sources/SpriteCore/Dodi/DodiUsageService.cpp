/*
 * Runs the usage reader on a background queue and publishes its snapshots on the main thread.
 * refresh() starts a read, and complete() takes the result back, tells the observers and may
 * schedule a follow-up. The flag reading_ keeps reads from overlapping, while generation_ marks
 * results that new preferences or the end of monitoring have made obsolete. Demand from the
 * desktop or the settings pane drives the poll timer through updateMonitoring().
 */
#include "Dodi/DodiUsageService.hpp"

#include "Dodi/DodiUsageReader.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/SettingsStore.hpp"

#include <mutex>

namespace quillabode {

namespace {

// Guards the sharedService pointer, not the service it points to.
std::mutex sharedMutex;
std::shared_ptr<DodiUsageService> sharedService;

} // namespace

DodiUsageService::Reader DodiUsageService::standardReader() {
    const auto home = Paths::home().value_or(std::filesystem::path());
    const auto support = Paths::applicationSupport() / "Velvetmarbles";
    auto reader = std::make_shared<DodiUsageReader>(home, support / "dedazud/dodi/usage-cache.json",
                                                    DodiUsageCalendar::current());
    reader->rateLimitsURL = support / "claude-rate-limits.json";
    // The status line writes the file; a write it was killed in leaves its temporary file here.
    removeStaleTemporaryFiles(reader->rateLimitsURL, staleTemporaryFileSeconds, false);
    // The closure shares ownership of the reader, so what it has read so far lasts from one
    // refresh to the next.
    return [reader](Date now, const DodiPreferences& preferences) { return reader->refresh(now, preferences); };
}

std::shared_ptr<DodiUsageService> DodiUsageService::makeStandard(Scheduler& scheduler, SettingsStore& defaults) {
    auto queue = std::make_shared<SerialQueue>("Quillabode.Dodi.usage");
    Environment environment;
    // Kept as plain pointers: the scheduler and the settings store must outlive the service.
    environment.scheduler = &scheduler;
    environment.defaults = &defaults;
    environment.background = postWhileAlive(queue);
    environment.toMain = [](std::function<void()> task) { MainThread::post(std::move(task)); };
    environment.makeReader = &DodiUsageService::standardReader;
    environment.now = [] { return SystemClock().now(); };
    auto service = make(std::move(environment));
    // Moved last, since the background function above had to be built from the queue; from here
    // queue_ holds this reference until the destructor.
    service->queue_ = std::move(queue);
    return service;
}

std::shared_ptr<DodiUsageService> DodiUsageService::make(Environment environment) {
    // The constructor is private, out of reach of std::make_shared. Ownership by a shared_ptr is
    // also what makes weak_from_this() work in refresh() and the timers.
    return std::shared_ptr<DodiUsageService>(new DodiUsageService(std::move(environment)));
}

std::shared_ptr<DodiUsageService> DodiUsageService::shared() {
    std::lock_guard lock(sharedMutex);
    return sharedService;
}

void DodiUsageService::setShared(std::shared_ptr<DodiUsageService> service) {
    std::lock_guard lock(sharedMutex);
    sharedService = std::move(service);
}

DodiUsageService::DodiUsageService(Environment environment) : environment_(std::move(environment)) {
    if (environment_.defaults) {
        if (const auto stored = environment_.defaults->value(preferenceKey)) {
            // The value is the preferences' JSON, kept as data or as its text.
            std::optional<std::string> bytes = SettingsStore::decodeData(*stored);
            if (!bytes && stored->is_string()) bytes = stored->get<std::string>();
            if (bytes) {
                // Missing or undecodable preferences leave the default ones in place.
                if (const auto decoded = DodiPreferences::decode(*bytes)) preferences_ = decoded->normalized();
            }
        }
    }
}

DodiUsageService::~DodiUsageService() {
    timer_.cancel();
    followUp_.cancel();
    // The queue (when owned) finishes its running task; later tasks find the service gone.
    queue_.reset();
}

int DodiUsageService::addObserver(std::function<void()> observer) {
    // Both kinds of observer draw from one counter, so an id is unique across the two maps, but it
    // must be removed through the function that matches its kind.
    const int id = nextObserver_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void DodiUsageService::removeObserver(int id) { observers_.erase(id); }

int DodiUsageService::addSnapshotObserver(std::function<void()> observer) {
    const int id = nextObserver_++;
    snapshotObservers_.emplace(id, std::move(observer));
    return id;
}

void DodiUsageService::removeSnapshotObserver(int id) { snapshotObservers_.erase(id); }

void DodiUsageService::willChange() {
    // Iterates over a copy, so an observer may add or remove observers while it runs; one removed
    // during the round is still called in it.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        observer();
}

void DodiUsageService::apply(const DodiPreferences& preferences) {
    // Raised first, so that a read under way with the old preferences no longer matches in
    // complete(). The refresh() below then either starts a read or leaves a request for one.
    ++generation_;
    willChange();
    preferences_ = preferences.normalized();
    if (environment_.defaults) environment_.defaults->setData(preferenceKey, preferences_.encoded());
    refresh();
}

void DodiUsageService::refresh() {
    // Any number of requests during a read collapse into one flag, which complete() turns into a
    // single follow-up.
    if (reading_) {
        needsRefresh_ = true;
        return;
    }
    reading_ = true;
    // The generation and preferences are copied here on the main thread, so the background task
    // does not touch members that may change meanwhile.
    const std::int64_t generation = generation_;
    const DodiPreferences preferences = preferences_;
    if (!environment_.background) return;
    environment_.background([weak = weak_from_this(), generation, preferences] {
        auto self = weak.lock();
        if (!self) return;
        // Made by the first read and kept, so the cost of creating it falls on the background
        // queue.
        if (!self->reader_ && self->environment_.makeReader) {
            self->reader_ = std::make_shared<Reader>(self->environment_.makeReader());
        }
        const Date now = self->environment_.now ? self->environment_.now() : SystemClock().now();
        DodiUsageSnapshot result;
        // Without a usable reader the result carries just the time, with both sources left as
        // missing.
        if (self->reader_ && *self->reader_) {
            result = (*self->reader_)(now, preferences);
        } else {
            result.at = now;
        }
        // The reference travels to the main thread, so the service is never destroyed on this queue.
        auto toMain = self->environment_.toMain;
        // This call uses the copy of toMain because self, through which the original is reached,
        // is moved into the task.
        toMain([self = std::move(self), generation, result] { self->complete(generation, result); });
    });
}

void DodiUsageService::complete(std::int64_t generation, const DodiUsageSnapshot& result) {
    // Cleared before any observer runs, so one that calls refresh() starts a new read.
    reading_ = false;
    // A read begun at generation 3 is dropped if apply() has since made it 4.
    if (generation == generation_) {
        willChange();
        snapshot_ = result;
        const auto observers = snapshotObservers_;
        for (const auto& [id, observer] : observers)
            observer();
    }
    bool followUp = false;
    if (needsRefresh_) {
        needsRefresh_ = false;
        followUp = true;
    } else if (generation == generation_ && result.isLoading && (desktopActive_ || inspected_)) {
        // The reader has more logs to catch up on, so it is called again shortly while someone
        // looks. The generation is compared anew because an observer above may have changed it.
        followUp = true;
    }
    if (!followUp || !environment_.scheduler) return;
    const std::int64_t current = generation_;
    // If the generation moves during the delay, this follow-up does nothing: apply() has asked for
    // its own read, or monitoring has stopped.
    followUp_ = environment_.scheduler->after(followUpDelay, [weak = weak_from_this(), current] {
        if (auto service = weak.lock(); service && service->generation_ == current) service->refresh();
    });
}

void DodiUsageService::setDesktopActive(bool active) {
    desktopActive_ = active;
    updateMonitoring();
}

void DodiUsageService::setInspected(bool inspected) {
    if (inspected_ == inspected) return;
    inspected_ = inspected;
    updateMonitoring();
}

void DodiUsageService::updateMonitoring() {
    // With no demand left, raising the generation discards the read under way and disarms a
    // pending follow-up.
    if (!desktopActive_ && !inspected_) {
        timer_.cancel();
        ++generation_;
        needsRefresh_ = false;
        return;
    }
    // A running timer is left alone, so repeated demand does not keep pushing back the next poll.
    if (!timer_.isActive() && environment_.scheduler) {
        timer_ = environment_.scheduler->every(pollInterval, [weak = weak_from_this()] {
            if (auto service = weak.lock()) service->refresh();
        });
    }
    // The timer first fires after a full interval, so the first figures come from this read.
    refresh();
}

} // namespace quillabode
