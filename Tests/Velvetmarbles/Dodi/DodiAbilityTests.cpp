/*
 * Runs the usage meter on its real services, with a manual scheduler and a queue of reads in place
 * of timers and background work. A test builds a Rig, calls make and publishes snapshots: a
 * refresh queues a read, the read returns the prepared snapshot, and posted tasks carry it on to
 * the meter. The checks cover the digits and their roll from old to new, what activation turns on
 * and off, and the session titles and menu. The meter exists only after make, since the
 * constructor creates just the services.
 */
#include "Dodi/DodiAbility.hpp"

#include "Dodi/DodiAgentService.hpp"
#include "Dodi/DodiPresentation.hpp"
#include "Dodi/DodiUsageService.hpp"
#include "ManualScheduler.hpp"

#include <QMenu>
#include <gtest/gtest.h>

#include <deque>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The snapshot stores the used share, so 42 left becomes 58 used and the meter has to turn it back
// into 42.
DodiUsageSnapshot claudeLeft(double left) {
    DodiUsageSnapshot snapshot;
    snapshot.at = Date{700000000};
    snapshot.claude.hasLogs = true;
    snapshot.claude.usedPercent = 100 - left;
    snapshot.claudeSource = DodiSourceState::ready;
    snapshot.codexSource = DodiSourceState::ready;
    return snapshot;
}

// The meter over services whose reads run when the test says, with a counter of redraws.
struct Rig {
    // Declared first and so destroyed last: the services are given its address and must be
    // released before it goes.
    ManualScheduler scheduler;
    bool reduceMotion = false;
    // Both services put their background work here, and nothing in it runs until publish drains
    // it.
    std::deque<std::function<void()>> reads;
    // Copied when a read runs, not when it is queued.
    DodiUsageSnapshot next;
    std::vector<DodiAgentEvent> events;
    std::shared_ptr<DodiUsageService> usage;
    std::shared_ptr<DodiAgentService> agents;
    std::shared_ptr<DodiAbility> ability;
    int redraws = 0;

    // The callbacks capture this, so a Rig has to stay where it was built; a copy would leave them
    // pointing at the first object.
    Rig() {
        DodiUsageService::Environment environment;
        environment.scheduler = &scheduler;
        environment.background = [this](std::function<void()> task) { reads.push_back(std::move(task)); };
        environment.toMain = [this](std::function<void()> task) { scheduler.post(std::move(task)); };
        environment.makeReader = [this] { return [this](Date, const DodiPreferences&) { return next; }; };
        environment.now = [this] { return scheduler.now(); };
        usage = DodiUsageService::make(std::move(environment));

        DodiAgentService::Environment agentEnvironment;
        agentEnvironment.scheduler = &scheduler;
        agentEnvironment.background = [this](std::function<void()> task) { reads.push_back(std::move(task)); };
        agentEnvironment.toMain = [this](std::function<void()> task) { scheduler.post(std::move(task)); };
        // This clock stands still, while the usage service's clock follows the scheduler.
        agentEnvironment.now = [] { return 1767225600.0; };
        agentEnvironment.support = "/nonexistent/quillabode-test";
        agentEnvironment.connections = [] { return DodiAgentService::Connections{true, true, true, true}; };
        agents = DodiAgentService::make(std::move(agentEnvironment));
    }
    // Kept apart from the constructor so that a test can publish a snapshot or set reduceMotion
    // before the meter exists. The counter is attached after creation, so redraws leaves out
    // changes raised while the meter is being made.
    void make() {
        ability = DodiAbility::make(
            {}, DodiAbility::Environment{scheduler, scheduler, [this] { return reduceMotion; }, usage, agents});
        ability->onChange = [this] { ++redraws; };
    }
    // The snapshot is stored before the refresh because the read will pick it up from there.
    void publish(const DodiUsageSnapshot& snapshot) {
        next = snapshot;
        usage->refresh();
        while (!reads.empty()) {
            // The task leaves the queue before it runs, since it may queue more reads. Its posted
            // results are delivered at once, and the loop goes on until no reads remain.
            auto task = std::move(reads.front());
            reads.pop_front();
            task();
            scheduler.runPosted();
        }
    }
    // Ticks the roll until it stops; the number of redraws it made.
    int rollTicks() {
        const int before = redraws;
        // The limit of 100 ends the loop even if the roll never stops, so a failure shows in the
        // checks instead of as a hang.
        for (int i = 0; i < 100 && ability->rolling(); ++i)
            scheduler.advance(DodiAbility::rollInterval);
        return redraws - before;
    }
};

} // namespace

TEST(DodiAbility, StartsFromTheCurrentSnapshotWithoutARoll) {
    Rig rig;
    rig.make();
    EXPECT_EQ(rig.ability->digits(), "---");
    EXPECT_EQ(rig.ability->oldDigits(), "---");
    EXPECT_FALSE(rig.ability->rolling());
    EXPECT_EQ(rig.ability->providerLetter(), U'-');
    EXPECT_EQ(rig.ability->rollRows(), 7);

    // A snapshot already there arrives at creation, and no roll starts for it while inactive.
    Rig other;
    other.publish(claudeLeft(42));
    other.make();
    // Digits are padded to three places, so a two-digit value starts with a space.
    EXPECT_EQ(other.ability->digits(), " 42");
    EXPECT_FALSE(other.ability->rolling());
    EXPECT_EQ(other.ability->providerLetter(), U'C');
}

