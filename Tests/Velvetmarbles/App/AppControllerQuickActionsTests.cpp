/*
 * Runs a whole application controller on test doubles and checks the quick actions bubble of each
 * kind of character: where it stands, what it shows, what its buttons do and what closes it. A
 * test builds a fresh rig, sets defaults, screens or switched-off characters, and launches after
 * that, since those settings are meant to be there at the launch. A click then goes in through the
 * callback the controller put on a double, and the controller answers by opening a panel, playing
 * a cue or calling another double. Results are read from the panel's last presentation, from the
 * current sound cue and from the log shared by the doubles, which tests clear just before the step
 * they are about. Time moves when a test advances the scheduler, and window moves are announced by
 * reporting to the pointer double.
 */
#include "AppRig.hpp"
#include "TestPacks.hpp"

#include "App/QuickActions.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Characters/BubblePlacement.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Snake/SnakeAbility.hpp"
#include "Snake/SnakeGameWindow.hpp"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

using Behaviour = CharacterManifest::Behaviour;

/// A rig with every kind of character: the built-ins, the packs of the resources, a pack with the focus timer
/// ("pomo") and one without any ability or timer ("plain"). Its interface sounds play into a buffer.
struct QuickRig : AppRig {
    // Everything here is set while the controller does not exist yet, so that launch() finds the
    // sounds, the character entries and both test packs in place. The two packs are written below
    // the rig's own folder, and "pomo" differs from "plain" by the timer behaviour alone.
    QuickRig() {
        neighbours.soundResources = std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources";
        for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{{"snake", "Sisu"},
                                                                                       {"zeredo", "Zeredo"},
                                                                                       {"devwatch", "Zozuz"},
                                                                                       {"dodi", "Dodi"},
                                                                                       {"pomo", "Pomo"},
                                                                                       {"plain", "Plain"}})
            characters.entries.push_back({id, name, true});
        neighbours.packSources["pomo"] = TestPack::make(folder / "packs", "pomo", {Behaviour::idle, Behaviour::timer});
        neighbours.packSources["plain"] = TestPack::make(folder / "packs", "plain", {Behaviour::idle});
    }

    /// Launches with the character brought out in the focus light's place and focused.
    AppController& launchWith(const std::string& id) {
        // The launch comes first because the settings model belongs to the controller it makes.
        // "zozed" is left out of the selection since the launch is expected to have it active
        // already, which QuickPrimary asserts through controller.active().
        launch();
        if (id != "zozed") controller->settingsModel().onUse(id);
        return *controller;
    }
    // Has to be called before the launch, because it changes the initial configuration. The text
    // is the notice that the switched-off cases look for as "bubble.show:Resting a while.".
    void switchOff(const std::string& id) { neighbours.initialConfig.characters[id] = {false, "Resting a while."}; }

    // Works for a character whose bubble was not opened before, as QuickSecondary needs, so a test
    // that cares whether a panel exists has to use panelIfMade() instead.
    QuickActionsPanel& panel(const std::string& id) { return controller->quickActions().panel(id); }
    // Asks through panelIfMade() so that the question itself creates no panel. A character without
    // a panel counts as closed, just like one whose panel is hidden.
    bool panelOpen(const std::string& id) {
        const auto* made = controller->quickActions().panelIfMade(id);
        return made && made->isVisible();
    }
    /// The light's quick actions, as its settings page's "Show controls" opens them.
    void openLight() { neighbours.library->onZozedControls(); }
    // Each kind of character reports a click through a callback of its own, so the id picks the
    // double. The light has no click of its own here and goes through openLight(); ids not named
    // in the branches are looked up among the packs.
    void click(const std::string& id) {
        if (id == "zozed") {
            openLight();
        } else if (id == "vida") {
            neighbours.vida->onOpenActions();
        } else if (id == "intern-orlek") {
            neighbours.intern->onClick();
        } else {
            neighbours.packs.at(id)->onClick();
        }
    }
    std::optional<InterfaceSoundCue> cue() { return neighbours.audio->currentCue(); }
    /// Past the debounce of the interface sounds, with the last cue played out.
    void settle() {
        // Both steps are needed before a check for silence: without the second of waiting, the
        // debounce could swallow a sound that should have been noticed, and without stop() the
        // earlier cue would still be the current one.
        scheduler.advance(1);
        neighbours.audio->stop();
    }
    // Needs a bubble that was presented at least once, since the last presentation is dereferenced
    // unchecked. Tests call it again after a change instead of keeping an older result.
    const QuickActionsView::Presentation& shown(const std::string& id) {
        return *panel(id).controls->lastPresentation();
    }
};

} // namespace

TEST(AppControllerQuickActions, AClickOnTheLightOpensItsBubbleBesideTheArtPointingAtIt) {
    QuickRig rig;
    rig.launch();
    // The art covers x from 100 to 300 with its middle at 200. Only 100 points are free on its
    // left, too few for a bubble 246 wide.
    rig.neighbours.lightPanel->setFrame(Rect(100, 100, 200, 300));
    rig.openLight();

    ASSERT_TRUE(rig.panelOpen("zozed"));
    // This reference is used again after the dismissal below, so the test also relies on the
    // controller keeping a closed panel and presenting the same one the next time.
    auto& panel = rig.panel("zozed");
    EXPECT_EQ(panel.frame().size, (Size{246, 160}));
    // Left of the light there is no room: the bubble stands on its right, its pointer on its left side.
    EXPECT_GE(panel.frame().minX(), rig.neighbours.lightPanel->frame().midX());
    EXPECT_TRUE(panel.controls->pointerOnLeft());
    EXPECT_EQ(rig.cue(), InterfaceSoundCue::open);
    const auto& shown = rig.shown("zozed");
    EXPECT_EQ(shown.character.id, "zozed");
    EXPECT_EQ(shown.title, "Start focus");
    EXPECT_EQ(shown.secondary, "Reset");
    // Nothing has been started yet, so there is nothing to reset: the second button is there but
    // disabled.
    EXPECT_FALSE(shown.secondaryEnabled);
    EXPECT_FALSE(shown.running);
    EXPECT_FALSE(shown.tutorial);

    // At the right edge of the screen it opens on the left, pointing right.
    rig.controller->quickActions().panel("zozed").controls->dismiss();
    // Now the art covers 1220 to 1420 with its middle at 1320, so the bubble has to end at 1320 or
    // before it and its pointer changes sides.
    rig.neighbours.lightPanel->setFrame(Rect(1220, 100, 200, 300));
    rig.openLight();
    ASSERT_TRUE(rig.panelOpen("zozed"));
    EXPECT_LE(panel.frame().maxX(), rig.neighbours.lightPanel->frame().midX());
    EXPECT_FALSE(panel.controls->pointerOnLeft());
}

