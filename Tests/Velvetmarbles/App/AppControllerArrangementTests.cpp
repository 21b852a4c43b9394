/*
 * Checks how three characters are lined up along the bottom or right edge of the desktop, at full
 * or compact height. An arrange command stores the edge and the heights and starts one precise
 * timer that moves the panels frame by frame, so most tests issue a command, run the animation out
 * and then compare frames with stored values. Others stop partway to see how a move is cut short,
 * replaced or skipped. Compact mode reuses the stored edge, which is why the order of commands
 * matters.
 */
#include "AppRig.hpp"
#include "SizedPacks.hpp"

#include "Characters/ManifestCharacterController.hpp"
#include "Settings/TutorialState.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The one use of this key press is to hide all the characters, in the test of what blocks an
// arrangement.
constexpr std::uint32_t arrangeKey = 1, arrangeModifiers = 0x1800;

// The frame is larger than the character: one that is 320 high has a frame 416 high.
Rect frameOf(AppRig& rig, const std::string& id) { return rig.neighbours.packPanels.at(id)->frame(); }

// Measures the anchor rectangle and not the panel, so the result can be compared directly with the
// stored arrange height.
double heightOf(AppRig& rig, const std::string& id) {
    return rig.neighbours.packs.at(id)->layout().anchorRect().height();
}

/// Runs the animation to its end, frame by frame.
void animate(AppRig& rig) {
    // Thirty frames of 1/60 make half a second, long enough for the timer to be gone afterwards.
    // Small steps matter because the move is computed on each tick.
    for (int frame = 0; frame < 30; ++frame)
        rig.scheduler.advance(1.0 / 60);
}

} // namespace

TEST(AppControllerArrangement, AlongTheBottomThreeCharactersStand12PointsApart) {
    AppRig rig;
    auto& controller = launchThreePacks(rig);
    controller.desktopSizes().arrangeBottom();
    // One timer moves all three characters together; there is not one for each.
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 1);
    animate(rig);
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);
    // The row ends at 1428 and is 12 above the bottom: 540 + 288 + 12 = 840, 840 + 288 + 12 =
    // 1140, and 1140 + 288 = 1428. Verivu's anchor, checked below, is the middle of its frame,
    // 1140 + 144 = 1284, and 32 above the frame's lower edge, 12 + 32 = 44.
    EXPECT_EQ(frameOf(rig, "clock"), Rect(540, 12, 288, 416));
    EXPECT_EQ(frameOf(rig, "intern"), Rect(840, 12, 288, 416));
    EXPECT_EQ(frameOf(rig, "verivu"), Rect(1140, 12, 288, 416));
    for (const auto* id : {"clock", "intern", "verivu"}) {
        // The height used in an arrangement has its own key, apart from desktopHeight, so a
        // character's own size survives being arranged.
        EXPECT_EQ(rig.defaults.number(std::string("dedazud.") + id + ".arrangeHeight"), 320) << id;
        EXPECT_DOUBLE_EQ(heightOf(rig, id), 320) << id;
    }
    EXPECT_EQ(rig.defaults.string("collection.arrangeEdge"), "bottom");
    EXPECT_FALSE(rig.defaults.number("collection.arrangeCompactHeight"));
    // The characters' feet are remembered where they now stand.
    EXPECT_EQ(rig.defaults.string("dedazud.verivu.desktopAnchor"), "{1284, 44}");
}

