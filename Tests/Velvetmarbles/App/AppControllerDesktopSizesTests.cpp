/*
 * Checks how the heights of desktop characters are stepped, previewed, snapped, saved and laid out
 * again for another pixel density. Preferences and screens are filled in on an AppRig first, the
 * controller is launched from them, and its desktopSizes() is then driven as a menu, a slider or a
 * window would drive it. A height is crisp when one art pixel covers a whole number of device
 * pixels, so the expected numbers follow from the row count and the backing scale. The rig's
 * scheduler moves only when it is advanced, which makes frames countable. Results are read back
 * from the preferences, the pack's layout and the panel's frame.
 */
#include "AppRig.hpp"
#include "SizedPacks.hpp"

#include "App/FocusLight.hpp"
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Characters/SpriteArtwork.hpp"
#include "Platform/PanelWindow.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// One pack character ("clock") on screen at 320 points: a canvas of 20 columns and `rows` rows, all visible,
/// on a screen (and a panel) of the given backing scale.
AppController& launchOne(AppRig& rig, int rows, double scale) {
    // The pack, the screen's scale and the preferences all have to be in place before launch(),
    // which builds the character from them.
    rig.neighbours.packSources["clock"] = sizedPack(rig.folder.path() / "packs", "clock", 20, rows, rows);
    rig.screens.list[0].backingScale = scale;
    rig.defaults.setStringArray("collection.onScreen", {"clock"});
    rig.defaults.setString("collection.activeCharacter", "clock");
    rig.defaults.setString("dedazud.clock.desktopAnchor", "{600, 200}");
    rig.defaults.setNumber("dedazud.clock.desktopHeight", 320);
    auto& controller = rig.launch();
    // The panel exists only after the launch, so its own scale is set here and the controller is
    // then told about it, as it would be by a real window.
    auto& panel = *rig.neighbours.packPanels.at("clock");
    panel.backingScale = scale;
    controller.desktopSizes().desktopBackingChanged(&panel);
    return controller;
}

// Measures the visible art as it is laid out now, not the stored height, so a test can tell a
// preview from a saved size.
double shownHeight(AppRig& rig) { return rig.neighbours.packs.at("clock")->layout().anchorRect().height(); }

// The point the art stands on, worked out from the panel's frame and the art's rectangle inside
// it. It must not move when only the size or the pixel density changes.
Point feet(AppRig& rig) {
    const auto& pack = *rig.neighbours.packs.at("clock");
    return DesktopLayout::anchor(rig.neighbours.packPanels.at("clock")->frame(), pack.layout().anchorRect());
}

// One animation frame at 60 frames a second.
void tick(AppRig& rig) { rig.scheduler.advance(1.0 / 60); }

} // namespace

// One step changes every art pixel by one device pixel. With 40 rows at scale 2 a device pixel is
// half a point, so a step is 40 × 0.5 = 20 points and 320 becomes 340 or 300. At scale 1 it is 40
// points, giving 360 or 280.
TEST(AppControllerDesktopSizes, LargerAndSmallerStepOneDevicePixelPerArtPixel) {
    struct Case {
        double scale;
        int step;
        double stored;
    };
    // 40 reference rows at 320 points: 8 points per art pixel.
    for (const auto& [scale, step, stored] : std::vector<Case>{{2, 1, 340}, {2, -1, 300}, {1, 1, 360}, {1, -1, 280}}) {
        // A fresh rig for each case, or the height stored by one case would be the start of the
        // next.
        AppRig rig;
        auto& controller = launchOne(rig, 40, scale);
        ASSERT_DOUBLE_EQ(shownHeight(rig), 320);
        const Point before = feet(rig);
        step > 0 ? controller.desktopSizes().larger() : controller.desktopSizes().smaller();
        // The preference is read as an optional, so a height that was never written fails here
        // instead of passing as zero.
        EXPECT_EQ(rig.defaults.number("dedazud.clock.desktopHeight"), stored) << scale << " " << step;
        EXPECT_DOUBLE_EQ(shownHeight(rig), stored) << scale << " " << step;
        // Resizing grows or shrinks the art from its feet, so the anchor point is compared
        // exactly.
        EXPECT_EQ(feet(rig), before);
    }
}

