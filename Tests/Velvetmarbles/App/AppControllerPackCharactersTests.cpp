/*
 * Checks how characters drawn from packs live inside the application controller: when they are
 * made, where they stand, how tall they are and when they take the mouse. PackRig wraps an AppRig
 * with small test packs and a stored desktop of two characters, so a test can still change
 * defaults or fakes before it calls launch. Most tests then call a pack's callbacks or a panel
 * directly and compare the stored defaults, the frames and the log. Time and pointer are fakes, so
 * timers and pointer reads can be counted exactly.
 */
#include "AppRig.hpp"
#include "TestPacks.hpp"

#include "App/PointerPass.hpp"
#include "App/QuickActions.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Characters/QuickActionsPanel.hpp"

#include <QMenu>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <tuple>

using namespace quillabode;
using namespace quillabode::testing;
using Behaviour = CharacterManifest::Behaviour;

namespace {

/// The focus light and the clock tower on screen, the tower focused; the tower (and a pack whose id no ability
/// names) drawn from a small test pack whose visible art is fully opaque.
struct PackRig {
    // Public, because the tests reach through it for the defaults, the scheduler, the pointer and
    // the log.
    AppRig rig;

    // Nothing is launched here. What is seeded in the constructor acts as the state left by an
    // earlier run, and a test may still overwrite it.
    PackRig() {
        rig.characters.entries.push_back({"clocky", "Clocky", true});
        rig.characters.entries.push_back({"zavo", "Zavo", false});
        // The packs are written below the rig's own folder, one per id, with an idle and a blink
        // pose. The intern gets no test pack here.
        for (const std::string id : {"clock", "clocky", "verivu"})
            rig.neighbours.packSources[id] =
                TestPack::make(rig.folder / "packs", id, {Behaviour::idle, Behaviour::blink});
        rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
        rig.defaults.setString("collection.activeCharacter", "clock");
    }
    AppController& launch() { return rig.launch(); }
    // Finds a pack once the controller has made it. Packs are made when first needed, so asking
    // for a character that has not come out yet fails.
    ManifestCharacterController& pack(const std::string& id) { return *rig.neighbours.packs.at(id); }
    LoggingPanelWindow& panel(const std::string& id) { return *rig.neighbours.packPanels.at(id); }
    /// A global point over the middle of the character's opaque art.
    Point overArt(const std::string& id) {
        // The art's rectangle is relative to the panel, so the panel's origin is added to reach
        // screen coordinates.
        const Rect frame = panel(id).frame();
        const Rect art = pack(id).layout().anchorRect();
        return Point{frame.minX() + art.midX(), frame.minY() + art.midY()};
    }
    std::optional<std::string> stored(const std::string& key) const { return rig.defaults.string(key); }
};

} // namespace

TEST(AppControllerPackCharacters, AbilitiesGoByExactIDAndOtherPacksRunPlain) {
    PackRig fixture;
    auto& controller = fixture.launch();
    // Asking for a runtime makes it if need be. This has to come first, because the map read below
    // holds just the runtimes made so far.
    for (const std::string id : {"clocky", "verivu", "intern"})
        ASSERT_NE(controller.packRuntime(id), nullptr) << id;
    const auto& packs = controller.manifestRuntimes();
    EXPECT_NE(dynamic_cast<ClockCharacter*>(packs.at("clock")->ability()), nullptr);
    EXPECT_NE(dynamic_cast<VerivuController*>(packs.at("verivu")->ability()), nullptr);
    EXPECT_NE(dynamic_cast<CustomerInternAbility*>(packs.at("intern")->ability()), nullptr);
    // The id begins with "clock" but gets no ability, which a comparison by prefix would have
    // given it.
    EXPECT_EQ(packs.at("clocky")->ability(), nullptr);
    // The world clocks keep their state under their own key.
    EXPECT_EQ(dynamic_cast<ClockCharacter*>(packs.at("clock")->ability())->store().key(), "clock.worldClocks.v1");
    // Zavo has neither a pack nor a lifecycle: it can never come on screen.
    EXPECT_FALSE(controller.host()->isAvailable("zavo"));
    EXPECT_EQ(controller.controlledRuntimes().count("zavo"), 0U);
    EXPECT_EQ(controller.packRuntime("zavo"), nullptr);
    // Zozed is available but does not run from a pack, so there is no pack runtime for it.
    EXPECT_EQ(controller.packRuntime("zozed"), nullptr);
    for (const std::string id : {"zozed", "vida", "intern-orlek", "clock", "clocky", "verivu", "intern"})
        EXPECT_TRUE(controller.host()->isAvailable(id)) << id;
    // Every character on screen stands in its idle pose, its panel in front.
    EXPECT_TRUE(fixture.pack("clock").shown());
    EXPECT_EQ(fixture.pack("clock").view().pose(), "idle");
    EXPECT_TRUE(fixture.panel("clock").isVisible());
    // Its runtime was made by the request above, but making one does not put it on screen.
    EXPECT_FALSE(fixture.pack("clocky").shown());
}

