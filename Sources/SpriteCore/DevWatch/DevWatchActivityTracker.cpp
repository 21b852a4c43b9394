/*
 * Turns timed CPU and listener samples into one activity state. observe remembers when each
 * condition began, drops that start as soon as a sample breaks the condition, and reports
 * conditions that have lasted long enough, so it depends on samples arriving in time order and
 * without long gaps. Beside it stand a locked counter, whose advance makes earlier tokens stop
 * matching, and the choice of polling interval.
 */
#include "DevWatch/DevWatchActivityTracker.hpp"

#include <cmath>
#include <unordered_set>

namespace quillabode {

std::string toString(DevWatchActivityState state) {
    switch (state) {
    case DevWatchActivityState::calm: return "calm";
    case DevWatchActivityState::busy: return "busy";
    case DevWatchActivityState::hog: return "hog";
    case DevWatchActivityState::idleServer: return "idleServer";
    }
    return "calm";
}

std::optional<DevWatchActivityState> devWatchActivityStateFromString(std::string_view raw) {
    // Compares against toString, so both directions share one set of spellings; the match is
    // exact, including case.
    for (auto state : {DevWatchActivityState::calm, DevWatchActivityState::busy, DevWatchActivityState::hog,
                       DevWatchActivityState::idleServer})
        if (toString(state) == raw) return state;
    return std::nullopt;
}

namespace {
constexpr double busyPercent = 60, busySeconds = 60;
constexpr double hogPercent = 80, hogSeconds = 120;
constexpr double idlePercent = 1, idleSeconds = 7200;
constexpr double longestGap = 45;
} // namespace

void DevWatchActivityTracker::reset() { *this = DevWatchActivityTracker{}; }

DevWatchActivityState DevWatchActivityTracker::observe(std::optional<double> systemCPUPercent,
                                                       const std::vector<DevWatchProcessUsage>& usages,
                                                       const std::vector<DevWatchListener>& listeners, double at) {
    if (!std::isfinite(at)) {
        reset();
        return state_;
    }
    // A repeated or backward time, or a gap above 45 seconds, ends the running streaks, since
    // nothing shows that the conditions held in between. A gap of exactly 45 keeps them.
    if (previousTime_ && (!(at > *previousTime_) || at - *previousTime_ > longestGap)) {
        hogs_.clear();
        idleServers_.clear();
        busySince_.reset();
        hogSince_.clear();
        idleSince_.clear();
    }
    previousTime_ = at;

    // A missing or non-finite reading counts as not busy and so ends the busy streak.
    const bool busyNow = systemCPUPercent && std::isfinite(*systemCPUPercent) && *systemCPUPercent > busyPercent;
    if (!busyNow)
        busySince_.reset();
    else if (!busySince_)
        busySince_ = at;

    // The type is borrowed: the values here are CPU percentages, not start times.
    SinceMap cpu;
    for (const auto& usage : usages) {
        if (!std::isfinite(usage.cpuPercent) || usage.cpuPercent < 0) continue;
        auto [entry, inserted] = cpu.try_emplace(usage.process.identity, usage.cpuPercent);
        // When a process is reported more than once, its highest reading counts.
        if (!inserted && usage.cpuPercent > entry->second) entry->second = usage.cpuPercent;
    }
    std::unordered_set<DevWatchProcessIdentity, DevWatchProcessIdentityHash> listening;
    for (const auto& listener : listeners)
        if (listener.port != 0) listening.insert(listener.process.identity);

    std::erase_if(hogSince_, [&](const auto& entry) {
        const auto found = cpu.find(entry.first);
        return found == cpu.end() || !(found->second > hogPercent);
    });
    // An idle streak also ends when the process stops listening or has no valid reading in this
    // sample.
    std::erase_if(idleSince_, [&](const auto& entry) {
        const auto found = cpu.find(entry.first);
        return !listening.contains(entry.first) || found == cpu.end() || !(found->second <= idlePercent);
    });
    for (const auto& [identity, percent] : cpu) {
        // try_emplace leaves an existing start time alone, so the streak keeps its first moment.
        if (percent > hogPercent) hogSince_.try_emplace(identity, at);
        if (percent <= idlePercent && listening.contains(identity)) idleSince_.try_emplace(identity, at);
    }

    hogs_.clear();
    // A process above 80 percent from time 0 counts as a hog at 120 exactly, while an idle server
    // has to pass 7200.
    for (const auto& [identity, since] : hogSince_)
        if (at - since >= hogSeconds) hogs_.push_back(identity);
    sortByIdentityOrder(hogs_);
    idleServers_.clear();
    for (const auto& [identity, since] : idleSince_)
        if (at - since > idleSeconds) idleServers_.push_back(identity);
    sortByIdentityOrder(idleServers_);

    // A hog outranks a busy system, which outranks an idle server; hogs_ and idleServers_ stay
    // filled whichever state wins. busyNow guarantees that busySince_ is set.
    if (!hogs_.empty())
        state_ = DevWatchActivityState::hog;
    else if (busyNow && at - *busySince_ >= busySeconds)
        state_ = DevWatchActivityState::busy;
    else if (!idleServers_.empty())
        state_ = DevWatchActivityState::idleServer;
    else
        state_ = DevWatchActivityState::calm;
    return state_;
}

std::uint64_t DevWatchAuthorization::advance() {
    std::lock_guard guard(lock_);
    return ++value_; // unsigned: wraps to 0 after the largest value
}

std::uint64_t DevWatchAuthorization::current() const {
    std::lock_guard guard(lock_);
    return value_;
}

bool DevWatchAuthorization::matches(std::uint64_t token) const {
    std::lock_guard guard(lock_);
    // The answer holds for the moment of the check; another thread may advance the value right
    // after.
    return value_ == token;
}

// Both values are below longestGap, so samples this many seconds apart keep observe's streaks
// alive.
double DevWatchPolling::interval(bool panelOpen) { return panelOpen ? 5.0 : 30.0; }

} // namespace quillabode