TEST(AppControllerArrangement, AlongTheRightEdgeEveryHeightShrinksByOneFactor) {
    AppRig rig;
    auto& controller = launchThreePacks(rig);
    controller.desktopSizes().arrangeRight();
    animate(rig);
    // About 203.06. The factor f = 731 / 1152 fits frames of 384f + 32, which is 416 at full size:
    // three frames, two gaps of 12 and margins of 12 at both ends give 1152f + 96 + 48 = 875, the
    // height available.
    const double expected = 320 * 731.0 / 1152;
    for (const auto* id : {"clock", "intern", "verivu"}) {
        EXPECT_NEAR(*rig.defaults.number(std::string("dedazud.") + id + ".arrangeHeight"), expected, 1e-9) << id;
        EXPECT_NEAR(heightOf(rig, id), expected, 1e-9) << id;
        EXPECT_DOUBLE_EQ(frameOf(rig, id).maxX(), 1428) << id;
    }
    // A column from the bottom right corner, 12 points between the panels, none off the screen.
    EXPECT_DOUBLE_EQ(frameOf(rig, "verivu").minY(), 12);
    // The column is built upwards in reverse order, so the last character stands lowest and the
    // first one highest.
    EXPECT_NEAR(frameOf(rig, "intern").minY(), frameOf(rig, "verivu").maxY() + 12, 1e-9);
    EXPECT_NEAR(frameOf(rig, "clock").minY(), frameOf(rig, "intern").maxY() + 12, 1e-9);
    EXPECT_LE(frameOf(rig, "clock").maxY(), 875);
}

TEST(AppControllerArrangement, CompactModeSwitchesOnAndOffAlongTheLastEdge) {
    AppRig rig;
    auto& controller = launchThreePacks(rig);
    controller.desktopSizes().arrangeBottom();
    animate(rig);
    // The toggle takes no edge. It uses the one stored by arrangeBottom(), so the characters stay
    // in a row.
    controller.desktopSizes().toggleCompactSize();
    animate(rig);
    EXPECT_EQ(rig.defaults.number("collection.arrangeCompactHeight"), 180);
    for (const auto* id : {"clock", "intern", "verivu"}) {
        EXPECT_DOUBLE_EQ(heightOf(rig, id), 180) << id;
        // Only the height changes; the frames keep their distance of 12 from the bottom, and the
        // row still ends at 1428.
        EXPECT_DOUBLE_EQ(frameOf(rig, id).minY(), 12) << id;
    }
    EXPECT_DOUBLE_EQ(frameOf(rig, "verivu").maxX(), 1428);

    // An edge command while compact is on keeps compact.
    controller.desktopSizes().arrangeRight();
    animate(rig);
    EXPECT_EQ(rig.defaults.number("collection.arrangeCompactHeight"), 180);
    EXPECT_DOUBLE_EQ(frameOf(rig, "clock").maxX(), 1428);

    // The second toggle removes the compact height instead of storing another value. The heights
    // are worked out anew for the right edge, where the characters now stand, so clock gets about
    // 203.06 and not the 320 it had in the bottom row.
    controller.desktopSizes().toggleCompactSize();
    animate(rig);
    EXPECT_FALSE(rig.defaults.number("collection.arrangeCompactHeight"));
    EXPECT_NEAR(heightOf(rig, "clock"), 320 * 731.0 / 1152, 1e-9);
    EXPECT_EQ(rig.defaults.string("collection.arrangeEdge"), "right");
}

TEST(AppControllerArrangement, AnyEdgeTextButBottomMeansTheRightEdge) {
    struct Case {
        std::optional<std::string> stored;
        ArrangeLayout::Edge edge;
    };
    // The empty case stands for a first run with nothing stored. "Bottom" with a capital shows
    // that the comparison is exact.
    for (const auto& [stored, edge] : std::vector<Case>{{std::nullopt, ArrangeLayout::Edge::right},
                                                        {"bottom", ArrangeLayout::Edge::bottom},
                                                        {"right", ArrangeLayout::Edge::right},
                                                        {"Bottom", ArrangeLayout::Edge::right},
                                                        {"top", ArrangeLayout::Edge::right}}) {
        AppRig rig;
        // Stored before launching, as a value left over from an earlier run would be.
        if (stored) rig.defaults.setString("collection.arrangeEdge", *stored);
        auto& controller = launchThreePacks(rig);
        EXPECT_EQ(controller.desktopSizes().lastArrangeEdge(), edge) << stored.value_or("(none)");
        controller.desktopSizes().toggleCompactSize();
        animate(rig);
        // Using the edge also writes it back in its normal spelling, so a stored "top" becomes the
        // text for the right edge.
        EXPECT_EQ(rig.defaults.string("collection.arrangeEdge"), std::string(ArrangeLayout::toString(edge)));
    }
}

