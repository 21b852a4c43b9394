/*
 * Launches the application controller inside a rig and checks what the launch did through three
 * views: the ordered call log, the stored preferences and the controller's own state. A test first
 * sets the rig's preferences, arguments, bundle path or initial configuration, then calls
 * launch(), because these inputs are read during launch. Later events are played by calling the
 * callbacks which the launch installed on the rig's neighbours, or by sending system events. Two
 * things matter throughout: which step comes before which, and what is used when a saved value is
 * absent or cannot be read.
 */
#include "AppRig.hpp"

#include "Characters/ArtPixelGrid.hpp"
#include "Characters/PixelSpriteView.hpp"

#include "Focus/FocusTimerStore.hpp"

#include <QImage>
#include <gtest/gtest.h>
#include <set>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The condition is evaluated before the message is streamed, so the missing entry is already
// filled in when it is printed. A failure is reported at the line in this helper and not at the
// caller's, which is why the whole log is printed as well. It is an EXPECT, so the calling test
// goes on after a mismatch.
void expectInOrder(const CallLog& log, const std::vector<std::string>& expected) {
    std::string missing;
    EXPECT_TRUE(log.containsInOrder(expected, &missing)) << "not found in order: " << missing << "\n" << log.text();
}

} // namespace

// Pins the order of a plain launch: characters come out before the tray icon, the shortcut and the
// observers, and the late services come after all of these. A step moved in the launch code has to
// be moved in this list too.
TEST(AppControllerLaunch, StepsRunInOrder) {
    AppRig rig;
    // The content is plain text and not a decodable picture, yet the icon step is expected below.
    // That step must therefore depend on the file being there and not on its decoding.
    writeText(rig.resources() / "icon.png", "png");
    auto& controller = rig.launch();
    expectInOrder(rig.log, {
                               "make:library",                    // the settings window, on first use
                               "vida.start",                      //
                               "make:placeholder:clock",          // every character's wrapper
                               "panel:zozed.orderFront",          // the restored set comes out
                               "library.setActive:zozed:zozed",   //
                               "statusItem.create",               // then the tray icon
                               "statusItem.icon",                 //
                               "hotkeys.register:1/6144/1",       // and the shortcut
                               "observe:didWake",                 // the system observers
                               "observe:willSleep",               //
                               "observe:sessionDidResignActive",  //
                               "observe:screenIsLocked",          //
                               "observe:screenParametersChanged", //
                               "observe:backing",                 //
                               "app.icon:icon.png",               // the icon, once the characters are out
                               "onboarding.startIfNeeded",        // late services
                               "updater.start",                   //
                               "control.start",                   //
                               "library.updateInspection",        // applying the configuration
                           });
    EXPECT_TRUE(controller.notices().ready());
    // Nothing here leads to an install offer, so the late services start within launch() itself
    // and the notices are ready when it returns.
    EXPECT_FALSE(rig.log.contains("onboarding.begin:1"));
    // The tutorial's callbacks are set.
    EXPECT_TRUE(rig.neighbours.onboarding->onStepChanged);
    EXPECT_TRUE(rig.neighbours.onboarding->onWillShowDialogue);
    // Every runtime is wrapped; the host holds the wrappers.
    EXPECT_EQ(controller.controlledRuntimes().size(), 6u);
    // Only the characters on the desktop have their pack runtimes made.
    EXPECT_TRUE(controller.manifestRuntimes().empty());
    // The clock has a wrapper and a placeholder, but its pack runtime is not made until it is
    // needed. The host must still report it as available, or it could not be chosen.
    EXPECT_FALSE(rig.log.contains("make:pack:clock"));
    for (const auto& entry : rig.characters.entries)
        EXPECT_TRUE(controller.host()->isAvailable(entry.id));
    // The comparison is between vectors, so the order handed to the settings window counts as well
    // as the ids.
    EXPECT_EQ(rig.neighbours.library->available,
              (std::vector<std::string>{"zozed", "vida", "clock", "intern", "intern-orlek", "verivu"}));
}

TEST(AppControllerLaunch, NoIconWithoutTheResource) {
    AppRig rig;
    rig.launch();
    EXPECT_TRUE(rig.log.startingWith("app.icon").empty());
    EXPECT_TRUE(rig.statusBar.item->isShown()); // the tray shows its drawn mark either way
}

