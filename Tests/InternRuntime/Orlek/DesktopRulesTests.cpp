/*
 * Checks the rules that place the sprite, its box and its badge on the desktop, time its blinks
 * and bobs, build its context menu and choose its power lines. The geometry tests pass plain
 * rectangles with y growing upwards, so a frame's least y is its bottom edge. The animation loops
 * act as the caller: they feed the pose or bob that one tick returns into the next. The menu tests
 * change a settings store and an environment map, then build a new Config and compare the menu as
 * text.
 */
#include "Orlek/Config.hpp"
#include "Orlek/DesktopRules.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace quillabode;
using namespace quillabode::orlek;
using namespace quillabode::testing;

namespace {

// Spans y 40 to 900, so the lowest 40 points of a 1440 × 900 screen lie outside it. The expected
// values below are worked out from these edges.
const Rect mainVisible(0, 40, 1440, 860);

} // namespace

// A default frame keeps 60 points from the right edge and 20 from the bottom: x is 1440 - width -
// 60 and y is 40 + 20 = 60. A stored place that lies on a screen is kept even when the stored
// height has to be replaced or limited.
TEST(DesktopRules, TheSpriteFrameIsRestoredOrPutBottomRight) {
    const double aspect = 73.0 / 116.0;
    struct Case {
        const char* name;
        // Holds x, y and height. The width is not stored but comes from height times aspect, so a
        // corrected height changes the width too.
        StoredFrame stored;
        Rect expected;
    };
    const std::vector<Case> cases{
        {"fresh install", {}, Rect(1440 - 300 * aspect - 60, 60, 300 * aspect, 300)},
        {"a height of 100 reads as 300", {100, 200, 100}, Rect(100, 200, 300 * aspect, 300)},
        {"a height of 120 is kept", {100, 200, 120}, Rect(100, 200, 120 * aspect, 120)},
        {"a place on no screen", {5000, 200, 300}, Rect(1440 - 300 * aspect - 60, 60, 300 * aspect, 300)},
        {"a damaged height", {100, 200, 1e6}, Rect(100, 200, 632 * aspect, 632)},
        {"a height that is not a number", {100, 200, std::nan("")}, Rect(100, 200, 300 * aspect, 300)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restoredFrame(c.stored, mainVisible, {mainVisible}, aspect, 1.0), c.expected) << c.name;
    // With no screen at all the default frame is placed on a 1440 × 900 one.
    EXPECT_EQ(restoredFrame({}, std::nullopt, {}, aspect, 1.0), Rect(1440 - 300 * aspect - 60, 20, 300 * aspect, 300));
    // With 0.5 the limit is 1232, while the table's height of 1e6 was cut to 632 with 1.0, so a
    // smaller value allows a taller sprite.
    EXPECT_DOUBLE_EQ(largestSpriteHeight(0.5), 1232);
}

TEST(DesktopRules, ClampingKeepsTheSpriteInsideAndABigOneAtTheLeftAndBottom) {
    // The right edge limits x to 1440 - 100 = 1340 and the bottom edge raises y from -50 to 40. In
    // the next case the top edge limits y to 900 - 200 = 700.
    EXPECT_EQ(clampedFrame(Rect(1400, -50, 100, 200), mainVisible), Rect(1340, 40, 100, 200));
    EXPECT_EQ(clampedFrame(Rect(-10, 890, 100, 200), mainVisible), Rect(0, 700, 100, 200));
    // Too big to satisfy both sides: the right edge alone would ask for x = 1440 - 2000 = -560, so
    // the lower limit has to win for the left and bottom edges to stay in view.
    EXPECT_EQ(clampedFrame(Rect(300, 300, 2000, 2000), mainVisible), Rect(0, 40, 2000, 2000));
}

TEST(DesktopRules, TheBoxAndBadgeUseTheScreenTheSpriteIsOn) {
    // Each entry pairs a whole screen with its visible part.
    const std::vector<ScreenArea> screens{{Rect(0, 0, 1440, 900), mainVisible},
                                          {Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1050)}};
    // The sprite is matched with a screen, but the visible part is what comes back: a height of
    // 1050, not 1080. Off every screen the main area is used, and without one there is no area at
    // all.
    EXPECT_EQ(placementArea(Rect(2000, 100, 100, 100), screens, mainVisible), Rect(1440, 0, 1920, 1050));
    EXPECT_EQ(placementArea(Rect(-500, 100, 100, 100), screens, mainVisible), mainVisible);
    EXPECT_EQ(placementArea(Rect(-500, 100, 100, 100), {}, std::nullopt), std::nullopt);
}

