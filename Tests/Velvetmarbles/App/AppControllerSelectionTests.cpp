/*
 * Checks what choosing, clicking or hiding characters does to the focused character, the on-screen
 * list and the stored preferences. The tests seed the defaults they need before launch, because
 * launching is what reads them. They then act through the settings model's callback, a hot key or
 * a pack's click, and read the outcome back from the defaults, the neighbours' panels, the current
 * cue and a shared log. Where a log entry matters, the log is cleared after launch so that a match
 * can only come from the action under test.
 */
#include "AppRig.hpp"
#include "RecordingPanelWindow.hpp"

#include "Audio/InterfaceAudio.hpp"
#include "Characters/DesktopLayout.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// Pressing this pair while the characters are visible hides them; the hidden-character test
// asserts that before it goes on.
constexpr std::uint32_t selectKey = 1, selectModifiers = 0x1800;

struct SelectionRig : AppRig {
    SelectionRig() { neighbours.soundResources = std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources"; }
    void select(const std::string& id) { controller->settingsModel().onUse(id); }
    std::optional<InterfaceSoundCue> cue() { return neighbours.audio->currentCue(); }
    // A list that was never stored reads as empty, so a comparison fails with readable output
    // instead of dereferencing nothing.
    std::vector<std::string> onScreen() {
        return defaults.stringArray("collection.onScreen").value_or(std::vector<std::string>());
    }
};

/// Where a panel's art stands: the bottom middle of the art, which fills the panel inside its 16-point border.
Point anchorOf(const Rect& frame) {
    // The art is given relative to the panel, not the screen: a 200 by 300 frame yields art at 16,
    // 16 that is 168 wide and 268 high.
    return DesktopLayout::anchor(frame, Rect(16, 16, frame.width() - 32, frame.height() - 32));
}

} // namespace

TEST(AppControllerSelection, TheNewcomerTakesTheFocusedOnesPlaceAndAnchorAndRemembersIt) {
    SelectionRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock", "verivu"});
    rig.defaults.setString("collection.activeCharacter", "zozed");
    auto& controller = rig.launch();
    rig.neighbours.lightPanel->setFrame(Rect(400, 120, 200, 300));
    const auto light = controller.geometry("zozed");
    // Taken before the selection, while the light still stands there.
    const Point anchor = DesktopLayout::anchor(light.frame, light.artwork);
    rig.log.clear();

    rig.select("vida");

    // The newcomer takes the replaced character's slot, here the first; the other two keep their
    // order.
    EXPECT_EQ(rig.onScreen(), (std::vector<std::string>{"vida", "clock", "verivu"}));
    EXPECT_EQ(rig.defaults.string("collection.activeCharacter"), "vida");
    EXPECT_EQ(rig.defaults.string("dedazud.vida.previousCharacter"), "zozed");
    EXPECT_EQ(controller.previousCharacter(), "zozed");
    EXPECT_EQ(anchorOf(rig.neighbours.vida->panel().frame()), anchor);
    EXPECT_EQ(rig.cue(), InterfaceSoundCue::swap);
    // Saved, then every view of the collection refreshed.
    EXPECT_TRUE(rig.log.contains("library.setActive:vida:vida,clock,verivu")) << rig.log.text();
    // Only the newcomer records whom it replaced.
    EXPECT_FALSE(rig.defaults.contains("dedazud.zozed.previousCharacter"));
}

TEST(AppControllerSelection, TheInternStandsOnHisStandingArtWhileBubblesPointAtAllHisPoses) {
    SelectionRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed"});
    rig.defaults.setString("collection.activeCharacter", "zozed");
    auto& controller = rig.launch();
    rig.neighbours.lightPanel->setFrame(Rect(400, 120, 200, 300));
    const auto light = controller.geometry("zozed");
    const Point anchor = DesktopLayout::anchor(light.frame, light.artwork);
    auto& intern = *rig.neighbours.intern;
    intern.window = std::make_unique<RecordingPanelWindow>();
    intern.window->setFrame(Rect(900, 100, 220, 300));
    // His wave reaches out to one side of where he stands.
    intern.standingArt = Rect(68, 16, 84, 232);
    // Both rectangles start at 68, but their middles differ: 68 + 84 / 2 = 110 for standing, 68 +
    // 132 / 2 = 134 for all poses. Anchoring on the wider one would shift him by 24 points.
    intern.allPosesArt = Rect(68, 16, 132, 232);

    const auto place = controller.geometry("intern-orlek");
    EXPECT_EQ(place.frame, intern.window->frame());
    EXPECT_EQ(place.artwork, *intern.standingArt);

    rig.select("intern-orlek");
    ASSERT_EQ(controller.active(), "intern-orlek");
    EXPECT_EQ(DesktopLayout::anchor(intern.window->frame(), *intern.standingArt), anchor)
        << "his feet take the light's place, not the middle of his wave";
}