// Fills the icon picture with one red that the mark does not use. If the tray took its image from
// icon.png, that red would turn up among the collected colours.
TEST(AppControllerLaunch, TheTrayShowsTheMarkNotTheApplicationsIconPicture) {
    AppRig rig;
    // QImage::save does not create folders, so the resources folder has to exist first.
    std::filesystem::create_directories(rig.resources());
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 40));
    ASSERT_TRUE(picture.save(QString::fromStdString((rig.resources() / "icon.png").string())));
    rig.launch();
    // The picture is the windows' icon; the tray carries the mark, one light ink with a dark rim.
    EXPECT_EQ(rig.log.startingWith("app.icon"), std::vector<std::string>{"app.icon:icon.png"});
    const QImage tray = rig.statusBar.item->icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(tray.isNull());
    // Collects the distinct colours of all pixels that are not fully transparent. The values keep
    // their alpha, and qRgb gives alpha 255, so a half-transparent edge pixel would count as a
    // third colour and fail the comparison. Both ink and rim must be present at 22 by 22.
    std::set<QRgb> colours;
    for (int y = 0; y < tray.height(); ++y)
        for (int x = 0; x < tray.width(); ++x)
            if (qAlpha(tray.pixel(x, y)) != 0) colours.insert(tray.pixel(x, y));
    EXPECT_EQ(colours, (std::set<QRgb>{qRgb(250, 246, 236), qRgb(20, 20, 24)}));
}

TEST(AppControllerLaunch, FirstLaunchWithNoPreferences) {
    AppRig rig;
    auto& controller = rig.launch();
    // 320 points asked, snapped so that each of the light's 193 art rows spans two whole device pixels.
    EXPECT_DOUBLE_EQ(controller.focusLight().spriteHeight(), 386);
    EXPECT_FALSE(controller.focusLight().mirrored());
    EXPECT_TRUE(controller.focusLight().sounds());
    EXPECT_FALSE(controller.focusLight().reducedMotion());
    EXPECT_EQ(controller.host()->onScreen().ids(), std::vector<std::string>{"zozed"});
    EXPECT_EQ(controller.host()->activeID(), "zozed");
    EXPECT_TRUE(controller.host()->isVisible());
    EXPECT_TRUE(controller.focusLight().shown());
    // The set on screen and the focused id are stored under separate keys; later launches read
    // both.
    EXPECT_EQ(rig.defaults.stringArray("collection.onScreen"), std::vector<std::string>{"zozed"});
    EXPECT_EQ(rig.defaults.string("collection.activeCharacter"), "zozed");
    // The settings keys were upgraded before the collection was first saved: no tutorial flag.
    EXPECT_EQ(rig.defaults.string("collection.settingsPane.v2"), "zozed");
    // The upgrade recognises an earlier installation by what is already stored. Were the
    // collection saved first, its own fresh entries would pass for an old installation and the
    // tutorial would be marked as seen.
    EXPECT_EQ(rig.defaults.integer("collection.settingsVersion"), 2);
    EXPECT_FALSE(rig.defaults.contains("collection.tutorialCompleted.v1"));
    // The timer file exists, with an idle timer.
    EXPECT_TRUE(std::filesystem::exists(rig.timerFile()));
    EXPECT_EQ(controller.focusLight().store()->url(), rig.timerFile());
}

// One stored key from before is enough to count as an earlier installation. The settings page also
// starts out on the character that was focused, here Vida.
TEST(AppControllerLaunch, AnEarlierInstallationCountsAsHavingSeenTheTutorial) {
    AppRig rig;
    rig.defaults.setString("collection.activeCharacter", "vida");
    rig.launch();
    EXPECT_EQ(rig.defaults.boolean("collection.tutorialCompleted.v1"), true);
    EXPECT_EQ(rig.defaults.string("collection.settingsPane.v2"), "vida");
}

