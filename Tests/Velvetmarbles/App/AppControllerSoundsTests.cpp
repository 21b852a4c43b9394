#include "AppRig.hpp"

#include "Audio/AudioMixer.hpp"
#include "Audio/InterfaceAudio.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Settings/SettingsModel.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// A rig whose interface audio plays the real cue files into a buffer.
struct SoundRig : AppRig {
    SoundRig() { neighbours.soundResources = std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources"; }

    InterfaceAudio& audio() { return *neighbours.audio; }
    BufferAudioOutput& output() { return neighbours.audioOutput(); }

    /// Turns the sounds off and on again: the switch says so with the `open` cue.
    void switchSoundsOn() {
        controller->toggleInterfaceSounds();
        ASSERT_FALSE(audio().enabled());
        controller->toggleInterfaceSounds();
    }
};

} // namespace

TEST(AppControllerSounds, TheSwitchStoresItsStateAndSoundsOnlyWhenTurnedOn) {
    SoundRig rig;
    auto& controller = rig.launch();

    controller.toggleInterfaceSounds();
    EXPECT_FALSE(rig.audio().enabled());
    EXPECT_EQ(rig.defaults.boolean("collection.interfaceSounds"), false);
    EXPECT_EQ(rig.audio().currentCue(), std::nullopt);

    controller.toggleInterfaceSounds();
    EXPECT_TRUE(rig.audio().enabled());
    EXPECT_EQ(rig.defaults.boolean("collection.interfaceSounds"), true);
    EXPECT_EQ(rig.audio().currentCue(), InterfaceSoundCue::open);

    // Off again: the sound that plays fades out at once.
    controller.toggleInterfaceSounds();
    EXPECT_EQ(rig.audio().currentCue(), std::nullopt);
    rig.output().render(0.05);
    EXPECT_EQ(rig.output().peak(rig.output().frames() / 2, rig.output().frames()), 0);
}

TEST(AppControllerSounds, ACharacterAtTheLeftEdgeSoundsFromTheLeft) {
    SoundRig rig;
    rig.launch();
    // The light stands at the left edge of the 1440-point screen.
    rig.neighbours.lightPanel->setFrame(Rect(0, 40, 120, 200));
    rig.switchSoundsOn();
    ASSERT_EQ(rig.audio().currentCue(), InterfaceSoundCue::open);

    rig.output().render(0.3);
    const double left = rig.output().rms(0), right = rig.output().rms(1);
    ASSERT_GT(right, 0);
    EXPECT_GT(left, right);
    // The pan follows the art's bottom middle on the screen's visible frame, as the geometry gives it.
    const auto place = rig.controller->geometry("zozed");
    const double pan = InterfaceAudio::pan(DesktopLayout::anchor(place.frame, place.artwork), Rect(0, 0, 1440, 875));
    EXPECT_LT(pan, -0.2);
    const auto gains = AudioMixer::panGains(pan);
    EXPECT_NEAR(left / right, gains.left / gains.right, 0.01);
}

TEST(AppControllerSounds, TheBreathingGuidesStateReachesTheGate) {
    SoundRig rig;
    auto& controller = rig.launch();

    // While the guide breathes aloud, nothing sounds, whoever acts.
    rig.neighbours.vida->sound = BreathingGuideSoundState{true, false, true, false, 1};
    rig.switchSoundsOn();
    EXPECT_EQ(rig.audio().currentCue(), std::nullopt);

    // The guide itself, muted, acting: its own cues stay quiet…
    rig.neighbours.vida->sound = BreathingGuideSoundState{false, true, true, true, 1};
    rig.neighbours.library->model().onUse("vida");
    ASSERT_EQ(controller.host()->activeID(), "vida");
    rig.switchSoundsOn();
    EXPECT_EQ(rig.audio().currentCue(), std::nullopt);

    // …while another character's open sounds.
    rig.neighbours.library->model().onUse("zozed");
    rig.switchSoundsOn();
    EXPECT_EQ(rig.audio().currentCue(), InterfaceSoundCue::open);
}

