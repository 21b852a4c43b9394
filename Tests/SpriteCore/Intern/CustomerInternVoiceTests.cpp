/*
 * Exercises the customer voice through fakes for the recogniser, audio input, permissions and
 * speaker, with no real device or clock. Tests play the recogniser by calling deliver() on a fake
 * task, run posted actions with runPending(), and move time with the manual scheduler. What
 * reaches the caller lands in two shared lists, one for texts and one for ends. An end holding
 * nullopt is a normal finish, and one holding a string is a sentence for the user.
 */
#include "FakeInternVoice.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/CustomerInternVoice.hpp"
#include "Intern/InternError.hpp"
#include "ManualScheduler.hpp"
#include "PostedActions.hpp"

#include <gtest/gtest.h>

namespace quillabode {
namespace {

using testing::FakeVoiceBackends;

class CustomerInternVoiceTest : public ::testing::Test {
protected:
    FakeVoiceBackends fakes;
    testing::ManualScheduler scheduler;
    testing::PostedActions mainThread;
    // Declared after the fakes, scheduler and action queue it is built from, so it is constructed
    // after them and destroyed before them.
    std::unique_ptr<CustomerInternVoice> voice =
        std::make_unique<CustomerInternVoice>(fakes.backends(), scheduler, mainThread.poster(), "en");
    std::vector<std::string> texts;
    std::vector<std::optional<std::string>> ends;

    // Both lists keep growing across dictations in one test, so later checks count entries from
    // earlier starts too.
    void start() {
        voice->start([this](const std::string& text) { texts.push_back(text); },
                     [this](const std::optional<std::string>& message) { ends.push_back(message); });
    }
    // Each start that gets as far as recognition adds a task, so index 1 is the second dictation.
    // at() throws if that task was never made.
    std::shared_ptr<testing::FakeRecognitionTask> task(std::size_t index) { return fakes.recognizer->tasks.at(index); }
};

TEST_F(CustomerInternVoiceTest, PartialAndFinalResultsReachTheCallerThenTheDictationEnds) {
    start();
    ASSERT_EQ(fakes.recognizer->tasks.size(), 1u);
    EXPECT_EQ(fakes.engine->tapFrames, 1024u);
    // The fed frames reach the task at once, without runPending(), unlike the results checked
    // below.
    fakes.engine->feed(1024);
    EXPECT_EQ(task(0)->frames(), 1024u);

    task(0)->deliver(InternRecognitionResult{"what is", false});
    mainThread.runPending();
    EXPECT_EQ(texts, std::vector<std::string>{"what is"});
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(voice->isListening());

    // The final flag is what ends the dictation: the text is reported first, then one end without
    // a message, and the tap and engine are released.
    task(0)->deliver(InternRecognitionResult{"what is my day", true});
    mainThread.runPending();
    EXPECT_EQ(texts, (std::vector<std::string>{"what is", "what is my day"}));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], std::nullopt);
    EXPECT_FALSE(voice->isListening());
    EXPECT_FALSE(fakes.engine->tap);
    EXPECT_FALSE(fakes.engine->running);
}

TEST_F(CustomerInternVoiceTest, AnErrorStillReportsItsTextThenEndsWithTheStoppedSentence) {
    start();
    // The result is not final, so it is the error that ends this dictation. The caller gets the
    // fixed stopped sentence, not "decoder failed".
    task(0)->deliver(InternRecognitionResult{"move stand", false}, "decoder failed");
    mainThread.runPending();
    EXPECT_EQ(texts, std::vector<std::string>{"move stand"});
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], std::string(CustomerInternVoice::stoppedMessage));

    // An empty callback (no result, no error) changes nothing.
    start();
    task(1)->deliver(std::nullopt);
    mainThread.runPending();
    EXPECT_TRUE(voice->isListening());
}

TEST_F(CustomerInternVoiceTest, ANewDictationEndsTheOldOneSilentlyAndDropsItsLateResults) {
    start();
    start();
    EXPECT_TRUE(task(0)->cancelled());
    // Even a final result from the replaced task must add neither a text nor an end, or the caller
    // would take it for the new dictation's.
    task(0)->deliver(InternRecognitionResult{"old", true});
    mainThread.runPending();
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(ends.empty());
    task(1)->deliver(InternRecognitionResult{"new", false});
    mainThread.runPending();
    EXPECT_EQ(texts, std::vector<std::string>{"new"});
}

