/*
 * Checks three calculations that turn breathing progress into sound and pictures. The audio plan
 * places a spoken cue and a breath sound inside one phase, the eye presentation picks a frame from
 * the time since a session began, and the mouth geometry scales with the figure and the breath.
 * The plan and the geometry depend on their arguments alone, while the eyes keep a start time that
 * asking for a frame can clear.
 */
#include "Breathing/BreathAudioPlan.hpp"
#include "Breathing/VidaEyePresentation.hpp"
#include "Breathing/VidaMouthGeometry.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace quillabode;

namespace {
constexpr double timingNaN = std::numeric_limits<double>::quiet_NaN();
// Offsets such as 0.4 s stay exact near the reference date.
const Date epoch{0};
} // namespace

TEST(BreathAudioPlan, FitsTheBreathAfterTheCue) {
    struct Row {
        const char* name;
        double duration, elapsed, voiceLength, breathLength;
        bool voice, breath;
        std::optional<double> voiceOffset, breathDelay;
        double breathOffset, breathRate;
    };
    // The breath waits for the 1 s cue and a 0.12 s gap, which leaves 4 - 1.12 = 2.88 s for a 3 s
    // sound.
    const double rate = 3.0 / 2.88;
    // The rate is breath length over remaining window, held between 0.5 and 2: 2 / 5 = 0.4 becomes
    // 0.5, and 6 / 2 = 3 becomes 2. Entering late skips ahead in the sound by the time missed
    // multiplied by the rate, so 1.6 s at double speed gives 3.2. Without a cue there is no gap.
    // Offset and rate are filled in even when no breath starts, and a window of zero or less gives
    // a rate of 1.
    const Row rows[] = {
        {"cue then breath", 4, 0, 1, 3, true, true, 0.0, 1.12, 0, rate},
        {"entered late: no cue, breath from the matching place", 4, 2, 1, 3, true, true, std::nullopt, 0.0, rate * 0.88,
         rate},
        {"cue within its first 0.08 s", 4, 0.05, 1, 3, true, true, 0.0, 1.07, 0, rate},
        {"just after the cue could start", 4, 0.1, 1, 3, true, true, std::nullopt, 1.02, 0, rate},
        {"slowest rate is half speed", 5, 0, 0, 2, false, true, std::nullopt, 0.0, 0, 0.5},
        {"fastest rate is double speed", 2, 0, 0, 6, false, true, std::nullopt, 0.0, 0, 2.0},
        {"squeezed and entered late", 2, 1.6, 0, 6, false, true, std::nullopt, 0.0, 3.2, 2.0},
        {"window too short for a breath", 1.2, 0, 1, 3, true, true, 0.0, std::nullopt, 0, 2.0},
        {"at the end nothing starts", 4, 4, 1, 3, true, true, std::nullopt, std::nullopt, rate * 2.88, rate},
        {"past the end nothing starts", 4, 9, 1, 3, true, true, std::nullopt, std::nullopt, rate * 2.88, rate},
        {"a phase of length 0", 0, 0, 0, 3, false, true, std::nullopt, std::nullopt, 0, 1.0},
        {"breath sounds off", 4, 0, 1, 3, true, false, 0.0, std::nullopt, 0, rate},
        {"no breath sound", 4, 0, 1, 0, true, true, 0.0, std::nullopt, 0, 0.5},
        {"offset past the sound", 10, 5, 0, 2, false, true, std::nullopt, std::nullopt, 2.5, 0.5},
        {"cue longer than the phase", 2, 0, 3, 3, true, true, 0.0, std::nullopt, 0, 1.0},
        {"negative elapsed counts as the start", 4, -3, 1, 3, true, true, 0.0, 1.12, 0, rate},
        {"elapsed not a number counts as the start", 4, timingNaN, 1, 3, true, true, 0.0, 1.12, 0, rate},
        {"sound length not a number counts as missing", 4, 0, 1, timingNaN, true, true, 0.0, std::nullopt, 0, 0.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const BreathAudioPlan plan(row.duration, row.elapsed, row.voiceLength, row.breathLength, row.voice, row.breath);
        EXPECT_EQ(plan.voiceOffset, row.voiceOffset);
        // Must be fatal, because the next block reads the plan's delay whenever the row has one.
        ASSERT_EQ(plan.breathDelay.has_value(), row.breathDelay.has_value());
        if (row.breathDelay) {
            EXPECT_NEAR(*plan.breathDelay, *row.breathDelay, 1e-9);
        }
        EXPECT_NEAR(plan.breathOffset, row.breathOffset, 1e-9);
        EXPECT_NEAR(plan.breathRate, row.breathRate, 1e-9);
    }
    // The entered-late row again with a plain number, independent of the rate constant: (2 - 1.12)
    // * 3 / 2.88 = 0.9167.
    EXPECT_NEAR(BreathAudioPlan(4, 2, 1, 3, true, true).breathOffset, 0.9167, 1e-4);
}

TEST(VidaEyePresentation, ClosesInThreeStepsWhenASessionBegins) {
    struct Row {
        double at;
        VidaEyeFrame frame;
        bool stillAnimating;
    };
    // Each frame lasts 0.2 s and a boundary belongs to the next one, so 0.2 is already half closed
    // and 0.4 is closed. A time before the start counts as over.
    const Row rows[] = {
        {0, VidaEyeFrame::open, true},         {0.1, VidaEyeFrame::open, true},
        {0.2, VidaEyeFrame::halfClosed, true}, {0.3, VidaEyeFrame::halfClosed, true},
        {0.4, VidaEyeFrame::closed, false},    {5, VidaEyeFrame::closed, false},
        {-0.1, VidaEyeFrame::closed, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        // Asking for a frame can end the animation, so each row needs its own object.
        VidaEyePresentation eyes;
        eyes.begin(epoch, false);
        EXPECT_EQ(eyes.frame(BreathingStatus::running, epoch + row.at, false), row.frame);
        EXPECT_EQ(eyes.beganAt.has_value(), row.stillAnimating);
    }

    // Once over, the animation does not come back for an earlier instant.
    VidaEyePresentation eyes;
    eyes.begin(epoch, false);
    EXPECT_EQ(eyes.frame(BreathingStatus::running, epoch + 0.5, false), VidaEyeFrame::closed);
    EXPECT_EQ(eyes.frame(BreathingStatus::running, epoch + 0.1, false), VidaEyeFrame::closed);
    // A second begin restarts it.
    eyes.begin(epoch + 10, false);
    EXPECT_EQ(eyes.frame(BreathingStatus::running, epoch + 10.25, false), VidaEyeFrame::halfClosed);
}

TEST(VidaEyePresentation, ReducedMotionAndOtherStatuses) {
    VidaEyePresentation eyes;
    eyes.begin(epoch, true);
    EXPECT_EQ(eyes.beganAt, std::nullopt);
    EXPECT_EQ(eyes.frame(BreathingStatus::running, epoch, true), VidaEyeFrame::closed);

    eyes.begin(epoch, false);
    // Reduced motion switched on midway ends the animation at once, although 0.1 s would still
    // show open eyes.
    EXPECT_EQ(eyes.frame(BreathingStatus::running, epoch + 0.1, true), VidaEyeFrame::closed);
    EXPECT_EQ(eyes.beganAt, std::nullopt);

    const std::pair<BreathingStatus, VidaEyeFrame> rows[] = {{BreathingStatus::paused, VidaEyeFrame::closed},
                                                             {BreathingStatus::idle, VidaEyeFrame::open},
                                                             {BreathingStatus::completed, VidaEyeFrame::open}};
    for (const auto& [status, frame] : rows) {
        SCOPED_TRACE(toString(status));
        VidaEyePresentation animating;
        animating.begin(epoch, false);
        // At 0.1 s a running session would show open eyes, so the closed frame for paused comes
        // from the status. Each of these statuses also drops the start time.
        EXPECT_EQ(animating.frame(status, epoch + 0.1, false), frame);
        EXPECT_EQ(animating.beganAt, std::nullopt);
    }
}

TEST(VidaMouthGeometry, OpensWithTheBreath) {
    const Rect art(0, 0, 537, 258);
    const VidaMouthGeometry full(art, 1);
    EXPECT_NEAR(full.center.x, 299.5, 1e-9);
    EXPECT_NEAR(full.center.y, 178, 1e-9);
    EXPECT_NEAR(full.unit, 258.0 / 260.0, 1e-12);
    // Sizes are fractions of the art's height. The width narrows from 0.031 when empty to 0.029
    // when full, while the height grows from 0 to 0.033: 258 * 0.033 = 8.514.
    EXPECT_NEAR(full.width, 7.482, 1e-9);
    EXPECT_NEAR(full.height, 8.514, 1e-9);

    const VidaMouthGeometry empty(art, 0);
    EXPECT_NEAR(empty.width, 7.998, 1e-9);
    EXPECT_EQ(empty.height, 0);
    EXPECT_EQ(empty.center, full.center);

    // Finite progress is clamped to 0 through 1. NaN and infinity both count as empty, so infinity
    // is not treated as a full breath.
    EXPECT_EQ(VidaMouthGeometry(art, 2), full);
    EXPECT_EQ(VidaMouthGeometry(art, -1), empty);
    EXPECT_EQ(VidaMouthGeometry(art, timingNaN), empty);
    EXPECT_EQ(VidaMouthGeometry(art, std::numeric_limits<double>::infinity()), empty);
    EXPECT_NEAR(VidaMouthGeometry(art, 0.5).height, 4.257, 1e-9);

    const VidaMouthGeometry moved(Rect(100, 40, 537, 258), 1);
    EXPECT_NEAR(moved.center.x, 399.5, 1e-9);
    EXPECT_NEAR(moved.center.y, 218, 1e-9);

    // A small figure still draws its mouth in steps of at least 0.75 points.
    EXPECT_EQ(VidaMouthGeometry(Rect(0, 0, 90, 120), 1).unit, 0.75);
    // Above the minimum the unit is the art's height over 260, here 520 / 260.
    EXPECT_NEAR(VidaMouthGeometry(Rect(0, 0, 90, 520), 1).unit, 2.0, 1e-12);
}