// Follows three characters through 320, 340, 320, 300 and back to the default of 320, reading each
// one's own stored height.
TEST(AppControllerDesktopSizes, MakeAllLargerStepsEveryCharacterOnScreen) {
    AppRig rig;
    auto& controller = launchThreePacks(rig);
    controller.desktopSizes().allLarger();
    // 20 reference rows at backing scale 1: one more point per art pixel is 20 points more.
    for (const auto* id : {"clock", "intern", "verivu"})
        EXPECT_EQ(rig.defaults.number(std::string("dedazud.") + id + ".desktopHeight"), 340) << id;
    // Two steps down from 340 pass through 320 and end at 300, so the default size below has a
    // real change to make.
    controller.desktopSizes().allSmaller();
    controller.desktopSizes().allSmaller();
    for (const auto* id : {"clock", "intern", "verivu"})
        EXPECT_EQ(rig.defaults.number(std::string("dedazud.") + id + ".desktopHeight"), 300) << id;
    controller.desktopSizes().allDefaultSize();
    for (const auto* id : {"clock", "intern", "verivu"})
        EXPECT_EQ(rig.defaults.number(std::string("dedazud.") + id + ".desktopHeight"), 320) << id;
    // Sizing all characters must not move the focus to another one.
    EXPECT_EQ(controller.host()->activeID(), "clock");
}

// Each frame covers 35 % of the distance that is left: 100 points give 35, the remaining 65 give
// 22.75, and the remaining 42.25 give 14.7875. The art therefore stands at 355, 377.75 and
// 392.5375 after three frames.
TEST(AppControllerDesktopSizes, ThePreviewClosesAThirdOfTheDistanceEachFrameAndLandsExactly) {
    AppRig rig;
    auto& controller = launchOne(rig, 20, 1);
    controller.desktopSizes().editSizeSlider(true);
    // Taking hold of the slider starts the one precise timer that drives the preview's frames.
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 1);
    // 20 rows at backing scale 1: 420 is crisp, 100 points above the 320 shown.
    controller.desktopSizes().requestSizePreview(420);
    double shown = 320;
    double remaining = 100;
    for (const double step : {35.0, 22.75, 14.7875}) {
        tick(rig);
        shown += step;
        remaining -= step;
        EXPECT_NEAR(*controller.desktopSizes().sizePreview().displayedHeight, shown, 1e-9);
        // The layout has to follow the preview in the same frame, between crisp heights too.
        EXPECT_NEAR(shownHeight(rig), shown, 1e-9);
    }
    // After the three frames above 27.4625 points are left. Eleven more frames bring that to about
    // 0.24, and the twelfth closes it, so the limit of 40 only keeps a preview that never lands
    // from looping forever.
    for (int frame = 0; frame < 40 && *controller.desktopSizes().sizePreview().displayedHeight != 420; ++frame) {
        const double before = *controller.desktopSizes().sizePreview().displayedHeight;
        tick(rig);
        const double after = *controller.desktopSizes().sizePreview().displayedHeight;
        // Either 35 % of the rest, or the last quarter point at once.
        if (after != 420)
            EXPECT_NEAR(after - before, 0.35 * (420 - before), 1e-9);
        else
            EXPECT_LE(420 - before, 0.25 + 1e-12);
    }
    // An exact comparison: a pure 35 % approach would come close to 420 without reaching it.
    EXPECT_EQ(*controller.desktopSizes().sizePreview().displayedHeight, 420);
    // Nothing is stored while the slider is held.
    EXPECT_EQ(rig.defaults.number("dedazud.clock.desktopHeight"), 320);
}