// Covers how the stored light preferences are read: numbers are clamped to 120 to 1000, and values
// of the wrong type give the default, not an error.
TEST(AppControllerLaunch, FocusLightPreferences) {
    // The expected height is the one after clamping but before snapping to the pixel grid.
    struct Case {
        Json height;
        double expected;
    };
    // 50 rises to 120 and 5000 drops to 1000, while 640.5 is inside the range and keeps its
    // fraction. The Boolean is a case of its own: read as the number 1 it would be clamped to 120,
    // so 320 shows that it was rejected as no number at all.
    const Case cases[] = {{50, 120}, {5000, 1000}, {"tall", 320}, {true, 320}, {640.5, 640.5}, {120, 120}};
    for (const auto& item : cases) {
        // Each case needs its own rig, since the height is taken at launch and a launch writes
        // preferences back.
        AppRig rig;
        rig.defaults.set("dedazud.zozed.height", item.height);
        // The panel is sized from the preference at launch, snapped so that art pixels stay crisp.
        const auto& grid = ArtPixelGrid::zozed();
        // Repeats the snapping on the expected height: the size of one art pixel for that height,
        // times the rows of the canvas. Comparing with the plain height would fail wherever it is
        // not a whole multiple.
        EXPECT_DOUBLE_EQ(rig.launch().focusLight().spriteHeight(),
                         grid.unit(item.expected, 1, 1, false) * grid.canvas.height)
            << item.height.dump();
    }
    AppRig rig;
    rig.defaults.setBool("dedazud.zozed.mirrored", true);
    rig.defaults.setString("dedazud.zozed.sounds", "no"); // not a Boolean: the default
    rig.defaults.setBool("dedazud.zozed.reducedMotion", true);
    auto& controller = rig.launch();
    EXPECT_TRUE(controller.focusLight().mirrored());
    EXPECT_TRUE(controller.focusLight().sounds());
    EXPECT_TRUE(controller.focusLight().reducedMotion());
    // The controller's values alone would not show that the drawing follows them, so the view is
    // asked too.
    EXPECT_TRUE(rig.neighbours.spriteView->mirrored());
    EXPECT_TRUE(rig.neighbours.spriteView->reducedMotion());
}

// Preferences with a focused character but no saved set: the set is built from that one id. The
// panel is 200 wide, so its left edge is 500 - 100 = 400, and the 16-point border puts its bottom
// at 300 - 16 = 284. The frame must be set before the panel is ordered front, or the character
// would appear elsewhere and jump.
TEST(AppControllerLaunch, LegacyFocusedCharacterComesOutAtTheSharedAnchor) {
    AppRig rig;
    rig.defaults.setString("collection.activeCharacter", "vida");
    rig.defaults.setString("collection.desktopAnchor", "{500, 300}");
    auto& controller = rig.launch();
    EXPECT_EQ(controller.host()->onScreen().ids(), std::vector<std::string>{"vida"});
    EXPECT_EQ(controller.host()->activeID(), "vida");
    // Vida's art (inside the panel's 16-point border) stands on the anchor: bottom middle at (500, 300).
    EXPECT_TRUE(rig.log.containsInOrder({"panel:vida.setFrame:{{400, 284}, {200, 300}}", "panel:vida.orderFront"}))
        << rig.log.text();
    EXPECT_FALSE(rig.log.contains("panel:zozed.orderFront"));
}

// With both anchors stored, the character's own one decides: 700 - 100 = 600 and 200 - 16 = 184.
TEST(AppControllerLaunch, OwnAnchorBeatsTheSharedOne) {
    AppRig rig;
    rig.defaults.setString("collection.activeCharacter", "vida");
    rig.defaults.setString("collection.desktopAnchor", "{500, 300}");
    rig.defaults.setString("dedazud.vida.desktopAnchor", "{700, 200}");
    rig.launch();
    EXPECT_TRUE(rig.log.contains("panel:vida.setFrame:{{600, 184}, {200, 300}}")) << rig.log.text();
    // Exactly one frame change, so the panel is not put on the shared anchor first and then moved.
    EXPECT_EQ(rig.log.startingWith("panel:vida.setFrame").size(), 1u);
}

