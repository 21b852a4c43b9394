/*
 * Checks how BreathingSettings holds the lengths of one breathing cycle and its number of rounds.
 * The constructor and normalized() apply the same snapping and limits, while the fields stay open
 * to direct writes, so values may be out of range until they are normalised. The presets, the mode
 * recognised from given lengths and the rounds that fill a number of minutes build on those
 * cleaned lengths. The last test fixes the order of the phases within a cycle, on which the
 * offsets rest.
 */
#include "Breathing/BreathingSettings.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace quillabode;

namespace {
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
} // namespace

// Lengths snap to half seconds and are then held to their limits: inhale 2 to 8, hold and rest 0
// to 8, exhale 2 to 12, sip 0 to 2, rounds 1 to 75. So 8.26 snaps to 8.5 and ends at 8.
TEST(BreathingSettings, ConstructorClampsEveryField) {
    struct Row {
        double inhale, hold, exhale;
        std::int64_t rounds;
        double rest, sip;
        BreathingSettings expected;
    };
    // Fills the fields one by one, without the constructor under test; otherwise a mistake in the
    // clamping would appear on both sides of the comparison and go unnoticed.
    auto s = [](double i, double h, double e, std::int64_t r, double re, double si) {
        BreathingSettings value;
        value.inhale = i, value.hold = h, value.exhale = e, value.rounds = r, value.rest = re, value.sip = si;
        return value;
    };
    // The 1e308 rows are finite, so they must end at the limits and not at the defaults, although
    // doubling such a value to find the nearest half would overflow to infinity. In the tie row
    // 2.25 becomes 2.5, where rounding ties to even would give 2.
    const Row rows[] = {
        {1, -2, 20, 0, 9, 0.7, s(2, 0, 12, 1, 8, 0.5)},
        // Halves round away from zero.
        {3.25, 0.25, 2.25, 5, 7.75, 0.25, s(3.5, 0.5, 2.5, 5, 8, 0.5)},
        {3.2, 0.2, 11.7, 5, 0.7, 0.2, s(3.0, 0, 11.5, 5, 0.5, 0)},
        // A length that is not finite takes its default, not its maximum.
        {infinity, infinity, infinity, 5, infinity, infinity, s(4, 0, 6, 5, 0, 0)},
        {-infinity, -infinity, -infinity, 5, -infinity, -infinity, s(4, 0, 6, 5, 0, 0)},
        {notANumber, notANumber, notANumber, 5, notANumber, notANumber, s(4, 0, 6, 5, 0, 0)},
        {1e308, 1e308, 1e308, int64Max, 1e308, 1e308, s(8, 8, 12, 75, 8, 2)},
        {-1e308, -1e308, -1e308, int64Min, -1e308, -1e308, s(2, 0, 2, 1, 0, 0)},
        {-0.0, -0.0, -0.0, -1, -0.0, -0.0, s(2, 0, 2, 1, 0, 0)},
        {8.24, 8.26, 12.24, 75, 8.1, 2.2, s(8, 8, 12, 75, 8, 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.inhale << " " << row.hold << " " << row.exhale << " " << row.rounds
                                          << " " << row.rest << " " << row.sip);
        const BreathingSettings clamped(row.inhale, row.hold, row.exhale, row.rounds, row.rest, row.sip);
        EXPECT_EQ(clamped, row.expected);
        // Negative zero counts as zero.
        EXPECT_FALSE(std::signbit(clamped.hold));
        EXPECT_FALSE(std::signbit(clamped.rest));
        EXPECT_FALSE(std::signbit(clamped.sip));
        // The same raw values, written straight into the fields, must normalise to what the
        // constructor gives.
        EXPECT_EQ(s(row.inhale, row.hold, row.exhale, row.rounds, row.rest, row.sip).normalized(), row.expected);
    }
}

TEST(BreathingSettings, PresetsTitlesAndRawValues) {
    // The lengths are given in constructor order, with rest and sip after the rounds, which is not
    // the order in which they are breathed. The cap is what 1000 requested rounds come down to:
    // 75, but 8 for 4-7-8.
    struct Row {
        BreathingMode mode;
        const char* raw;
        const char* title;
        BreathingSettings lengths;
        std::int64_t defaultRounds, cap;
        double cycle;
    };
    const Row rows[] = {
        {BreathingMode::calm, "calm", "Calm", BreathingSettings(5, 0, 5, 6, 0, 0), 6, 75, 10},
        {BreathingMode::reset, "reset", "Reset", BreathingSettings(3, 0, 6, 6, 0, 1), 6, 75, 10},
        {BreathingMode::box, "box", "Box \u00b7 4\u20134\u20134\u20134", BreathingSettings(4, 4, 4, 4, 4, 0), 4, 75,
         16},
        {BreathingMode::fourSevenEight, "fourSevenEight", "4\u20137\u20138", BreathingSettings(4, 7, 8, 4, 0, 0), 4, 8,
         19},
        {BreathingMode::custom, "custom", "Custom", BreathingSettings(4, 2, 6, 5, 0, 0), 5, 75, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(toString(row.mode), row.raw);
        EXPECT_EQ(breathingModeFromString(row.raw), row.mode);
        EXPECT_EQ(title(row.mode), row.title);
        EXPECT_EQ(settings(row.mode), row.lengths);
        EXPECT_EQ(settings(row.mode).cycleDuration(), row.cycle);
        EXPECT_EQ(settings(row.mode, 1000).rounds, row.cap);
        EXPECT_EQ(settings(row.mode, -3).rounds, 1);
        EXPECT_EQ(settings(row.mode, 3).rounds, 3);
        EXPECT_EQ(defaultRounds(row.mode), row.defaultRounds);
    }
    // Raw values are matched by exact case, so the displayed title does not parse as a mode.
    EXPECT_EQ(breathingModeFromString("Calm"), std::nullopt);
    EXPECT_EQ(breathingModeFromString(""), std::nullopt);
    EXPECT_EQ(title(BreathingPhase::rest), title(BreathingPhase::hold));
    EXPECT_EQ(title(BreathingPhase::settle), "Get comfortable");
    EXPECT_EQ(breathingPhaseFromString("sip"), BreathingPhase::sip);
    EXPECT_EQ(breathingPhaseFromString("pause"), std::nullopt);
}

// The mode is derived from the lengths alone. A changed number of rounds keeps the preset, while a
// single length that differs by half a second makes it custom.
TEST(BreathingSettings, ModeMatchesPresetLengthsIgnoringRounds) {
    EXPECT_EQ(BreathingSettings(6, 0, 6, 5).mode(), BreathingMode::custom);
    EXPECT_EQ(settings(BreathingMode::custom).mode(), BreathingMode::custom);
    EXPECT_EQ(BreathingSettings(4, 4, 4, 9, 4, 0).mode(), BreathingMode::box);
    EXPECT_EQ(BreathingSettings(5, 0, 5, 75).mode(), BreathingMode::calm);
    EXPECT_EQ(BreathingSettings(3, 0, 6, 1, 0, 1).mode(), BreathingMode::reset);
    EXPECT_EQ(BreathingSettings(4, 7, 8, 8).mode(), BreathingMode::fourSevenEight);
    // One length off is no longer the preset.
    EXPECT_EQ(BreathingSettings(3, 0, 6, 6, 0, 0.5).mode(), BreathingMode::custom);
    EXPECT_EQ(BreathingSettings(4, 4, 4, 4, 3.5, 0).mode(), BreathingMode::custom);
}

TEST(BreathingSettings, RoundsForALengthInMinutes) {
    struct Row {
        BreathingSettings from;
        std::int64_t minutes;
        std::optional<BreathingMode> mode;
        std::int64_t rounds;
    };
    // Rounds are the minutes in seconds divided by the cycle, rounded up and held to 1 and the
    // cap. Box for 5 minutes is 300 / 16 = 18.75, so 19; 4-7-8 is 300 / 19, so 16 before its cap
    // of 8. The int64 extremes must reach the limits too, although multiplying them by 60 as
    // integers would overflow.
    const Row rows[] = {
        {settings(BreathingMode::box), 1, std::nullopt, 4},
        {settings(BreathingMode::box), 5, std::nullopt, 19},
        {settings(BreathingMode::calm), 1, std::nullopt, 6},
        {settings(BreathingMode::reset), 3, BreathingMode::reset, 18},
        // The 4-7-8 cap applies by the given mode, or else by the lengths' own mode.
        {settings(BreathingMode::fourSevenEight), 5, std::nullopt, 8},
        {settings(BreathingMode::fourSevenEight), 5, BreathingMode::custom, 16},
        {settings(BreathingMode::calm), 5, BreathingMode::fourSevenEight, 8},
        {settings(BreathingMode::calm), 0, std::nullopt, 1},
        {settings(BreathingMode::calm), -4, std::nullopt, 1},
        {settings(BreathingMode::calm), 500, std::nullopt, 75},
        {settings(BreathingMode::calm), int64Max, std::nullopt, 75},
        {settings(BreathingMode::calm), int64Min, std::nullopt, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.from.cycleDuration() << " s, " << row.minutes << " min");
        EXPECT_EQ(row.from.forMinutes(row.minutes, row.mode).rounds, row.rounds);
    }
    // The lengths are normalised on the way.
    BreathingSettings edited = settings(BreathingMode::custom);
    // The order matters: the hold must become 3.5 before the division. With the raw 3.3 the cycle
    // would be 13.3 s, and 120 / 13.3 would round up to 10 rounds.
    edited.hold = 3.3;
    const auto result = edited.forMinutes(2, BreathingMode::custom);
    EXPECT_EQ(result.hold, 3.5);
    EXPECT_EQ(result.rounds, 9); // ceil(120 / 13.5)
}

TEST(BreathingSettings, PhaseLengthsAndOffsets) {
    const BreathingSettings s(3, 2, 6, 4, 1.5, 1);
    EXPECT_EQ(s.cycleDuration(), 13.5);
    EXPECT_EQ(s.totalDuration(), 54);
    // Both arrays run parallel to allBreathingPhases: settle, inhale, sip, hold, exhale, rest. The
    // settle has length 0 because it lies outside the cycle, and the sip comes between inhale and
    // hold, so the hold starts at 3 + 1 = 4. A new or moved phase needs both arrays changed.
    const double durations[] = {0, 3, 1, 2, 6, 1.5};
    const double offsets[] = {0, 0, 3, 4, 6, 12};
    for (std::size_t i = 0; i < allBreathingPhases.size(); ++i) {
        EXPECT_EQ(s.duration(allBreathingPhases[i]), durations[i]) << toString(allBreathingPhases[i]);
        EXPECT_EQ(s.offset(allBreathingPhases[i]), offsets[i]) << toString(allBreathingPhases[i]);
    }
}
