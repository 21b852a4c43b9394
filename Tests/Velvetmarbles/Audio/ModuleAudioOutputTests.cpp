/*
 * Plays interface cues through the audio module where no sound can come out, once without a sound
 * server and once without the module file. Each test puts InterfaceAudio on top of a
 * ModuleAudioOutput, plays a cue, lets the Qt event loop run, and then checks that the output is
 * unavailable and that the log says so in plain words.
 */
#include "Audio/InterfaceAudio.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/ModuleAudioOutput.hpp"
#include "Platform/QtScheduler.hpp"

#include "TestSupport.hpp"

#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// Before Qt Multimedia first looks for devices: a sound server that does not exist, so this
// program sees a computer without audio whatever the machine it runs on has.
class WithoutSoundServer final : public ::testing::Environment {
public:
    // The last argument replaces a value already set, so a server named in the caller's
    // environment is not used.
    void SetUp() override { ::setenv("PULSE_SERVER", "unix:/nonexistent/quillabode-no-sound-server", 1); }
};
// Registered while globals are initialised, before the tests are run; GoogleTest then owns the
// object and deletes it.
[[maybe_unused]] const auto* const withoutSoundServer = ::testing::AddGlobalTestEnvironment(new WithoutSoundServer);

} // namespace

TEST(ModuleAudioOutput, WithoutASoundServerEverythingIsSilentNothingWaitsAndThatIsSaidOnce) {
    LogCapture log;
    ::testing::internal::CaptureStderr();
    ModuleAudioOutput output(QUILLABODE_AUDIO_MODULE);
    EXPECT_FALSE(output.isAvailable());
    // The mixer still has its rate with no device behind it.
    EXPECT_EQ(output.mixer().sampleRate(), 48000);

    MemorySettingsStore defaults;
    QtScheduler scheduler;
    SystemClock clock;
    InterfaceAudio audio(defaults, output, scheduler, clock, {"quillabode"},
                         std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources");
    audio.play(InterfaceSoundCue::swap, Point{0, 300}, Rect(0, 0, 1440, 900), false, false, 1);
    // The cue counts as current even though nobody can hear it.
    EXPECT_EQ(audio.currentCue(), InterfaceSoundCue::swap);
    QTest::qWait(120);
    audio.play(InterfaceSoundCue::open, Point{0, 300}, Rect(0, 0, 1440, 900), false, false, 1);
    QTest::qWait(50);
    audio.stop();
    EXPECT_FALSE(output.isAvailable());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Capturing swallowed this text, so it is printed again for whoever reads the test's output.
    std::cerr << printed;
    // In plain words, once, and not Qt Multimedia's own connection failure.
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "Sounds are off: no sound server (PulseAudio or PipeWire) answers on this system."});
    EXPECT_EQ(printed.find("pa_context_connect"), std::string::npos) << printed;
}

TEST(ModuleAudioOutput, WithoutTheModuleEverythingIsSilentWithALine) {
    LogCapture log;
    ModuleAudioOutput output(std::filesystem::path(QUILLABODE_TEST_DATA) / "no-such-audio-module.so");
    MemorySettingsStore defaults;
    QtScheduler scheduler;
    SystemClock clock;
    InterfaceAudio audio(defaults, output, scheduler, clock, {"quillabode"},
                         std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources");
    // Nothing is loaded before a sound.
    EXPECT_FALSE(log.contains("audio module"));
    audio.play(InterfaceSoundCue::swap, Point{0, 300}, Rect(0, 0, 1440, 900), false, false, 1);
    // The line comes some time after the sound was asked for. The wait keeps events running and
    // ends as soon as the line appears, or fails after 30 seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.contains("Interface sounds are silent: the audio module could not be loaded"); }, 30000));
    EXPECT_FALSE(output.isAvailable());
    audio.stop();
}