// A list that is stored but empty differs from a list that is absent. An absent one falls back to
// the focused character, as Vida's tests above show; an empty one gives Zozed and ignores both the
// stored focus and the shared anchor, which belonged to Vida.
TEST(AppControllerLaunch, EmptySavedListGivesZozedWithoutTheSharedAnchor) {
    AppRig rig;
    rig.defaults.setStringArray("collection.onScreen", {});
    rig.defaults.setString("collection.activeCharacter", "vida");
    rig.defaults.setString("collection.desktopAnchor", "{500, 300}");
    auto& controller = rig.launch();
    EXPECT_EQ(controller.host()->onScreen().ids(), std::vector<std::string>{"zozed"});
    EXPECT_EQ(controller.host()->activeID(), "zozed");
    // The light stays where its runtime put it: never moved to the shared anchor.
    for (const auto& entry : rig.log.startingWith("panel:zozed.setFrame"))
        EXPECT_EQ(entry.find("{{400, 284}"), std::string::npos) << entry;
    // It stands at its first-launch place instead.
    EXPECT_DOUBLE_EQ(rig.neighbours.lightPanel->frame().maxX(), 1440 - 45);
    // Its first-launch place has the right edge at 1440 - 45 = 1395 and the bottom edge at 32.
    EXPECT_DOUBLE_EQ(rig.neighbours.lightPanel->frame().minY(), 32);
}

// Ids that no character has are dropped, and the rest keep their order. An anchor with nan in it
// must be refused as a whole, because nan would carry through the arithmetic into the panel's
// frame.
TEST(AppControllerLaunch, SavedSetWithUnknownIdsAndAnUnparsableAnchor) {
    AppRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"gone", "clock", "vida"});
    rig.defaults.setString("collection.activeCharacter", "clock");
    rig.defaults.setString("dedazud.clock.desktopAnchor", "{nan, 3}");
    rig.defaults.setString("dedazud.vida.desktopAnchor", "{300, 100}");
    auto& controller = rig.launch();
    EXPECT_EQ(controller.host()->onScreen().ids(), (std::vector<std::string>{"clock", "vida"}));
    EXPECT_EQ(controller.host()->activeID(), "clock");
    for (const auto& entry : rig.log.startingWith("panel:clock.setFrame"))
        EXPECT_EQ(entry.find("nan"), std::string::npos) << entry;
    // Vida's frame is 300 - 100 = 200 and 100 - 16 = 84. It is set before even the clock, which
    // stands ahead of her in the list, comes out; after that the panels are ordered front in list
    // order.
    EXPECT_TRUE(rig.log.containsInOrder(
        {"panel:vida.setFrame:{{200, 84}, {200, 300}}", "panel:clock.orderFront", "panel:vida.orderFront"}))
        << rig.log.text();
}

TEST(AppControllerLaunch, ACharacterWithoutAnAnchorStaysWhereItsRuntimePutIt) {
    // Where the clock's own runtime puts it, with nobody else to place it.
    AppRig alone;
    // A second rig supplies the reference frame, so the test does not repeat the runtime's
    // placement numbers and keeps working if they change.
    const auto runtime = alone.neighbours.makePackController("clock");
    ASSERT_NE(runtime, nullptr);
    // Preparing comes before activating, and the frame is read after both, when the runtime has
    // placed its panel.
    runtime->prepareForActivation();
    runtime->activate();
    const Rect own = runtime->panel().frame();

    // No anchor at all, or one that does not read as a point.
    for (const std::optional<std::string>& anchor :
         {std::optional<std::string>(), std::optional<std::string>("{nan, 3}")}) {
        // Names the anchor of the current pass in any failure message, since both passes run the
        // same lines.
        SCOPED_TRACE(anchor.value_or("none"));
        AppRig rig;
        rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
        rig.defaults.setString("collection.activeCharacter", "clock");
        if (anchor) rig.defaults.setString("dedazud.clock.desktopAnchor", *anchor);
        auto& controller = rig.launch();
        ASSERT_EQ(controller.host()->onScreen().ids(), (std::vector<std::string>{"zozed", "clock"}));
        // The whole frame is compared, so neither a move nor a resize by the launch would go
        // unnoticed.
        EXPECT_EQ(controller.geometry("clock").frame, own);
        // Not where a first launch puts the light, on top of him.
        EXPECT_FALSE(controller.geometry("clock").frame.intersects(controller.geometry("zozed").frame));
        EXPECT_TRUE(rig.neighbours.packPanels.at("clock")->isVisible());
    }

    // A frame of its own from an earlier run keeps it where it stood.
    AppRig framed;
    framed.defaults.setStringArray("collection.onScreen", {"clock"});
    // Only the origin is checked below. The stored size of 10 by 10 is there to complete the
    // rectangle and is not expected to come back.
    framed.defaults.setString("dedazud.clock.frame", "{{300, 200}, {10, 10}}");
    auto& controller = framed.launch();
    EXPECT_EQ(controller.geometry("clock").frame.origin, (Point{300, 200}));
}

