#include "Characters/BubblePlacement.hpp"
#include "Characters/CharacterActionsLayout.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/VidaCuePlacement.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace quillabode;

namespace {

const Rect screen(0, 0, 1440, 900);
const Size panel{246, 160};
const std::vector<Rect> none;

bool inside(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

} // namespace

TEST(BubblePlacement, PrefersTheLeftAndFallsBackToTheRight) {
    const Rect nearRight(1200, 300, 200, 300);
    const BubblePlacement left = BubblePlacement::resolve(nearRight, 500, screen, panel, 116, 0, 8, none);
    EXPECT_EQ(left.frame, Rect(1200 - 246 - 8, 384, 246, 160));
    EXPECT_FALSE(left.pointerOnLeft);
    EXPECT_EQ(left.pointerY, 116);
    EXPECT_TRUE(left.canPresent);

    const Rect nearLeft(40, 300, 200, 300);
    const BubblePlacement right = BubblePlacement::resolve(nearLeft, 500, screen, panel, 116, 0, 8, none);
    EXPECT_EQ(right.frame, Rect(248, 384, 246, 160));
    EXPECT_TRUE(right.pointerOnLeft);
    EXPECT_TRUE(right.canPresent);
}

TEST(BubblePlacement, TooLittleRoomOnBothSidesTakesTheRoomierOneAndClamps) {
    const Rect visible(0, 0, 1000, 800);
    // 100 points of room on the left, 90 on the right, for a panel that needs 246.
    const Rect artwork(116, 200, 894 - 116, 400);
    const BubblePlacement p = BubblePlacement::resolve(artwork, 500, visible, panel, 116, 0, 8, none);
    EXPECT_FALSE(p.pointerOnLeft);
    EXPECT_EQ(p.frame.minX(), 8); // pushed right by the margin, over the art
    EXPECT_TRUE(p.frame.intersects(artwork));
    EXPECT_TRUE(p.canPresent); // nothing to avoid: the art is not tested

    // With the sides swapped (90 left, 100 right) the right side is roomier.
    const Rect shifted(106, 200, 884 - 106, 400);
    const BubblePlacement r = BubblePlacement::resolve(shifted, 500, visible, panel, 116, 0, 8, none);
    EXPECT_TRUE(r.pointerOnLeft);
    EXPECT_EQ(r.frame.minX(), 1000 - 246 - 8);

    // Equal room: the tie goes left.
    const Rect even(116, 200, 884 - 116, 400);
    EXPECT_FALSE(BubblePlacement::resolve(even, 500, visible, panel, 116, 0, 8, none).pointerOnLeft);
}

TEST(BubblePlacement, ReserveWidthMakesANarrowPanelNeedMoreRoom) {
    const Size narrow{200, 160};
    // 220 points on the left, plenty on the right.
    const Rect artwork(236, 300, 100, 200);
    const BubblePlacement reserved = BubblePlacement::resolve(artwork, 400, screen, narrow, 116, 246, 8, none);
    EXPECT_TRUE(reserved.pointerOnLeft);
    EXPECT_EQ(reserved.frame.minX(), 344);
    const BubblePlacement own = BubblePlacement::resolve(artwork, 400, screen, narrow, 116, 0, 8, none);
    EXPECT_FALSE(own.pointerOnLeft);
    EXPECT_EQ(own.frame.minX(), 28);
}

TEST(BubblePlacement, AFaceNearTheTopClampsTheFrameButThePointerOnlyWithObstacles) {
    const Rect artwork(800, 600, 200, 290);
    const double faceY = 890;
    const BubblePlacement free = BubblePlacement::resolve(artwork, faceY, screen, panel, 116, 0, 8, none);
    EXPECT_EQ(free.frame.minY(), 900 - 160 - 8);
    EXPECT_EQ(free.pointerY, 158); // above the panel's top margin: not clamped
    EXPECT_GT(free.pointerY, 116);

    const std::vector<Rect> far{Rect(0, 0, 50, 50)};
    const BubblePlacement avoided = BubblePlacement::resolve(artwork, faceY, screen, panel, 116, 0, 8, far);
    EXPECT_EQ(avoided.frame, free.frame);
    EXPECT_EQ(avoided.pointerY, 160 - 8);
    EXPECT_TRUE(avoided.canPresent);

    // A panel shorter than 16 points: the lower bound wins.
    const BubblePlacement flat = BubblePlacement::resolve(artwork, faceY, screen, {246, 10}, 116, 0, 8, far);
    EXPECT_EQ(flat.pointerY, 8);
}

TEST(BubblePlacement, SnapsHalvesAwayFromZero) {
    // Left of the art: x = artwork.minX − 246 − 8.
    const BubblePlacement positive =
        BubblePlacement::resolve(Rect(264.5, 300, 100, 200), 400.5, Rect(0, 0, 2000, 1000), panel, 116, 0, 8, none);
    EXPECT_EQ(positive.frame.minX(), 11);
    EXPECT_EQ(positive.frame.minY(), 285); // 284.5
    EXPECT_EQ(positive.pointerY, 116);     // 400.5 − 285 = 115.5
    const BubblePlacement negative =
        BubblePlacement::resolve(Rect(243.5, 300, 100, 200), 400, Rect(-1000, 0, 3000, 1000), panel, 116, 0, 8, none);
    EXPECT_EQ(negative.frame.minX(), -11);
}

TEST(BubblePlacement, ClearFrameMovesToTheNearestFreeCandidate) {
    const Rect visible(0, 0, 1000, 1000);
    const Rect frame(400, 400, 100, 100);
    const std::vector<Rect> obstacle{frame};
    // Beside, above and below are all 108 points away; the first of them in candidate order (below) wins.
    EXPECT_EQ(BubblePlacement::clearFrame(frame, visible, obstacle, 8), Rect(400, 292, 100, 100));

    // Touching an obstacle is allowed, overlapping it is not.
    const std::vector<Rect> touching{Rect(500, 400, 50, 50)};
    EXPECT_EQ(BubblePlacement::clearFrame(frame, visible, touching, 8), frame);

    // Flush with the margin when that is nearer than any obstacle position.
    const Rect low(400, 2, 100, 100);
    EXPECT_EQ(BubblePlacement::clearFrame(low, visible, none, 8), Rect(400, 8, 100, 100));
}

TEST(BubblePlacement, EveryCandidateBlockedKeepsTheFrameAndCannotPresent) {
    const Rect visible(0, 0, 1000, 1000);
    const Rect frame(400, 400, 100, 100);
    const std::vector<Rect> wall{Rect(-10, -10, 1020, 1020)};
    EXPECT_EQ(BubblePlacement::clearFrame(frame, visible, wall, 8), frame);

    const BubblePlacement p =
        BubblePlacement::resolve(Rect(600, 300, 100, 300), 450, visible, {100, 100}, 50, 0, 8, wall);
    EXPECT_FALSE(p.canPresent);
    EXPECT_EQ(p.frame, Rect(492, 400, 100, 100));

    // A screen too small for the panel: nothing qualifies either.
    const BubblePlacement tiny =
        BubblePlacement::resolve(Rect(10, 10, 20, 20), 20, Rect(0, 0, 100, 100), {246, 160}, 10, 0, 8, wall);
    EXPECT_FALSE(tiny.canPresent);
}

TEST(BubblePlacement, WithObstaclesTheArtIsAvoidedAndThePointerFollowsTheSide) {
    const Rect visible(0, 0, 1000, 800);
    const Rect artwork(116, 200, 894 - 116, 400); // the panel would land on the art
    const std::vector<Rect> far{Rect(990, 0, 10, 10)};
    const BubblePlacement p = BubblePlacement::resolve(artwork, 500, visible, panel, 116, 0, 8, far);
    EXPECT_TRUE(p.canPresent);
    EXPECT_FALSE(p.frame.intersects(artwork));
    EXPECT_EQ(p.pointerOnLeft, artwork.midX() <= p.frame.midX());
}

// Random screens, characters and obstacles: a cleared frame either is the unchanged input or lies inside the
// margin and overlaps nothing, and a placement that can present never covers the art or an obstacle.
TEST(BubblePlacement, RandomCasesNeverOverlapAndStayInside) {
    std::mt19937 random(20240517);
    auto whole = [&](int low, int high) {
        return static_cast<double>(std::uniform_int_distribution(low, high)(random));
    };
    int presented = 0;
    int blocked = 0;
    for (int round = 0; round < 3000; ++round) {
        const Rect visible(whole(-1500, 1500), whole(-900, 900), whole(200, 2000), whole(150, 1200));
        auto somewhere = [&](double minSize, double maxSize) {
            const double w = whole(static_cast<int>(minSize), static_cast<int>(maxSize));
            const double h = whole(static_cast<int>(minSize), static_cast<int>(maxSize));
            return Rect(visible.minX() + whole(-100, static_cast<int>(visible.width())),
                        visible.minY() + whole(-100, static_cast<int>(visible.height())), w, h);
        };
        const Rect artwork = somewhere(40, 400);
        std::vector<Rect> avoiding;
        const int count = std::uniform_int_distribution(0, 8)(random);
        for (int i = 0; i < count; ++i)
            avoiding.push_back(somewhere(20, 500));
        const Size size{whole(40, 300), whole(30, 250)};
        const double gap = whole(0, 12);
        const double faceY = artwork.minY() + whole(0, static_cast<int>(artwork.height()));

        std::vector<Rect> obstacles{artwork};
        obstacles.insert(obstacles.end(), avoiding.begin(), avoiding.end());
        const Rect start(whole(-2000, 2000), whole(-1200, 1200), size.width, size.height);
        const Rect cleared = BubblePlacement::clearFrame(start, visible, obstacles, gap);
        const Rect area = visible.insetBy(8, 8);
        bool clear = inside(area, cleared);
        for (const Rect& o : obstacles)
            clear = clear && !cleared.intersects(o);
        ASSERT_TRUE(clear || cleared == start) << round;
        EXPECT_EQ(cleared.size, start.size);

        const BubblePlacement p = BubblePlacement::resolve(artwork, faceY, visible, size, 116, 0, gap, avoiding);
        if (p.canPresent && !avoiding.empty()) {
            ++presented;
            ASSERT_TRUE(inside(area, p.frame)) << round;
            for (const Rect& o : obstacles)
                ASSERT_FALSE(p.frame.intersects(o)) << round;
        } else if (!p.canPresent) {
            ++blocked;
        }
        if (!avoiding.empty()) {
            EXPECT_GE(p.pointerY, 8);
            EXPECT_LE(p.pointerY, std::max(8.0, size.height - 8));
        }
    }
    // The cases cover both outcomes.
    EXPECT_GT(presented, 100);
    EXPECT_GT(blocked, 10);
}

TEST(CharacterActionsLayout, IsTheBubbleWithItsConstants) {
    EXPECT_EQ(CharacterActionsLayout::size, (Size{246, 160}));
    EXPECT_EQ(CharacterActionsLayout::dodiSize, (Size{272, 228}));
    EXPECT_EQ(CharacterActionsLayout::pointerOffset, 116);
    const Rect artwork(600, 100, 180, 300);
    const BubblePlacement p = CharacterActionsLayout::resolve(artwork, 300, screen, CharacterActionsLayout::size, none);
    EXPECT_EQ(p.frame, Rect(600 - 246 - 8, 300 - 116, 246, 160));
    EXPECT_EQ(p.pointerY, 116);
    // No reserve width: a side offering exactly the panel's width is enough.
    const Rect snug(262, 100, 180, 300);
    EXPECT_FALSE(CharacterActionsLayout::resolve(snug, 300, screen, CharacterActionsLayout::size, none).pointerOnLeft);
}

TEST(VidaCuePlacement, AimsAtTheMouthBesideTheOccupiedArt) {
    const Rect sprite(1000, 200, 300, 400);
    const Rect artwork(16, 16, 268, 368);
    const Rect occupied(50, 20, 200, 300);
    const BubblePlacement p = VidaCuePlacement::resolve(sprite, artwork, occupied, screen, {246, 180}, none);
    // The figure on screen is (1050, 220, 200, 300); the mouth line is 216 + 368 × 178 / 258 ≈ 469.89.
    EXPECT_EQ(p.frame, Rect(1050 - 246 - 8, 343, 246, 180));
    EXPECT_FALSE(p.pointerOnLeft);
    EXPECT_EQ(p.pointerY, 127);
    EXPECT_TRUE(p.canPresent);
}

TEST(VidaCuePlacement, ANarrowCueStillNeedsTheReservedWidth) {
    const Rect sprite(0, 200, 300, 400);
    const Rect artwork(16, 16, 268, 368);
    // The figure starts 230 points from the screen's left edge: 214 points of room, less than 246.
    const Rect occupied(230, 20, 40, 300);
    const BubblePlacement p = VidaCuePlacement::resolve(sprite, artwork, occupied, screen, {200, 180}, none);
    EXPECT_TRUE(p.pointerOnLeft);
    EXPECT_EQ(p.frame.minX(), 278);

    // With obstacles the pointer side follows the figure, not the whole panel.
    const std::vector<Rect> far{Rect(1400, 0, 10, 10)};
    const BubblePlacement avoided = VidaCuePlacement::resolve(sprite, artwork, occupied, screen, {200, 180}, far);
    EXPECT_TRUE(avoided.canPresent);
    EXPECT_FALSE(avoided.frame.intersects(occupied.offsetBy(0, 200)));
    EXPECT_TRUE(avoided.pointerOnLeft);
}

namespace {

/// A 200-point window at `origin`, its visible art 16 points inside and its face 150 points up.
PanelBeside characterAt(Point origin, std::vector<Rect> screens, std::optional<Rect> mainScreen) {
    PanelBeside beside;
    beside.frame = Rect(origin, Size{200, 200});
    beside.art = Rect(16, 16, 168, 168);
    beside.faceY = 150;
    beside.screens = std::move(screens);
    beside.mainScreen = mainScreen;
    return beside;
}

} // namespace

TEST(PanelBeside, ChoosesTheCharactersScreenAndStandsBesideItsArt) {
    const Rect one(0, 0, 1000, 800);
    const Rect two(1000, 0, 1200, 900);
    struct Case {
        const char* name;
        Point window;
        std::vector<Rect> screens;
        Rect visible;
        Rect frame;
        bool pointerOnLeft;
        double pointerY;
    };
    // The main screen is the first one; a 300 × 200 panel.
    const std::vector<Case> cases{
        {"room on both sides takes the left", {400, 100}, {one}, one, {108, 134, 300, 200}, false, 116},
        {"room only on the right", {100, 100}, {one}, one, {292, 134, 300, 200}, true, 116},
        {"room only on the left", {780, 100}, {one}, one, {488, 134, 300, 200}, false, 116},
        {"near the top edge", {400, 590}, {one}, one, {108, 592, 300, 200}, false, 148},
        {"near the bottom edge", {400, -60}, {one}, one, {108, 8, 300, 200}, false, 82},
        {"on the second screen", {1500, 100}, {one, two}, two, {1208, 134, 300, 200}, false, 116},
        {"across two screens, the first listed", {900, 100}, {one, two}, one, {608, 134, 300, 200}, false, 116},
        {"across two screens listed the other way", {900, 100}, {two, one}, two, {1092, 134, 300, 200}, true, 116},
        {"on no screen, the main one", {3000, 100}, {two}, one, {692, 134, 300, 200}, false, 116},
    };
    for (const auto& test : cases) {
        const PanelBeside beside = characterAt(test.window, test.screens, one);
        const auto visible = beside.visible();
        ASSERT_TRUE(visible) << test.name;
        EXPECT_EQ(*visible, test.visible) << test.name;
        const BubblePlacement placed = beside.place(*visible, {300, 200}, 116, 246, 8);
        EXPECT_EQ(placed.frame, test.frame) << test.name;
        EXPECT_EQ(placed.pointerOnLeft, test.pointerOnLeft) << test.name;
        EXPECT_EQ(placed.pointerY, test.pointerY) << test.name;
        EXPECT_TRUE(placed.canPresent) << test.name;
    }
}

TEST(PanelBeside, WithoutAScreenOrAClearPlaceThereIsNone) {
    const Rect screen(0, 0, 1000, 800);
    EXPECT_EQ(characterAt({400, 100}, {}, std::nullopt).visible(), std::nullopt);
    // A screen that is all obstacle leaves no place, and the obstacles reach the placement.
    PanelBeside blocked = characterAt({400, 100}, {screen}, screen);
    EXPECT_TRUE(blocked.place(screen, {300, 200}, 116, 246, 8).canPresent);
    blocked.obstacles = {screen};
    EXPECT_FALSE(blocked.place(screen, {300, 200}, 116, 246, 8).canPresent);
}

TEST(PanelBeside, TheBestSpotCoversAnotherPanelBeforeTheCharacter) {
    const Rect screen(0, 0, 1000, 800);
    PanelBeside beside = characterAt({400, 100}, {screen}, screen);
    const Size size{300, 200};
    // Clear of everything: the same spot as place.
    EXPECT_EQ(beside.placeBest(screen, size, 116, 246, 8), beside.place(screen, size, 116, 246, 8));

    // Another panel fills the left side and one the right: no clear spot, so the best one stands beside the
    // art over a panel, and never over the art.
    beside.obstacles = {Rect(8, 8, 400, 784), Rect(600, 8, 392, 784)};
    ASSERT_FALSE(beside.place(screen, size, 116, 246, 8).canPresent);
    const BubblePlacement best = beside.placeBest(screen, size, 116, 246, 8);
    EXPECT_TRUE(best.canPresent);
    EXPECT_FALSE(best.frame.intersects(Rect(416, 116, 168, 168)));
    EXPECT_TRUE(screen.insetBy(8, 8).contains(best.frame.origin));
    EXPECT_EQ(best.frame.size, size);

    // A screen too small to stand anywhere off the art: the plain spot, over the art.
    const Rect narrow(350, 50, 300, 300);
    PanelBeside squeezed = characterAt({400, 100}, {narrow}, narrow);
    squeezed.obstacles = {narrow};
    const BubblePlacement last = squeezed.placeBest(narrow, {280, 200}, 116, 246, 8);
    EXPECT_TRUE(last.canPresent);
    EXPECT_EQ(last.frame, (Rect(358, 134, 280, 200)));
}