TEST(AppControllerQuickActions, BothControlsArgumentsEndWithTheBreathingGuidesBubbleOpenBesideHer) {
    QuickRig rig;
    rig.arguments = {"quillabode", "--controls", "--vida-controls"};
    rig.launch();
    // Both arguments ask for a bubble, yet one character is left on screen: the guide's request is
    // the one that holds, and the light is gone together with its controls.
    EXPECT_EQ(rig.controller->host()->onScreen().ids(), std::vector<std::string>{"vida"});
    ASSERT_TRUE(rig.panelOpen("vida"));
    EXPECT_FALSE(rig.panelOpen("zozed"));
    // The pointer pass that follows the launch keeps it open beside her.
    rig.pointer.report();
    // Two seconds let the work scheduled by the launch and by the report run, so a late pass that
    // closed or moved the bubble would show in the checks below.
    rig.scheduler.advance(2);
    ASSERT_TRUE(rig.panelOpen("vida"));
    EXPECT_FALSE(rig.panelOpen("zozed"));
    const Rect vida = rig.neighbours.vida->panel().frame();
    const Rect bubble = rig.panel("vida").frame();
    // Beside her means two things: sideways the bubble ends before her middle or starts after it,
    // and vertically the two ranges overlap. The first alone would also accept a bubble far above
    // or below her.
    EXPECT_TRUE(bubble.maxX() <= vida.midX() || bubble.minX() >= vida.midX()) << "bubble over her middle";
    EXPECT_TRUE(bubble.maxY() > vida.minY() && bubble.minY() < vida.maxY()) << "bubble not beside her";
}

TEST(AppControllerQuickActions, AnyBubbleOnScreenCountsAsVisibleUntilItIsDismissed) {
    QuickRig rig;
    rig.launch();
    auto& quick = rig.controller->quickActions();
    EXPECT_FALSE(quick.anyVisible());

    rig.openLight();
    ASSERT_TRUE(rig.panelOpen("zozed"));
    EXPECT_TRUE(quick.anyVisible());

    rig.panel("zozed").controls->dismiss();
    EXPECT_FALSE(rig.panelOpen("zozed"));
    EXPECT_FALSE(quick.anyVisible());
}

TEST(AppControllerQuickActions, ClickingAnOpenBubbleReopensItWithoutTheOpenSound) {
    QuickRig rig;
    rig.launch();
    rig.openLight();
    ASSERT_EQ(rig.cue(), InterfaceSoundCue::open);
    // Silences the first opening and gets past the debounce. Otherwise a second open sound could
    // be held back by the debounce alone and the test would pass for the wrong reason.
    rig.settle();
    rig.log.clear();

    rig.openLight();
    EXPECT_TRUE(rig.panelOpen("zozed"));
    EXPECT_EQ(rig.cue(), std::nullopt);
}

TEST(AppControllerQuickActions, NoPlaceBesideTheArtLeavesTheBubbleClosedAndSilent) {
    QuickRig rig;
    // With another character to keep clear of, the bubble may not cover the art either.
    rig.screens.list = {{Rect(0, 0, 300, 400), Rect(0, 0, 300, 400), 1}};
    // The second character on screen is what makes the rule strict, so both defaults are written
    // before the launch that reads them.
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
    rig.defaults.setString("collection.activeCharacter", "zozed");
    rig.launch();
    // On the screen of 300 by 400 this art leaves 50 points free on every side, while the bubble
    // needs 246 by 160, so neither beside nor above nor below is there a place.
    rig.neighbours.lightPanel->setFrame(Rect(50, 50, 200, 300));
    rig.log.clear();
    rig.openLight();
    EXPECT_FALSE(rig.panelOpen("zozed"));
    EXPECT_EQ(rig.cue(), std::nullopt);
}

TEST(AppControllerQuickActions, ASettingsPageAskingForControlsSelectsItsCharacterAndOpensItsBubble) {
    for (const std::string id : {"vida", "intern-orlek"}) {
        SCOPED_TRACE(id);
        QuickRig rig;
        // Starts with the light active, so that the request from the page has to change the
        // selection as well as open a bubble.
        auto& controller = rig.launchWith("zozed");
        ASSERT_FALSE(rig.panelOpen(id));

        if (id == "vida")
            rig.neighbours.vida->onControls();
        else
            rig.neighbours.intern->onControls();

        EXPECT_EQ(controller.active(), id);
        EXPECT_TRUE(rig.panelOpen(id));
        EXPECT_FALSE(rig.panelOpen("zozed"));
    }
}

// One row for both button suites: the character, whether it is switched on, and the log entry the
// press should cause. QuickSecondary uses the same type for the second button.
struct PrimaryCase {
    std::string id;
    bool enabled;
    /// What the press leaves in the log, or "" when nothing may be asked of anyone.
    std::string expected;
};