TEST(AppControllerSounds, HerCompletionChimeFollowsTheBreathingGuidesChanges) {
    struct Case {
        const char* name;
        bool stillCompleted;
        bool muted;
        bool keepsPlaying;
    };
    for (const auto& change : {Case{"completed, as loud", true, false, true}, Case{"muted", true, true, false},
                               Case{"a new session", false, false, false}}) {
        SCOPED_TRACE(change.name);
        SoundRig rig;
        rig.launch();
        auto& vida = *rig.neighbours.vida;
        const Date start = rig.scheduler.now();
        vida.breathing.start(start);
        vida.breathing.tick(Date{start.secondsSinceReferenceDate + 3600});
        ASSERT_EQ(vida.breathing.status(), BreathingStatus::completed);
        vida.onSoundAction(InterfaceSoundCue::vidaComplete);
        ASSERT_EQ(rig.audio().currentCue(), InterfaceSoundCue::vidaComplete);

        vida.sound.muted = change.muted;
        if (!change.stillCompleted) vida.breathing.reset();
        vida.onChange();

        EXPECT_EQ(rig.audio().currentCue() == InterfaceSoundCue::vidaComplete, change.keepsPlaying);
    }

    // Another character's sound is not hers to stop.
    SoundRig rig;
    rig.launch();
    rig.switchSoundsOn();
    rig.neighbours.vida->onChange();
    EXPECT_EQ(rig.audio().currentCue(), InterfaceSoundCue::open);
}

TEST(AppControllerSounds, ThePersonalInternsBoxClearsTheWayAndSoundsOnlyWhenHeIsSilent) {
    struct Case {
        const char* name;
        bool voiceMuted;
        bool boxVisible;
        std::optional<InterfaceSoundCue> heard;
    };
    for (const auto& box :
         {Case{"silent, opening", true, false, InterfaceSoundCue::open},
          Case{"silent, already open", true, true, std::nullopt}, Case{"speaking, opening", false, false, std::nullopt},
          Case{"speaking, already open", false, true, std::nullopt}}) {
        SCOPED_TRACE(box.name);
        SoundRig rig;
        auto& controller = rig.launch();
        controller.settingsModel().onUse("intern-orlek");
        ASSERT_EQ(controller.active(), "intern-orlek");
        rig.scheduler.advance(1);
        rig.audio().stop();
        auto& intern = *rig.neighbours.intern;
        intern.voiceMuted = box.voiceMuted;
        intern.controlsVisible = box.boxVisible;
        // His voice stops whatever was sounding.
        if (!box.voiceMuted) rig.switchSoundsOn();
        rig.scheduler.advance(1);
        rig.log.clear();

        intern.onWillShowControls();

        EXPECT_EQ(rig.audio().currentCue(), box.heard);
        // Nothing of ours covers his box: the settings window goes, and the quick actions with it.
        EXPECT_TRUE(rig.log.contains("library.orderOut")) << rig.log.text();
    }
}

TEST(AppControllerSounds, TheSettingsWindowsSoundsKeepTheControllersRules) {
    SoundRig rig;
    auto& controller = rig.launch();
    auto& model = rig.neighbours.library->model();
    const auto soundsOnFromTheWindow = [&] {
        model.onSounds(false);
        ASSERT_FALSE(rig.audio().enabled());
        model.onSounds(true);
    };

    // While the guide breathes aloud, neither the switch nor "Try sound" is heard.
    rig.neighbours.vida->sound = BreathingGuideSoundState{true, false, true, false, 1};
    soundsOnFromTheWindow();
    EXPECT_EQ(rig.audio().currentCue(), std::nullopt);
    model.onPreview();
    EXPECT_EQ(rig.audio().currentCue(), std::nullopt);

    // The muted guide acting: the switch's "open" stays quiet, the preview sounds.
    rig.neighbours.vida->sound = BreathingGuideSoundState{false, true, true, true, 1};
    model.onUse("vida");
    ASSERT_EQ(controller.host()->activeID(), "vida");
    soundsOnFromTheWindow();
    EXPECT_EQ(rig.audio().currentCue(), std::nullopt);
    rig.scheduler.advance(2); // past the sound gate
    model.onPreview();
    EXPECT_EQ(rig.audio().currentCue(), InterfaceSoundCue::swap);
}