TEST(AppControllerPackCharacters, APackCharacterIsMadeWhenItFirstComesOnTheDesktopAndOnlyOnce) {
    PackRig fixture;
    fixture.rig.defaults.setString("dedazud.verivu.desktopAnchor", "{700, 120}");
    auto& controller = fixture.launch();
    // Only the characters on the desktop were made at launch.
    EXPECT_EQ(fixture.rig.log.count("make:pack:clock"), 1);
    for (const std::string id : {"clocky", "verivu", "intern"}) {
        EXPECT_FALSE(fixture.rig.log.contains("make:pack:" + id)) << id;
        EXPECT_EQ(controller.manifestRuntimes().count(id), 0U) << id;
    }
    EXPECT_FALSE(fixture.rig.log.contains("make:ability:intern"));

    // Brought out, the ledger is made, placed beside the focused character and shown.
    auto bring = MenuItem::command("Bring", "bringCharacter");
    bring.representedID = "verivu";
    // The character is made inside this call, so the log shows it being made, prepared and
    // activated in that order.
    controller.perform(bring);
    ASSERT_TRUE(controller.host()->onScreen().contains("verivu"));
    EXPECT_EQ(fixture.rig.log.count("make:pack:verivu"), 1);
    EXPECT_TRUE(fixture.rig.log.containsInOrder({"make:pack:verivu", "pack:verivu.prepare", "pack:verivu.activate"}));
    EXPECT_TRUE(fixture.pack("verivu").shown());
    EXPECT_TRUE(fixture.panel("verivu").isVisible());
    EXPECT_NE(dynamic_cast<VerivuController*>(controller.manifestRuntimes().at("verivu")->ability()), nullptr);
    EXPECT_FALSE(fixture.panel("verivu").frame().intersects(fixture.panel("clock").frame()));

    // Hidden and brought back, it is the same runtime.
    const auto made = controller.manifestRuntimes().at("verivu");
    // The hide command below carries no id and acts on the focused character, so the ledger has to
    // have the focus first.
    controller.menu("verivu"); // focuses it
    controller.perform(MenuItem::command("Hide", "hideCharacter"));
    EXPECT_FALSE(controller.host()->onScreen().contains("verivu"));
    EXPECT_FALSE(fixture.pack("verivu").shown());
    controller.perform(bring);
    EXPECT_TRUE(fixture.pack("verivu").shown());
    EXPECT_EQ(controller.manifestRuntimes().at("verivu"), made);
    // Still one after the second time out, so hiding did not throw the runtime away.
    EXPECT_EQ(fixture.rig.log.count("make:pack:verivu"), 1);
}

TEST(AppControllerPackCharacters, TheFirstRestoredCharacterShowsBeforeTheNextIsMadeAndEachStandsOnItsAnchor) {
    PackRig fixture;
    // The order of this list is the order in which the characters come up.
    fixture.rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock", "verivu"});
    fixture.rig.defaults.setString("dedazud.clock.desktopAnchor", "{500, 140}");
    fixture.rig.defaults.setString("dedazud.verivu.desktopAnchor", "{900, 160}");
    fixture.launch();
    // The steps have to interleave: the light is in front before the tower is made, and the tower
    // is active before the ledger is made. Making them all first would delay the first character.
    EXPECT_TRUE(fixture.rig.log.containsInOrder({"panel:zozed.orderFront", "make:pack:clock", "pack:clock.activate",
                                                 "make:pack:verivu", "pack:verivu.activate"}))
        << fixture.rig.log.text();
    for (const auto& [id, x, y] : {std::tuple{"clock", 500.0, 140.0}, std::tuple{"verivu", 900.0, 160.0}}) {
        const Rect frame = fixture.panel(id).frame();
        const Rect art = fixture.pack(id).layout().anchorRect();
        // An anchor is the middle of the art's bottom edge, not a corner of the panel. The
        // tolerance of one point leaves room for placing the art on whole pixels.
        EXPECT_NEAR(frame.minX() + art.midX(), x, 1) << id;
        EXPECT_NEAR(frame.minY() + art.minY(), y, 1) << id;
    }
}