TEST(AppControllerArrangement, FinishingMidwayPlacesOnceAndTheNextStartsFromThere) {
    AppRig rig;
    auto& controller = launchThreePacks(rig);
    const Rect before = frameOf(rig, "clock");
    controller.desktopSizes().arrangeBottom();
    // Two of the frames only, which leaves the panels between their old and new places.
    rig.scheduler.advance(1.0 / 60);
    rig.scheduler.advance(1.0 / 60);
    const Rect midway = frameOf(rig, "clock");
    EXPECT_NE(midway, before);
    EXPECT_NE(midway, Rect(540, 12, 288, 416));

    // A new arrangement ends the move first: the final places are taken at once, and never again later.
    rig.log.clear();
    controller.desktopSizes().arrangeRight();
    // The log entry for clock's final place in the bottom row, which the interrupted move had not
    // reached yet.
    const std::string placed = "panel:clock.setFrame:{{540, 12}, {288, 416}}";
    // Counted right after the second command and before any tick, so these entries come from
    // finishing the first move. If the count grew later, the old move would still be running
    // beside the new one.
    const int atFinish = rig.log.count(placed);
    EXPECT_GT(atFinish, 0) << rig.log.text();
    animate(rig);
    EXPECT_EQ(rig.log.count(placed), atFinish) << rig.log.text();
    EXPECT_DOUBLE_EQ(frameOf(rig, "verivu").maxX(), 1428);
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);
}

TEST(AppControllerArrangement, TheFirstFrameStartsWhereTheCharactersStood) {
    AppRig rig;
    auto& controller = launchThreePacks(rig);
    const Rect before = frameOf(rig, "intern");
    controller.desktopSizes().arrangeBottom();
    // No time has passed since the command. A panel that had already moved would be seen to jump
    // before the animation began.
    EXPECT_EQ(frameOf(rig, "intern"), before);
}

TEST(AppControllerArrangement, NothingMovesDuringATutorialStepAnInstallPromptOrWhileHidden) {
    enum class Blocker { tutorialStep, installPrompt, hidden };
    for (const auto blocker : {Blocker::tutorialStep, Blocker::installPrompt, Blocker::hidden}) {
        AppRig rig;
        auto& controller = launchThreePacks(rig);
        // False here and true in the announcement tests: any tutorial state will do, since its
        // presence is what blocks.
        if (blocker == Blocker::tutorialStep) rig.neighbours.onboarding->tutorial = TutorialState(false);
        if (blocker == Blocker::installPrompt) rig.neighbours.onboarding->installPrompt = true;
        if (blocker == Blocker::hidden) {
            rig.hotKeys.press(arrangeKey, arrangeModifiers);
            ASSERT_FALSE(controller.host()->isVisible());
        }
        // Taken once the blocker is in place, so a change caused by hiding would not be mistaken
        // for an arrangement.
        const Rect before = frameOf(rig, "clock");
        controller.desktopSizes().arrangeBottom();
        controller.desktopSizes().toggleCompactSize();
        animate(rig);
        EXPECT_EQ(frameOf(rig, "clock"), before) << int(blocker);
        // A blocked command must leave nothing stored either. Otherwise a later toggle would use
        // an edge that the characters were never moved to.
        EXPECT_FALSE(rig.defaults.string("collection.arrangeEdge")) << int(blocker);
        EXPECT_FALSE(rig.defaults.number("collection.arrangeCompactHeight")) << int(blocker);
        EXPECT_FALSE(rig.defaults.number("dedazud.clock.arrangeHeight")) << int(blocker);
    }
}

TEST(AppControllerArrangement, ReducedMotionJumpsStraightToTheFinalPlaces) {
    AppRig rig;
    // Stored under zozed, who is not among the three characters checked here, yet it governs how
    // they move.
    rig.defaults.setBool("dedazud.zozed.reducedMotion", true);
    auto& controller = launchThreePacks(rig);
    controller.desktopSizes().arrangeBottom();
    // The final frames are in place with no timer started and no time advanced.
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);
    EXPECT_EQ(frameOf(rig, "clock"), Rect(540, 12, 288, 416));
}

