#pragma once

#include "Dodi/DodiPreferences.hpp"
#include "Dodi/DodiUsageSnapshot.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Scheduler.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

class SerialQueue;
class SettingsStore;

/// The one place that reads the coding agents' usage. It reads only while someone looks (the meter
/// character on the desktop, or its settings pane): at once, every 60 seconds and on request, off the
/// main thread, and publishes the latest snapshot and the user's preferences. Main thread only.
class DodiUsageService : public std::enable_shared_from_this<DodiUsageService> {
public:
    /// One refresh of the usage reader; made on the background queue by the first read, then kept.
    using Reader = std::function<DodiUsageSnapshot(Date now, const DodiPreferences& preferences)>;

    struct Environment {
        /// Main-thread timers: the 60-second poll and the 0.2-second follow-ups.
        Scheduler* scheduler = nullptr;
        /// User defaults, where the preferences live.
        SettingsStore* defaults = nullptr;
        /// Runs a task on the service's serial background queue.
        std::function<void(std::function<void()>)> background;
        /// Hands a task back to the main thread.
        std::function<void(std::function<void()>)> toMain;
        /// Makes the reader; called on the background queue.
        std::function<Reader()> makeReader;
        /// The current time, read on the background queue.
        std::function<Date()> now;
    };

    static constexpr double pollInterval = 60;
    static constexpr double followUpDelay = 0.2;
    static constexpr const char* preferenceKey = "dedazud.dodi.preferences";

    /// The reader the application uses: over the user's home folder, with the cache
    /// "<Application Support>/Velvetmarbles/dedazud/dodi/usage-cache.json", in the zone in force.
    static Reader standardReader();
    /// The application's environment: a serial queue "Quillabode.Dodi.usage", MainThread::post and the system
    /// clock. The queue is owned by the returned holder.
    static std::shared_ptr<DodiUsageService> makeStandard(Scheduler& scheduler, SettingsStore& defaults);

    static std::shared_ptr<DodiUsageService> make(Environment environment);
    /// The application's instance, once it has installed one.
    static std::shared_ptr<DodiUsageService> shared();
    static void setShared(std::shared_ptr<DodiUsageService> service);
    ~DodiUsageService();

    const std::optional<DodiUsageSnapshot>& snapshot() const { return snapshot_; }
    const DodiPreferences& preferences() const { return preferences_; }

    /// Adopts, stores and reads with new preferences; a read under way is not published.
    void apply(const DodiPreferences& preferences);
    /// Reads now, or once more after the read under way.
    void refresh();
    /// Demand from the meter character: every assignment re-evaluates monitoring.
    void setDesktopActive(bool active);
    bool desktopActive() const { return desktopActive_; }
    /// Demand from the settings window: only a change re-evaluates monitoring.
    void setInspected(bool inspected);
    bool inspected() const { return inspected_; }

    /// Told before every assignment of the snapshot or the preferences, equal values included.
    int addObserver(std::function<void()> observer);
    void removeObserver(int id);
    /// Told after every assignment of the snapshot, with the new value in place.
    int addSnapshotObserver(std::function<void()> observer);
    void removeSnapshotObserver(int id);

    bool isReading() const { return reading_; }
    bool isMonitoring() const { return timer_.isActive(); }

private:
    explicit DodiUsageService(Environment environment);
    void updateMonitoring();
    void willChange();
    void complete(std::int64_t generation, const DodiUsageSnapshot& result);

    Environment environment_;
    std::optional<DodiUsageSnapshot> snapshot_;
    DodiPreferences preferences_;
    // Made and used on the background queue only.
    std::shared_ptr<Reader> reader_;
    Scheduled timer_;
    Scheduled followUp_;
    bool reading_ = false;
    bool needsRefresh_ = false;
    std::int64_t generation_ = 0;
    bool desktopActive_ = false;
    bool inspected_ = false;
    std::map<int, std::function<void()>> observers_;
    std::map<int, std::function<void()>> snapshotObservers_;
    int nextObserver_ = 1;
    std::shared_ptr<SerialQueue> queue_;
};

} // namespace quillabode