TEST(AppControllerPackCharacters, WrappersStartPausedWhenTheConfigurationSwitchesTheCharacterOff) {
    PackRig fixture;
    // Has to be set before the launch, since the wrappers take their paused state from this first
    // configuration.
    fixture.rig.neighbours.initialConfig.characters["clock"] = RemoteConfig::Switch{false, std::nullopt};
    auto& controller = fixture.launch();
    EXPECT_TRUE(controller.controlledRuntimes().at("clock")->paused());
    // Wrappers exist for characters whose runtime has not been made, so a switch can be applied to
    // them beforehand.
    EXPECT_FALSE(controller.controlledRuntimes().at("verivu")->paused());
    EXPECT_FALSE(controller.controlledRuntimes().at("clocky")->paused());
    // The resting clock's own runtime never came up; its placeholder stands in its place.
    EXPECT_FALSE(fixture.pack("clock").shown());
    EXPECT_TRUE(fixture.rig.neighbours.placeholders.at("clock")->visible);
}

TEST(AppControllerPackCharacters, CallbacksDoNothingOnceTheControllerIsGone) {
    PackRig fixture;
    auto& controller = fixture.launch();
    auto& clock = fixture.pack("clock");
    // Both are held here so that the pack and its wrapper outlive the controller; the calls below
    // need living objects with a controller that is gone.
    auto keepPack = controller.manifestRuntimes().at("clock");
    auto keepWrapper = controller.controlledRuntimes().at("clock");
    auto* ability = dynamic_cast<ClockCharacter*>(clock.ability());
    ASSERT_NE(ability, nullptr);
    fixture.rig.controller.reset();

    // Cleared after the controller went, so that entries from its teardown do not count against
    // the callbacks.
    fixture.rig.log.clear();
    clock.onClick();
    clock.onMoved();
    clock.onResize(20);
    clock.onChange();
    ability->onSettings();
    ability->onUserClose();
    const auto menu = clock.menuProvider();
    // The provider still returns a menu, just without actions, so a caller need not expect null.
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_TRUE(clock.attachmentObstacles().empty());
    const auto geometry = keepWrapper->geometry();
    // Without a controller the geometry is an empty rectangle instead of the last known one.
    EXPECT_EQ(geometry.frame, Rect());
    EXPECT_EQ(geometry.artwork, Rect());
    keepWrapper->click();
    keepWrapper->onMoved(Point{5, 5});
    keepWrapper->onResize(10);
    EXPECT_TRUE(fixture.rig.log.entries().empty()) << fixture.rig.log.text();
}

TEST(AppControllerPackCharacters, AChosenHeightIsLimited) {
    struct Case {
        double asked;
        double stored;
    };
    // The range is 140 to 600: 1000 is cut to 600 and 50 raised to 140. A value that is not finite
    // falls back to 320, which even infinity does instead of taking the upper limit. A fraction
    // such as 250.5 passes unrounded.
    for (const auto& [asked, stored] : {Case{1000, 600}, Case{50, 140}, Case{std::nan(""), 320},
                                        Case{std::numeric_limits<double>::infinity(), 320}, Case{250.5, 250.5}}) {
        PackRig fixture;
        auto& controller = fixture.launch();
        // Applies to the focused character, which PackRig makes the clock tower.
        controller.desktopSizes().setDesktopHeight(asked);
        EXPECT_EQ(fixture.rig.defaults.number("dedazud.clock.desktopHeight"), stored) << asked;
        // The arrangement's remembered height goes, and the new height is applied to the character.
        EXPECT_FALSE(fixture.rig.defaults.contains("dedazud.clock.arrangeHeight"));
        // The drawn height may differ a little from the stored one, so a tenth of it is allowed:
        // 60 at 600, 14 at 140.
        EXPECT_NEAR(fixture.pack("clock").layout().anchorRect().height(), stored, stored * 0.1) << asked;
    }
}

TEST(AppControllerPackCharacters, AStoredHeightReadsWithinItsRange) {
    PackRig fixture;
    auto& controller = fixture.launch();
    auto& defaults = fixture.rig.defaults;
    defaults.remove("dedazud.clock.desktopHeight");
    EXPECT_EQ(controller.desktopSizes().desktopHeight(), std::nullopt);
    // Text is not converted, even when it reads as a number, and counts as no stored height.
    defaults.setString("dedazud.clock.desktopHeight", "300");
    EXPECT_EQ(controller.desktopSizes().desktopHeight(), std::nullopt);
    defaults.setNumber("dedazud.clock.desktopHeight", 90.5);
    // Reading applies the lower limit too, so a value written by other means, here 90.5, cannot
    // get past it.
    EXPECT_EQ(controller.desktopSizes().desktopHeight(), 140);
    defaults.setNumber("dedazud.clock.desktopHeight", 333.25);
    EXPECT_EQ(controller.desktopSizes().desktopHeight(), 333.25);
}

