/*
 * Checks that WAV bytes become float samples between -1 and 1, or are refused with a specific
 * error. Most inputs are built in memory: a WavSpec describes the header, makeWav wraps it around
 * raw sample bytes, and the decoder's result or the error caught by errorOf is compared. Two
 * recorded files and files written to a temporary folder cover loading from disk, with and without
 * a target rate.
 */
#include "Audio/WavDecoder.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// WAV numbers are little-endian, so the low byte goes first; put32 keeps the same order by writing
// its low half first.
void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// The cases use designated initializers, which must follow the order of declaration, so moving a
// field here breaks them.
struct WavSpec {
    std::uint16_t code = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    bool extensible = false;
    std::uint16_t extensibleCode = 1;
    // A negative value means the block align is computed from channels and bits. The wider signed
    // type leaves room for that marker beside every 16-bit value.
    std::int64_t blockAlignOverride = -1;
};

/// A WAV file around the raw sample bytes, written by hand so each field can be bent. The extra
/// chunk goes before the data chunk.
std::string makeWav(const WavSpec& spec, const std::string& sampleBytes, const std::string& extraChunk = {}) {
    std::string fmt;
    // Stereo 16-bit gives 2 * 16 / 8 = 4 bytes a frame. The division drops remainders, so 12-bit
    // mono would give 1, which is why that case overrides it with 2.
    const std::uint16_t blockAlign = spec.blockAlignOverride >= 0
                                         ? static_cast<std::uint16_t>(spec.blockAlignOverride)
                                         : static_cast<std::uint16_t>(spec.channels * spec.bits / 8);
    put16(fmt, spec.extensible ? 0xFFFE : spec.code);
    put16(fmt, spec.channels);
    put32(fmt, spec.rate);
    put32(fmt, spec.rate * blockAlign);
    put16(fmt, blockAlign);
    put16(fmt, spec.bits);
    if (spec.extensible) {
        // Counts the extension bytes that follow: 2 for the bits, 4 for the next field, 2 for the
        // code and 14 for the tail. Change it together with them.
        put16(fmt, 22);
        put16(fmt, spec.bits);
        put32(fmt, spec.channels == 2 ? 3 : 4);
        put16(fmt, spec.extensibleCode);
        const unsigned char tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        fmt.append(reinterpret_cast<const char*>(tail), sizeof tail);
    }
    std::string body = "WAVE";
    body += "fmt ";
    put32(body, static_cast<std::uint32_t>(fmt.size()));
    body += fmt;
    body += extraChunk;
    body += "data";
    // No pad byte is added after an odd number of sample bytes. The 8-bit and 24-bit cases end
    // that way, with 3 and 9 bytes, and must still decode.
    put32(body, static_cast<std::uint32_t>(sampleBytes.size()));
    body += sampleBytes;
    std::string file = "RIFF";
    // The size counts everything after itself, from "WAVE" on, and so leaves out the 8 bytes of
    // "RIFF" and the size field.
    put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

std::string int16Samples(const std::vector<std::int16_t>& values) {
    std::string out;
    for (auto v : values)
        put16(out, static_cast<std::uint16_t>(v));
    return out;
}

WavError errorOf(const std::string& bytes) {
    try {
        WavDecoder::decode(bytes);
    } catch (const WavDecodeError& error) {
        return error.error();
    }
    // Reached when decoding succeeds. The returned value is one that no row of the bad file table
    // expects, so the comparison fails as well.
    ADD_FAILURE() << "decoded without an error";
    return WavError::unreadable;
}

} // namespace