// The shared height is handed down to characters without a height of their own, as a whole number:
// 250.4 is stored as 250. Vida's 400 is already there and must not be overwritten.
TEST(AppControllerLaunch, DesktopHeightsAreInitialised) {
    AppRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida", "clock"});
    rig.defaults.setNumber("collection.desktopHeight", 250.4);
    rig.defaults.setNumber("dedazud.vida.desktopHeight", 400);
    rig.launch();
    EXPECT_EQ(rig.defaults.number("dedazud.zozed.desktopHeight"), 250);
    EXPECT_EQ(rig.defaults.number("dedazud.vida.desktopHeight"), 400);
    EXPECT_EQ(rig.defaults.number("dedazud.clock.desktopHeight"), 250);
}

// The saved set gives the order and not the focus. Vida is in the middle of the list, so neither
// taking the first nor taking the last id could give her by chance.
TEST(AppControllerLaunch, FocusedIdComesFromTheActiveCharacterKey) {
    AppRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida", "clock"});
    rig.defaults.setString("collection.activeCharacter", "vida");
    auto& controller = rig.launch();
    EXPECT_EQ(controller.host()->activeID(), "vida");
    AppRig other;
    other.defaults.setStringArray("collection.onScreen", {"zozed", "vida", "clock"});
    EXPECT_EQ(other.launch().host()->activeID(), "clock"); // else the last one
}

// A countdown that was running when the application last stopped must not go on by itself. The
// time that passed still counts: 1400 seconds are left after 100, so the full session is 1500.
TEST(AppControllerLaunch, RunningTimerComesBackPausedAndNoTickRuns) {
    AppRig rig;
    FocusTimer running;
    running.start(rig.scheduler.now() - 100);
    // Saved through a separate store to the path the controller will read, as if by an earlier
    // run, and therefore before launch().
    FocusTimerStore(rig.timerFile()).save(running);
    auto& controller = rig.launch();
    EXPECT_EQ(controller.focusLight().timerSession().timer.status(), TimerStatus::paused);
    EXPECT_NEAR(controller.focusLight().timerSession().timer.remainingSeconds(), 1400, 1e-6);
    EXPECT_EQ(FocusTimerStore(rig.timerFile()).load(rig.scheduler.now()).status(), TimerStatus::paused);
    EXPECT_FALSE(controller.focusLight().sessionTimerActive());
    // The timers left are the paused light's slow pulse and the pointer check.
    EXPECT_TRUE(controller.spriteView().lightTimerRunning());
    // An exact count, so a session tick left running would show up as a third timer. Any new
    // repeating timer at launch changes this number.
    EXPECT_EQ(rig.scheduler.activeCount(), 2);
}

// The old key belongs to no character, so its value is copied to the focused one, Zozed here. The
// old entry stays in place, which means the copy is tried again at later launches; the second half
// checks that a value the character already has is then kept.
TEST(AppControllerLaunch, PreviousCharacterMigratesForTheFocusedCharacter) {
    AppRig rig;
    rig.defaults.setString("dedazud.previousCharacter", "vida");
    rig.launch();
    EXPECT_EQ(rig.defaults.string("dedazud.zozed.previousCharacter"), "vida");
    EXPECT_EQ(rig.defaults.string("dedazud.previousCharacter"), "vida");

    AppRig again;
    again.defaults.setString("dedazud.previousCharacter", "vida");
    again.defaults.setString("dedazud.zozed.previousCharacter", "clock");
    again.launch();
    EXPECT_EQ(again.defaults.string("dedazud.zozed.previousCharacter"), "clock");
}