TEST(AppControllerPackCharacters, ScrollingAsksForTheStoredHeightPlusTheChange) {
    PackRig fixture;
    auto& controller = fixture.launch();
    fixture.rig.defaults.setNumber("dedazud.clock.desktopHeight", 200);
    // The base is the stored 200 and not the height drawn at the moment, giving 200 + 20 = 220.
    fixture.pack("clock").onResize(20);
    EXPECT_EQ(fixture.rig.defaults.number("dedazud.clock.desktopHeight"), 220);
    EXPECT_EQ(controller.host()->activeID(), "clock");
    // Without a stored height the art's current height is the base.
    fixture.rig.defaults.remove("dedazud.clock.desktopHeight");
    // Read before the scroll, because the scroll itself changes the art's height.
    const double art = fixture.pack("clock").layout().anchorRect().height();
    fixture.pack("clock").onResize(-10);
    // The lower limit holds here too: a result below 140 is stored as 140.
    EXPECT_EQ(fixture.rig.defaults.number("dedazud.clock.desktopHeight"), std::max(art - 10, 140.0));
}

TEST(AppControllerPackCharacters, AnchorsAreWrittenOnEveryMoveAndTheSharedOneAtMostOnceASecondWhileDragging) {
    PackRig fixture;
    fixture.launch();
    auto& rig = fixture.rig;
    auto& clock = fixture.pack("clock");
    auto anchorOfClock = [&] {
        // Computed anew from the panel at each call, so the expected value follows the moves.
        return toString(DesktopLayout::anchor(fixture.panel("clock").frame(), clock.layout().anchorRect()));
    };
    auto moveBy = [&](double dx) {
        Rect frame = fixture.panel("clock").frame();
        // The frame is set first and the move reported afterwards, because the callback stores the
        // position it finds.
        fixture.panel("clock").setFrame(Rect(frame.minX() + dx, frame.minY(), frame.width(), frame.height()));
        clock.onMoved();
    };
    // Two seconds are more than the shared anchor's interval of one, so a write made during the
    // launch cannot hold back the first move.
    rig.scheduler.advance(2);
    clock.view().pointer().dragging = true;
    moveBy(10);
    EXPECT_EQ(fixture.stored("dedazud.clock.desktopAnchor"), anchorOfClock());
    EXPECT_EQ(fixture.stored("collection.desktopAnchor"), anchorOfClock());
    const auto sharedAfterFirst = fixture.stored("collection.desktopAnchor");
    rig.scheduler.advance(0.5);
    // Half a second after the last shared write: the character's own anchor follows, the shared
    // one waits.
    moveBy(10);
    EXPECT_EQ(fixture.stored("dedazud.clock.desktopAnchor"), anchorOfClock());
    EXPECT_EQ(fixture.stored("collection.desktopAnchor"), sharedAfterFirst);
    rig.scheduler.advance(0.6);
    // Now 0.5 + 0.6 = 1.1 seconds have passed since the shared anchor was written, so this move
    // writes it again.
    moveBy(10);
    EXPECT_EQ(fixture.stored("collection.desktopAnchor"), anchorOfClock());
    // The drop writes it at once.
    rig.scheduler.advance(0.1);
    moveBy(10);
    // Just 0.1 seconds after that write the shared anchor lags behind, which gives the drop
    // something to catch up on.
    EXPECT_NE(fixture.stored("collection.desktopAnchor"), anchorOfClock());
    clock.view().pointer().dragging = false;
    // With the drag over, the limit no longer applies. Without this last write the shared anchor
    // would stay at the place before the drop.
    clock.onMoved();
    EXPECT_EQ(fixture.stored("collection.desktopAnchor"), anchorOfClock());
}