TEST(WavDecoder, EveryEncodingDecodesToTheSameValues) {
    // Full scale negative, half scale positive, silence: in each encoding.
    struct Case {
        const char* name;
        WavSpec spec;
        std::string bytes;
    };
    auto floatBytes = [] {
        std::string out;
        for (float f : {-1.0f, 0.5f, 0.0f}) {
            std::uint32_t raw;
            std::memcpy(&raw, &f, 4);
            put32(out, raw);
        }
        return out;
    };
    auto doubleBytes = [] {
        std::string out;
        for (double d : {-1.0, 0.5, 0.0}) {
            std::uint64_t raw;
            std::memcpy(&raw, &d, 8);
            // The low word goes first, to match the byte order of the file.
            put32(out, static_cast<std::uint32_t>(raw));
            put32(out, static_cast<std::uint32_t>(raw >> 32));
        }
        return out;
    };
    // 8-bit samples are unsigned around 128, so 0xC0 gives (192 - 128) / 128 = 0.5. The wider
    // integers are signed: in 24-bit, the bytes 00 00 40 read as 0x400000, and divided by 0x800000
    // that is 0.5. The byte strings use character lists because a plain literal would end at its
    // first zero byte.
    const std::vector<Case> cases = {
        {"8-bit", {.bits = 8}, std::string{'\x00', '\xC0', '\x80'}},
        {"16-bit", {.bits = 16}, int16Samples({-32768, 16384, 0})},
        {"24-bit", {.bits = 24}, std::string{'\x00', '\x00', '\x80', '\x00', '\x00', '\x40', '\x00', '\x00', '\x00'}},
        {"32-bit",
         {.bits = 32},
         [] {
             std::string out;
             put32(out, 0x80000000u);
             put32(out, 0x40000000u);
             put32(out, 0);
             return out;
         }()},
        {"float", {.code = 3, .bits = 32}, floatBytes()},
        {"double", {.code = 3, .bits = 64}, doubleBytes()},
        {"extensible 24-bit",
         {.bits = 24, .extensible = true},
         std::string{'\x00', '\x00', '\x80', '\x00', '\x00', '\x40', '\x00', '\x00', '\x00'}},
        {"extensible float", {.bits = 32, .extensible = true, .extensibleCode = 3}, floatBytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioClip clip = WavDecoder::decode(makeWav(c.spec, c.bytes));
        EXPECT_EQ(clip.channels, 1);
        EXPECT_EQ(clip.sampleRate, 48000);
        // Fatal on a mismatch, since the lines below index three samples.
        ASSERT_EQ(clip.samples.size(), 3u);
        EXPECT_FLOAT_EQ(clip.samples[0], -1.0f);
        EXPECT_FLOAT_EQ(clip.samples[1], 0.5f);
        EXPECT_FLOAT_EQ(clip.samples[2], 0.0f);
    }
}

TEST(WavDecoder, StereoStaysInterleavedAndOddChunksAreSkipped) {
    // Odd size, so one pad byte follows.
    const std::string list = std::string("LIST\x03\x00\x00\x00", 8) + std::string("abc\0", 4);
    // Four values over two channels make 2 frames, and 8192 / 32768 gives 0.25. If the pad byte of
    // the extra chunk were not skipped, the data chunk would be looked for one byte too early.
    const AudioClip clip =
        WavDecoder::decode(makeWav({.channels = 2, .rate = 22050}, int16Samples({16384, -16384, 8192, 0}), list));
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.sampleRate, 22050);
    EXPECT_EQ(clip.frames(), 2u);
    EXPECT_EQ(clip.samples, (std::vector<float>{0.5f, -0.5f, 0.25f, 0.0f}));
}

TEST(WavDecoder, FloatSamplesOutsideTheRangeAreTamed) {
    std::string bytes;
    for (float f : {2.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        std::uint32_t raw;
        std::memcpy(&raw, &f, 4);
        put32(bytes, raw);
    }
    const AudioClip clip = WavDecoder::decode(makeWav({.code = 3, .bits = 32}, bytes));
    // Values beyond full scale are clamped to it, and NaN becomes silence, so it cannot spread
    // into later mixing.
    EXPECT_EQ(clip.samples, (std::vector<float>{1.0f, -1.0f, 0.0f}));
}

TEST(WavDecoder, FilesWrittenBySoxDecode) {
    const std::string folder = std::string(QUILLABODE_TEST_DATA) + "/Audio/";
    // sox writes 24-bit as the extensible format with a "fact" chunk.
    const AudioClip stereo = WavDecoder::load(folder + "stereo-24bit-44100.wav");
    EXPECT_EQ(stereo.channels, 2);
    EXPECT_EQ(stereo.sampleRate, 44100);
    EXPECT_EQ(stereo.frames(), 882u);
    // Left is a 440 Hz sine at half scale: its peak is close to 0.5.
    float peak = 0;
    // Samples are interleaved, so the left channel sits at the even indexes.
    for (std::size_t i = 0; i < stereo.frames(); ++i)
        peak = std::max(peak, std::abs(stereo.samples[2 * i]));
    EXPECT_NEAR(peak, 0.5, 0.01);

    const AudioClip mono = WavDecoder::load(folder + "mono-float-96000.wav");
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.sampleRate, 96000);
    EXPECT_EQ(mono.frames(), 1920u);
    // Sample 24 is a quarter of a cycle into a sine that starts at zero, which makes a full cycle
    // 96 samples, or 1000 Hz at this rate.
    EXPECT_NEAR(mono.samples[24], 0.5, 1e-3); // the first peak of the sine
}