TEST(AppControllerSelection, SelectingAHiddenOnScreenCharacterShowsEveryoneSilently) {
    SelectionRig rig;
    auto& controller = rig.launch();
    rig.hotKeys.press(selectKey, selectModifiers);
    ASSERT_FALSE(controller.host()->isVisible());
    rig.scheduler.advance(1);
    // Silences whatever is still sounding, so a cue seen below could only come from the selection.
    rig.neighbours.audio->stop();

    rig.select("zozed");
    EXPECT_TRUE(controller.host()->isVisible());
    EXPECT_EQ(rig.cue(), std::nullopt);
    // The light was already the focused one, so nobody was replaced and there is nothing to
    // remember.
    EXPECT_FALSE(rig.defaults.contains("dedazud.zozed.previousCharacter"));
}

TEST(AppControllerSelection, FocusingSavesAndRefreshesOnlyOnAChange) {
    SelectionRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
    rig.defaults.setString("collection.activeCharacter", "zozed");
    rig.launch();
    rig.log.clear();

    rig.neighbours.packs.at("clock")->onClick();
    EXPECT_EQ(rig.defaults.string("collection.activeCharacter"), "clock");
    // The list is the same as before the click: focusing changes who is active, not who stands
    // where.
    EXPECT_EQ(rig.log.count("library.setActive:clock:zozed,clock"), 1) << rig.log.text();
    // No sound for a focus, and no previous character.
    EXPECT_NE(rig.cue(), InterfaceSoundCue::swap);
    EXPECT_FALSE(rig.defaults.contains("dedazud.clock.previousCharacter"));

    rig.log.clear();
    rig.neighbours.packs.at("clock")->onClick();
    // The second click finds the clock already focused, so the cleared log stays without the
    // entry.
    EXPECT_FALSE(rig.log.contains("library.setActive:clock:zozed,clock"));
}

TEST(AppControllerSelection, ThePersonalInternHasTheKeyboardOnlyWhileFocused) {
    SelectionRig rig;
    rig.launch();
    rig.log.clear();
    rig.select("intern-orlek");
    // Only the latest entry tells who has the keyboard now; earlier ones may come from steps along
    // the way.
    EXPECT_EQ(rig.log.startingWith("intern.keyboardFocus").back(), "intern.keyboardFocus:1");
    rig.select("zozed");
    EXPECT_EQ(rig.log.startingWith("intern.keyboardFocus").back(), "intern.keyboardFocus:0");
}

TEST(AppControllerSelection, AnUnknownCharacterIsIgnored) {
    SelectionRig rig;
    rig.launch();
    rig.log.clear();
    rig.select("nobody");
    EXPECT_EQ(rig.onScreen(), (std::vector<std::string>{"zozed"}));
    EXPECT_FALSE(rig.log.contains("library.setActive:nobody"));
}

TEST(AppControllerSelection, ThePreviousCharacterIsMigratedOnce) {
    SelectionRig rig;
    rig.defaults.setString("dedazud.previousCharacter", "vida");
    auto& controller = rig.launch();
    // The value under the shared key is copied to the key of the character focused at launch, and
    // the shared key is left as it was.
    EXPECT_EQ(rig.defaults.string("dedazud.zozed.previousCharacter"), "vida");
    EXPECT_EQ(controller.previousCharacter(), "vida");
    EXPECT_EQ(rig.defaults.string("dedazud.previousCharacter"), "vida");
}