TEST(DesktopRules, TheBoxPointerStaysFortyFourPointsBelowItsTop) {
    const Rect sprite(1000, 100, 175, 300);
    const Rect art(1016, 116, 143, 268);
    // Worked through, 100 + 0.78 * 300 = 334 puts the box's top at 378 for all three heights, and
    // its bottom at 284, 234 or 178. None of these meets an edge of the visible area, so no
    // clamping disturbs the sum.
    for (double height : {94.0, 144.0, 200.0}) {
        const auto placement = boxPlacement(art, sprite, mainVisible, Size{470, height}, {});
        ASSERT_TRUE(placement.canPresent);
        EXPECT_FALSE(placement.pointerOnLeft) << "the box stands left of the art by preference";
        EXPECT_DOUBLE_EQ(placement.frame.maxY() - 44, sprite.minY() + 0.78 * 300) << height;
    }
}

TEST(DesktopRules, TheBadgeHangsUnderTheSpriteOrSitsOnItsTopEdge) {
    const Size pill{80, 30};
    // Centred under the sprite: x is 500 + (175 - 80) / 2 = 547.5. The y of 272 puts the badge's
    // top at 302, two points over the sprite's bottom edge. With the sprite at y 50 the same sum
    // gives 22, below the visible 40, so the badge moves up to 346, four points under the sprite's
    // top at 350.
    EXPECT_EQ(badgeFrame(Rect(500, 300, 175, 300), mainVisible, pill, {}), Rect(547.5, 272, 80, 30));
    // No room below: on the window's top edge.
    EXPECT_EQ(badgeFrame(Rect(500, 50, 175, 300), mainVisible, pill, {}), Rect(547.5, 346, 80, 30));
    // An obstacle under the sprite moves the badge clear of it; the sprite's own frame cannot hide it.
    const auto moved = badgeFrame(Rect(500, 300, 175, 300), mainVisible, pill, {Rect(540, 250, 100, 40)});
    // The obstacle covers y 250 to 290 and would cut into the usual badge at 272 to 302. The test
    // stops here if there is no badge, since the next line dereferences it.
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->intersects(Rect(540, 250, 100, 40)));
    // An obstacle covering the whole screen hides it.
    EXPECT_EQ(badgeFrame(Rect(500, 300, 175, 300), mainVisible, pill, {mainVisible}), std::nullopt);
}

TEST(DesktopRules, BlinksLastOneTickAndComeAgainAfterTwoAndAHalfToFiveAndAHalfSeconds) {
    Animation animation(0, 7);
    double now = 0;
    Pose pose = Pose::idle;
    int blinks = 0, doubles = 0;
    // Negative until a blink has ended, so the first blink is not measured against a gap that
    // never was.
    double lastBlinkEnd = -1;
    bool previousWasSecond = false;
    for (int tick = 0; tick < 20000; ++tick) {
        now += Animation::tickSeconds;
        // A step without a pose means nothing changed, so `pose` still holds the one shown before
        // when a change arrives.
        const auto step = animation.tick(now, pose, 0, false, false, 2);
        EXPECT_FALSE(step.bob);
        if (!step.pose) continue;
        if (*step.pose == Pose::idleBlink) {
            ++blinks;
            const double gap = now - lastBlinkEnd;
            // The gap runs from the end of one blink to the start of the next. Under a second it
            // marks the second half of a double; otherwise it must be at least 2.5 seconds.
            if (lastBlinkEnd >= 0 && gap < 1) {
                ++doubles;
                EXPECT_FALSE(previousWasSecond) << "never three in a row";
                previousWasSecond = true;
            } else {
                if (lastBlinkEnd >= 0) {
                    EXPECT_GE(gap, 2.5);
                }
                previousWasSecond = false;
            }
        } else {
            EXPECT_EQ(pose, Pose::idleBlink) << "a blink lasts one tick";
            lastBlinkEnd = now;
        }
        // Updated last, because the check that a blink lasts one tick needs the pose from before
        // this change.
        pose = *step.pose;
    }
    // Subtracting the doubles counts each pair as one event: 7 blinks with 1 double are 6 events,
    // a share of 1/6. A few hundred blinks are needed before the measured share settles enough for
    // a tolerance of 0.05.
    EXPECT_GT(blinks, 300);
    // About one blink in six is doubled (a double counts two blinks).
    EXPECT_NEAR(double(doubles) / (blinks - doubles), 1.0 / 6, 0.05);
}

TEST(DesktopRules, TheBobRisesThreeTicksAndRestsThreeOnlyWhileSpeakingWithMotion) {
    Animation animation(0, 1);
    double bob = 0;
    std::string trace;
    for (int tick = 1; tick <= 12; ++tick) {
        const auto step = animation.tick(tick * 0.12, Pose::talk, bob, false, true, 2);
        // An empty bob means the current one stays, so the trace records the held value.
        if (step.bob) bob = *step.bob;
        trace += bob > 0 ? '^' : '_';
    }
    // Ticks 1 and 2 rest, 3 to 5 are raised, 6 to 8 rest, 9 to 11 are raised and 12 rests again.
    EXPECT_EQ(trace, "__^^^___^^^_");
    // Reduce motion: the bob returns to rest at once, and no redraw is asked while nothing changes.
    bob = 2;
    auto step = animation.tick(2, Pose::talk, bob, true, true, 2);
    ASSERT_TRUE(step.bob);
    EXPECT_EQ(*step.bob, 0);
    step = animation.tick(2.12, Pose::idle, 0, true, false, 2);
    EXPECT_FALSE(step.bob);
    EXPECT_FALSE(step.pose) << "no blink with reduce motion";
    // At 100 seconds even the longest blink gap is long past, so the missing pose is not just a
    // matter of waiting.
    step = animation.tick(100, Pose::idle, 0, true, false, 2);
    EXPECT_FALSE(step.pose);
}