TEST(AppControllerPackCharacters, OnlyTheFocusedCharacterWritesTheSharedAnchor) {
    PackRig fixture;
    fixture.rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock", "verivu"});
    auto& controller = fixture.launch();
    ASSERT_EQ(controller.host()->activeID(), "clock");
    // Both keys are removed after the launch, so that finding one later proves it was written by
    // the move.
    fixture.rig.defaults.remove("collection.desktopAnchor");
    fixture.rig.defaults.remove("dedazud.verivu.desktopAnchor");
    // A move that is not a drag does not take the focus.
    fixture.pack("verivu").onMoved();
    EXPECT_TRUE(fixture.rig.defaults.contains("dedazud.verivu.desktopAnchor"));
    EXPECT_FALSE(fixture.rig.defaults.contains("collection.desktopAnchor"));
    // A drag does, and the shared anchor follows the dragged character.
    fixture.pack("verivu").view().pointer().dragging = true;
    // The drag takes the focus, and with it the right to write the shared anchor.
    fixture.pack("verivu").onMoved();
    EXPECT_EQ(controller.host()->activeID(), "verivu");
    fixture.pack("verivu").view().pointer().dragging = false;
    fixture.pack("verivu").onMoved();
    EXPECT_EQ(fixture.stored("collection.desktopAnchor"), fixture.stored("dedazud.verivu.desktopAnchor"));
}

TEST(AppControllerPackCharacters, AfterARestartCharactersStandOnTheirAnchorsAtTheirHeights) {
    PackRig first;
    first.rig.defaults.setString("dedazud.clock.desktopAnchor", "{420, 120}");
    first.rig.defaults.setNumber("dedazud.clock.desktopHeight", 240);
    first.launch();
    const Rect frame = first.panel("clock").frame();
    const Point anchor = DesktopLayout::anchor(frame, first.pack("clock").layout().anchorRect());
    EXPECT_EQ(anchor, (Point{420, 120}));
    // Ends the first run the regular way, before its defaults are read for the second.
    first.rig.controller->applicationWillTerminate();

    PackRig second;
    // Copies the whole stored state over the second rig's own seeds. It has to happen before the
    // second launch, which restores from it.
    for (const auto& [key, value] : first.rig.defaults.document().items())
        second.rig.defaults.set(key, value);
    second.launch();
    // Compared exactly: saving and restoring must not shift the frame even by a rounding step.
    EXPECT_EQ(second.panel("clock").frame(), frame);
    EXPECT_EQ(second.rig.defaults.number("dedazud.clock.desktopHeight"), 240);
}

TEST(AppControllerPackCharacters, EndingASliderEditBeforeAnythingShowedCommitsNothing) {
    PackRig fixture;
    auto& controller = fixture.launch();
    fixture.rig.defaults.setNumber("dedazud.clock.desktopHeight", 300);
    // Begins and ends an edit without a preview in between, so there is no height to commit and
    // the stored 300 has to survive.
    controller.desktopSizes().editSizeSlider(true);
    controller.desktopSizes().editSizeSlider(false);
    EXPECT_EQ(fixture.rig.defaults.number("dedazud.clock.desktopHeight"), 300);
    EXPECT_FALSE(controller.desktopSizes().sizePreview().isEditing);
}

TEST(AppControllerPackCharacters, TheSliderPreviewsThenSettlesOnACrispHeightAfterItsRelease) {
    PackRig fixture;
    auto& controller = fixture.launch();
    auto& rig = fixture.rig;
    rig.defaults.setNumber("dedazud.clock.desktopHeight", 300);
    // Taken before the edit, to show at the end that the slider left no timer behind.
    const int timersBefore = rig.scheduler.activeCount();
    controller.desktopSizes().editSizeSlider(true);
    controller.desktopSizes().requestSizePreview(401);
    rig.scheduler.advance(1.0 / 60);
    ASSERT_TRUE(controller.desktopSizes().sizePreview().displayedHeight);
    const double first = *controller.desktopSizes().sizePreview().displayedHeight;
    // After a single frame the preview is on its way, between the old 300 and the requested 401,
    // and has not jumped.
    EXPECT_GT(first, 300);
    EXPECT_LT(first, 401);
    // Another second of frames gives the preview time to arrive at its target.
    for (int frame = 0; frame < 60; ++frame)
        rig.scheduler.advance(1.0 / 60);
    const double target = *controller.desktopSizes().sizePreview().displayedHeight;
    EXPECT_NE(target, 401); // snapped to a crisp height
    // A preview is not stored; the old height stays until the release has finished.
    EXPECT_EQ(rig.defaults.number("dedazud.clock.desktopHeight"), 300);

    controller.desktopSizes().requestSizePreview(250);
    controller.desktopSizes().editSizeSlider(false);
    // The release moves over 0.16 s, then commits the crisp target.
    rig.scheduler.advance(0.1);
    EXPECT_EQ(rig.defaults.number("dedazud.clock.desktopHeight"), 300);
    rig.scheduler.advance(0.1);
    const auto committed = rig.defaults.number("dedazud.clock.desktopHeight");
    ASSERT_TRUE(committed);
    // The committed height is the crisp one near the request, not exactly 250, so the check allows
    // 15 either way.
    EXPECT_NEAR(*committed, 250, 15);
    EXPECT_EQ(rig.scheduler.activeCount(), timersBefore);
    EXPECT_EQ(controller.desktopSizes().sizePreview().displayedHeight, std::nullopt);
}