class QuickPrimary : public ::testing::TestWithParam<PrimaryCase> {};

TEST_P(QuickPrimary, RoutesByTheKindOfCharacter) {
    const auto& param = GetParam();
    QuickRig rig;
    // Comes before launchWith() because the switch is part of the initial configuration.
    if (!param.enabled) rig.switchOff(param.id);
    auto& controller = rig.launchWith(param.id);
    ASSERT_EQ(controller.active(), param.id);
    rig.click(param.id);
    // Clicking a switched-off character already logs its notice. Clearing the log here makes sure
    // that the entry found below comes from the press.
    rig.log.clear();

    // Pressed through the controls directly, which works without an open bubble too. That is how
    // the switched-off cases show that the press itself is refused, and not just the click before
    // it.
    rig.panel(param.id).controls->performPrimary();

    // An empty expectation leaves the log unchecked here. The rows that have one, "zozed", "pomo",
    // "snake" and "zeredo", are each covered by their own block further down.
    if (!param.expected.empty()) {

        EXPECT_TRUE(rig.log.contains(param.expected)) << rig.log.text();
    }
    // A switched-off character answers with its notice and nothing else: no bubble and no settings
    // page. The checks after the return expect a press that was carried out.
    if (!param.enabled) {
        EXPECT_FALSE(rig.panelOpen(param.id));
        EXPECT_FALSE(rig.log.contains("library.present:" + param.id));
        return;
    }
    if (param.id == "zozed") {
        // Checks the timer itself and then the bubble, which has to be presented again after the
        // press: its title turns to "Pause", and the reset that was disabled at rest becomes
        // available.
        EXPECT_EQ(controller.focusLight().timerSession().timer.status(), TimerStatus::running);
        EXPECT_EQ(rig.shown("zozed").title, "Pause");
        EXPECT_TRUE(rig.shown("zozed").running);
        EXPECT_TRUE(rig.shown("zozed").secondaryEnabled);
    }
    if (param.id == "pomo") {
        EXPECT_EQ(controller.manifestRuntimes().at("pomo")->timer().status(), TimerStatus::running);
        EXPECT_EQ(rig.shown("pomo").title, "Pause");
    }
    // The snake's game opens; its bubble closes once the game has the keyboard.
    if (param.id == "snake") {
        // The cast is not checked at run time. It holds because the ability behind the "snake"
        // runtime is a SnakeAbility; with another id it would be undefined behaviour.
        auto& game = static_cast<SnakeAbility&>(*controller.manifestRuntimes().at("snake")->ability());
        ASSERT_TRUE(game.hasGameWindow());
        // The window system activates a window some time after it is shown, so the test has to run
        // the event loop until then. Checked earlier, the bubble could still be open.
        ASSERT_TRUE(QTest::qWaitForWindowActive(game.gameWindow()));
        EXPECT_FALSE(rig.panelOpen("snake"));
    }
    // The dancer only sends the player its command.
    if (param.id == "zeredo") {
        // "library.orderOut" is the mark of the characters that present their own panel, as the
        // rows for "clock" or "verivu" expect. Its absence shows that this one took a different
        // route.
        EXPECT_FALSE(rig.log.contains("library.orderOut")) << rig.log.text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    AppControllerQuickActions, QuickPrimary,
    ::testing::Values(PrimaryCase{"zozed", true, ""}, PrimaryCase{"vida", true, "vida.primary"},
                      PrimaryCase{"intern-orlek", true, "intern.openControls:spoken"}, PrimaryCase{"pomo", true, ""},
                      PrimaryCase{"plain", true, "library.present:plain"},
                      PrimaryCase{"dodi", true, "library.present:dodi"}, PrimaryCase{"snake", true, ""},
                      PrimaryCase{"zeredo", true, ""},
                      // The characters with their own panel present it again, clearing the settings away.
                      PrimaryCase{"clock", true, "library.orderOut"}, PrimaryCase{"verivu", true, "library.orderOut"},
                      PrimaryCase{"devwatch", true, "library.orderOut"},
                      PrimaryCase{"intern", true, "library.orderOut"},
                      PrimaryCase{"zozed", false, "bubble.show:Resting a while."},
                      PrimaryCase{"vida", false, "bubble.show:Resting a while."},
                      PrimaryCase{"intern-orlek", false, "bubble.show:Resting a while."},
                      PrimaryCase{"pomo", false, "bubble.show:Resting a while."},
                      PrimaryCase{"zeredo", false, "bubble.show:Resting a while."},
                      PrimaryCase{"clock", false, "bubble.show:Resting a while."}),
    [](const auto& testInfo) {
        // GoogleTest accepts no hyphen in a parameter's name and wants each name once. So
        // {"intern-orlek", false} becomes "internorlekOff", which stays apart from "internorlek"
        // and from "intern".
        std::string name = testInfo.param.id + (testInfo.param.enabled ? "" : "Off");
        std::erase(name, '-');
        return name;
    });

class QuickSecondary : public ::testing::TestWithParam<PrimaryCase> {};

TEST_P(QuickSecondary, RoutesByTheKindOfCharacter) {
    const auto& param = GetParam();
    QuickRig rig;
    if (!param.enabled) rig.switchOff(param.id);
    auto& controller = rig.launchWith(param.id);
    // Taken without a click first, so the second button is tested on a panel that was not opened
    // by one.
    auto& controls = *rig.panel(param.id).controls;
    // A running timer, so that a reset has something to do.
    if (param.enabled && (param.id == "zozed" || param.id == "pomo")) controls.performPrimary();
    // Cleared after the timer was started, so that the entries of the first button cannot pass for
    // those of the second.
    rig.log.clear();

    controls.performSecondary();

    if (!param.expected.empty()) {

        EXPECT_TRUE(rig.log.contains(param.expected)) << rig.log.text();
    }
    // The timer was running when the button was pressed, so idle here means that the reset took
    // effect. The row for "plain" has no expectation and no block: a character without a second
    // button just has to survive the press.
    if (param.id == "zozed" && param.enabled) {
        EXPECT_EQ(controller.focusLight().timerSession().timer.status(), TimerStatus::idle);
    }
    if (param.id == "pomo" && param.enabled) {
        EXPECT_EQ(controller.manifestRuntimes().at("pomo")->timer().status(), TimerStatus::idle);
        EXPECT_EQ(rig.shown("pomo").title, "Start focus");
    }
}

INSTANTIATE_TEST_SUITE_P(AppControllerQuickActions, QuickSecondary,
                         ::testing::Values(PrimaryCase{"zozed", true, ""}, PrimaryCase{"vida", true, "vida.end"},
                                           PrimaryCase{"intern-orlek", true, "intern.openControls:typed"},
                                           PrimaryCase{"pomo", true, ""}, PrimaryCase{"plain", true, ""},
                                           PrimaryCase{"zozed", false, "bubble.show:Resting a while."},
                                           PrimaryCase{"vida", false, "bubble.show:Resting a while."},
                                           PrimaryCase{"intern-orlek", false, "bubble.show:Resting a while."},
                                           PrimaryCase{"pomo", false, "bubble.show:Resting a while."}),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param.id + (testInfo.param.enabled ? "" : "Off");
                             std::erase(name, '-');
                             return name;
                         });

