/*
 * Replaces what the development watch asks of the system: processes, running applications,
 * network, awake assertions and containers. A test fills the public fields, hands environment() to
 * a DevWatchController, and then reads the counters and lists to see what was asked. Recording a
 * signal, a close or a stop leaves the listed processes, applications and containers in place, so
 * the test removes them itself when they should be gone. Background work waits in a queue until
 * runBackground().
 */
#pragma once

#include "DevWatch/DevWatchController.hpp"
#include "DevWatch/DevWatchPlatform.hpp"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillabode::testing {

/// A kernel that says what the test tells it, and records the sent asked of it.
class FakeDevWatchProbe final : public DevWatchProbe {
public:
    FakeDevWatchProbe() {
        policy_.currentUserID = 501;
        policy_.selfPID = 42;
        policy_.appExecutablePath = "/opt/quillabode/bin/quillabode";
    }

    DevWatchSnapshot sample() override {
        ++samples;
        // Runs before the snapshot is copied out, so the hook can change what this very sample
        // returns.
        if (beforeSample) beforeSample();
        return snapshot;
    }
    void reset() override { ++resets; }
    // Looks in its own map, not in the snapshot: a process listed only there is unknown here.
    std::optional<DevWatchProcess> process(std::int32_t pid) const override {
        const auto found = processes.find(pid);
        return found == processes.end() ? std::nullopt : std::optional(found->second);
    }
    std::set<std::uint16_t> listeningPorts(std::int32_t pid) const override {
        const auto found = ports.find(pid);
        return found == ports.end() ? std::set<std::uint16_t>() : found->second;
    }
    const DevWatchSafetyPolicy& policy() const override { return policy_; }
    const DevWatchDesktopApps* desktopApps() const override { return &apps; }
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) const override {
        // Counts reads for unknown ids as well; the counter is mutable because the call is const.
        ++argumentReads;
        const auto found = argumentLists.find(pid);
        return found == argumentLists.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<DevWatchProcessIdentity> appIdentity(std::int32_t pid) const override {
        const auto found = appIdentities.find(pid);
        return found == appIdentities.end() ? std::nullopt : std::optional(found->second);
    }
    DevWatchSignalResult signal(std::int32_t pid, int number, const std::function<bool()>& stillTheSame) override {
        // The order decides the answer: an id in neither map is gone without the check being
        // asked, a failed check is refused, and only then does refuseSignals give failed. In all
        // three cases sent stays as it was.
        if (!processes.contains(pid) && !appIdentities.contains(pid)) return DevWatchSignalResult::gone;
        if (!stillTheSame()) return DevWatchSignalResult::refused;
        if (refuseSignals) return DevWatchSignalResult::failed;
        sent.emplace_back(pid, number);
        return DevWatchSignalResult::delivered;
    }

    DevWatchSnapshot snapshot;
    std::function<void()> beforeSample;
    std::map<std::int32_t, DevWatchProcess> processes;
    std::map<std::int32_t, std::set<std::uint16_t>> ports;
    std::map<std::int32_t, std::vector<std::string>> argumentLists;
    std::map<std::int32_t, DevWatchProcessIdentity> appIdentities;
    DevWatchDesktopApps apps;
    bool refuseSignals = false;
    std::vector<std::pair<std::int32_t, int>> sent;
    int samples = 0;
    int resets = 0;
    mutable int argumentReads = 0;

private:
    DevWatchSafetyPolicy policy_;
};

// Accepts a close for any id and reports success; the list stays as the test set it.
class FakeRunningApps final : public DevWatchRunningApps {
public:
    std::vector<DevWatchRunningApplication> list() override { return running; }
    bool terminate(std::int32_t pid) override {
        closed.push_back(pid);
        return true;
    }
    std::vector<DevWatchRunningApplication> running;
    std::vector<std::int32_t> closed;
};

// Keeps the callback for the test to call through update. A later start() replaces it, and
// cancel() only counts, so the callback can still be called afterwards.
class FakeDevWatchNetwork final : public DevWatchNetwork {
public:
    void start(std::function<void(bool)> callback) override {
        ++starts;
        update = std::move(callback);
    }
    void cancel() override { ++cancels; }
    std::optional<DevWatchNetworkSample> sample() override { return nextSample; }
    std::function<void(bool)> update;
    std::optional<DevWatchNetworkSample> nextSample;
    int starts = 0;
    int cancels = 0;
};

