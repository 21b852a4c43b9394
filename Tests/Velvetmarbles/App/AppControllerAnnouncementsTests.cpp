/*
 * Drives the app controller on a fake scheduler to check when a character launch is announced,
 * when news is shown instead, and when an update request replaces both. The fixture stores who is
 * on screen, a test fills the remote configuration, and only then does it launch, because the
 * controller is meant to find both in place. Time is then advanced by hand, and the outcome is
 * read from the rig's log and the stored defaults. Button presses are simulated by calling the
 * announcement's callbacks directly.
 */
#include "AppRig.hpp"

#include "Menus/MenuModel.hpp"
#include "Remote/ControlKeys.hpp"
#include "Settings/TutorialState.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The page address is built on the origin that ControlKeys returns, which makes it acceptable to
// the controller. The texts are fixed, so launches in these tests differ only by id and character.
RemoteConfig::Launch launch(std::string id, std::string character) {
    return {std::move(id),
            std::move(character),
            "Meet the clock",
            "It keeps time.",
            ControlKeys::productWebOrigin() + "/wyle/clock",
            "1"};
}

/// Zozed alone on screen, with a configuration the test fills before launching.
struct Announcements {
    AppRig rig;
    // Stored before launch() so that the controller starts with one character and room for
    // another.
    Announcements() {
        rig.defaults.setStringArray("collection.onScreen", {"zozed"});
        rig.defaults.setString("collection.activeCharacter", "zozed");
    }
    // A reference into the rig, so changes made before launch() are what the controller starts
    // with.
    RemoteConfig& config() { return rig.neighbours.initialConfig; }
    AppController& launch() { return rig.launch(); }
    // Counts attempts rather than successes: a show that the fake turns down is logged as well,
    // and the retry test depends on that.
    int shows() const { return static_cast<int>(rig.log.startingWith("launch.show:").size()); }
};

} // namespace

TEST(AppControllerAnnouncements, ALaunchIsAnnouncedOnceAfterItsDelayAndRemembered) {
    Announcements fixture;
    fixture.config().launches = {launch("l1", "clock")};
    fixture.launch();
    auto& rig = fixture.rig;
    rig.scheduler.advance(3);
    EXPECT_EQ(fixture.shows(), 0);
    // Nothing has appeared at 3 seconds and the announcement is there at 4.5, so the delay is
    // pinned between the two and not to an exact value.
    rig.scheduler.advance(1.5);
    EXPECT_EQ(rig.log.startingWith("launch.show:"), (std::vector<std::string>{"launch.show:l1:bring"}));
    EXPECT_EQ(rig.defaults.stringArray("collection.launchesShown.v1"), (std::vector<std::string>{"l1"}));
    // Closed first, so that a window still on screen cannot be the reason why no second show
    // follows in the next 30 seconds.
    rig.neighbours.launchMoment->orderOut();
    rig.scheduler.advance(30);
    EXPECT_EQ(fixture.shows(), 1);

    // The page link opens the character's page; the big button brings the character out.
    rig.neighbours.launchMoment->onPage();
    EXPECT_TRUE(rig.log.contains("workspace.open:" + ControlKeys::productWebOrigin() + "/wyle/clock"));
    EXPECT_TRUE(rig.neighbours.launchMoment->onPrimary());
    EXPECT_TRUE(rig.controller->host()->onScreen().contains("clock"));
    // Already there: it is focused instead.
    EXPECT_TRUE(rig.neighbours.launchMoment->onPrimary());
    EXPECT_EQ(rig.controller->host()->activeID(), "clock");
}

TEST(AppControllerAnnouncements, InvalidOrHiddenLaunchesAreNeverAnnounced) {
    struct Case {
        const char* name;
        RemoteConfig::Launch launch;
        std::map<std::string, RemoteConfig::Character> switches;
    };
    auto badPage = launch("l1", "clock");
    // Keeps the path and changes only the origin, so the rejection comes from where the page
    // lives.
    badPage.url = "https://elsewhere.example/wyle/clock";
    // Each case spoils one condition and leaves the others good, so a failure names the check that
    // let the launch through.
    const Case cases[] = {
        {"the personal intern", launch("l1", "intern-orlek"), {}},
        {"no such character", launch("l1", "nobody"), {}},
        {"a bad page", badPage, {}},
        {"switched off", launch("l1", "clock"), {{"clock", {false, std::nullopt}}}},
    };
    for (const auto& c : cases) {
        Announcements fixture;
        fixture.config().launches = {c.launch};
        fixture.config().characters = c.switches;
        fixture.launch();
        // Well past the 4.5 seconds by which a valid launch has appeared, so silence here means
        // refusal and not waiting.
        fixture.rig.scheduler.advance(10);
        EXPECT_EQ(fixture.shows(), 0) << c.name;
    }
}

TEST(AppControllerAnnouncements, WaitsForBlockersToClear) {
    Announcements fixture;
    fixture.config().launches = {launch("l1", "clock")};
    auto& rig = fixture.rig;
    fixture.launch();
    // The tutorial holds it back.
    rig.neighbours.onboarding->tutorial = TutorialState(true);
    // Ten seconds use up the start delay, which leaves the tutorial as the thing holding the
    // launch back.
    rig.scheduler.advance(10);
    EXPECT_EQ(fixture.shows(), 0);
    rig.neighbours.onboarding->tutorial.reset();
    // So does a visible notice bubble.
    rig.neighbours.bubble->show("Something", false, false);
    rig.scheduler.advance(2);
    EXPECT_EQ(fixture.shows(), 0);
    rig.neighbours.bubble->hide();
    // One second is enough because the delay does not start over when a blocker clears; the
    // controller only has to look again.
    rig.scheduler.advance(1);
    EXPECT_EQ(fixture.shows(), 1);
}

