/*
 * Checks how InterfaceAudio turns cues into sound: which it refuses, how loud and on which side
 * they play, and how one sound gives way to the next. A cue has to get past the mute flag, the
 * switch, the volumes and a debouncing gate; its player then starts at once, or after a short
 * delay while another sound fades. Advancing the scheduler runs the gate and the delayed starts,
 * while rendering the output runs fades and ramps, so tests move the two separately. The last test
 * goes through playInterfaceSound, which adds the breathing guide's rules.
 */
#include "Audio/InterfaceAudio.hpp"
#include "Audio/InterfaceSoundRequest.hpp"

#include "BufferAudioOutput.hpp"
#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

// The real sound files of the source tree; the tests of late, missing and broken files use a
// temporary folder instead.
const fs::path resources = fs::path(QUILLABODE_SOURCE_DIR) / "Resources";
const Rect screen(0, 0, 1440, 900);
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A complete InterfaceAudio on a hand-driven scheduler, an in-memory settings store and a buffer
// output. The scheduler fills two constructor parameters, so one clock drives both.
struct Rig {
    explicit Rig(Json stored = Json::object(), std::vector<std::string> arguments = {"quillabode"},
                 const fs::path& folder = resources)
        : defaults(std::move(stored)), audio(defaults, output, scheduler, scheduler, arguments, folder) {}

    // Without a position the sound is centred. The screen is always passed, so the position alone
    // decides the pan.
    void play(InterfaceSoundCue cue, double characterVolume = 1, std::optional<Point> position = std::nullopt) {
        audio.play(cue, position, screen, false, false, characterVolume);
    }
    // Dereferences without a check, so use it only for sounds known to load; a missing or broken
    // file has a null player.
    const AudioPlayer& player(std::string_view name) const { return *audio.player(name); }
    // Lets the gate's 90 ms pass.
    void later() { scheduler.advance(0.1); }

    // These three come before audio because it is built from them: members are built in the order
    // of declaration and destroyed in reverse.
    ManualScheduler scheduler;
    MemorySettingsStore defaults;
    BufferAudioOutput output;
    InterfaceAudio audio;
};

} // namespace

TEST(InterfaceAudio, LoadsEverySoundAndReadsTheDefaults) {
    Rig rig;
    for (auto name : interfaceSoundResourceNames()) {
        // An ASSERT, because the next lines dereference the player.
        ASSERT_NE(rig.audio.player(name), nullptr) << name;
        EXPECT_GT(rig.audio.player(name)->duration(), 0.05) << name;
        EXPECT_LT(rig.audio.player(name)->duration(), 2.0) << name;
    }
    EXPECT_TRUE(rig.audio.enabled());
    EXPECT_EQ(rig.audio.volume(), 0.4);
    EXPECT_FALSE(rig.audio.silent());
    EXPECT_EQ(rig.audio.currentCharacterVolume(), 1);
    EXPECT_EQ(rig.audio.playbackGeneration(), 0u);
}

TEST(InterfaceAudio, AnswersWhetherASoundDeviceIsThere) {
    ManualScheduler scheduler;
    MemorySettingsStore defaults;
    BufferAudioOutput present;
    // False makes an output without a device; InterfaceAudio can still be built on it and reports
    // the absence.
    BufferAudioOutput absent(48000, false);
    EXPECT_TRUE(InterfaceAudio(defaults, present, scheduler, scheduler, {"quillabode"}, resources).outputAvailable());
    EXPECT_FALSE(InterfaceAudio(defaults, absent, scheduler, scheduler, {"quillabode"}, resources).outputAvailable());
}