TEST_F(CustomerInternVoiceTest, TheLimitEndsADictationSixtySecondsAfterItsStartWithoutAnError) {
    start();
    scheduler.advance(59);
    // A result at 59 seconds does not extend the limit: one more second makes 60 and ends the
    // dictation, counted from its start.
    task(0)->deliver(InternRecognitionResult{"still talking", false});
    mainThread.runPending();
    EXPECT_TRUE(ends.empty());
    scheduler.advance(1);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], std::nullopt);
    EXPECT_FALSE(voice->isListening());

    // A stopped dictation's limit does nothing.
    start();
    voice->stop();
    scheduler.advance(61);
    // The single entry is the one from the limit above, so stop() reports no end of its own
    // either.
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(CustomerInternVoiceTest, StartRefusesWithTheSentenceForEachMissingPiece) {
    struct Case {
        const char* name;
        std::function<void(FakeVoiceBackends&)> arrange;
        bool withRecognizer;
        const char* sentence;
    };
    // Each case breaks one thing in an otherwise working set of fakes. A zero in either number of
    // the input format, {0, 1} or {16000, 0}, gives the microphone sentence; the other cases give
    // the unavailable one.
    const std::vector<Case> cases = {
        {"no recogniser", [](FakeVoiceBackends&) {}, false, CustomerInternVoice::unavailableMessage},
        {"not on this computer", [](FakeVoiceBackends& f) { f.recognizer->onDevice = false; }, true,
         CustomerInternVoice::unavailableMessage},
        {"recogniser busy", [](FakeVoiceBackends& f) { f.recognizer->available = false; }, true,
         CustomerInternVoice::unavailableMessage},
        {"microphone refused",
         [](FakeVoiceBackends& f) { f.permissions->microphoneStatus = InternVoiceAuthorization::denied; }, true,
         CustomerInternVoice::unavailableMessage},
        {"speech not asked",
         [](FakeVoiceBackends& f) { f.permissions->speechStatus = InternVoiceAuthorization::notDetermined; }, true,
         CustomerInternVoice::unavailableMessage},
        {"no input device",
         [](FakeVoiceBackends& f) {
             f.engine->format = {0, 1};
         },
         true, CustomerInternVoice::noMicrophoneMessage},
        {"no channels",
         [](FakeVoiceBackends& f) {
             f.engine->format = {16000, 0};
         },
         true, CustomerInternVoice::noMicrophoneMessage},
    };
    for (const auto& c : cases) {
        // Fresh fakes for each case keep one arrangement from leaking into the next.
        FakeVoiceBackends local;
        c.arrange(local);
        CustomerInternVoice subject(local.backends(c.withRecognizer), scheduler, mainThread.poster());
        try {
            subject.start([](const std::string&) {}, [](const std::optional<std::string>&) {});
            ADD_FAILURE() << c.name << ": started";
        } catch (const InternError& error) {
            EXPECT_EQ(error.kind(), InternError::Case::unsupported) << c.name;
            EXPECT_EQ(error.text(), c.sentence) << c.name;
        }
        EXPECT_FALSE(local.engine->tap) << c.name;
        // start() reads the permission states but does not prompt, so even the notDetermined case
        // is refused without a question. Asking belongs to authorize().
        EXPECT_EQ(local.permissions->microphonePrompts + local.permissions->speechPrompts, 0) << c.name;
    }
}

TEST_F(CustomerInternVoiceTest, AnInputThatWillNotStartIsTornDownAndItsErrorPassesThrough) {
    fakes.engine->failStart = true;
    EXPECT_THROW(start(), std::runtime_error);
    EXPECT_FALSE(fakes.engine->tap);
    EXPECT_FALSE(voice->isListening());
    // The task already exists when the engine fails, so it has to be cancelled along with removing
    // the tap.
    EXPECT_TRUE(task(0)->cancelled());
    // Twice the sixty-second limit passes to show that the failed start left no timer that could
    // report an end.
    scheduler.advance(120);
    mainThread.runPending();
    EXPECT_TRUE(ends.empty());
}