// At 330 points an art pixel is 8.25 points, or 16.5 device pixels at scale 2, which is not whole.
// At 340 it is 17, so that is the height to be saved.
TEST(AppControllerDesktopSizes, LettingGoSettlesInAboutTenFramesAndSavesTheCrispHeight) {
    AppRig rig;
    auto& controller = launchOne(rig, 40, 2);
    controller.desktopSizes().editSizeSlider(true);
    // 40 rows at backing scale 2: 330 is not crisp, 340 is.
    controller.desktopSizes().requestSizePreview(330);
    for (int frame = 0; frame < 6; ++frame)
        tick(rig);
    // Six frames leave 0.65^6, about 7.5 %, of the distance, so the preview is still short of 340
    // and the release has something to settle.
    const double displayed = *controller.desktopSizes().sizePreview().displayedHeight;
    ASSERT_LT(displayed, 340);
    controller.desktopSizes().editSizeSlider(false);
    // The timer outlives the release, because the settle runs on the same kind of frames.
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 1);
    // Nine frames are 0.15 s, just under the 0.16 s of the settle, so the old height must still be
    // stored after each of them.
    for (int frame = 0; frame < 9; ++frame) {
        tick(rig);
        EXPECT_EQ(rig.defaults.number("dedazud.clock.desktopHeight"), 320) << frame;
    }
    tick(rig); // 10 / 60 s ≥ 0.16 s
    EXPECT_EQ(rig.defaults.number("dedazud.clock.desktopHeight"), 340);
    EXPECT_DOUBLE_EQ(shownHeight(rig), 340);
    // Once the height is saved no frame timer may be left running.
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);
}

// Goes through three notices in turn: one from a window without a character, one with the density
// already drawn, and one with a new density. Only the last may lay the art out again.
TEST(AppControllerDesktopSizes, AnotherPixelDensityLaysTheArtOutAgainOnTheSameFeet) {
    AppRig rig;
    auto& controller = launchOne(rig, 20, 1);
    auto& panel = *rig.neighbours.packPanels.at("clock");
    const Point before = feet(rig);

    // A window that belongs to no character changes nothing.
    LoggingPanelWindow stranger(rig.log, "stranger");
    stranger.backingScale = 2;
    // Clears what the launch logged, so that a setFrame entry found below can only come from the
    // notices that follow.
    rig.log.clear();
    controller.desktopSizes().desktopBackingChanged(&stranger);
    EXPECT_TRUE(rig.log.startingWith("panel:clock.setFrame").empty()) << rig.log.text();

    // The same density as drawn: nothing to do.
    controller.desktopSizes().desktopBackingChanged(&panel);
    EXPECT_TRUE(rig.log.startingWith("panel:clock.setFrame").empty()) << rig.log.text();

    // The panel and its screen change together, as they do when a window's screen gets another
    // density.
    panel.backingScale = 2;
    rig.screens.list[0].backingScale = 2;
    controller.desktopSizes().desktopBackingChanged(&panel);
    EXPECT_EQ(rig.neighbours.packs.at("clock")->view().renderingScale, 2);
    // 20 rows at 320 points are 16 points each, a whole number of device pixels at either scale,
    // so the height has no reason to change.
    EXPECT_DOUBLE_EQ(shownHeight(rig), 320);
    EXPECT_EQ(feet(rig), before);
}

// The snapped height depends on the share of the canvas that the art fills. That share has to be
// taken from the canvas the view draws, because the panel's height is fractional during a preview
// and would give a slightly different ratio.
TEST(AppControllerDesktopSizes, TheFocusLightMeasuresItsArtAgainstTheCanvasItsViewDraws) {
    AppRig rig;
    rig.screens.list[0].backingScale = 2;
    auto& controller = rig.launch();
    auto& sizes = controller.desktopSizes();
    // A live preview leaves the panel between whole points, while the view inside it stands on whole points.
    sizes.editSizeSlider(true);
    sizes.requestSizePreview(333.3);
    tick(rig);
    const double panelHeight = controller.spritePanel().frame().height();
    // Without a fractional panel height the two ways of measuring could agree, and the test would
    // prove nothing.
    ASSERT_NE(panelHeight, std::round(panelHeight));
    const double canvas = controller.focusLight().gridRect().height();
    const double art = controller.focusLight().artwork().height();
    // Worked out before the next frame moves the light, from its art and canvas as they stand at
    // this moment and the screen's scale of 2.
    const double crisp = controller.spriteView().artwork().grid().snappedVisibleHeight(330, art / canvas, 2);

    // The new request is snapped against the light as it stands now, and is what the release saves.
    sizes.requestSizePreview(330);
    tick(rig);
    sizes.editSizeSlider(false);
    // Runs the settle to its end, which is when the precise timer is gone. The limit of 60 frames
    // keeps a timer that never stops from hanging the test.
    for (int frame = 0; frame < 60 && rig.scheduler.activePreciseCount() > 0; ++frame)
        tick(rig);
    ASSERT_EQ(rig.scheduler.activePreciseCount(), 0);
    EXPECT_DOUBLE_EQ(rig.defaults.number("dedazud.zozed.desktopHeight").value_or(0), crisp);
}

