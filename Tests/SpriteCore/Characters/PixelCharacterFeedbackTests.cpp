/*
 * Exercises the press, lift and settle animation of a character against a hand-driven scheduler,
 * so no test waits on a real clock. Timing tests read squash and lift between advances; the rest
 * check how those two numbers shape a rectangle, a clipped drawing and a point lookup. Checks
 * within a test build on the state left by earlier calls, so their order matters. Here y grows
 * upwards: a lift adds to y.
 */
#include "Characters/PixelCharacterFeedback.hpp"
#include "ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace quillabode;
using quillabode::testing::ManualScheduler;

namespace {

// The callbacks capture this, so a fixture must stay where it was constructed; a copy would still
// count into the original.
struct Fixture {
    ManualScheduler scheduler;
    // Declared after the scheduler it is constructed with. Members are destroyed in reverse order,
    // so the scheduler is still alive when the feedback goes.
    PixelCharacterFeedback feedback{scheduler};
    int changes = 0;
    bool reduced = false;
    Fixture() {
        feedback.onChange = [this] { ++changes; };
        feedback.reducedMotion = [this] { return reduced; };
    }
    std::pair<int, int> state() const { return {feedback.squash(), feedback.lift()}; }
};

using State = std::pair<int, int>; // squash, lift

} // namespace

TEST(PixelCharacterFeedback, TimingTable) {
    struct Step {
        double at;          // seconds after the start
        const char* action; // "press", "pickUp", "drop", "reset" or "" to only look
        State expected;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Later looks are placed to expose leftover timers. In the cancelled settle, 1.12 lies past
    // 1.1, when the settle would have ended, while the new squash must last until 1.06 + 0.08 =
    // 1.14.
    const std::vector<Case> cases = {
        {"a click squashes for 0.08 s", {{0, "press", {1, 0}}, {0.079, "", {1, 0}}, {0.08, "", {0, 0}}}},
        {"pick-up lifts two art pixels", {{0, "pickUp", {0, 2}}, {5, "", {0, 2}}}},
        {"drop settles in two steps",
         {{0, "pickUp", {0, 2}}, {1, "drop", {0, 2}}, {1.05, "", {0, 1}}, {1.099, "", {0, 1}}, {1.1, "", {0, 0}}}},
        {"press during the settle cancels it",
         {{0, "pickUp", {0, 2}},
          {1, "drop", {0, 2}},
          {1.06, "press", {1, 0}},
          {1.12, "", {1, 0}},
          {1.14, "", {0, 0}},
          {2, "", {0, 0}}}},
        {"pick-up during a squash", {{0, "press", {1, 0}}, {0.03, "pickUp", {0, 2}}, {0.2, "", {0, 2}}}},
        {"drop with no lift resets at once", {{0, "drop", {0, 0}}, {1, "", {0, 0}}}},
        {"drop with no lift during a squash resets it too",
         {{0, "press", {1, 0}}, {0.02, "drop", {0, 0}}, {0.08, "", {0, 0}}}},
        {"reset cancels everything",
         {{0, "pickUp", {0, 2}}, {0.5, "drop", {0, 2}}, {0.52, "reset", {0, 0}}, {1, "", {0, 0}}}},
    };
    for (const Case& c : cases) {
        Fixture f;
        double now = 0;
        for (const Step& step : c.steps) {
            // The table holds absolute times but advance takes a difference: 1, 1.05 and 1.099
            // become steps of 1, 0.05 and 0.049. Times must therefore not decrease within a case,
            // and steps due by then run before the action.
            f.scheduler.advance(step.at - now);
            now = step.at;
            const std::string action = step.action;
            if (action == "press") f.feedback.press();
            if (action == "pickUp") f.feedback.pickUp();
            if (action == "drop") f.feedback.drop();
            if (action == "reset") f.feedback.reset();
            EXPECT_EQ(f.state(), step.expected) << c.name << " at " << step.at;
        }
        // Ten seconds is far beyond the delays in the table, so anything still active has leaked.
        f.scheduler.advance(10);
        EXPECT_EQ(f.scheduler.activeCount(), 0) << c.name;
    }
}

TEST(PixelCharacterFeedback, ReducedMotionNeverDeforms) {
    Fixture f;
    f.reduced = true;
    f.feedback.press();
    EXPECT_EQ(f.state(), (State{0, 0}));
    f.feedback.pickUp();
    EXPECT_EQ(f.state(), (State{0, 0}));
    f.feedback.drop();
    EXPECT_EQ(f.state(), (State{0, 0}));
    EXPECT_EQ(f.scheduler.activeCount(), 0);
    // Each call may report although the shape stays flat; the lower bound leaves room for extra
    // reports.
    EXPECT_GE(f.changes, 3);

    // Even a state set before the switch draws undeformed.
    f.reduced = false;
    // The lift is stored while motion is allowed. With a unit of 2 it would raise the figure by 4,
    // yet both it and the bob of 3 must vanish once the switch is on.
    f.feedback.pickUp();
    f.reduced = true;
    const Rect base(10, 20, 40, 60);
    EXPECT_EQ(f.feedback.rect(base, 2, 3), base);
}

TEST(PixelCharacterFeedback, ReportsEveryChange) {
    Fixture f;
    f.feedback.press();
    EXPECT_EQ(f.changes, 1);
    f.scheduler.advance(0.1);
    EXPECT_EQ(f.changes, 2);
    f.feedback.pickUp();
    f.feedback.drop();
    f.scheduler.advance(0.2);
    // Three more reports for three changes of state: lift 0 to 2 on pick-up, then 2 to 1 and 1 to
    // 0 while settling.
    EXPECT_EQ(f.changes, 5);
}

TEST(PixelCharacterFeedback, DeformedRectangles) {
    Fixture f;
    const Rect base(10, 20, 40, 20);
    // The arguments after the base are the size of one art pixel in points and a vertical bob. The
    // bob snaps to whole art pixels: 3.2 / 2 = 1.6 rounds to 2, which is 4 points.
    EXPECT_EQ(f.feedback.rect(base, 2, 0), base);
    EXPECT_EQ(f.feedback.rect(base, 2, 3.2), Rect(10, 24, 40, 20)); // bob snapped to 4
    EXPECT_EQ(f.feedback.rect(base, 2, std::numeric_limits<double>::quiet_NaN()), base);
    EXPECT_EQ(f.feedback.rect(base, 0, 2.5), Rect(10, 23, 40, 20)); // no unit: round half away from zero
    f.feedback.press();
    // One art pixel comes off the top: the height drops from 20 to 18 and the feet stay at y 20.
    EXPECT_EQ(f.feedback.rect(base, 2, 0), Rect(10, 20, 40, 18));
    // A figure one art pixel high never gets shorter than one unit.
    EXPECT_EQ(f.feedback.rect(Rect(0, 0, 2, 2), 2, 0), Rect(0, 0, 2, 2));
    f.feedback.pickUp();
    // The pick-up replaces the squash, so the full height returns and the lift adds 2 × 2 = 4.
    EXPECT_EQ(f.feedback.rect(base, 2, 0), Rect(10, 24, 40, 20));
}

TEST(PixelCharacterFeedback, DrawsASquashWithoutTheMiddleRow) {
    Fixture f;
    const Rect base(0, 0, 10, 20);
    std::vector<std::pair<Rect, std::optional<Rect>>> calls;
    auto body = [&calls](const Rect& figure, const std::optional<Rect>& clip) { calls.emplace_back(figure, clip); };

    f.feedback.draw(base, 2, 0, body);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, base);
    // No clip means the figure is drawn whole in a single call.
    EXPECT_FALSE(calls[0].second);

    calls.clear();
    f.feedback.press();
    f.feedback.draw(base, 2, 0, body);
    ASSERT_EQ(calls.size(), 2u);
    // The lower 10 points in place, the upper part one art pixel (2 points) lower.
    EXPECT_EQ(calls[0].first, Rect(0, 0, 10, 20));
    EXPECT_EQ(calls[0].second, Rect(0, 0, 10, 10));
    EXPECT_EQ(calls[1].first, Rect(0, -2, 10, 20));
    // Shifted down by 2, this clip shows what was at 12 to 20, so the row from 10 to 12 is the one
    // left out.
    EXPECT_EQ(calls[1].second, Rect(0, 10, 10, 8));
}