TEST(AppControllerAnnouncements, APictureThatCannotBeShownKeepsTheLaunchWaiting) {
    Announcements fixture;
    fixture.config().launches = {launch("l1", "clock")};
    auto& rig = fixture.rig;
    fixture.launch();
    // Set after launching but before the delay has passed, so the very first attempt already
    // fails.
    rig.neighbours.launchMoment->shows = false;
    rig.scheduler.advance(6);
    EXPECT_GE(fixture.shows(), 2); // tried every second
    // The id is stored only after a show that worked. Storing it on the attempt would lose the
    // announcement for good.
    EXPECT_FALSE(rig.defaults.stringArray("collection.launchesShown.v1"));
    rig.neighbours.launchMoment->shows = true;
    rig.scheduler.advance(1);
    EXPECT_EQ(rig.defaults.stringArray("collection.launchesShown.v1"), (std::vector<std::string>{"l1"}));
}

TEST(AppControllerAnnouncements, TheBringButtonFollowsTheRoomOnTheDesktop) {
    Announcements fixture;
    // Replaces the fixture's list of one. With three characters out there is no room for a fourth,
    // so the show is logged with "full" where the first test got "bring".
    fixture.rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida", "verivu"});
    fixture.config().launches = {launch("l1", "clock")};
    auto& rig = fixture.rig;
    auto& controller = fixture.launch();
    rig.scheduler.advance(5);
    ASSERT_EQ(rig.log.startingWith("launch.show:"), (std::vector<std::string>{"launch.show:l1:full"}));
    // Hiding one of the three frees a place, and the announcement that is already up must learn of
    // it through canBring.
    controller.perform(MenuItem::command("Hide", "hideCharacter"));
    EXPECT_TRUE(rig.neighbours.launchMoment->canBring) << rig.log.text();
}

TEST(AppControllerAnnouncements, NewsShowsOnceAndNotBesideALaunch) {
    {
        Announcements fixture;
        fixture.config().news = {{"n1", "zozed", "Zozed learned a trick.", "1.0"}};
        auto& rig = fixture.rig;
        fixture.launch();
        // No time has been advanced: with no launch waiting, news appears during launch() itself.
        EXPECT_TRUE(rig.log.contains("bubble.show:Zozed learned a trick.:transient")) << rig.log.text();
        EXPECT_EQ(rig.defaults.stringArray("collection.newsShown.v1"), (std::vector<std::string>{"n1"}));
    }
    {
        // A launch waiting for its moment holds the news back, and its announcement ends news for the run.
        Announcements fixture;
        fixture.config().news = {{"n1", "zozed", "Zozed learned a trick.", "1.0"}};
        fixture.config().launches = {launch("l1", "clock")};
        auto& rig = fixture.rig;
        fixture.launch();
        rig.scheduler.advance(5);
        EXPECT_EQ(fixture.shows(), 1);
        // The log keeps everything since the start, so this covers news shown before the
        // announcement as well as after it.
        EXPECT_FALSE(rig.log.contains("bubble.show:Zozed learned a trick.:transient"));
    }
}

TEST(AppControllerAnnouncements, AnOldVersionIsAskedToUpdateAndGetsNoLaunch) {
    Announcements fixture;
    // The rig's app version is 1.2.3, so a minimum of 9.0 makes it too old.
    fixture.config().minApp = "9.0";
    fixture.config().launches = {launch("l1", "clock")};
    auto& rig = fixture.rig;
    fixture.launch();
    EXPECT_TRUE(rig.log.contains("bubble.show:Please update Quillabode.:update")) << rig.log.text();
    // A visible bubble would hold a launch back by itself. With it hidden, the old version is what
    // keeps the announcement away.
    rig.neighbours.bubble->hide();
    rig.scheduler.advance(10);
    EXPECT_EQ(fixture.shows(), 0);
}

TEST(AppControllerAnnouncements, APageThatNothingOpenedIsSaidInTheAnnouncement) {
    for (const bool opens : {true, false}) {
        Announcements fixture;
        fixture.config().launches = {launch("l1", "clock")};
        fixture.launch();
        auto& rig = fixture.rig;
        rig.scheduler.advance(4.5);
        ASSERT_EQ(fixture.shows(), 1);
        rig.workspace.opens = opens;
        // Taken off screen first, so that isVisible() at the end tells whether onPage() brought
        // the announcement back to carry its note.
        rig.neighbours.launchMoment->orderOut();
        rig.neighbours.launchMoment->onPage();
        EXPECT_TRUE(rig.log.contains("workspace.open:" + ControlKeys::productWebOrigin() + "/wyle/clock"));
        const auto notes = rig.log.startingWith("launch.note:");
        if (opens) {
            EXPECT_TRUE(notes.empty()) << rig.log.text();
            EXPECT_FALSE(rig.neighbours.launchMoment->isVisible());
        } else {
            EXPECT_EQ(notes, (std::vector<std::string>{"launch.note:No web browser could open the page."}));
            EXPECT_TRUE(rig.neighbours.launchMoment->isVisible());
        }
    }
}
