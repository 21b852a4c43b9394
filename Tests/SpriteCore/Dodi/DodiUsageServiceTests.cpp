/*
 * Drives a usage service through hand-stepped time, so each test decides when a read is queued,
 * run and delivered. A rig supplies the service's environment: queued reads wait in a deque, their
 * results are posted to the manual scheduler, and a fake reader counts its calls and keeps the
 * preferences it was given. Tests make a demand or request, call finishReads, then advance the
 * clock to see whether another read comes due. Most expectations are read counts, because an extra
 * or missing read is how a scheduling mistake shows up.
 */
#include "Dodi/DodiUsageService.hpp"

#include "Foundation/SettingsStore.hpp"
#include "ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <deque>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// A service over a manual clock, a background queue that runs only when told, and a counting reader.
struct UsageRig {
    ManualScheduler scheduler;
    MemorySettingsStore defaults;
    std::deque<std::function<void()>> background;
    int reads = 0;
    int readersMade = 0;
    bool loading = false;
    std::vector<DodiPreferences> seen;
    // The service holds raw pointers to the scheduler and the settings store, so it is declared
    // after both and destroyed before them.
    std::shared_ptr<DodiUsageService> service;
    int notifications = 0;

    // Builds the service only when called, so a test can set loading or fill the settings store
    // first. The callbacks capture this, so the rig must stay where it is once started.
    void start() {
        DodiUsageService::Environment environment;
        environment.scheduler = &scheduler;
        environment.defaults = &defaults;
        environment.background = [this](std::function<void()> task) { background.push_back(std::move(task)); };
        environment.toMain = [this](std::function<void()> task) { scheduler.post(std::move(task)); };
        environment.makeReader = [this] {
            ++readersMade;
            return [this](Date now, const DodiPreferences& preferences) {
                ++reads;
                seen.push_back(preferences);
                DodiUsageSnapshot snapshot;
                snapshot.at = now;
                // Sampled when the read runs, not when it is queued, so changing the flag affects
                // reads that are still waiting.
                snapshot.isLoading = loading;
                return snapshot;
            };
        };
        environment.now = [this] { return scheduler.now(); };
        service = DodiUsageService::make(std::move(environment));
        service->addObserver([this] { ++notifications; });
    }

    // Runs the queued reads and hands their results to the main thread.
    void finishReads() {
        while (!background.empty()) {
            // Taken off the queue before it runs, so a task that queues another one does not
            // disturb the loop. A read queued later, while the posted results are delivered, waits
            // for the next finishReads.
            auto task = std::move(background.front());
            background.pop_front();
            task();
        }
        scheduler.runPosted();
    }
};

} // namespace

TEST(DodiUsageService, ReadsOnlyWhileSomeoneLooks) {
    UsageRig rig;
    rig.start();
    EXPECT_TRUE(rig.background.empty());
    EXPECT_FALSE(rig.service->snapshot());
    rig.service->setDesktopActive(true);
    EXPECT_TRUE(rig.service->isMonitoring());
    rig.finishReads();
    EXPECT_EQ(rig.reads, 1);
    EXPECT_TRUE(rig.service->snapshot());
    // The next read is already queued by the end of these 60 seconds. With nobody looking, the 600
    // seconds further down queue none.
    rig.scheduler.advance(60);
    rig.finishReads();
    EXPECT_EQ(rig.reads, 2);
    rig.service->setDesktopActive(false);
    EXPECT_FALSE(rig.service->isMonitoring());
    rig.scheduler.advance(600);
    rig.finishReads();
    EXPECT_EQ(rig.reads, 2);
    // The reader is made once and reused for both reads.
    EXPECT_EQ(rig.readersMade, 1);
}

TEST(DodiUsageService, RequestsDuringAReadBecomeOneFollowUp) {
    UsageRig rig;
    rig.start();
    rig.service->refresh();
    // The first refresh queued a read; these three arrive while it is pending and merge into one
    // follow-up. That follow-up starts 0.2 seconds after the result is delivered: nothing is
    // queued at 0.19, and the last 0.01 brings it.
    rig.service->refresh();
    rig.service->refresh();
    rig.service->refresh();
    rig.finishReads();
    EXPECT_EQ(rig.reads, 1);
    rig.scheduler.advance(0.19);
    EXPECT_TRUE(rig.background.empty());
    rig.scheduler.advance(0.01);
    rig.finishReads();
    EXPECT_EQ(rig.reads, 2);
    rig.scheduler.advance(5);
    rig.finishReads();
    EXPECT_EQ(rig.reads, 2);
}

TEST(DodiUsageService, StoppingMidReadDropsTheResultAndTheFollowUp) {
    UsageRig rig;
    rig.start();
    rig.service->setDesktopActive(true);
    rig.finishReads();
    const auto first = rig.service->snapshot();
    rig.scheduler.advance(60);
    // Asks for a follow-up while the timed read is still pending, so the stop below has both a
    // result and a follow-up to drop.
    rig.service->refresh();
    rig.service->setDesktopActive(false);
    rig.finishReads();
    // The queued task cannot be recalled, so the reader still runs a second time; only its result
    // is thrown away, and the snapshot stays the first one.
    EXPECT_EQ(rig.reads, 2);
    EXPECT_EQ(rig.service->snapshot(), first);
    EXPECT_FALSE(rig.service->isReading());
    rig.scheduler.advance(1);
    rig.finishReads();
    EXPECT_EQ(rig.reads, 2);
}