TEST_F(CustomerInternVoiceTest, AuthorizeSettlesTheMicrophoneBeforeAskingForSpeech) {
    auto authorize = [&](CustomerInternVoice& subject) {
        // Stays empty if the callback has not run by the time authorize() returns, and an empty
        // optional equals neither true nor false, so a missing answer fails the check.
        std::optional<bool> answer;
        subject.authorize([&](bool allowed) { answer = allowed; });
        return answer;
    };
    fakes.permissions->microphoneStatus = InternVoiceAuthorization::notDetermined;
    fakes.permissions->speechStatus = InternVoiceAuthorization::notDetermined;
    fakes.permissions->grantMicrophone = false;
    EXPECT_EQ(authorize(*voice), false);
    EXPECT_EQ(fakes.permissions->microphonePrompts, 1);
    EXPECT_EQ(fakes.permissions->speechPrompts, 0);

    // Set back to notDetermined so that the microphone is asked about again, this time with a
    // grant that lets the speech question follow.
    fakes.permissions->microphoneStatus = InternVoiceAuthorization::notDetermined;
    fakes.permissions->grantMicrophone = true;
    EXPECT_EQ(authorize(*voice), true);
    EXPECT_EQ(fakes.permissions->speechPrompts, 1);

    fakes.permissions->speechStatus = InternVoiceAuthorization::restricted;
    // A restricted state is already settled, so the answer is no and the speech prompt count stays
    // at 1.
    EXPECT_EQ(authorize(*voice), false);
    EXPECT_EQ(fakes.permissions->speechPrompts, 1);

    // Without a recogniser nothing is asked.
    FakeVoiceBackends bare;
    bare.permissions->microphoneStatus = InternVoiceAuthorization::notDetermined;
    CustomerInternVoice without(bare.backends(false), scheduler, mainThread.poster());
    EXPECT_EQ(authorize(without), false);
    EXPECT_EQ(bare.permissions->microphonePrompts, 0);
}

TEST_F(CustomerInternVoiceTest, SpeakingCutsOffTheLastUtteranceAndKeepsTheFirstThousandCharacters) {
    voice->speak("Your day is free.");
    ASSERT_EQ(fakes.speaker->spoken.size(), 1u);
    EXPECT_EQ(fakes.speaker->spoken[0], (std::pair<std::string, std::string>{"Your day is free.", "en"}));
    const int stops = fakes.speaker->stops;
    // Empty text returns before the cut-off, so the current utterance goes on and the stop count
    // does not change.
    voice->speak("");
    EXPECT_EQ(fakes.speaker->stops, stops);
    EXPECT_TRUE(fakes.speaker->speaking);

    // Each é takes more than one byte in UTF-8, so a cut at 1000 bytes would keep fewer than 1000
    // characters; the limit counts graphemes.
    std::string longText;
    for (int i = 0; i < 1500; ++i)
        longText += "é";
    voice->speak(longText);
    EXPECT_EQ(UnicodeText::graphemeCount(fakes.speaker->spoken.back().first), 1000u);

    // A dictation silences the reply; stop() on an idle voice only moves the number on and silences.
    start();
    EXPECT_FALSE(fakes.speaker->speaking);
    voice->stop();
    const auto generation = voice->generation();
    voice->speak("again");
    voice->stop();
    // Exactly one step over speak() and stop() together, so speaking leaves the number alone.
    EXPECT_EQ(voice->generation(), generation + 1);
    EXPECT_FALSE(fakes.speaker->speaking);
}

TEST_F(CustomerInternVoiceTest, ResultsArrivingAfterTheVoiceIsGoneAreDropped) {
    start();
    // Holding the task keeps it alive after the voice is destroyed, so its late delivery must not
    // reach back into the voice.
    auto orphan = task(0);
    voice.reset();
    orphan->deliver(InternRecognitionResult{"late", true});
    mainThread.runPending();
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(ends.empty());
}

} // namespace
} // namespace quillabode
