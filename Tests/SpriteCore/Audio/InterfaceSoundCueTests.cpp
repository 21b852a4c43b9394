/*
 * Checks which sound an interface event makes and when it may be heard. Cues convert to strings
 * and to shared sound files, a change of focus selects a cue or none, and a gate decides whether a
 * cue may play at a given time. The gate remembers the time of the last permitted cue, so the
 * steps of a scenario must reach one gate in order.
 */
#include "Audio/InterfaceSoundCue.hpp"
#include "Audio/InterfaceSoundGate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillabode;

TEST(InterfaceSoundCue, RawValuesRoundTripAndEightFilesServeElevenCues) {
    for (InterfaceSoundCue cue : allInterfaceSoundCues)
        EXPECT_EQ(interfaceSoundCueFromString(toString(cue)), cue);
    EXPECT_EQ(toString(InterfaceSoundCue::dodiNeedsYou), "dodiNeedsYou");
    EXPECT_EQ(interfaceSoundCueFromString("Swap"), std::nullopt);
    EXPECT_EQ(interfaceSoundCueFromString(""), std::nullopt);
    // The comparison covers order as well as content, and a file shared by several cues must be
    // listed once.
    EXPECT_EQ(
        interfaceSoundResourceNames(),
        (std::vector<std::string_view>{"interface-swap", "interface-rise", "interface-pause", "interface-close",
                                       "interface-complete", "vida-complete", "interface-open", "dodi-needs-you"}));
    EXPECT_EQ(resourceName(InterfaceSoundCue::reveal), "interface-rise");
    EXPECT_EQ(resourceName(InterfaceSoundCue::hide), "interface-close");
}

TEST(InterfaceSoundCue, SelectionForAChangeOfFocus) {
    EXPECT_EQ(interfaceSoundSelection(std::nullopt, "zozed", true), std::nullopt);
    EXPECT_EQ(interfaceSoundSelection(std::nullopt, "zozed", false), std::nullopt);
    EXPECT_EQ(interfaceSoundSelection("vida", "zozed", true), InterfaceSoundCue::swap);
    EXPECT_EQ(interfaceSoundSelection("vida", "zozed", false), InterfaceSoundCue::swap);
    // With the same name on both sides the flag decides: false gives reveal, true gives silence.
    // With different names the flag makes no difference.
    EXPECT_EQ(interfaceSoundSelection("vida", "vida", false), InterfaceSoundCue::reveal);
    EXPECT_EQ(interfaceSoundSelection("vida", "vida", true), std::nullopt);
}

TEST(InterfaceSoundGate, DebouncesBurstsWithin90Milliseconds) {
    const double t = 700000000;
    struct Step {
        InterfaceSoundCue cue;
        double at;
        bool permitted;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Times sit at least 5 ms from the 90 ms limit, so rounding near 700000000 cannot flip a
    // result. In the third case pause is refused 60 ms after start, then allowed at 100 ms,
    // although only 40 ms have passed since the refusal.
    const std::vector<Case> cases = {
        {"50 ms apart", {{InterfaceSoundCue::start, t, true}, {InterfaceSoundCue::start, t + 0.05, false}}},
        {"95 ms apart", {{InterfaceSoundCue::start, t, true}, {InterfaceSoundCue::start, t + 0.095, true}}},
        {"a refusal does not restart the window",
         {{InterfaceSoundCue::start, t, true},
          {InterfaceSoundCue::pause, t + 0.06, false},
          {InterfaceSoundCue::pause, t + 0.1, true}}},
        {"the breathing completion is never debounced but restarts the window",
         {{InterfaceSoundCue::open, t, true},
          {InterfaceSoundCue::vidaComplete, t + 0.01, true},
          {InterfaceSoundCue::close, t + 0.06, false},
          {InterfaceSoundCue::close, t + 0.105, true}}},
        {"the clock went back", {{InterfaceSoundCue::swap, t, true}, {InterfaceSoundCue::swap, t - 0.01, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InterfaceSoundGate gate;
        for (const auto& step : c.steps)
            EXPECT_EQ(gate.permits(step.cue, true, false, false, step.at), step.permitted);
    }
}

TEST(InterfaceSoundGate, RefusalsLeaveTheGateAlone) {
    InterfaceSoundGate gate;
    const double t = 700000000;
    EXPECT_FALSE(gate.permits(InterfaceSoundCue::swap, false, false, false, t));
    EXPECT_FALSE(gate.permits(InterfaceSoundCue::swap, true, true, false, t));
    EXPECT_FALSE(gate.permits(InterfaceSoundCue::swap, true, false, true, t));
    // A time that is not finite is refused even for vidaComplete, which the debounce otherwise
    // lets through. Storing NaN would spoil later comparisons.
    EXPECT_FALSE(gate.permits(InterfaceSoundCue::swap, true, false, false, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(
        gate.permits(InterfaceSoundCue::vidaComplete, true, false, false, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(gate.lastPlayed, std::nullopt);
    EXPECT_TRUE(gate.permits(InterfaceSoundCue::swap, true, false, false, t));
    EXPECT_EQ(gate.lastPlayed, t);
    gate.reset();
    // Only 10 ms after the last permitted cue, this passes because reset cleared the stored time.
    EXPECT_TRUE(gate.permits(InterfaceSoundCue::swap, true, false, false, t + 0.01));
}
