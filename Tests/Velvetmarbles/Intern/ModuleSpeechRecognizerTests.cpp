/*
 * Tests that the speech recogniser loads its module only when a dictation asks for it. Whether it
 * is loaded is read from the process's own memory map, not from the recogniser's word. That makes
 * the order of the tests matter: once one has mapped the module, a later check that it is unmapped
 * could fail.
 */
#include "Intern/ModuleSpeechRecognizer.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace quillabode;

namespace {

const std::filesystem::path speechModule = ModuleSpeechRecognizer::besideFile(QUILLABODE_AUDIO_MODULE);

/// Whether the speech module is mapped into this process.
bool moduleMapped() {
    // Linux lists the files mapped into the process here. If the list cannot be opened, the first
    // getline fails and the answer is false.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libquillabode-speech.so") != std::string::npos) return true;
    return false;
}

} // namespace

// First in this program: the module must not be mapped before a dictation asks for it.
TEST(ModuleSpeechRecognizer, WithoutItsModuleOrModelItIsUnavailableAndLoadsNothing) {
    struct Case {
        std::filesystem::path module;
        std::filesystem::path model;
    };
    // Each case lacks one part: first the module, then the model. The second gives the build's own
    // module path, so loading it in spite of the missing model would show in the map.
    for (const Case& c : {Case{"/nonexistent/libquillabode-speech.so", ModuleSpeechRecognizer::defaultModelFolder()},
                          Case{speechModule, "/nonexistent/quillabode-speech-model"}}) {
        ModuleSpeechRecognizer recognizer(c.module, c.model);
        EXPECT_FALSE(recognizer.isAvailable()) << c.module << " " << c.model;
        EXPECT_FALSE(recognizer.supportsOnDeviceRecognition());
        EXPECT_EQ(recognizer.recognize({16000, 1}, [](auto, auto) {}), nullptr);
    }
    EXPECT_FALSE(moduleMapped());
}

TEST(ModuleSpeechRecognizer, LoadsTheModuleAtTheFirstDictationOnly) {
    // With an error code, is_regular_file returns false on a failure instead of throwing, and the
    // test is skipped.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(speechModule, ignored))
        GTEST_SKIP() << "this build has no speech module (no pocketsphinx)";
    ModuleSpeechRecognizer recognizer(speechModule, ModuleSpeechRecognizer::defaultModelFolder());
    if (!recognizer.isAvailable())
        GTEST_SKIP() << "the speech model is not installed in " << ModuleSpeechRecognizer::defaultModelFolder();
    EXPECT_TRUE(recognizer.supportsOnDeviceRecognition());
    // The recogniser has already called itself available, so it must have judged that without
    // loading the module.
    EXPECT_FALSE(moduleMapped());
    // A rate the recogniser does not take is refused by the recogniser itself, once loaded.
    EXPECT_EQ(recognizer.recognize({44100, 1}, [](auto, auto) {}), nullptr);
    EXPECT_TRUE(moduleMapped());
    int calls = 0;
    const auto task = recognizer.recognize({16000, 1}, [&](auto, auto) { ++calls; });
    ASSERT_NE(task, nullptr);
    // Cancelled before any audio is given, the task must not have called back.
    task->cancel();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(recognizer.isAvailable());
}

TEST(ModuleSpeechRecognizer, AModuleThatDoesNotLoadSaysSoAndStaysUnavailable) {
    quillabode::testing::TemporaryFolder folder;
    const auto broken = folder.path() / "libquillabode-speech.so";
    {
        std::ofstream file(broken);
        file << "not a library";
    }
    ModuleSpeechRecognizer recognizer(broken, ModuleSpeechRecognizer::defaultModelFolder());
    // Not asserted, since it depends on whether this machine has the model; it only explains a
    // failure below.
    const bool modelHere = recognizer.isAvailable();
    EXPECT_EQ(recognizer.recognize({16000, 1}, [](auto, auto) {}), nullptr);
    // After the failed load the recogniser must report itself unavailable, even if the files being
    // there had made it say otherwise.
    EXPECT_FALSE(recognizer.isAvailable()) << "model present: " << modelHere;
}