TEST(AppControllerQuickActions, TheBubbleShowsEachKindOfCharacter) {
    // What the bubble should present for one character. An empty status is not compared, and a
    // missing secondary means that there is no second button, which is different from one that is
    // shown disabled.
    struct Row {
        std::string id, title, status;
        std::optional<std::string> secondary;
        bool secondaryEnabled, fromPack, settingsShown;
    };
    // "plain" is the row without a separate settings button: its main button already reads
    // "Settings", so a second way there would be a duplicate.
    const std::vector<Row> rows{
        {"vida", "Begin", "At your pace", "End", false, false, true},
        {"intern-orlek", "Talk", "Here to help", "Type", true, false, true},
        {"pomo", "Start focus", "", "Reset", false, true, true},
        {"snake", "Play", "", std::nullopt, false, true, true},
        {"plain", "Settings", "Testing role", std::nullopt, false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        QuickRig rig;
        rig.launchWith(row.id);
        rig.click(row.id);
        ASSERT_TRUE(rig.panelOpen(row.id));
        const auto& shown = rig.shown(row.id);
        EXPECT_EQ(shown.title, row.title);
        if (!row.status.empty()) {
            EXPECT_EQ(shown.status, row.status);
        }
        EXPECT_EQ(shown.secondary, row.secondary);
        EXPECT_EQ(shown.secondaryEnabled, row.secondaryEnabled);
        EXPECT_EQ(shown.character.fromPack, row.fromPack);
        // Having an ability is expected of "snake" alone among these rows; "pomo" comes from a
        // pack too, but its button runs a timer.
        EXPECT_EQ(shown.hasPrimaryAbility, row.id == "snake");
        // isHidden() tells whether the button itself was hidden. Unlike isVisible() it does not
        // depend on the windows around it being shown.
        EXPECT_EQ(!rig.panel(row.id).controls->settings->isHidden(), row.settingsShown);
    }
}

TEST(AppControllerQuickActions, TheBreathingGuidesStateLineFollowsItsSession) {
    QuickRig rig;
    auto& controller = rig.launchWith("vida");
    auto& vida = *rig.neighbours.vida;
    // Taken from the scheduler's clock, not the system's, so that the session's start agrees with
    // the time the controller sees.
    const Date start = rig.scheduler.now();
    vida.breathing.start(start);
    rig.click("vida");
    EXPECT_EQ(rig.shown("vida").status, "Get comfortable");
    EXPECT_EQ(rig.shown("vida").title, "Pause");
    EXPECT_TRUE(rig.shown("vida").running);
    // Its own cue stays away while the bubble is open, and comes back when it closes.
    EXPECT_TRUE(vida.guidanceSuppressed);
    EXPECT_TRUE(rig.log.contains("vida.updateDisplay:suppressed"));

    // The pause goes straight to the session, one second after its start, and not through the
    // bubble's button. The bubble has to notice it by itself once the scheduler has moved on by
    // 0.15 seconds.
    vida.breathing.pause(start + 1);
    rig.scheduler.advance(0.15);
    EXPECT_EQ(rig.shown("vida").status, "Paused");
    EXPECT_EQ(rig.shown("vida").title, "Resume");

    // Closing gives her cue back: the suppression is lifted and her display is updated once more,
    // this time as "guiding".
    rig.panel("vida").controls->dismiss();
    EXPECT_FALSE(vida.guidanceSuppressed);
    EXPECT_TRUE(rig.log.contains("vida.updateDisplay:guiding"));
    (void)controller;
}

TEST(AppControllerQuickActions, StartingABreathingSessionClosesTheBubbleAndPausingKeepsIt) {
    QuickRig rig;
    rig.launchWith("vida");
    rig.click("vida");
    // No session exists yet, so this press means Begin. The bubble has to go because her cue stays
    // suppressed as long as it is open.
    rig.panel("vida").controls->performPrimary();
    EXPECT_FALSE(rig.panelOpen("vida"));

    // The session is started by hand, so the same button now meets a running one and means Pause.
    // The bubble then stays open to offer Resume.
    rig.neighbours.vida->breathing.start(rig.scheduler.now());
    rig.click("vida");
    rig.panel("vida").controls->performPrimary();
    EXPECT_TRUE(rig.panelOpen("vida"));
}

TEST(AppControllerQuickActions, BeginWhileTheSessionFileCannotBeReadKeepsTheBubbleOpenSayingWhy) {
    QuickRig rig;
    rig.launchWith("vida");
    auto& vida = *rig.neighbours.vida;
    const std::string problem = "Can\u2019t read breathing-session.json: Permission denied";
    vida.problem = problem;
    rig.click("vida");
    rig.log.clear();
    // The request still reaches her, but the problem is still there afterwards. The bubble
    // therefore stays open with the reason as its status, and its button still reads "Begin" since
    // no session started.
    rig.panel("vida").controls->performPrimary();
    EXPECT_TRUE(rig.log.contains("vida.primary"));
    EXPECT_TRUE(rig.panelOpen("vida"));
    EXPECT_EQ(rig.shown("vida").status, problem);
    EXPECT_EQ(rig.shown("vida").title, "Begin");
    // Her own cue stays away while the bubble speaks for her.
    EXPECT_TRUE(vida.guidanceSuppressed);

    // Readable again: Begin closes the bubble so that her cue can show.
    vida.problem.reset();
    // Pressed on the same open bubble without another click, so recovering needs no reopening.
    rig.panel("vida").controls->performPrimary();
    EXPECT_FALSE(rig.panelOpen("vida"));
    EXPECT_FALSE(vida.guidanceSuppressed);
}

TEST(AppControllerQuickActions, OnlyWhyATimerOrSessionCannotBeReadIsShownAsAProblem) {
    struct Row {
        std::string id;
        bool unreadable;
    };
    // "plain" has neither a timer nor a session that could fail to load, so it has just the
    // readable row.
    const std::vector<Row> rows{{"zozed", false}, {"zozed", true}, {"pomo", false}, {"pomo", true},
                                {"vida", false},  {"vida", true},  {"plain", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id + (row.unreadable ? " unreadable" : ""));
        QuickRig rig;
        if (row.unreadable && row.id != "vida") {
            // A folder in the timer file's place: there, but not readable.
            std::filesystem::create_directories(
                FocusTimerStore::defaultURL(rig.folder / "Application Support", row.id) / "inside");
        }
        // The folder for a timer has to be in place before this launch. The guide's problem is a
        // field of her double and is set afterwards, but still before the click that presents it.
        rig.launchWith(row.id);
        if (row.unreadable && row.id == "vida")
            rig.neighbours.vida->problem = "Can\u2019t read breathing-session.json: Permission denied";
        rig.click(row.id);
        ASSERT_TRUE(rig.panelOpen(row.id));
        const auto& shown = rig.shown(row.id);
        EXPECT_EQ(shown.statusIsProblem, row.unreadable) << shown.status;
        // Compared in both directions: an unreadable row must give its reason, and a readable one
        // must not show such a text as an ordinary state.
        EXPECT_EQ(shown.status.starts_with("Can\u2019t read "), row.unreadable) << shown.status;
        // The bubble gives a problem's reason the room of two lines, and any other state its one.
        EXPECT_EQ(rig.panel(row.id).controls->state->width(), row.unreadable ? 192 : 178);
    }
}

TEST(AppControllerQuickActions, ASwitchedOffCharacterShowsItsNoticeInsteadOfTheBubble) {
    QuickRig rig;
    rig.switchOff("clock");
    rig.launchWith("clock");
    // This bubble is the one for notices, a different window from the quick actions panel that
    // panelOpen() asks about. It is already showing here, and the click still has to show the
    // notice.
    rig.neighbours.bubble->visible = true;
    rig.log.clear();
    rig.click("clock");
    EXPECT_TRUE(rig.log.contains("bubble.show:Resting a while.")) << rig.log.text();
    EXPECT_FALSE(rig.panelOpen("clock"));
}

TEST(AppControllerQuickActions, AClickTheTutorialTakesOpensNothingButHidesTheNotice) {
    QuickRig rig;
    rig.launch();
    // Makes the tutorial's double claim the click. The notice has to go all the same, so hiding it
    // cannot depend on a bubble being opened.
    rig.neighbours.onboarding->consumesClicks = true;
    rig.neighbours.bubble->visible = true;
    rig.openLight();
    EXPECT_FALSE(rig.panelOpen("zozed"));
    EXPECT_FALSE(rig.neighbours.bubble->visible);
}

TEST(AppControllerQuickActions, DuringTheTutorialOnlyItsTryFocusStepOpensTheBubble) {
    QuickRig rig;
    rig.launch();
    auto& onboarding = *rig.neighbours.onboarding;
    // At this step the request is ignored as a whole: no bubble opens, and the settings window
    // that was visible stays where it is.
    onboarding.tutorial = TutorialState(TutorialStep::click, false);
    rig.neighbours.library->visible = true;
    onboarding.onShowActions();
    EXPECT_FALSE(rig.panelOpen("zozed"));
    EXPECT_TRUE(rig.neighbours.library->visible);

    // The same callback as before with just the step changed. Now the bubble opens, and the
    // settings window makes way for it.
    onboarding.tutorial = TutorialState(TutorialStep::tryFocus, false);
    onboarding.onShowActions();
    ASSERT_TRUE(rig.panelOpen("zozed"));
    EXPECT_FALSE(rig.neighbours.library->visible);
    EXPECT_TRUE(rig.shown("zozed").tutorial);
    EXPECT_EQ(rig.panel("zozed").controls->settings->text().toStdString(), "Skip");

    // "Skip" skips the tutorial and closes the bubble instead of opening the settings.
    rig.log.clear();
    // The button keeps its action and its meaning depends on the tutorial: during it a skip event
    // is sent, outside it the settings page of the character is presented.
    rig.panel("zozed").controls->openSettings();
    // The log holds the event as its number, so the enumerator is converted the same way to build
    // the text to look for.
    EXPECT_TRUE(rig.log.contains("onboarding.send:" + std::to_string(static_cast<int>(TutorialEvent::skip))));
    EXPECT_FALSE(rig.log.contains("library.present:zozed"));
    EXPECT_FALSE(rig.panelOpen("zozed"));

    // With the tutorial over, the light is clicked again so that the bubble is presented afresh,
    // and the same button now has to lead to the settings.
    onboarding.tutorial.reset();
    rig.openLight();
    rig.panel("zozed").controls->openSettings();
    EXPECT_TRUE(rig.log.contains("library.present:zozed"));
}

TEST(AppControllerQuickActions, AtTheTryFocusStepTheBubbleStaysWhenAnotherWindowTakesTheKeyboard) {
    QuickRig rig;
    rig.launch();
    auto& onboarding = *rig.neighbours.onboarding;
    onboarding.tutorial = TutorialState(TutorialStep::tryFocus, false);
    onboarding.onShowActions();
    ASSERT_TRUE(rig.panelOpen("zozed"));
    // What the bubble reports when it stops being the window with the keyboard.
    rig.panel("zozed").onDismiss();
    EXPECT_TRUE(rig.panelOpen("zozed"));
    EXPECT_TRUE(rig.shown("zozed").tutorial);

    // Outside the tutorial the bubble goes as usual.
    onboarding.tutorial.reset();
    // The bubble is still the one opened during the tutorial and was not presented again. That it
    // closes now shows that the state at the time of the report decides, not the one at the
    // opening.
    rig.panel("zozed").onDismiss();
    EXPECT_FALSE(rig.panelOpen("zozed"));
    // A second round with a bubble opened outside the tutorial from the start.
    rig.openLight();
    ASSERT_TRUE(rig.panelOpen("zozed"));
    rig.panel("zozed").onDismiss();
    EXPECT_FALSE(rig.panelOpen("zozed"));
}

TEST(AppControllerQuickActions, TheCloseButtonSoundsOnlyWhenSomethingWasOpen) {
    QuickRig rig;
    rig.launch();
    rig.openLight();
    // Plays out the open sound and its debounce, so that the close sound can be heard and is not
    // mistaken for a leftover.
    rig.settle();
    auto& controls = *rig.panel("zozed").controls;
    controls.dismiss();
    EXPECT_FALSE(rig.panelOpen("zozed"));
    EXPECT_EQ(rig.cue(), InterfaceSoundCue::close);
    EXPECT_TRUE(
        rig.log.contains("onboarding.send:" + std::to_string(static_cast<int>(TutorialEvent::startedOrClosed))));

    // The close cue would otherwise still be current, and the silence of the second dismissal
    // could not be told from it.
    rig.settle();
    controls.dismiss();
    EXPECT_EQ(rig.cue(), std::nullopt);
}

TEST(AppControllerQuickActions, ThePointerPassClosesTheBubbleWhenItMayNotStay) {
    // Hidden application, dragged character, hidden collection: each closes the open bubble.
    const std::vector<std::string> cases{"application hidden", "dragged", "collection hidden"};
    for (const auto& situation : cases) {
        SCOPED_TRACE(situation);
        QuickRig rig;
        rig.launchWith("vida");
        rig.click("vida");
        // Lets a pass run while nothing is wrong yet. The bubble has to survive it, so that the
        // closing below can be put down to the situation and not to the pass itself.
        rig.scheduler.advance(0.15);
        ASSERT_TRUE(rig.panelOpen("vida"));
        // One situation per round, each on a fresh rig. Hiding the application and dragging are
        // set as plain states, so the controller learns of them in the pass that follows; the hot
        // key hides the collection.
        if (situation == "application hidden") rig.application.hidden = true;
        if (situation == "dragged") rig.neighbours.vida->dragged = true;
        if (situation == "collection hidden") rig.hotKeys.press(1, 0x1800);
        // A drag moves the character's window, which starts the pass.
        rig.pointer.report();
        rig.scheduler.advance(0.15);
        EXPECT_FALSE(rig.panelOpen("vida"));
    }
}

TEST(AppControllerQuickActions, ThePointerPassKeepsAnOpenBubbleBesideItsMovingCharacter) {
    QuickRig rig;
    rig.launch();
    rig.neighbours.lightPanel->setFrame(Rect(100, 100, 200, 300));
    rig.openLight();
    const Rect before = rig.panel("zozed").frame();
    rig.neighbours.lightPanel->setFrame(Rect(150, 130, 200, 300));
    // The window system reports the move.
    rig.pointer.report();
    ASSERT_TRUE(rig.panelOpen("zozed"));
    // The art moved from (100, 100) to (150, 130), so the bubble has to move by the same 50 and 30
    // and stay on its side. The scheduler is not advanced: the report alone must be enough.
    EXPECT_EQ(rig.panel("zozed").frame().minX() - before.minX(), 50);
    EXPECT_EQ(rig.panel("zozed").frame().minY() - before.minY(), 30);
}

TEST(AppControllerQuickActions, APackCharactersBubbleStandsBesideTheVisibleArtOfAllItsPoses) {
    // The snake, coiled wide at its feet and narrow at its head, on either side of the screen.
    for (const double x : {40.0, 1150.0}) {
        QuickRig rig;
        auto& controller = rig.launchWith("snake");
        auto& snake = *controller.manifestRuntimes().at("snake");
        // Changes the position and keeps the size, because the layout used below belongs to a
        // window of that size.
        snake.panel().setFrame(Rect(Point{x, 100}, snake.panel().frame().size));
        rig.click("snake");
        ASSERT_TRUE(rig.panelOpen("snake")) << x;
        const Rect character = snake.panel().frame();
        const auto& layout = snake.layout();
        // The layout is measured inside the character's window, so its visible part and the height
        // of the face are moved by the window's origin to get screen coordinates. The expected
        // place comes from the same placement function the application has, fed with the visible
        // art instead of the whole window frame.
        const auto expected =
            BubblePlacement::resolve(layout.visible.offsetBy(character.minX(), character.minY()),
                                     character.minY() + layout.face.y, rig.screens.list.front().visibleFrame,
                                     {246, 160}, 116, 246, 8, controller.quickActions().attachmentObstacles("snake"));
        // Without a place to present, the expected frame would mean nothing and the comparisons
        // below would prove nothing.
        ASSERT_TRUE(expected.canPresent) << x;
        // 500 just tells the two rounds apart: at 40 the bubble stands on the right with its
        // pointer on the left, and at 1150 it is the other way round.
        EXPECT_EQ(expected.pointerOnLeft, x < 500) << x;
        EXPECT_EQ(rig.panel("snake").frame(), expected.frame) << x;
        EXPECT_EQ(rig.panel("snake").controls->pointerOnLeft(), expected.pointerOnLeft) << x;
        // The pointer pass keeps it there.
        rig.pointer.report();
        EXPECT_EQ(rig.panel("snake").frame(), expected.frame) << x;
    }
}

TEST(AppControllerQuickActions, ACharacterOffTheDesktopLosesItsOpenPanelOnItsNextUpdate) {
    QuickRig rig;
    // The clock is made but not on screen; its panel stands open all the same.
    rig.launch().packRuntime("clock");
    // Shows the panel directly and bypasses the usual way of opening it, since a character that is
    // not on screen would not be given one. The change reported next has to clean it up.
    rig.panel("clock").orderFrontRegardless();
    rig.neighbours.packs.at("clock")->onChange();
    EXPECT_FALSE(rig.panelOpen("clock"));
}

TEST(AppControllerQuickActions, ObstaclesAreTheOtherCharactersAndTheirOpenPanels) {
    QuickRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock", "verivu"});
    rig.defaults.setString("collection.activeCharacter", "zozed");
    rig.launch();
    rig.neighbours.lightPanel->setFrame(Rect(100, 100, 200, 300));
    rig.openLight();
    ASSERT_TRUE(rig.panelOpen("zozed"));
    const Rect light = rig.neighbours.lightPanel->frame();
    const Rect bubble = rig.panel("zozed").frame();
    // The clock's own frame is taken to prove that it is missing from its list: a character that
    // counted itself as an obstacle would keep its attachments away from itself.
    const Rect clock = rig.neighbours.packPanels.at("clock")->frame();

    const auto forClock = rig.neighbours.packs.at("clock")->attachmentObstacles();
    // Obstacles are plain rectangles without an owner, so they are recognised by comparing frames.
    EXPECT_NE(std::find(forClock.begin(), forClock.end(), light), forClock.end());
    EXPECT_NE(std::find(forClock.begin(), forClock.end(), bubble), forClock.end());
    EXPECT_EQ(std::find(forClock.begin(), forClock.end(), clock), forClock.end());
    EXPECT_EQ(forClock.size(), 3u); // the light, its bubble and the ledger

    // Hidden characters leave nothing to avoid.
    rig.hotKeys.press(1, 0x1800);
    EXPECT_TRUE(rig.neighbours.packs.at("clock")->attachmentObstacles().empty());
}

TEST(AppControllerQuickActions, AttachmentsFollowTheirCharacterInOrder) {
    QuickRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"vida", "clock"});
    rig.defaults.setString("collection.activeCharacter", "vida");
    rig.launch();
    // The clock is an obstacle for her bubble. It gets a fixed place so that the shift of exactly
    // 50 expected below is not changed by having to keep clear of it.
    rig.neighbours.packPanels.at("clock")->setFrame(Rect(1000, 500, 120, 160));
    auto& vida = *rig.neighbours.vida;
    vida.cueShown = true;
    rig.click("vida");
    ASSERT_TRUE(rig.panelOpen("vida"));
    const Rect before = rig.panel("vida").frame();
    rig.log.clear();

    vida.panel().setFrame(Rect(vida.panel().frame().minX() + 50, vida.panel().frame().minY(), 200, 300));
    // Setting the frame on the double is followed by the callback by hand, with no pointer report,
    // so the bubble's move comes from this call. Her cue has to be anchored before the tutorial
    // card.
    vida.onGeometryChanged();
    EXPECT_TRUE(rig.log.containsInOrder({"vida.anchorCue", "onboarding.anchor"})) << rig.log.text();
    EXPECT_EQ(rig.panel("vida").frame().minX() - before.minX(), 50);

    // Another character's move leaves the tutorial card where it is; its own bubble, never opened, is not
    // even made.
    rig.log.clear();
    // The other character moves now, on a cleared log. Following a move must look for an existing
    // bubble without making one, which is why the last check uses panelIfMade().
    rig.neighbours.packs.at("clock")->onMoved();
    EXPECT_FALSE(rig.log.contains("onboarding.anchor")) << rig.log.text();
    EXPECT_FALSE(rig.log.contains("vida.anchorCue"));
    EXPECT_EQ(rig.controller->quickActions().panelIfMade("clock"), nullptr);
}