TEST(WavDecoder, BadFilesAreRefusedWithTheirReason) {
    const std::string good = makeWav({}, int16Samples({1, 2, 3, 4}));
    // The data chunk still announces 8 bytes, but only 5 are left.
    std::string truncated = good.substr(0, good.size() - 3);
    std::string noData = makeWav({}, "");
    // Renaming the chunk keeps all sizes valid, so the missing data chunk is the only thing wrong.
    noData.replace(noData.find("data"), 4, "junk");
    std::string notRiff = good;
    notRiff.replace(0, 4, "RIFX");

    struct Case {
        const char* name;
        std::string bytes;
        WavError expected;
    };
    // Each row aims at one reason. The false block align of 4 comes with 8 data bytes, a whole
    // multiple, so the mismatch with 16-bit mono is what is caught. The last row has one byte per
    // frame, so 8000 * 121 bytes last 121 seconds.
    const std::vector<Case> cases = {
        {"empty", "", WavError::notWave},
        {"not RIFF", notRiff, WavError::notWave},
        {"truncated data", truncated, WavError::malformed},
        {"no data chunk", noData, WavError::malformed},
        {"ADPCM", makeWav({.code = 2, .bits = 4}, std::string(8, '\0')), WavError::unsupportedEncoding},
        {"12-bit", makeWav({.bits = 12, .blockAlignOverride = 2}, std::string(4, '\0')), WavError::unsupportedEncoding},
        {"float 16-bit", makeWav({.code = 3, .bits = 16}, std::string(4, '\0')), WavError::unsupportedEncoding},
        {"unknown extensible", makeWav({.extensible = true, .extensibleCode = 2}, std::string(4, '\0')),
         WavError::unsupportedEncoding},
        {"three channels", makeWav({.channels = 3}, std::string(6, '\0')), WavError::unsupportedChannels},
        {"no channels", makeWav({.channels = 0, .blockAlignOverride = 2}, std::string(4, '\0')), WavError::malformed},
        {"4 kHz", makeWav({.rate = 4000}, std::string(4, '\0')), WavError::unsupportedRate},
        {"384 kHz", makeWav({.rate = 384000}, std::string(4, '\0')), WavError::unsupportedRate},
        {"block align lies", makeWav({.blockAlignOverride = 4}, std::string(8, '\0')), WavError::malformed},
        {"over two minutes", makeWav({.rate = 8000, .bits = 8}, std::string(8000 * 121, '\x80')), WavError::tooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.bytes), c.expected);
    }
}

TEST(WavDecoder, AMissingFileIsUnreadableAndEveryErrorHasASentence) {
    TemporaryFolder folder;
    try {
        WavDecoder::load(folder / "absent.wav");
        FAIL() << "loaded a missing file";
    } catch (const WavDecodeError& error) {
        EXPECT_EQ(error.error(), WavError::unreadable);
        EXPECT_STREQ(error.what(), "The sound file could not be read.");
    }
    // This list is written by hand, so a new error value has to be added here to have its sentence
    // checked.
    for (auto e : {WavError::notWave, WavError::malformed, WavError::unsupportedEncoding, WavError::unsupportedChannels,
                   WavError::unsupportedRate, WavError::tooLong})
        EXPECT_FALSE(describe(e).empty());
}

TEST(WavDecoder, LoadingAtARateResamples) {
    TemporaryFolder folder;
    std::vector<std::int16_t> values(2205, 8192); // 0.1 s at 22 050 Hz
    writeText(folder / "tone.wav", makeWav({.rate = 22050}, int16Samples(values)));
    const AudioClip clip = WavDecoder::load(folder / "tone.wav", 48000);
    EXPECT_EQ(clip.sampleRate, 48000);
    // The length in time is kept: 2205 * 48000 / 22050 = 4800 frames.
    EXPECT_EQ(clip.frames(), 4800u);
}