TEST(AppControllerPackCharacters, TheFocusLightStartsInTheCornerOfTheMainScreen) {
    AppRig rig;
    rig.screens.list = {{Rect(0, 0, 1440, 900), Rect(0, 25, 1440, 850), 1},
                        {Rect(1440, 0, 800, 600), Rect(1440, 0, 800, 600), 1}};
    rig.launch();
    const Rect frame = rig.neighbours.lightPanel->frame();
    // Measured within the visible frame of the first screen: 45 in from its right edge gives 1395,
    // and 32 above its bottom at 25 gives 57.
    EXPECT_EQ(frame.maxX(), 1440 - 45);
    EXPECT_EQ(frame.minY(), 25 + 32);
}

TEST(AppControllerPackCharacters, AFrameForAScreenThatIsGoneComesBackOntoTheScreenItOverlapsMost) {
    struct Case {
        std::string stored;
        Rect expectedScreen;
    };
    // Lies to the left of the primary screen, so its x values are negative.
    const Rect left(-800, 0, 800, 600);
    const Rect primary(0, 0, 1440, 875);
    for (const auto& [stored, screen] : {
             // Mostly over the left screen.
             Case{"{{-500, 500}, {200, 300}}", left},
             // Half on the primary.
             Case{"{{1340, 100}, {200, 300}}", primary},
             // Far away from both: the first screen.
             Case{"{{5000, 5000}, {200, 300}}", primary},
         }) {
        AppRig rig;
        rig.screens.list = {{Rect(0, 0, 1440, 900), primary, 1}, {Rect(-800, 0, 800, 600), left, 1}};
        // The first case overlaps the left screen by 200 by 100, with its upper part above the
        // screen's top at 600. Picking the screen is not enough; the frame has to be moved down as
        // well.
        rig.defaults.setString("dedazud.zozed.frame", stored);
        rig.launch();
        const Rect frame = rig.neighbours.lightPanel->frame();
        EXPECT_GE(frame.minX(), screen.minX()) << stored;
        EXPECT_LE(frame.maxX(), screen.maxX()) << stored;
        EXPECT_GE(frame.minY(), screen.minY()) << stored;
        EXPECT_LE(frame.maxY(), screen.maxY()) << stored;
    }
}

TEST(AppControllerPackCharacters, APackCharactersFrameIsKeptOnItsScreen) {
    PackRig fixture;
    // Far off the screen and just 10 by 10, so neither the position nor the size could be used as
    // it stands.
    fixture.rig.defaults.setString("dedazud.clock.frame", "{{3000, -400}, {10, 10}}");
    fixture.launch();
    const Rect frame = fixture.panel("clock").frame();
    const Rect art = fixture.pack("clock").layout().anchorRect();
    const Rect visible = fixture.rig.screens.list.front().visibleFrame;
    // The art's edges are checked and not the panel's, since the panel may reach past the screen
    // where it shows nothing.
    EXPECT_LE(frame.minX() + art.maxX(), visible.maxX());
    EXPECT_GE(frame.minY() + art.minY(), visible.minY());
}

TEST(AppControllerPackCharacters, ThePointerPassWritesAPanelsFlagOnlyWhenItChanges) {
    PackRig fixture;
    // Far from every character before the launch, so the first pass makes the panel ignore the
    // mouse.
    fixture.rig.pointer.position = Point{-5000, -5000};
    auto& controller = fixture.launch();
    auto& panel = fixture.panel("clock");
    EXPECT_TRUE(panel.ignoresMouseEvents());
    // The counts of writes so far; five passes with the pointer at rest must not add to them.
    const int writes = panel.ignoreWrites;
    const int regions = panel.regionWrites;
    for (int pass = 0; pass < 5; ++pass)
        controller.pointerPass().update();
    EXPECT_EQ(panel.ignoreWrites, writes);
    EXPECT_EQ(panel.regionWrites, regions);

    // Over the art the panel takes the mouse; the move itself runs the pass through the monitor.
    fixture.rig.pointer.move(fixture.overArt("clock"));
    EXPECT_FALSE(panel.ignoresMouseEvents());
    EXPECT_EQ(panel.ignoreWrites, writes + 1);
    controller.pointerPass().update();
    // Half a second of timer passes follows the one by hand; still a single write for the change.
    fixture.rig.scheduler.advance(0.5);
    EXPECT_EQ(panel.ignoreWrites, writes + 1);

    // During a press nothing changes, even off the art.
    fixture.pack("clock").view().pointer().dragOrigin = Point{0, 0};
    fixture.rig.pointer.move(Point{-5000, -5000});
    EXPECT_FALSE(panel.ignoresMouseEvents());
    fixture.pack("clock").view().pointer().dragOrigin.reset();
    // Run by hand, since ending the press moves nothing that would report to the monitor.
    controller.pointerPass().update();
    EXPECT_TRUE(panel.ignoresMouseEvents());
    // The pass leaves the action character as it found it.
    EXPECT_EQ(controller.active(), "clock");
}