TEST(DodiAbility, AChangeRollsAboutSevenFramesWhileActiveAndNeverAtRest) {
    Rig rig;
    rig.make();
    // Published while inactive, so 42 is taken over without a roll and becomes the starting value
    // for the change to 41.
    rig.publish(claudeLeft(42));
    rig.ability->activate();
    EXPECT_TRUE(rig.usage->desktopActive());
    EXPECT_TRUE(rig.agents->desktop());
    rig.publish(claudeLeft(41));
    EXPECT_TRUE(rig.ability->rolling());
    EXPECT_EQ(rig.ability->oldDigits(), " 42");
    // A count below the resting value of 7 shows that the roll is partway through.
    EXPECT_LT(rig.ability->rollRows(), 7);
    const int ticks = rig.rollTicks();
    // Seven ticks of the 30 Hz timer and the redraw of the stop.
    EXPECT_GE(ticks, 7);
    EXPECT_LE(ticks, 9);
    EXPECT_FALSE(rig.ability->rolling());
    EXPECT_EQ(rig.ability->oldDigits(), rig.ability->digits());
    // A finished roll must also give up its precise timer, or the meter would go on waking at
    // rest.
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);

    // The same snapshot again: no roll.
    rig.publish(claudeLeft(41));
    EXPECT_FALSE(rig.ability->rolling());
}

TEST(DodiAbility, NoRollWhileInactiveOrWithReduceMotionAndMotionOffStopsOne) {
    {
        Rig rig;
        rig.make();
        // The meter was never activated, so the change from dashes to 41 lands at once.
        rig.publish(claudeLeft(41));
        EXPECT_FALSE(rig.ability->rolling());
        EXPECT_EQ(rig.ability->rollRows(), 7);
    }
    {
        Rig rig;
        rig.reduceMotion = true;
        rig.make();
        rig.ability->activate();
        rig.publish(claudeLeft(41));
        EXPECT_FALSE(rig.ability->rolling());
    }
    Rig rig;
    rig.make();
    rig.ability->activate();
    rig.publish(claudeLeft(41));
    ASSERT_TRUE(rig.ability->rolling());
    rig.reduceMotion = true;
    // Setting the flag notifies nobody. This call makes the meter look at it again and end the
    // running roll, with the old digits brought level with the new.
    rig.ability->motionChanged();
    EXPECT_FALSE(rig.ability->rolling());
    EXPECT_EQ(rig.ability->oldDigits(), rig.ability->digits());
}

TEST(DodiAbility, DeactivatingStopsTheRollAndBothDemands) {
    Rig rig;
    rig.make();
    rig.ability->activate();
    rig.publish(claudeLeft(41));
    ASSERT_TRUE(rig.ability->rolling());
    // One call ends the roll midway and withdraws the demand on both services, which also ends the
    // agent monitoring.
    rig.ability->deactivate();
    EXPECT_FALSE(rig.ability->rolling());
    EXPECT_EQ(rig.ability->oldDigits(), rig.ability->digits());
    EXPECT_FALSE(rig.usage->desktopActive());
    EXPECT_FALSE(rig.agents->desktop());
    EXPECT_FALSE(rig.agents->isMonitoring());
}

TEST(DodiAbility, LettersAndTheUnknownState) {
    Rig rig;
    rig.make();
    DodiUsageSnapshot none;
    rig.publish(none);
    EXPECT_EQ(rig.ability->digits(), "---");
    EXPECT_EQ(rig.ability->providerLetter(), U'-');
    DodiUsageSnapshot codex;
    codex.codexSource = DodiSourceState::ready;
    // The Codex usage is optional and must be created before a value is written through it. 30
    // used then shows as 70 left.
    codex.codex = DodiCodexUsage{};
    codex.codex->usedPercent = 30;
    rig.publish(codex);
    EXPECT_EQ(rig.ability->providerLetter(), U'X');
    EXPECT_EQ(rig.ability->digits(), " 70");
    EXPECT_EQ(rig.ability->accessibilityValue(), DodiPresentation::accessibility(codex));
}

TEST(DodiAbility, SessionTitlesAndTheEmptyMenu) {
    DodiAgentEvent codex;
    codex.agent = DodiProvider::codex;
    codex.sessionID = "abcdef12";
    // Without a folder the title falls back to the first six characters of the session ID, and the
    // untouched phase reads as Working.
    EXPECT_EQ(DodiAbility::sessionTitle(codex), "Codex · abcdef — Working");
    DodiAgentEvent claude;
    claude.sessionID = "x";
    claude.event = DodiAgentPhase::needsYou;
    // The folder's last component wins over the session ID. The trailing slash is ignored and the
    // ampersand stays single.
    claude.cwd = "/home/ann/shop&co/";
    EXPECT_EQ(DodiAbility::sessionTitle(claude), "Claude · shop&co — Needs You");
    claude.event = DodiAgentPhase::done;
    claude.cwd.reset();
    // The cut counts characters, not bytes: these accented letters take two bytes each in UTF-8,
    // so six bytes would keep only three of them.
    claude.sessionID = "éàüöñçxyz";
    EXPECT_EQ(DodiAbility::sessionTitle(claude), "Claude · éàüöñç — Done");

    Rig rig;
    rig.make();
    const auto menu = rig.ability->makeSessionsMenu();
    EXPECT_EQ(menu->title(), "Sessions");
    // With no sessions the menu still holds one entry, disabled so that it can only be read.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "No sessions right now");
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
}
