#include "FakeInternVoice.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/CustomerInternVoice.hpp"
#include "ManualScheduler.hpp"
#include "PocketsphinxRecognizer.hpp"
#include "PostedActions.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace quillabode {
namespace {

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

/// The sentence as 16 kHz mono samples: spoken by espeak-ng, resampled by sox, followed by a second of
/// silence so the recogniser hears the speaker stop.
std::vector<std::int16_t> spoken(const testing::TemporaryFolder& folder, const std::string& sentence) {
    const auto wav = folder / "spoken.wav";
    const auto raw = folder / "spoken.raw";
    // The US English voice, as the recogniser's model is US English.
    const std::string speak = "espeak-ng -v en-us -s 140 -w '" + wav.string() + "' '" + sentence + "'";
    const std::string resample =
        "sox '" + wav.string() + "' -r 16000 -c 1 -b 16 -e signed-integer -t raw '" + raw.string() + "' pad 0.3 1.0";
    if (std::system(speak.c_str()) != 0 || std::system(resample.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(PocketsphinxRecognizerTest, WithoutItsModelItIsUnavailableAndRecognisesNothing) {
    PocketsphinxRecognizer recognizer("/nonexistent/quillabode-speech-model");
    EXPECT_FALSE(recognizer.isAvailable());
    EXPECT_FALSE(recognizer.supportsOnDeviceRecognition());
    EXPECT_EQ(recognizer.recognize({16000, 1}, [](auto, auto) {}), nullptr);
}

TEST(PocketsphinxRecognizerTest, ASpokenSentenceBecomesAFinalTextThroughTheVoice) {
    if (!PocketsphinxRecognizer::isBuilt()) GTEST_SKIP() << "this build has no pocketsphinx";
    auto recognizer = std::make_shared<PocketsphinxRecognizer>();
    if (!recognizer->isAvailable())
        GTEST_SKIP() << "the pocketsphinx-en-us model is not installed in "
                     << PocketsphinxRecognizer::defaultModelFolder();
    if (!onPath("espeak-ng") || !onPath("sox")) GTEST_SKIP() << "espeak-ng or sox is not installed";
    EXPECT_EQ(recognizer->recognize({44100, 1}, [](auto, auto) {}), nullptr);

    testing::TemporaryFolder folder;
    const std::string sentence = "what is on my calendar today";
    const auto samples = spoken(folder, sentence);
    ASSERT_GT(samples.size(), 16000u);

    testing::FakeVoiceBackends fakes;
    testing::ManualScheduler scheduler;
    testing::PostedActions mainThread;
    CustomerInternVoice voice({fakes.permissions, fakes.engine, recognizer, fakes.speaker}, scheduler,
                              mainThread.poster());
    const std::set<std::string> said = {"what", "is", "on", "my", "calendar", "today"};
    // One dictation of the whole recording; the recogniser ends it when the speaker stops.
    auto dictate = [&] {
        std::string text;
        std::optional<std::optional<std::string>> ended;
        voice.start([&](const std::string& partial) { text = partial; },
                    [&](const std::optional<std::string>& message) { ended = message; });
        for (std::size_t at = 0; at < samples.size() && fakes.engine->tap; at += CustomerInternVoice::tapFrames) {
            const std::size_t frames = std::min(CustomerInternVoice::tapFrames, samples.size() - at);
            fakes.engine->tap(samples.data() + at, frames);
        }
        // Decoding runs on the recogniser's thread; its results come to this "main thread" one by one.
        for (int round = 0; round < 2000 && !ended; ++round) {
            mainThread.waitForPosted(mainThread.postedCount() + 1, 0.1);
            mainThread.runPending();
        }
        EXPECT_TRUE(ended) << "no final result; last text: " << text;
        if (ended) {
            EXPECT_EQ(*ended, std::nullopt);
        }
        return text;
    };
    // A synthetic voice is hard for a model trained on people: a rare misheard pass gets two more tries.
    std::string heard;
    for (int attempt = 0; attempt < 3; ++attempt) {
        heard = dictate();
        const auto words = UnicodeText::splitAtWhitespace(heard);
        if (std::any_of(words.begin(), words.end(), [&](const std::string& word) { return said.count(word); })) return;
    }
    ADD_FAILURE() << "none of the sentence's words was heard; last: " << heard;
}

} // namespace
} // namespace quillabode