// The arguments are handled in the order of the controller's table, whatever order they were typed
// in. Both are given here the other way round, so following the command line would send Zozed's
// controls last and leave her on the desktop.
TEST(AppControllerLaunch, ArgumentsInTheTablesOrder) {
    AppRig rig;
    rig.arguments = {"quillabode", "--vida-controls", "--controls"};
    auto& controller = rig.launch();
    // "--controls" comes first in the table: Zozed (already out), then Vida in her place.
    const auto sends = rig.log.startingWith("onboarding.send");
    // One send for each argument, so bringing Vida out does not cause another.
    EXPECT_EQ(sends.size(), 2u);
    EXPECT_TRUE(rig.log.containsInOrder({"library.setActive:zozed:zozed", "onboarding.send:1", "panel:zozed.orderOut",
                                         "panel:vida.orderFront", "onboarding.send:1"}))
        << rig.log.text();
    EXPECT_EQ(controller.host()->onScreen().ids(), std::vector<std::string>{"vida"});
    EXPECT_EQ(controller.host()->activeID(), "vida");
    // Vida takes Zozed's place rather than joining her, and remembers whom she replaced.
    EXPECT_EQ(rig.defaults.string("dedazud.vida.previousCharacter"), "zozed");
    EXPECT_EQ(rig.defaults.string("collection.activeCharacter"), "vida");
}

// Several settings arguments can be given together, each presenting its own page. An argument for
// a character that does not exist in the build is passed over without a send.
TEST(AppControllerLaunch, SettingsArguments) {
    AppRig rig;
    rig.arguments = {"quillabode", "--library", "--vida-settings", "--intern-controls"};
    rig.characters.intern = false;
    // The entry is removed by position, so this line depends on the order of the rig's characters.
    // An entry inserted before it would make the test drop a different character.
    rig.characters.entries.erase(rig.characters.entries.begin() + 4); // no personal intern in this build
    rig.launch();
    EXPECT_TRUE(rig.log.containsInOrder({"library.present:zozed", "library.present:vida"}));
    EXPECT_TRUE(rig.log.startingWith("onboarding.send").empty());
    // The program itself is not an argument.
    AppRig named;
    // The first argument is the program's path by convention and is skipped, so "--library" in
    // that place must have no effect.
    named.arguments = {"--library"};
    named.launch();
    EXPECT_FALSE(named.log.contains("library.present:zozed"));
}

// While the offer is open, the steps up to the observers are done but the late services wait,
// because an accepted move ends this process. The end of the offer is what starts them.
TEST(AppControllerLaunch, InstallOfferHoldsTheLateServicesBack) {
    AppRig rig;
    rig.bundle = "/home/ann/Downloads/Quillabode.app";
    auto& controller = rig.launch();
    expectInOrder(rig.log, {"observe:backing", "onboarding.begin:1"});
    for (const char* late : {"onboarding.startIfNeeded", "updater.start", "control.start", "library.updateInspection"})
        EXPECT_FALSE(rig.log.contains(late)) << late;
    EXPECT_FALSE(controller.notices().ready());
    // These are assertions that stop the test, since calling a callback that was not set would end
    // it less clearly.
    ASSERT_TRUE(rig.neighbours.onboarding->onInstallMove);
    ASSERT_TRUE(rig.neighbours.onboarding->onInstallFinished);

    // The offer ends without a move: now the late services start, in their order.
    rig.neighbours.onboarding->onInstallFinished();
    expectInOrder(rig.log, {"onboarding.begin:1", "onboarding.startIfNeeded", "updater.start", "control.start",
                            "library.updateInspection"});
    EXPECT_TRUE(controller.notices().ready());
    // A second end of the offer starts nothing twice.
    rig.neighbours.onboarding->onInstallFinished();
    // The end of the offer can be reported more than once, so starting the late services has to be
    // guarded against a repeat.
    EXPECT_EQ(rig.log.count("control.start"), 1);
}