TEST(AppControllerPackCharacters, TheDesktopsWishForLessMotionStopsAndRestartsTheBlinks) {
    PackRig fixture;
    auto& rig = fixture.rig;
    fixture.launch();
    auto& clock = fixture.pack("clock");
    // The first blink comes shortly after 4.6 seconds, and 0.2 seconds later the idle pose is
    // back.
    rig.scheduler.advance(4.61);
    EXPECT_EQ(clock.view().pose(), "blink");
    rig.scheduler.advance(0.2);
    ASSERT_EQ(clock.view().pose(), "idle");

    rig.reduceMotion.set(true);
    // Ten seconds in steps of a half, long enough for two blinks at the usual pace, and not one of
    // them may show.
    for (int step = 0; step < 20; ++step) {
        rig.scheduler.advance(0.5);
        EXPECT_EQ(clock.view().pose(), "idle");
    }
    rig.reduceMotion.set(false);
    // The wait starts afresh when motion is allowed again, so the next blink takes the full 4.61
    // seconds.
    rig.scheduler.advance(4.61);
    EXPECT_EQ(clock.view().pose(), "blink");

    // The controller stops listening when it goes.
    const auto listening = rig.reduceMotion.observerCount();
    rig.controller.reset();
    EXPECT_LT(rig.reduceMotion.observerCount(), listening);
}

TEST(AppControllerPackCharacters, ThePointerPassRestsWhileNothingFollowsThePointer) {
    PackRig fixture;
    auto& rig = fixture.rig;
    // Set before the launch, because the panels are made there. It lets a panel pass clicks beside
    // its art by its region.
    rig.neighbours.panelsShapeInput = true;
    rig.pointer.position = Point{-5000, -5000};
    fixture.launch();
    auto& panel = fixture.panel("clock");
    ASSERT_TRUE(panel.routesClicksByRegion());
    // Clicks beside the art pass by the region alone: the panel never ignores the mouse and the pointer is not read.
    EXPECT_FALSE(panel.ignoresMouseEvents());
    // Long enough for one tick, after which the pass may come to rest.
    rig.scheduler.advance(0.15);
    const int resting = rig.scheduler.activeCount();
    // Comparing this count after five seconds shows that the resting pass does not read the
    // pointer at all.
    const int queries = rig.pointer.queries;
    rig.scheduler.advance(5);
    EXPECT_EQ(rig.scheduler.activeCount(), resting);
    EXPECT_EQ(rig.pointer.queries, queries);
    EXPECT_EQ(panel.ignoreWrites, 0);

    // A move over one of the application's windows wakes the pass, which rests again one tick later.
    rig.pointer.move(fixture.overArt("clock"));
    // The one extra timer is the pass's own, started by the move.
    EXPECT_EQ(rig.scheduler.activeCount(), resting + 1);
    rig.scheduler.advance(0.15);
    EXPECT_EQ(rig.scheduler.activeCount(), resting);

    // An open bubble stays where the pass put it: with nothing of ours moving the pass rests all the same.
    rig.neighbours.library->onZozedControls();
    ASSERT_TRUE(rig.controller->quickActions().panel("zozed").isVisible());
    rig.scheduler.advance(0.15);
    const int open = rig.scheduler.activeCount();
    const int openQueries = rig.pointer.queries;
    rig.scheduler.advance(5);
    EXPECT_TRUE(rig.controller->quickActions().panel("zozed").isVisible());
    EXPECT_EQ(rig.scheduler.activeCount(), open);
    EXPECT_EQ(rig.pointer.queries, openQueries);
    EXPECT_FALSE(rig.controller->pointerPass().running());

    // A window of ours that moves wakes it for one more pass.
    rig.pointer.report();
    EXPECT_TRUE(rig.controller->pointerPass().running());
    // One tick later nothing has moved again, so the pass stops its timer once more.
    rig.scheduler.advance(0.15);
    EXPECT_FALSE(rig.controller->pointerPass().running());
    EXPECT_EQ(panel.ignoreWrites, 0);
}

