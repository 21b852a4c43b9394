/*
 * Checks how a cue, the acting character, the focused character and the breathing guide's state
 * are combined into one sound request. Without a focused character there is no request. Otherwise
 * the request takes its place on screen from the actor, while muting, volume and the guidance flag
 * are worked out from the cue and the guide's state.
 */
#include "Audio/InterfaceSoundRequest.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

const InterfaceSoundActor vidaActing{"vida", Point{100, 50}, Rect(0, 0, 1440, 900)};
const InterfaceSoundActor zozedActing{"zozed", Point{700, 50}, Rect(0, 0, 1440, 900)};

// Voice is on and the volume is above zero, so the muted flag alone can account for the silence in
// the cases that use this state.
BreathingGuideSoundState mutedGuide() {
    BreathingGuideSoundState state;
    state.muted = true;
    state.voice = true;
    state.volume = 0.7;
    return state;
}

} // namespace

TEST(InterfaceSoundRequest, NothingPlaysWithoutAFocusedCharacter) {
    EXPECT_EQ(InterfaceSoundRequest::make(InterfaceSoundCue::swap, false, std::nullopt, zozedActing, {}), std::nullopt);
}

TEST(InterfaceSoundRequest, TheBreathingGuidesMuteMatrix) {
    struct Case {
        const char* name;
        InterfaceSoundActor actor;
        InterfaceSoundCue cue;
        bool preview;
        BreathingGuideSoundState guide;
        bool characterMuted;
    };
    // Only the volume differs from the default state, which the "guide audible" row shows to be
    // unmuted.
    BreathingGuideSoundState silentGuide;
    silentGuide.volume = 0;
    const std::vector<Case> cases = {
        {"muted guide acting, open", vidaActing, InterfaceSoundCue::open, false, mutedGuide(), true},
        {"muted guide acting, start", vidaActing, InterfaceSoundCue::start, false, mutedGuide(), true},
        {"muted guide acting, swap", vidaActing, InterfaceSoundCue::swap, false, mutedGuide(), false},
        {"muted guide acting, reveal", vidaActing, InterfaceSoundCue::reveal, false, mutedGuide(), false},
        {"muted guide acting, hide", vidaActing, InterfaceSoundCue::hide, false, mutedGuide(), false},
        {"muted guide acting, meter's call", vidaActing, InterfaceSoundCue::dodiNeedsYou, false, mutedGuide(), false},
        {"muted guide acting, preview of open", vidaActing, InterfaceSoundCue::open, true, mutedGuide(), false},
        {"guide at volume 0 counts as muted", vidaActing, InterfaceSoundCue::close, false, silentGuide, true},
        {"guide audible", vidaActing, InterfaceSoundCue::open, false, {}, false},
        {"another character acting", zozedActing, InterfaceSoundCue::open, false, mutedGuide(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The focus stays on zozed in every row, so a muted result for vida comes from who acts
        // and not from who has the focus.
        const auto request = InterfaceSoundRequest::make(c.cue, c.preview, "zozed", c.actor, c.guide);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->characterMuted, c.characterMuted);
        EXPECT_EQ(request->position, c.actor.position);
        EXPECT_EQ(request->screen, c.actor.screen);
    }
}

TEST(InterfaceSoundRequest, GuidanceAloudHoldsWhoeverActs) {
    struct Case {
        bool running, muted, voice, breath;
        double volume;
        bool active;
    };
    // Guidance counts as active when the guide is running, not muted, louder than 0, and has voice
    // or breath switched on. The first two rows show that either sound is enough; each later row
    // breaks one condition.
    const std::vector<Case> cases = {
        {true, false, true, false, 0.5, true},   {true, false, false, true, 0.5, true},
        {true, false, false, false, 0.5, false}, {true, true, true, true, 0.5, false},
        {true, false, true, true, 0, false},     {false, false, true, true, 0.5, false},
    };
    for (const auto& c : cases) {
        // The values go in by position and the first four are all bool, so a change in their order
        // would still compile and mix up the cases.
        BreathingGuideSoundState guide{c.running, c.muted, c.voice, c.breath, c.volume};
        for (const auto& actor : {vidaActing, zozedActing}) {
            const auto request = InterfaceSoundRequest::make(InterfaceSoundCue::swap, false, "vida", actor, guide);
            EXPECT_EQ(request->guidanceActive, c.active);
        }
    }
}

TEST(InterfaceSoundRequest, CharacterVolumes) {
    BreathingGuideSoundState guide;
    guide.volume = 0.3;
    // The guide is captured by reference, so the mute set further down is seen by the last call.
    auto volume = [&](InterfaceSoundCue cue) {
        return InterfaceSoundRequest::make(cue, false, "zozed", zozedActing, guide)->characterVolume;
    };
    // The completion sound follows the guide's volume, here 0.3, and drops to 0 when the guide is
    // muted, even though zozed is the actor. The other two cues keep fixed levels of 0.65 and 1.0
    // whatever the guide's volume is.
    EXPECT_EQ(volume(InterfaceSoundCue::vidaComplete), 0.3);
    EXPECT_EQ(volume(InterfaceSoundCue::dodiNeedsYou), 0.65);
    EXPECT_EQ(volume(InterfaceSoundCue::complete), 1.0);
    guide.muted = true;
    EXPECT_EQ(volume(InterfaceSoundCue::vidaComplete), 0.0);
}