// Two bundle paths are in play. The rig's path is what the launch judges the location by, while
// the mover's environment points to a real folder that can be copied.
TEST(AppControllerLaunch, AcceptedMoveEndsTheTutorialAndQuits) {
    AppRig rig;
    rig.bundle = "/tmp/Quillabode.app";
    // The running application folder, copied for real into the user's applications folder.
    const auto bundle = rig.folder / "Downloads" / "Quillabode.app";
    writeText(bundle / "quillabode", "#!/bin/sh\n");
    // The identifier in the copied folder is the same as the one given to the mover below; keep
    // the two equal when changing either.
    writeText(bundle / "Resources" / "build-info.json", R"({"CFBundleIdentifier":"app.quillabode.Quillabode"})");
    rig.neighbours.moverEnvironment.bundle = bundle;
    rig.neighbours.moverEnvironment.home = rig.folder / "home";
    rig.neighbours.moverEnvironment.bundleIdentifier = "app.quillabode.Quillabode";
    rig.launch();
    std::vector<bool> answers;
    rig.neighbours.onboarding->onInstallMove([&](bool moved, const std::string&) { answers.push_back(moved); });
    // The answer comes back through a posted task, so it is not there until that task has been
    // waited for and run. Checking the answers earlier would find the list empty.
    ASSERT_TRUE(rig.posted.waitAndRun(1));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_TRUE(std::filesystem::exists(rig.folder / "home" / "Applications" / "Quillabode.app" / "quillabode"));
    // The new copy is opened before this one quits; after terminating there would be nobody left
    // to start it. The tutorial is cleaned up in between.
    expectInOrder(rig.log, {"workspace.openApplication:" +
                                (rig.folder / "home" / "Applications" / "Quillabode.app" / "quillabode").string(),
                            "onboarding.cleanup", "app.terminate"});
    // The late services were still waiting for the offer to end, and an accepted move must not
    // start them in a process that is about to quit.
    EXPECT_FALSE(rig.log.contains("control.start"));
}

// The mover's source folder does not exist, so the copy fails. The callback gets false with the
// reason, and the application neither closes the tutorial nor quits.
TEST(AppControllerLaunch, FailedMoveKeepsRunning) {
    AppRig rig;
    rig.bundle = "/tmp/Quillabode.app";
    rig.neighbours.moverEnvironment.bundle = rig.folder / "missing" / "Quillabode.app";
    rig.neighbours.moverEnvironment.home = rig.folder / "home";
    rig.launch();
    std::vector<bool> answers;
    std::string failure;
    // The callback writes to locals by reference, so the posted task has to be run before this
    // test returns.
    rig.neighbours.onboarding->onInstallMove([&](bool moved, const std::string& why) {
        answers.push_back(moved);
        failure = why;
    });
    ASSERT_TRUE(rig.posted.waitAndRun(1));
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(failure, InstallMover::incompleteText);
    EXPECT_FALSE(rig.log.contains("onboarding.cleanup"));
    EXPECT_FALSE(rig.log.contains("app.terminate"));
}

// The path is the one that holds the late services back in the accepted move above. Here the
// identifier is absent, and that alone lets the launch run through.
TEST(AppControllerLaunch, WithoutAnIdentifierTheMoveIsNeverOffered) {
    AppRig rig;
    rig.bundle = "/tmp/Quillabode.app";
    rig.identifier.reset();
    EXPECT_TRUE(rig.launch().notices().ready());
    EXPECT_FALSE(rig.log.contains("onboarding.begin:1"));
}

// Same path again, now with the identifier of development builds, so the difference in outcome
// comes from the identifier.
TEST(AppControllerLaunch, DevelopmentBuildsAreNeverOfferedTheMove) {
    AppRig rig;
    rig.bundle = "/tmp/Quillabode.app";
    rig.identifier = InstallLocation::developmentBundleIdentifier;
    EXPECT_TRUE(rig.launch().notices().ready());
    EXPECT_FALSE(rig.log.contains("onboarding.begin:1"));
}