TEST(AppControllerPackCharacters, ARestingPassSaysSoAndWakesOnAMove) {
    PackRig fixture;
    auto& rig = fixture.rig;
    rig.neighbours.panelsShapeInput = true;
    rig.pointer.position = Point{-5000, -5000};
    auto& pass = fixture.launch().pointerPass();
    rig.scheduler.advance(0.15);
    // Two separate questions: mayRest tells whether there is anything to follow, running whether
    // the timer is still going.
    EXPECT_TRUE(pass.mayRest());
    EXPECT_FALSE(pass.running());

    rig.pointer.move(fixture.overArt("clock"));
    // Even with region routing a move starts the timer; the rest comes with the next tick and not
    // at once.
    EXPECT_TRUE(pass.running());
    rig.scheduler.advance(0.15);
    EXPECT_FALSE(pass.running());

    // An open bubble is no work for the pass until a window of ours moves.
    rig.neighbours.library->onZozedControls();
    // True as soon as the bubble is open, before any tick has passed.
    EXPECT_TRUE(pass.mayRest());
    rig.scheduler.advance(0.15);
    EXPECT_FALSE(pass.running());
}

TEST(AppControllerPackCharacters, WithoutRegionRoutingThePassKeepsFollowingThePointer) {
    PackRig fixture;
    auto& rig = fixture.rig;
    // The rig's panels do not route clicks by region here, so the pass has to read the pointer to
    // decide which panel takes the mouse.
    fixture.launch();
    rig.scheduler.advance(0.15);
    const int running = rig.scheduler.activeCount();
    const int queries = rig.pointer.queries;
    rig.scheduler.advance(1.5);
    EXPECT_EQ(rig.scheduler.activeCount(), running);
    // Nine reads or more in 1.5 seconds mean a tick at least about every 0.17 seconds, even though
    // the pointer does not move.
    EXPECT_GE(rig.pointer.queries, queries + 9);
}

TEST(AppControllerPackCharacters, AMoveReportedDuringAPassStartsNoPassInsideIt) {
    PackRig fixture;
    auto& rig = fixture.rig;
    auto& controller = fixture.launch();
    // The monitor fires while the pass reads the pointer, as a window shown by the pass would make it.
    rig.pointer.onQuery = [&] { rig.pointer.move(rig.pointer.position); };
    const int queries = rig.pointer.queries;
    controller.pointerPass().update();
    // One read for one pass, so the move reported from within was ignored.
    EXPECT_EQ(rig.pointer.queries, queries + 1);
    // The next pass runs as usual.
    controller.pointerPass().update();
    // The block has to be lifted when a pass ends, or this second call would read nothing.
    EXPECT_EQ(rig.pointer.queries, queries + 2);
}

TEST(AppControllerPackCharacters, ThePointerIsTrackedOnlyWhileTheCharactersAreShown) {
    PackRig fixture;
    auto& controller = fixture.launch();
    auto& rig = fixture.rig;
    // The first count covers every monitor installed so far, the second those still alive; both
    // are needed to notice one being replaced.
    EXPECT_EQ(rig.pointer.monitorsInstalled, 1);
    EXPECT_EQ(rig.pointer.liveMonitors(), 1);
    const int queries = rig.pointer.queries;
    rig.scheduler.advance(0.15);
    EXPECT_GT(rig.pointer.queries, queries);
    // Refreshing the collection again installs no second monitor or timer.
    const int timers = rig.scheduler.activeCount();
    // Using the character that already has the focus refreshes the collection without changing it.
    rig.neighbours.library->model().onUse("clock");
    EXPECT_EQ(rig.pointer.monitorsInstalled, 1);
    EXPECT_EQ(rig.scheduler.activeCount(), timers);

    MenuItem hide;
    // An item with nothing but an action is enough for a command that concerns the whole
    // collection.
    hide.action = "hideAll";
    controller.perform(hide);
    EXPECT_FALSE(controller.host()->isVisible());
    EXPECT_EQ(rig.pointer.liveMonitors(), 0);
    const int hiddenQueries = rig.pointer.queries;
    // The timer has to stop along with the monitor, or a second of hidden time would add more
    // pointer reads.
    rig.scheduler.advance(1);
    EXPECT_EQ(rig.pointer.queries, hiddenQueries);
}