TEST(AppControllerQuickActions, HidingEveryoneClosesEveryBubble) {
    QuickRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida"});
    rig.defaults.setString("collection.activeCharacter", "zozed");
    rig.launch();
    rig.click("vida");
    rig.openLight();
    // Makes sure that the guide's panel is on screen as well, whatever opening the light's did to
    // it, so that hiding has two panels to close.
    rig.panel("vida").orderFrontRegardless();
    ASSERT_TRUE(rig.panelOpen("zozed"));
    rig.hotKeys.press(1, 0x1800);
    EXPECT_FALSE(rig.panelOpen("zozed"));
    EXPECT_FALSE(rig.panelOpen("vida"));
}

TEST(AppControllerQuickActions, PresentingQuickActionsEndsARunningSnakeGame) {
    QuickRig rig;
    auto& controller = rig.launchWith("snake");
    // The ability outlives its window, so this reference can still be asked after the game has
    // ended, when hasGameWindow() turns false.
    auto& game = static_cast<SnakeAbility&>(*controller.manifestRuntimes().at("snake")->ability());
    rig.click("snake");
    ASSERT_TRUE(rig.panelOpen("snake"));
    rig.panel("snake").controls->performPrimary();
    ASSERT_TRUE(game.hasGameWindow()) << "Play started no game";
    // Clicking the character again while it plays ends the game first and then presents the
    // bubble, so the two are not open together.
    rig.click("snake");
    EXPECT_FALSE(game.hasGameWindow()) << "the game still runs behind the quick actions";
    EXPECT_TRUE(rig.panelOpen("snake"));
}