// Hands out ids 1, 2, 3 and so on, not used again after a release, so held shows the assertions
// still open. A refused create() uses up no id.
class FakeAwakeAssertions final : public DevWatchAwakeAssertionAPI {
public:
    std::optional<std::uint32_t> create(DevWatchAwakeAssertion) override {
        if (refuse) return std::nullopt;
        held.insert(++next);
        return next;
    }
    void release(std::uint32_t id) override { held.erase(id); }
    // The reason is given only while refuse is set, and even then it is empty unless the test
    // supplied a text.
    std::optional<std::string> refusal() const override { return refuse ? refusalText : std::nullopt; }
    bool refuse = false;
    std::optional<std::string> refusalText;
    std::set<std::uint32_t> held;
    std::uint32_t next = 0;
};

/// A container engine that lists what the test says and records the stops asked of it.
class FakeContainerEngine final : public DevWatchContainerEngine {
public:
    bool available() const override { return isAvailable; }
    std::vector<DevWatchDockerContainer> containers() override {
        // Counted before the hook can throw, so a failed listing counts as well.
        ++listings;
        if (listFailure) listFailure();
        return running;
    }
    void stop(const DevWatchDockerContainer& container, const std::function<bool()>& stillAuthorized) override {
        // When this throws, the confirmation is never asked; a stop that fails either way is not
        // added to the list.
        if (stopFailure) stopFailure();
        // As the real client: the confirmation is asked right before the request.
        if (!stillAuthorized()) throw DevWatchDockerFailure::changedContainer();
        stopped.push_back(container);
    }
    bool isAvailable = false;
    std::vector<DevWatchDockerContainer> running;
    /// Throws to make the listing or the stop fail.
    std::function<void()> listFailure;
    std::function<void()> stopFailure;
    std::vector<DevWatchDockerContainer> stopped;
    int listings = 0;
};

/// The watch's doubles together, and a background queue that runs only when the test says so.
struct FakeDevWatchPlatform {
    std::shared_ptr<FakeDevWatchProbe> probe = std::make_shared<FakeDevWatchProbe>();
    std::shared_ptr<FakeRunningApps> apps = std::make_shared<FakeRunningApps>();
    std::shared_ptr<FakeAwakeAssertions> assertions = std::make_shared<FakeAwakeAssertions>();
    std::shared_ptr<FakeDevWatchNetwork> network = std::make_shared<FakeDevWatchNetwork>();
    /// Without a socket until a test makes it available.
    std::shared_ptr<FakeContainerEngine> docker = std::make_shared<FakeContainerEngine>();
    std::deque<std::function<void()>> background;
    bool reduceMotion = false;
    std::vector<std::string> opened;
    bool openSucceeds = true;
    /// Keeps the opener's answer in `openAnswer` instead of answering at once, as xdg-open does.
    bool answersLater = false;
    std::function<void(bool)> openAnswer;

    /// Runs the queued background work, in order; returns how many ran.
    int runBackground() {
        int count = 0;
        while (!background.empty()) {
            // Taken off the queue before it runs, so a task may queue more. Those run in the same
            // call: one task that queues another gives a count of 2.
            auto task = std::move(background.front());
            background.pop_front();
            task();
            ++count;
        }
        return count;
    }

    DevWatchController::Environment environment(const Clock& clock, Scheduler& scheduler, const Screens& screens,
                                                SettingsStore& defaults) {
        // The callbacks below hold this object's address and a reference to the scheduler, so both
        // must outlive the controller that uses them. reduceMotion and openSucceeds are read at
        // each call, so later changes take effect.
        return DevWatchController::Environment{
            clock,
            scheduler,
            screens,
            defaults,
            probe,
            apps,
            assertions,
            network,
            [this] { return reduceMotion; },
            [this](const std::string& url, std::function<void(bool)> done) {
                // Noted before the answer. With answersLater set, a second request replaces an
                // answer still kept in openAnswer; otherwise an empty callback is skipped.
                opened.push_back(url);
                if (answersLater)
                    openAnswer = std::move(done);
                else if (done)
                    done(openSucceeds);
            },
            "/home/ann",
            nullptr,
            [this](std::function<void()> task) { background.push_back(std::move(task)); },
            [&scheduler](std::function<void()> action) { scheduler.post(std::move(action)); },
            docker};
    }
};

} // namespace quillabode::testing
