// The recorder's microphone over an input device double: the WAV it writes, its meter and its "not available"
// state. The real device through PulseAudio is checked in the null-sink tests.
#include "Intern/MicrophoneCapture.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// An input device driven by hand: start keeps the capture's callback in deliver, and the test
// calls it with samples as a device would. Samples put in heldUntilStop arrive during stop itself,
// the last moment at which the capture can still receive any.
class FakeInput final : public AudioInputDevice {
public:
    bool available = true;
    bool starts = true;
    int stops = 0;
    Samples deliver;
    std::vector<std::int16_t> heldUntilStop;

    bool isAvailable() const override { return available; }
    bool start(Samples samples) override {
        // A refused start keeps no callback, so deliver stays empty.
        if (!starts) return false;
        deliver = std::move(samples);
        return true;
    }
    void stop() override {
        ++stops;
        // The held samples go out before the callback is dropped; calling an empty std::function
        // would throw, hence the check.
        if (deliver && !heldUntilStop.empty()) deliver(heldUntilStop.data(), heldUntilStop.size());
        deliver = nullptr;
    }
};

std::vector<unsigned char> readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first: 80 3E 00 00 gives 0x3E80 = 16000. The top byte is widened to
// unsigned before the shift, since a value of 0x80 or more would not fit a signed int. The caller
// makes sure that at + 3 is within the bytes.
std::uint32_t le32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// The capture owns the device, and input only points at it, staying null until the loader has run.
// The loader captures this, so the rig must stay where it was made. The capture is declared last
// and so is destroyed first, while its folder still exists.
struct CaptureRig {
    TemporaryFolder folder;
    std::filesystem::path file = folder / "intern-orlek-mic.wav";
    FakeInput* input = nullptr;
    MicrophoneCapture capture{[this] {
        auto device = std::make_unique<FakeInput>();
        input = device.get();
        return device;
    }};
    CaptureRig() { std::ofstream(file).flush(); }
};

} // namespace

TEST(MicrophoneCapture, WritesWhatTheDeviceDeliversAsSixteenKilohertzMonoWav) {
    CaptureRig rig;
    ASSERT_TRUE(rig.capture.start(rig.file));
    // At 16000 samples a second, 1600 samples last 0.1 s and the 800 held back bring the total to
    // 2400, or 0.15 s.
    const std::vector<std::int16_t> first(1600, 1000), rest(800, -2000);
    rig.input->deliver(first.data(), first.size());
    EXPECT_DOUBLE_EQ(rig.capture.currentTime(), 0.1);
    // Samples the device still held are written before the file is completed.
    rig.input->heldUntilStop = rest;
    rig.capture.stop();
    EXPECT_EQ(rig.input->stops, 1);
    EXPECT_DOUBLE_EQ(rig.capture.currentTime(), 0.15);

    const auto wav = readAll(rig.file);
    // A 44-byte header and 2400 samples of 2 bytes make 4844 bytes. This is an ASSERT because the
    // reads below index into the bytes unchecked.
    ASSERT_EQ(wav.size(), 44u + 2 * 2400);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(wav, 24), 16000u);
    EXPECT_EQ(wav[22], 1);  // one channel
    EXPECT_EQ(wav[34], 16); // bits per sample
    EXPECT_EQ(le32(wav, 40), 2u * 2400);
    // The last sample comes from the held block, so -2000 here shows that it was written, and
    // after the first block.
    std::int16_t last = 0;
    std::memcpy(&last, wav.data() + wav.size() - 2, 2);
    EXPECT_EQ(last, -2000);
    // A second stop has nothing to finish.
    rig.capture.stop();
    EXPECT_EQ(rig.input->stops, 1);
}

TEST(MicrophoneCapture, MetersEachPeriodBetweenTwoReadingsAndHoldsItWhenNothingCame) {
    CaptureRig rig;
    ASSERT_TRUE(rig.capture.start(rig.file));
    EXPECT_EQ(rig.capture.averagePower(), -160); // nothing yet
    // Full-scale square wave: 0 dB; a tenth of it: -20 dB.
    std::vector<std::int16_t> loud(800), quiet(800);
    // The negative range reaches one further than the positive, hence 32767 against -32768. 3277
    // is about a tenth of that, and 20 * log10(0.1) = -20.
    for (std::size_t i = 0; i < loud.size(); ++i) {
        loud[i] = i % 2 ? -32768 : 32767;
        quiet[i] = i % 2 ? -3277 : 3277;
    }
    rig.input->deliver(loud.data(), loud.size());
    EXPECT_NEAR(rig.capture.averagePower(), 0.0, 0.01);
    rig.input->deliver(quiet.data(), quiet.size());
    // A reading starts a new period: had the loud block still counted, the mean power of both
    // would give about -3 dB.
    EXPECT_NEAR(rig.capture.averagePower(), -20.0, 0.01);
    EXPECT_NEAR(rig.capture.averagePower(), -20.0, 0.01) << "a period without samples holds the last reading";
    const std::vector<std::int16_t> silence(800, 0);
    rig.input->deliver(silence.data(), silence.size());
    // Samples did come this time, all zero, so the last reading is not held. The logarithm of zero
    // has no finite value, and the meter gives its floor of -160.
    EXPECT_EQ(rig.capture.averagePower(), -160);
    // A new recording starts its meter afresh.
    rig.capture.stop();
    rig.input->deliver = nullptr;
    ASSERT_TRUE(rig.capture.start(rig.file));
    EXPECT_EQ(rig.capture.averagePower(), -160);
    EXPECT_EQ(rig.capture.currentTime(), 0);
}

TEST(MicrophoneCapture, SaysNotAvailableAndRecordsNothingWithoutAnInputDevice) {
    struct Case {
        const char* name;
        bool loaderGivesDevice;
        bool deviceAvailable;
        bool deviceStarts;
    };
    // Each case gets one step further before failing: no device from the loader, then a device
    // that is not available, then one that is available but whose start returns false.
    for (const Case& c : {Case{"no audio module", false, false, false}, Case{"no input device", true, false, false},
                          Case{"the device refuses to start", true, true, false}}) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto file = folder / "intern-orlek-mic.wav";
        std::ofstream(file).flush();
        int loads = 0;
        MicrophoneCapture capture([&]() -> std::unique_ptr<AudioInputDevice> {
            ++loads;
            if (!c.loaderGivesDevice) return nullptr;
            auto device = std::make_unique<FakeInput>();
            device->available = c.deviceAvailable;
            device->starts = c.deviceStarts;
            return device;
        });
        // In the third case the capture still calls itself available, as the refusal shows only
        // when start is called.
        EXPECT_EQ(capture.isAvailable(), c.deviceAvailable);
        EXPECT_FALSE(capture.start(file));
        EXPECT_EQ(capture.currentTime(), 0);
        EXPECT_EQ(std::filesystem::file_size(file), 0u) << "nothing written for a recording that never began";
        // Stopping after a failed start must do no harm, nor run the loader again.
        capture.stop();
        EXPECT_EQ(loads, 1) << "the module is looked for once";
    }
}

TEST(MicrophoneCapture, AMissingAudioModuleIsLoggedAndGivesNoDevice) {
    LogCapture log;
    TemporaryFolder folder;
    // The folder is new and empty, so the path names a file that does not exist.
    EXPECT_EQ(MicrophoneCapture::loadModuleInput(folder / "libquillabode-audio.so"), nullptr);
    EXPECT_TRUE(log.contains("The microphone is not available"));
}