TEST(AppControllerQuickActions, PlayHandsTheKeyboardFromTheQuickActionsStraightToTheGame) {
    QuickRig rig;
    auto& controller = rig.launchWith("snake");
    auto& game = static_cast<SnakeAbility&>(*controller.manifestRuntimes().at("snake")->ability());
    rig.click("snake");
    auto& bubble = rig.panel("snake");
    // The key press below goes to the widget with the focus, and there is none until the window
    // system has made the bubble the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bubble));
    std::vector<Qt::ApplicationState> states;
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &bubble,
                     [&](Qt::ApplicationState state) { states.push_back(state); });
    // Play, pressed where the keyboard is.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // A real key press instead of performPrimary(), because the path of the keyboard is what is
    // tested. Space triggers the focused button in Qt.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(game.hasGameWindow()) << "Play started no game";
    // Checked before the event loop is given time to activate the game. If the bubble closed
    // first, no window of the application would have the keyboard for a moment and Qt would report
    // it as inactive.
    EXPECT_TRUE(rig.panelOpen("snake")) << "the quick actions closed before the game had the keyboard";
    ASSERT_TRUE(QTest::qWaitForWindowActive(game.gameWindow()));
    EXPECT_FALSE(rig.panelOpen("snake"));
    EXPECT_TRUE(game.gameWindow()->isVisible());
    EXPECT_EQ(game.game()->status(), SnakeStatus::running);
    // The recorded changes cover the whole way from the key press to the active game, so even a
    // short gap in between would be counted here.
    EXPECT_EQ(std::count(states.begin(), states.end(), Qt::ApplicationInactive), 0)
        << "the application went inactive on the way";
}