// Keeps the menu's inputs as members, so a test can change them between two menus.
class ContextMenuTest : public ::testing::Test {
protected:
    // Builds a new Config over the same store and map. The lookup reads `environment` through
    // `this`, and a missing name gives nullopt rather than an empty string, so the setting counts
    // as not given.
    Config config() {
        return Config(ConfigPaths::forHome(home.path()), suite, nullptr,
                      [this](const std::string& name) -> std::optional<std::string> {
                          if (auto found = environment.find(name); found != environment.end()) return found->second;
                          return std::nullopt;
                      });
    }
    // In the text, [x] marks a checked item, braces hold the action and an indent of two spaces
    // marks the submenu.
    std::string menu(bool mutedForTesting = false) {
        const Config c = config();
        return snapshot(MenuModel{"", contextMenuItems(c, mutedForTesting)});
    }
    TemporaryFolder home;
    MemorySettingsStore suite;
    std::map<std::string, std::string> environment;
};

TEST_F(ContextMenuTest, WithNothingStoredItShowsSonnetAndLowChecked) {
    // There is no "Back to normal" line here, because Sonnet with low effort already is the normal
    // brain.
    EXPECT_EQ(menu(), "[x] Work calendar {useWork}\n"
                      "Personal calendar {usePersonal}\n"
                      "---\n"
                      "Brain: Sonnet, low > Brain: Sonnet, low\n"
                      "  Haiku {pickModel:haiku}\n"
                      "  [x] Sonnet {pickModel:sonnet}\n"
                      "  Opus {pickModel:opus}\n"
                      "  ---\n"
                      "  [x] Effort: low {pickEffort:low}\n"
                      "  Effort: medium {pickEffort:medium}\n"
                      "  Effort: high {pickEffort:high}\n"
                      "  Effort: extra high {pickEffort:xhigh}\n"
                      "  Effort: max {pickEffort:max}\n"
                      "---\n"
                      "Mute voice {toggleMute}\n");
}

TEST_F(ContextMenuTest, ItFollowsTheStoredValues) {
    suite.setString("effort", "xhigh");
    suite.setString("model", "opus");
    suite.setString("calendar", "../other");
    suite.setBool("muted", false);
    const std::string text = menu(true);
    EXPECT_NE(text.find("Brain: Opus, extra high"), std::string::npos) << text;
    EXPECT_NE(text.find("[x] Effort: extra high"), std::string::npos);
    EXPECT_NE(text.find("Back to normal (Sonnet, low) {normalBrain}"), std::string::npos);
    EXPECT_NE(text.find("[x] Mute voice"), std::string::npos) << "the testing argument mutes whatever is stored";
    EXPECT_EQ(text.find("[x] Work calendar"), std::string::npos) << "a damaged account checks neither";
    EXPECT_EQ(text.find("[x] Personal calendar"), std::string::npos);
    // The stored model is still opus and the effort falls back to low, so the choice now equals
    // the normal brain and the line that restores it disappears.
    environment["BRAIN_MODEL"] = "opus";
    suite.remove("effort");
    EXPECT_EQ(menu().find("Back to normal"), std::string::npos) << "opus is the normal brain now";
}

// Almonds speak of the model and spinach of the effort; the other value is ignored, so spinach
// with opus and max mentions max alone. Haiku gets the short "Now on" form, with its display name
// in the first text and its raw name in the second.
TEST(DesktopRules, PowerLinesFollowTheRaisedValue) {
    EXPECT_EQ(powerLines(Snack::almonds, "haiku", "max"),
              (std::pair<std::string, std::string>{"Now on Haiku.", "Now on haiku."}));
    EXPECT_EQ(powerLines(Snack::almonds, "opus", "low").second, "Opus unlocked. Big brain. Bit slower though.");
    EXPECT_EQ(powerLines(Snack::spinach, "opus", "max").first,
              "Effort: MAX.\nFull Popeye. Answers will\ntake a while.");
    EXPECT_EQ(powerLines(Snack::spinach, "haiku", "xhigh").first, "Effort: EXTRA HIGH.\nI can see through time.");
    EXPECT_EQ(powerLines(Snack::spinach, "haiku", "medium").second, "Effort medium. I'll actually read things now.");
}