TEST(AppControllerArrangement, ANewSizeReturnsEveryoneFromCompactToTheirOwnHeights) {
    AppRig rig;
    auto& controller = launchThreePacks(rig);
    controller.desktopSizes().arrangeBottom();
    animate(rig);
    controller.desktopSizes().toggleCompactSize();
    animate(rig);
    ASSERT_DOUBLE_EQ(heightOf(rig, "intern"), 180);
    // Resizing one character ends the arrangement for all: the compact height and the three
    // arrange heights are removed, and each falls back to its own height.
    controller.desktopSizes().larger();
    EXPECT_FALSE(rig.defaults.number("collection.arrangeCompactHeight"));
    for (const auto* id : {"clock", "intern", "verivu"})
        EXPECT_FALSE(rig.defaults.number(std::string("dedazud.") + id + ".arrangeHeight")) << id;
    EXPECT_DOUBLE_EQ(heightOf(rig, "intern"), 320);
    EXPECT_DOUBLE_EQ(heightOf(rig, "verivu"), 320);
    // The active character stepped one device pixel per art pixel from its own height: 20 rows at scale 1.
    EXPECT_EQ(rig.defaults.number("dedazud.clock.desktopHeight"), 340);
    EXPECT_DOUBLE_EQ(heightOf(rig, "clock"), 340);
}

TEST(AppControllerArrangement, AShownNoticeComesBackInFrontOnceTheRowStands) {
    for (const bool shown : {true, false}) {
        AppRig rig;
        auto& controller = launchThreePacks(rig);
        if (shown) rig.neighbours.bubble->show("Resting.", false, false);
        // Cleared after the notice was shown, so that an orderFront from showing it is not
        // counted.
        rig.log.clear();
        controller.desktopSizes().arrangeBottom();
        rig.scheduler.advance(1.0 / 60);
        EXPECT_EQ(rig.log.count("panel:bubble.orderFront"), 0) << "not while the characters move";
        animate(rig);
        const auto& entries = rig.log.entries();
        // Both stay at -1 if nothing matches. Later matches overwrite earlier ones, which leaves
        // the position of the last move and of the last raise.
        int lastMove = -1, front = -1;
        for (int i = 0; i < int(entries.size()); ++i) {
            const auto& entry = entries[std::size_t(i)];
            // A match at position 0 is a prefix test, needed because the frame's numbers follow
            // the name in the entry.
            if (entry.rfind("panel:clock.setFrame", 0) == 0 || entry.rfind("panel:verivu.setFrame", 0) == 0)
                lastMove = i;
            if (entry == "panel:bubble.orderFront") front = i;
        }
        EXPECT_EQ(rig.log.count("panel:bubble.orderFront"), shown ? 1 : 0) << rig.log.text();
        if (shown) {
            // Raising the bubble any earlier could let a panel that is placed afterwards cover it
            // again.
            EXPECT_GT(front, lastMove) << "above the characters' final places\n" << rig.log.text();
        }
    }
}

TEST(AppControllerArrangement, TheDesktopsWishForLessMotionSkipsOrEndsTheMove) {
    AppRig rig;
    auto& controller = launchThreePacks(rig);
    // This is the desktop's own wish, separate from the stored reducedMotion setting, and either
    // one is enough to skip the animation.
    rig.reduceMotion.on = true;
    controller.desktopSizes().arrangeBottom();
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);
    EXPECT_EQ(frameOf(rig, "clock"), Rect(540, 12, 288, 416));

    // Coming on while the characters move: the next frame puts them in their final places.
    rig.reduceMotion.on = false;
    controller.desktopSizes().arrangeRight();
    rig.scheduler.advance(1.0 / 60);
    // Makes sure a move is really under way; without that, the next checks would say nothing about
    // ending one.
    ASSERT_EQ(rig.scheduler.activePreciseCount(), 1);
    rig.reduceMotion.on = true;
    rig.scheduler.advance(1.0 / 60);
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);
    EXPECT_DOUBLE_EQ(frameOf(rig, "verivu").maxX(), 1428);
    EXPECT_DOUBLE_EQ(frameOf(rig, "verivu").minY(), 12);
}