TEST(AppControllerQuickActions, NoNoticeOrNewsShowsWhileAGameRuns) {
    for (const bool news : {false, true}) {
        QuickRig rig;
        auto& controller = rig.launchWith("snake");
        auto& game = static_cast<SnakeAbility&>(*controller.manifestRuntimes().at("snake")->ability());
        rig.click("snake");
        rig.panel("snake").controls->performPrimary();
        ASSERT_TRUE(game.hasGameWindow()) << "Play started no game";
        // The quick actions close once the game has the keyboard.
        ASSERT_TRUE(QTest::qWaitForWindowActive(game.gameWindow()));
        // Removes any notice left from earlier steps, so that the two checks below see just what
        // the new configuration causes.
        rig.neighbours.bubble->hide();
        rig.log.clear();
        // The two rounds differ in what wants to be shown: a news item about the playing
        // character, or a required version so high that the application counts as too old.
        if (news)
            rig.neighbours.control->configuration.news = {{"n1", "snake", "Sisu learned a trick.", "1.0"}};
        else
            rig.neighbours.control->configuration.minApp = "99.0";
        // A new configuration ends by scheduling its notice; so does every pointer pass.
        rig.neighbours.control->onChange();
        rig.scheduler.advance(2);
        EXPECT_FALSE(rig.neighbours.bubble->isVisible()) << rig.log.text();
        // The log is checked as well as the visibility, because a notice that was shown and hidden
        // again within the two seconds would leave the bubble invisible.
        EXPECT_TRUE(rig.log.startingWith("bubble.show").empty()) << rig.log.text();
        ASSERT_TRUE(game.hasGameWindow());

        // Once the game is closed it is shown.
        game.quit(false);
        // The configuration is the same as before and only the game is gone, so a notice that
        // appears now proves that the game was what held it back.
        rig.neighbours.control->onChange();
        rig.scheduler.advance(2);
        EXPECT_FALSE(rig.log.startingWith("bubble.show").empty()) << (news ? "news" : "notice");
    }
}

TEST(AppControllerQuickActions, AScreenChangeClosesEveryCharactersQuickActions) {
    QuickRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida"});
    rig.launch();
    rig.click("zozed");
    rig.click("vida");
    ASSERT_TRUE(rig.panelOpen("vida"));
    // Two bubbles may be open at once when each was asked for by its own character, and both have
    // to be open here for the screen change to have two to close.
    ASSERT_TRUE(rig.panelOpen("zozed")) << "opening the guide's quick actions closed the light's";
    rig.systemEvents.send(SystemEvent::screenParametersChanged);
    EXPECT_FALSE(rig.panelOpen("vida"));
    EXPECT_FALSE(rig.panelOpen("zozed"));
}