// The wish for less motion counts when it comes from the desktop or from the character being
// sized, but not when it is another character's own setting. When it counts, the release skips the
// settle and saves straight away.
TEST(AppControllerDesktopSizes, LettingGoCommitsAtOnceWhenTheCharacterOrTheDesktopAsksForLessMotion) {
    struct Case {
        const char* name;
        std::string active;
        bool desktop;
        bool vidaOwn;
        bool lightOwn;
        bool atOnce;
    };
    // Each row gives the active character, the desktop's wish, the breathing guide's setting, the
    // light's setting and whether the save is expected at once.
    const Case cases[] = {
        {"the desktop's wish", "zozed", true, false, false, true},
        {"the breathing guide's own setting", "vida", false, true, false, true},
        {"the focus light's own setting", "zozed", false, false, true, true},
        {"the breathing guide's setting while the light is sized", "zozed", false, true, false, false},
        {"the light's setting while the breathing guide is sized", "vida", false, false, true, false},
        {"no wish at all", "vida", false, false, false, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        AppRig rig;
        rig.screens.list[0].backingScale = 2;
        rig.defaults.setStringArray("collection.onScreen", {item.active});
        rig.defaults.setString("collection.activeCharacter", item.active);
        // The light's setting is a stored preference and goes in before the launch, while the
        // guide's is set on its object afterwards.
        rig.defaults.setBool("dedazud.zozed.reducedMotion", item.lightOwn);
        auto& controller = rig.launch();
        rig.neighbours.vida->ownReducedMotion = item.vidaOwn;
        ASSERT_EQ(controller.host()->activeID(), item.active);
        auto& sizes = controller.desktopSizes();
        const double before = sizes.desktopHeight().value_or(0);
        sizes.editSizeSlider(true);
        // 60 points above the present height is enough of a change for the stored value to go up.
        sizes.requestSizePreview(before + 60);
        tick(rig);
        ASSERT_TRUE(sizes.sizePreview().displayedHeight);
        // Set only after the preview has begun, so the release has to go by the wish as it stands
        // at that moment.
        rig.reduceMotion.on = item.desktop;
        sizes.editSizeSlider(false);
        if (item.atOnce) {
            EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);
            EXPECT_GT(sizes.desktopHeight().value_or(0), before);
            // No release may be left waiting after a save at once, or a later frame could act on
            // it.
            EXPECT_FALSE(sizes.sizePreview().releaseHeight);
        } else {
            // The short settle runs first; nothing is stored before it ends.
            EXPECT_EQ(rig.scheduler.activePreciseCount(), 1);
            EXPECT_EQ(sizes.desktopHeight(), before);
        }
    }
}

// The same rule as for the packs, here for the focus light, which has its own panel and view.
TEST(AppControllerDesktopSizes, TheFocusLightIsLaidOutAgainOnAScreenOfAnotherPixelDensity) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& panel = *rig.neighbours.lightPanel;
    // The test needs a light drawn at scale 1 first, since a matching density would be left alone.
    ASSERT_EQ(controller.spriteView().renderingScale(), 1);
    const auto before = controller.geometry("zozed");
    const Point feet = DesktopLayout::anchor(before.frame, before.artwork);

    // Its window now stands on a screen of twice the density; its art was laid out for the old one.
    panel.backingScale = 2;
    rig.screens.list[0].backingScale = 2;
    controller.desktopSizes().desktopBackingChanged(&panel);
    EXPECT_EQ(controller.spriteView().renderingScale(), 2);
    const auto after = controller.geometry("zozed");
    const Point moved = DesktopLayout::anchor(after.frame, after.artwork);
    // Its feet stay where they stood, to the device pixel.
    EXPECT_NEAR(moved.x, feet.x, 0.5);
    EXPECT_NEAR(moved.y, feet.y, 0.5);

    // Once laid out for it, the same density asks for nothing more.
    rig.log.clear();
    controller.desktopSizes().desktopBackingChanged(&panel);
    // Repeated notices of the same density must not move the panel, or each one could start
    // another round of layout.
    EXPECT_TRUE(rig.log.startingWith("panel:zozed.setFrame").empty()) << rig.log.text();
}