TEST(InterfaceAudio, StoredSwitchAndVolume) {
    struct Case {
        Json stored;
        bool enabled;
        double volume;
    };
    // A value of the wrong type counts as not stored, which leaves the volume at 0.4 and the
    // switch on: true is no volume, and 0 is no switch. A number outside 0 to 1 is clamped
    // instead.
    const std::vector<Case> cases = {
        {{{"collection.interfaceSoundVolume", "loud"}}, true, 0.4},
        {{{"collection.interfaceSoundVolume", true}}, true, 0.4},
        {{{"collection.interfaceSoundVolume", 1.7}}, true, 1},
        {{{"collection.interfaceSoundVolume", -0.2}}, true, 0},
        {{{"collection.interfaceSoundVolume", 0.25}}, true, 0.25},
        {{{"collection.interfaceSoundVolume", 1}}, true, 1},
        {{{"collection.interfaceSounds", false}}, false, 0.4},
        {{{"collection.interfaceSounds", "no"}}, true, 0.4},
        {{{"collection.interfaceSounds", 0}}, true, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        Rig rig(c.stored);
        EXPECT_EQ(rig.audio.enabled(), c.enabled);
        EXPECT_EQ(rig.audio.volume(), c.volume);
    }
}

TEST(InterfaceAudio, ASoundFileIsReadAtItsFirstUseOnly) {
    TemporaryFolder folder;
    Rig rig(Json::object(), {"quillabode"}, folder.path());
    // Nothing was read at start: a file put in place afterwards still plays.
    fs::copy_file(resources / "interface-swap.wav", folder / "interface-swap.wav");
    rig.play(InterfaceSoundCue::swap);
    // The generation goes up by one for a play that is accepted and stays put for a refused one.
    EXPECT_EQ(rig.audio.playbackGeneration(), 1u);
    ASSERT_NE(rig.audio.current(), nullptr);
    EXPECT_TRUE(rig.audio.current()->isPlaying());
    // Once read, it is kept: the file going away changes nothing.
    const AudioPlayer* first = rig.audio.current();
    fs::remove(folder / "interface-swap.wav");
    rig.later();
    rig.play(InterfaceSoundCue::swap);
    EXPECT_EQ(rig.audio.current(), first);
    EXPECT_EQ(rig.audio.playbackGeneration(), 2u);
}

TEST(InterfaceAudio, MissingOrBrokenFilesLeaveTheirCuesSilent) {
    TemporaryFolder folder;
    fs::copy_file(resources / "interface-swap.wav", folder / "interface-swap.wav");
    writeText(folder / "interface-open.wav", "not a sound");
    LogCapture log;
    Rig rig(Json::object(), {"quillabode"}, folder.path());
    // The file is read on this request, and one that cannot be decoded is logged by name.
    EXPECT_NE(rig.audio.player("interface-swap"), nullptr);
    EXPECT_EQ(rig.audio.player("interface-open"), nullptr);
    EXPECT_EQ(rig.audio.player("interface-rise"), nullptr);
    EXPECT_TRUE(log.contains("interface-open.wav"));

    rig.play(InterfaceSoundCue::open);
    EXPECT_EQ(rig.audio.playbackGeneration(), 0u);
    // A cue without a sound must not count as played: the swap below comes at the same instant and
    // would otherwise be debounced.
    EXPECT_EQ(rig.audio.gate().lastPlayed, std::nullopt);
    rig.play(InterfaceSoundCue::swap);
    EXPECT_EQ(rig.audio.currentCue(), InterfaceSoundCue::swap);
}

TEST(InterfaceAudio, TheTestFlagTheSwitchAndVolumeZeroRefuseEveryCue) {
    // The flag comes from the command line and the other two refusals from stored settings, but
    // they have to look the same: no generation, no cue, no gate time and no voice.
    Rig muted(Json::object(), {"quillabode", "--mute-interface-for-testing"});
    Rig off(Json{{"collection.interfaceSounds", false}});
    Rig quiet(Json{{"collection.interfaceSoundVolume", 0}});
    EXPECT_TRUE(muted.audio.silent());
    for (Rig* rig : {&muted, &off, &quiet}) {
        for (InterfaceSoundCue cue : allInterfaceSoundCues)
            rig->play(cue);
        EXPECT_EQ(rig->audio.playbackGeneration(), 0u);
        EXPECT_EQ(rig->audio.currentCue(), std::nullopt);
        EXPECT_EQ(rig->audio.gate().lastPlayed, std::nullopt);
        EXPECT_EQ(rig->output.mixer().voiceCount(), 0u);
    }
    // The switch comes back on: sounds play again.
    off.audio.setEnabled(true);
    // No wait is needed here, since the refused cues never set the gate's last time.
    off.play(InterfaceSoundCue::open);
    EXPECT_TRUE(off.player("interface-open").isPlaying());
}

TEST(InterfaceAudio, ACharacterVolumeNotAboveZeroChangesNothing) {
    Rig rig;
    rig.play(InterfaceSoundCue::swap);
    const auto generation = rig.audio.playbackGeneration();
    rig.later();
    // NaN compares false with everything, so the rule has to be "not above zero" rather than "zero
    // or below" for it to be refused too.
    for (double volume : {0.0, -1.0, notANumber}) {
        rig.play(InterfaceSoundCue::vidaComplete, volume);
        EXPECT_EQ(rig.audio.playbackGeneration(), generation);
        EXPECT_EQ(rig.audio.currentCue(), InterfaceSoundCue::swap);
        EXPECT_TRUE(rig.player("interface-swap").isPlaying());
        EXPECT_FALSE(rig.audio.hasPendingStart());
    }
}

TEST(InterfaceAudio, PanFollowsTheCharactersSideOfItsScreen) {
    struct Case {
        std::optional<Point> position;
        std::optional<Rect> screen;
        double pan;
    };
    // Pan is 0.3 * (2 * (x - left edge) / width - 1), held within ±0.3. For x = 1080 on a width of
    // 1440 that is 0.3 * 0.5 = 0.15. A screen of zero width gives 0, where the formula would
    // divide by zero, and so does a missing position or screen.
    const std::vector<Case> cases = {
        {Point{0, 300}, screen, -0.3},
        {Point{720, 300}, screen, 0},
        {Point{1440, 300}, screen, 0.3},
        {Point{1080, 300}, screen, 0.15},
        {Point{-500, 300}, screen, -0.3},
        {Point{1440, 0}, Rect(1440, 0, 1000, 800), -0.3}, // left edge of a second screen
        {Point{0, 300}, Rect(0, 0, 0, 900), 0},
        {std::nullopt, screen, 0},
        {Point{0, 300}, std::nullopt, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(InterfaceAudio::pan(c.position, c.screen), c.pan);
}

TEST(InterfaceAudio, ACharacterAtTheLeftEdgeSoundsLouderOnTheLeft) {
    Rig rig;
    rig.play(InterfaceSoundCue::swap, 1, Point{0, 300});
    EXPECT_DOUBLE_EQ(rig.player("interface-swap").pan(), -0.3);
    rig.output.render(0.2);
    const double left = rig.output.rms(0);
    const double right = rig.output.rms(1);
    // Makes sure there is sound on the quieter side before dividing by it.
    EXPECT_GT(right, 0.005);
    // The mixer's equal-power angle for a pan of -0.3; cosine over sine is about 1.632, the left
    // level over the right.
    const double theta = 0.7 * std::numbers::pi / 4;
    EXPECT_NEAR(left / right, std::cos(theta) / std::sin(theta), 1e-3);
}

TEST(InterfaceAudio, VolumesMultiply) {
    Rig rig(Json{{"collection.interfaceSoundVolume", 0.5}});
    rig.play(InterfaceSoundCue::dodiNeedsYou, 0.65);
    // The stored 0.5 times the character's 0.65 gives 0.325.
    EXPECT_DOUBLE_EQ(rig.player("dodi-needs-you").volume(), 0.5 * 0.65);
    rig.later();
    // Stopping first lets the next sound start at once, as nothing is left to fade.
    rig.audio.stop();
    rig.play(InterfaceSoundCue::swap, 3); // capped at 1
    EXPECT_EQ(rig.audio.currentCharacterVolume(), 1);
    EXPECT_DOUBLE_EQ(rig.player("interface-swap").volume(), 0.5);
}

TEST(InterfaceAudio, ANewSoundFadesTheOldOneFor12MillisecondsAndStartsAfter15) {
    Rig rig;
    // The start cue plays interface-rise, so that is the player to watch while it fades.
    rig.play(InterfaceSoundCue::start);
    rig.output.render(0.03);
    rig.later();
    rig.play(InterfaceSoundCue::open);
    EXPECT_TRUE(rig.audio.hasPendingStart());
    // The cue changes at once, but current() stays on the fading player until the new one starts.
    EXPECT_EQ(rig.audio.currentCue(), InterfaceSoundCue::open);
    EXPECT_EQ(rig.audio.current(), rig.audio.player("interface-rise"));
    EXPECT_FALSE(rig.player("interface-open").isPlaying());

    // Nothing has been rendered since the new cue, so the gain is still the full 0.4. It must be
    // above zero after 11 ms of output and exactly zero after 12.
    EXPECT_DOUBLE_EQ(rig.player("interface-rise").currentGain(), 0.4);
    rig.output.render(0.011);
    EXPECT_GT(rig.player("interface-rise").currentGain(), 0.0);
    rig.output.render(0.001);
    EXPECT_EQ(rig.output.peak(rig.output.frames() - 1, rig.output.frames()), 0.0);
    EXPECT_EQ(rig.player("interface-rise").currentGain(), 0.0);

    // Now the timer: 14 ms is too early, and 1 ms more completes the 15. The 3 ms between the end
    // of the fade and the start keep the two sounds from overlapping.
    rig.scheduler.advance(0.014);
    EXPECT_FALSE(rig.player("interface-open").isPlaying());
    rig.scheduler.advance(0.001);
    EXPECT_FALSE(rig.audio.hasPendingStart());
    EXPECT_TRUE(rig.player("interface-open").isPlaying());
    EXPECT_FALSE(rig.player("interface-rise").isPlaying());
    EXPECT_EQ(rig.audio.current(), rig.audio.player("interface-open"));
    EXPECT_DOUBLE_EQ(rig.player("interface-open").volume(), 0.4);
}

TEST(InterfaceAudio, AStopWithinTheDelayPreventsTheStart) {
    Rig rig;
    rig.play(InterfaceSoundCue::start);
    rig.later();
    rig.play(InterfaceSoundCue::open);
    // Only 10 of the 15 ms have passed, so the start is still pending; the 0.1 s after the stop
    // goes well beyond its due time.
    rig.scheduler.advance(0.01);
    rig.audio.stop();
    rig.scheduler.advance(0.1);
    EXPECT_FALSE(rig.player("interface-open").isPlaying());
    EXPECT_FALSE(rig.player("interface-rise").isPlaying());
    EXPECT_EQ(rig.audio.current(), nullptr);
    EXPECT_EQ(rig.audio.currentCue(), std::nullopt);
    EXPECT_EQ(rig.audio.currentCharacterVolume(), 1);
    // The gate was reset: the next sound is not debounced.
    rig.play(InterfaceSoundCue::close);
    EXPECT_TRUE(rig.player("interface-close").isPlaying());
}

TEST(InterfaceAudio, TheLatestPlayWinsOverAnEarlierDelayedStart) {
    Rig rig;
    rig.play(InterfaceSoundCue::start);
    rig.later();
    rig.play(InterfaceSoundCue::open);
    // The breathing completion is never debounced, so it can follow at once.
    rig.play(InterfaceSoundCue::vidaComplete, 0.5);
    // Both delays are over by now, so an earlier start that had not been dropped would show as
    // interface-open playing.
    rig.scheduler.advance(0.05);
    EXPECT_FALSE(rig.player("interface-open").isPlaying());
    EXPECT_TRUE(rig.player("vida-complete").isPlaying());
    EXPECT_EQ(rig.audio.currentCue(), InterfaceSoundCue::vidaComplete);
    EXPECT_DOUBLE_EQ(rig.player("vida-complete").volume(), 0.4 * 0.5);
}

TEST(InterfaceAudio, SetVolume) {
    Rig rig;
    rig.play(InterfaceSoundCue::complete);
    rig.output.render(0.01);
    rig.audio.setVolume(0.8);
    EXPECT_EQ(rig.defaults.number(InterfaceAudio::volumeKey), 0.8);
    EXPECT_DOUBLE_EQ(rig.player("interface-complete").volume(), 0.8);

    // Clamping comes before storing, so the settings hold 1 and not 1.7.
    rig.audio.setVolume(1.7);
    EXPECT_EQ(rig.audio.volume(), 1);
    EXPECT_EQ(rig.defaults.number(InterfaceAudio::volumeKey), 1);

    // Neither value is finite, and both the volume and the store must stay at 1.
    rig.audio.setVolume(notANumber);
    rig.audio.setVolume(std::numeric_limits<double>::infinity());
    EXPECT_EQ(rig.audio.volume(), 1);
    EXPECT_EQ(rig.defaults.number(InterfaceAudio::volumeKey), 1);

    // Zero is stored like other volumes, but it also ends the sound and forgets the cue.
    rig.audio.setVolume(0);
    EXPECT_EQ(rig.defaults.number(InterfaceAudio::volumeKey), 0);
    EXPECT_FALSE(rig.player("interface-complete").isPlaying());
    EXPECT_EQ(rig.audio.current(), nullptr);
    EXPECT_EQ(rig.audio.currentCue(), std::nullopt);
}

TEST(InterfaceAudio, AVolumeChangeRampsThePlayingSoundOver20Milliseconds) {
    Rig rig;
    rig.play(InterfaceSoundCue::complete);
    rig.output.render(0.005);
    rig.audio.setVolume(0.8);
    const AudioPlayer& player = rig.player("interface-complete");
    // volume() gives the new target at once, while currentGain() follows the ramp as output is
    // rendered: from 0.4 to 0.8 in 20 ms, so 0.6 after 10 ms.
    EXPECT_DOUBLE_EQ(player.currentGain(), 0.4);
    rig.output.render(0.01);
    EXPECT_NEAR(player.currentGain(), 0.6, 1e-9);
    rig.output.render(0.01);
    EXPECT_DOUBLE_EQ(player.currentGain(), 0.8);
}

TEST(InterfaceAudio, SetCharacterVolumeFollowsOnlyTheCurrentCue) {
    Rig rig;
    rig.audio.setCharacterVolume(0.5, InterfaceSoundCue::vidaComplete); // nothing playing: ignored
    EXPECT_EQ(rig.audio.currentCharacterVolume(), 1);

    rig.play(InterfaceSoundCue::vidaComplete, 0.5);
    // A change meant for another cue, or a NaN volume, is dropped, so 0.5 stays.
    rig.audio.setCharacterVolume(0.9, InterfaceSoundCue::open);
    rig.audio.setCharacterVolume(notANumber, InterfaceSoundCue::vidaComplete);
    EXPECT_EQ(rig.audio.currentCharacterVolume(), 0.5);

    rig.audio.setCharacterVolume(0.25, InterfaceSoundCue::vidaComplete);
    EXPECT_EQ(rig.audio.currentCharacterVolume(), 0.25);
    // The default 0.4 times 0.25 gives 0.1, applied to the sound already playing.
    EXPECT_DOUBLE_EQ(rig.player("vida-complete").volume(), 0.1);

    // Unlike a new play at volume zero, which is refused and leaves the current sound alone, this
    // stops it.
    rig.audio.setCharacterVolume(0, InterfaceSoundCue::vidaComplete);
    EXPECT_FALSE(rig.player("vida-complete").isPlaying());
    EXPECT_EQ(rig.audio.currentCue(), std::nullopt);
}

TEST(InterfaceAudio, TheControllersRequestAppliesTheBreathingGuidesRules) {
    Rig rig;
    const InterfaceSoundActor vida{"vida", Point{0, 300}, screen};
    // While a session runs with its voice on, a swap for the focused character is held back.
    BreathingGuideSoundState aloud{.sessionRunning = true, .voice = true, .volume = 0.6};
    playInterfaceSound(rig.audio, InterfaceSoundCue::swap, false, "vida", vida, aloud);
    EXPECT_EQ(rig.audio.currentCue(), std::nullopt);

    // A muted guide silences the open cue too, unless the third argument is true; the sound then
    // plays with the pan taken from the actor's position, -0.3 at the left edge.
    BreathingGuideSoundState muted{.muted = true, .volume = 0.6};
    playInterfaceSound(rig.audio, InterfaceSoundCue::open, false, "vida", vida, muted);
    EXPECT_EQ(rig.audio.currentCue(), std::nullopt);
    playInterfaceSound(rig.audio, InterfaceSoundCue::open, true, "vida", vida, muted);
    EXPECT_EQ(rig.audio.currentCue(), InterfaceSoundCue::open);
    EXPECT_DOUBLE_EQ(rig.player("interface-open").pan(), -0.3);

    // The completion chime of a muted guide has volume 0: nothing changes, the open sound plays on.
    rig.later();
    playInterfaceSound(rig.audio, InterfaceSoundCue::vidaComplete, false, "vida", vida, muted);
    EXPECT_EQ(rig.audio.currentCue(), InterfaceSoundCue::open);
    EXPECT_TRUE(rig.player("interface-open").isPlaying());

    // No focused character: nothing.
    rig.later();
    playInterfaceSound(rig.audio, InterfaceSoundCue::swap, false, std::nullopt, vida, {});
    EXPECT_EQ(rig.audio.currentCue(), InterfaceSoundCue::open);
}
