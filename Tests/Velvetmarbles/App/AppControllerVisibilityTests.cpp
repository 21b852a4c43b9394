/*
 * Presses the show and hide shortcut on an application launched over fakes and checks what
 * follows. One shared log takes the calls of the panel, the tutorial and the notice bubble, so a
 * test can check their order as well as their presence. The same key press both hides and shows:
 * the character is visible after launch, so the first press hides it and the second brings it
 * back.
 */
#include "AppRig.hpp"

#include "Audio/InterfaceAudio.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

constexpr std::uint32_t showHideKey = 1, showHideModifiers = 0x1800;

/// A rig whose interface audio plays the real cue files into a buffer.
struct VisibilityRig : AppRig {
    VisibilityRig() { neighbours.soundResources = std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources"; }
};

} // namespace

TEST(AppControllerVisibility, HidingPausesTheTutorialAndShowingBringsItsStepBack) {
    VisibilityRig rig;
    auto& controller = rig.launch();
    // Gives hiding a tutorial to pause; the next test leaves this out and expects no step.
    rig.neighbours.onboarding->tutorial = TutorialState(false);
    rig.log.clear();

    rig.hotKeys.press(showHideKey, showHideModifiers);
    EXPECT_FALSE(controller.host()->isVisible());
    EXPECT_TRUE(
        rig.log.containsInOrder({"panel:zozed.orderOut", "onboarding.suspended:1", "onboarding.pausePresentation"}))
        << rig.log.text();
    EXPECT_EQ(rig.neighbours.audio->currentCue(), InterfaceSoundCue::hide);

    rig.log.clear();
    rig.scheduler.advance(1); // past the debounce of the sounds
    rig.hotKeys.press(showHideKey, showHideModifiers);
    EXPECT_TRUE(controller.host()->isVisible());
    EXPECT_TRUE(rig.log.containsInOrder({"panel:zozed.orderFront", "onboarding.suspended:0", "onboarding.showStep"}))
        << rig.log.text();
    EXPECT_EQ(rig.neighbours.audio->currentCue(), InterfaceSoundCue::reveal);
}

TEST(AppControllerVisibility, WithoutATutorialNoStepIsShown) {
    AppRig rig;
    rig.launch();
    rig.hotKeys.press(showHideKey, showHideModifiers);
    rig.hotKeys.press(showHideKey, showHideModifiers);
    EXPECT_FALSE(rig.log.contains("onboarding.showStep"));
}

TEST(AppControllerVisibility, ShowingPutsUpTheNoticeOfASwitchedOffCharacter) {
    AppRig rig;
    rig.neighbours.initialConfig.characters["zozed"] = RemoteConfig::Switch{false, "Back soon."};
    rig.launch();
    rig.hotKeys.press(showHideKey, showHideModifiers);
    // Drops what launching and hiding logged, so that only the second press can account for the
    // notice.
    rig.log.clear();
    rig.hotKeys.press(showHideKey, showHideModifiers);
    EXPECT_TRUE(rig.log.contains("bubble.show:Back soon.")) << rig.log.text();
}