TEST(PixelCharacterFeedback, MapsPointsBackOntoTheArt) {
    Fixture f;
    const Rect base(0, 0, 10, 20);
    // Results are fractions of the figure's size. The left and bottom edges belong to it, the
    // right and top edges do not.
    EXPECT_EQ(f.feedback.artPoint(Point{0, 0}, base, 2, 0), (Point{0, 0}));
    EXPECT_FALSE(f.feedback.artPoint(Point{10, 5}, base, 2, 0)); // right edge
    EXPECT_FALSE(f.feedback.artPoint(Point{5, 20}, base, 2, 0)); // top edge
    EXPECT_EQ(f.feedback.artPoint(Point{5, 10}, base, 2, 0), (Point{0.5, 0.5}));

    f.feedback.press(); // 18 points tall; the art row 10...12 is hidden
    EXPECT_EQ(f.feedback.artPoint(Point{5, 9.9}, base, 2, 0), (Point{0.5, 9.9 / 20}));
    // Above the hidden row the lookup adds it back: 10 + 2 = 12 of 20.
    EXPECT_EQ(f.feedback.artPoint(Point{5, 10}, base, 2, 0), (Point{0.5, 12.0 / 20}));
    EXPECT_FALSE(f.feedback.artPoint(Point{5, 18}, base, 2, 0));

    f.feedback.pickUp();
    EXPECT_FALSE(f.feedback.artPoint(Point{5, 3}, base, 2, 0));
    // Lifted by 4, the figure starts at y 4, so that point is its bottom edge.
    EXPECT_EQ(f.feedback.artPoint(Point{5, 4}, base, 2, 0), (Point{0.5, 0}));
}

TEST(PixelCharacterFeedback, PendingStepsDieWithTheFeedback) {
    ManualScheduler scheduler;
    int changes = 0;
    {
        PixelCharacterFeedback feedback(scheduler);
        feedback.onChange = [&changes] { ++changes; };
        feedback.pickUp();
        feedback.drop();
        feedback.press();
    }
    // Read after the destructor has run, so only reports from steps that outlived the feedback
    // would change it.
    const int before = changes;
    scheduler.advance(1);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(scheduler.activeCount(), 0);
}