TEST(AppControllerLaunch, BundleLocationIsResolvedBeforeTheCheck) {
    AppRig rig;
    // A link from the user's applications folder into the downloads folder: the real place counts.
    const auto home = rig.folder.path() / "home";
    std::filesystem::create_directories(home / "Downloads" / "Quillabode.app");
    std::filesystem::create_directories(home / "Applications");
    std::filesystem::create_directory_symlink(home / "Downloads" / "Quillabode.app",
                                              home / "Applications" / "Quillabode.app");
    // The home folder is set so that the link's own path lies in the user's applications folder.
    // Judged by that path there would be no reason for an offer; it appears only because the link
    // is followed first.
    rig.home = home.string();
    rig.bundle = (home / "Applications" / "Quillabode.app").string();
    rig.launch();
    EXPECT_TRUE(rig.log.contains("onboarding.begin:1"));
}

// A character switched off by configuration is still on the desktop, but as its placeholder: its
// wrapper is paused and its real panel does not come out. The switch carries no text, so the
// notice uses the general wording.
TEST(AppControllerLaunch, SwitchedOffCharacterRestsAndShowsItsNotice) {
    AppRig rig;
    rig.neighbours.initialConfig.characters["zozed"] = RemoteConfig::Switch{false, std::nullopt};
    auto& controller = rig.launch();
    EXPECT_TRUE(controller.controlledRuntimes().at("zozed")->paused());
    EXPECT_FALSE(controller.controlledRuntimes().at("vida")->paused());
    EXPECT_TRUE(rig.log.contains("placeholder:zozed.show"));
    EXPECT_FALSE(rig.log.contains("panel:zozed.orderFront"));
    // Once the late services have started, the focused character's notice shows.
    expectInOrder(rig.log, {"control.start", "bubble.show:Resting while we fix something."});
    // Applying the configuration and starting the late services both happen during launch, yet the
    // notice must appear once.
    EXPECT_EQ(rig.log.count("bubble.show:Resting while we fix something."), 1);
}

// The notice is put off while the tutorial runs. This switch has its own text, which replaces the
// general wording.
TEST(AppControllerLaunch, NoNoticeWhileTheTutorialRuns) {
    AppRig rig;
    rig.neighbours.initialConfig.characters["zozed"] = RemoteConfig::Switch{false, "Back soon."};
    // The tutorial's state must be set before launch(), where the notice is decided, so the
    // controller is made first and launched afterwards.
    rig.make();
    rig.neighbours.onboarding->tutorial = TutorialState(true);
    rig.launch();
    EXPECT_TRUE(rig.log.startingWith("bubble.show").empty());
    // When the tutorial is over, a new configuration brings the notice.
    rig.neighbours.onboarding->tutorial.reset();
    // Clearing the tutorial shows nothing by itself; the configuration callback makes the
    // controller look at the notice again.
    rig.neighbours.control->onChange();
    EXPECT_TRUE(rig.log.contains("bubble.show:Back soon."));
}

TEST(AppControllerLaunch, ObserversReachTheirHandlers) {
    AppRig rig;
    auto& controller = rig.launch();
    // Drops the launch's own entries, so that the counts below belong to the events sent here.
    rig.log.clear();
    rig.systemEvents.send(SystemEvent::screenIsLocked);
    rig.systemEvents.send(SystemEvent::sessionDidResignActive);
    // Each of the two events pauses Vida once, even though she is not on the desktop and was
    // paused by the first.
    EXPECT_EQ(rig.log.count("vida.pause"), 2);
    rig.notifications.post("ZozedFocusModeChanged");
    EXPECT_EQ(rig.neighbours.focusMode->lastFocusing(), false);
    // The reopen path opens the settings window on the active character's page.
    EXPECT_FALSE(controller.applicationShouldHandleReopen());
    EXPECT_TRUE(rig.log.contains("library.present:zozed"));
    rig.statusBar.item->onActivated();
    // The tray icon leads to the same page as reopening, so the count goes from one to two.
    EXPECT_EQ(rig.log.count("library.present:zozed"), 2);
}

// Reopening gives false here as well as after a launch, so the result does not tell whether a
// window opened. The log does: the settings window is made on first use, and this call must not be
// the one to make it.
TEST(AppControllerLaunch, ReopenBeforeLaunchDoesNothing) {
    AppRig rig;
    EXPECT_FALSE(rig.make().applicationShouldHandleReopen());
    EXPECT_TRUE(rig.log.startingWith("library").empty());
    EXPECT_FALSE(rig.log.contains("make:library"));
}