TEST(DodiUsageService, ApplyDuringAReadReadsAgainWithTheNewPreferences) {
    UsageRig rig;
    rig.start();
    rig.service->refresh();
    const int before = rig.notifications;
    // A budget of 0 counts as no custom budget, so these preferences equal the ones built with
    // nullopt, and the plan's own 220000 is stored with usesCustomBudget false. Observers hear of
    // the change once, before any read finishes.
    rig.service->apply(DodiPreferences(DodiPlan::max5x, 0));
    EXPECT_EQ(rig.notifications, before + 1);
    EXPECT_EQ(rig.service->preferences(), DodiPreferences(DodiPlan::max5x, std::nullopt));
    rig.finishReads();
    // The pending read began under the old preferences, so its result is not shown. The follow-up
    // 0.2 seconds later reads with the new ones.
    EXPECT_FALSE(rig.service->snapshot());
    rig.scheduler.advance(0.2);
    rig.finishReads();
    EXPECT_EQ(rig.reads, 2);
    EXPECT_EQ(rig.seen.back().plan, DodiPlan::max5x);
    EXPECT_TRUE(rig.service->snapshot());
    const auto stored = rig.defaults.data(DodiUsageService::preferenceKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, R"({"plan":"max5x","fiveHourBudget":220000,"usesCustomBudget":false})");
}

TEST(DodiUsageService, KeepsReadingWhileLoadingOnlyWhenWatched) {
    UsageRig rig;
    rig.loading = true;
    rig.start();
    rig.service->refresh();
    rig.finishReads();
    // The snapshot says it is still loading, but a lone refresh is not a watcher, so no further
    // read follows.
    rig.scheduler.advance(1);
    rig.finishReads();
    EXPECT_EQ(rig.reads, 1);
    EXPECT_TRUE(rig.service->snapshot()->isLoading);

    rig.service->setInspected(true);
    rig.finishReads();
    for (int i = 0; i < 3; ++i) {
        rig.scheduler.advance(0.2);
        rig.finishReads();
    }
    // One read from the refresh, one as inspection begins, and three from the 0.2 second steps: 1
    // + 1 + 3 = 5.
    EXPECT_EQ(rig.reads, 5);
    rig.loading = false;
    // The follow-up to the fifth read is still due and becomes the sixth. It reports loading as
    // finished, which ends the chain.
    rig.scheduler.advance(0.2);
    rig.finishReads();
    rig.scheduler.advance(1);
    rig.finishReads();
    EXPECT_EQ(rig.reads, 6);
}

TEST(DodiUsageService, DemandAssignments) {
    UsageRig rig;
    rig.start();
    rig.service->setDesktopActive(true);
    // Setting the desktop active again while it already is still asks for a read. The first one is
    // pending, so this becomes a follow-up, giving 2 reads. Repeating setInspected, below, asks
    // for nothing.
    rig.service->setDesktopActive(true);
    rig.finishReads();
    rig.scheduler.advance(0.2);
    rig.finishReads();
    EXPECT_EQ(rig.reads, 2);
    rig.service->setDesktopActive(false);

    UsageRig other;
    other.start();
    other.service->setInspected(true);
    other.finishReads();
    other.service->setInspected(true);
    other.finishReads();
    other.scheduler.advance(0.2);
    other.finishReads();
    EXPECT_EQ(other.reads, 1);
}

TEST(DodiUsageService, StoredPreferences) {
    struct Case {
        std::optional<Json> stored;
        DodiPreferences expected;
    };
    // The value may be encoded data or a plain JSON string. A custom budget of 0 falls back to the
    // plan's, 5,000,000,000 is cut to 1,000,000,000, and unreadable text, a number or no value
    // gives the defaults.
    const Case cases[] = {
        {SettingsStore::encodeData(R"({"plan":"max5x","fiveHourBudget":0,"usesCustomBudget":true})"),
         DodiPreferences(DodiPlan::max5x, std::nullopt)},
        {Json(R"({"plan":"max20x","fiveHourBudget":5000000000})"), DodiPreferences(DodiPlan::max20x, 1'000'000'000)},
        {SettingsStore::encodeData("{not json"), DodiPreferences()},
        {Json(7), DodiPreferences()},
        {std::nullopt, DodiPreferences()},
    };
    for (const auto& c : cases) {
        UsageRig rig;
        if (c.stored) rig.defaults.set(DodiUsageService::preferenceKey, *c.stored);
        rig.start();
        EXPECT_EQ(rig.service->preferences(), c.expected);
        // Nothing is written back until the user applies new preferences.
        EXPECT_EQ(rig.defaults.value(DodiUsageService::preferenceKey), c.stored);
    }
}
