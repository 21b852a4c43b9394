/*
 * Drives a CustomerInternModel through setup, questions, confirmations, voice and calendar changes
 * with its outside services replaced by fakes. The fixture owns those fakes and environment()
 * wires them into the model, so a test arranges a fake first and then calls the model. Answers to
 * work the model starts are queued on mainThread and take effect when the test pumps it, usually
 * through settle(); a check placed before settle() therefore looks at what the call changed at
 * once. Results are read from the model's getters, from the state saved in defaults, from the
 * requests the brain received and from the fake store's events.
 */
#include "FakeCalendarStore.hpp"
#include "FakeInternVoice.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Intern/CustomerInternModel.hpp"
#include "Intern/InternError.hpp"
#include "ManualScheduler.hpp"
#include "PostedActions.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace quillabode {
namespace {

using Mode = CustomerInternModel::Mode;

// Expected reply texts depend on this zone. Daylight saving began there on 10 March 2024, so the
// standup at 14:00Z on 11 March prints as 10:00 AM.
const TimeZone modelZone = *TimeZone::named("America/New_York");

// Only for literals known to parse, because the result is dereferenced without a check.
Date utc(const char* text) { return *parseISO8601(text); }

/// A brain that answers by the first keyword of the question it finds in the request, and can be held
/// until the test lets it answer.
class ScriptedBrain final : public InternBrainRunning {
public:
    // Taken after the gate, so a held turn does not hold the lock. Tests set answers and read
    // requests without it, at moments when no turn is touching them.
    std::mutex mutex;
    // Searched in order, case-sensitively, in the whole request text. The first keyword found
    // wins, and since a request also carries the earlier dialogue, a keyword from an older
    // question can match again.
    std::vector<std::pair<std::string, std::string>> answers;
    std::vector<std::string> requests;
    // Without a shared state, as by default, reply() does not wait. Once released it stays open,
    // so later turns in the same test pass straight through.
    std::shared_future<void> gate;
    // Runs on the thread that calls reply(), before the gate, so a test can learn that the turn
    // has reached the brain while it is still held there.
    std::function<void()> onEnter;
    // Stays set until a test replaces it, so each following turn fails in the same way.
    std::exception_ptr failure;

    // The order is enter, wait, record, then fail or answer, so a failing request is recorded too.
    // The stop token is ignored on purpose of the cancellation test: a cancelled turn still
    // delivers its late result, and the model has to drop it.
    std::string reply(const std::string& message, std::stop_token) override {
        if (onEnter) onEnter();
        if (gate.valid()) gate.wait();
        std::lock_guard lock(mutex);
        requests.push_back(message);
        if (failure) std::rethrow_exception(failure);
        for (const auto& [keyword, answer] : answers)
            if (message.find(keyword) != std::string::npos) return answer;
        // Valid JSON with no actions, so a question without a script ends as an ordinary spoken
        // answer and leaves no error.
        return R"({"say":"I can't help with that.","show":"","actions":[]})";
    }
};

// A missing brain has no path; the other readiness values get one. The makeBrain hook of the
// fixture ignores the location, so the path only has to be present.
InternBrainLocation location(InternBrainKind kind, InternBrainReadiness readiness) {
    return InternBrainLocation{kind,
                               readiness == InternBrainReadiness::missing ? std::nullopt
                                                                          : std::optional<std::string>("/bin/true"),
                               readiness,
                               {}};
}

// Owns the fakes and the model under test. The model gets raw pointers to defaults and scheduler
// and closures that hold this fixture, so it must be gone before they are; TearDown sees to that.
class CustomerInternModelTest : public ::testing::Test {
protected:
    // Shared by each service that environment() makes, so events and access survive a new model or
    // a change of time zone.
    std::shared_ptr<FakeCalendarStore> store = std::make_shared<FakeCalendarStore>();
    // The calendar's clock, which moves only when a test sets it: 9:00 AM in modelZone, one hour
    // before the standup. Atomic, so a service can read it from another thread.
    std::atomic<double> nowSeconds{utc("2024-03-11T13:00:00Z").secondsSinceReferenceDate};
    // Outlives the model, so a second make() in one test starts from what the first model saved.
    MemorySettingsStore defaults;
    testing::ManualScheduler scheduler;
    testing::PostedActions mainThread;
    testing::FakeVoiceBackends voiceFakes;
    std::shared_ptr<ScriptedBrain> brain = std::make_shared<ScriptedBrain>();
    // Read each time the model locates its brains. A change shows after checkBrain() or in a new
    // model, not by itself.
    InternBrainReadiness claudeReadiness = InternBrainReadiness::signedIn;
    InternBrainReadiness codexReadiness = InternBrainReadiness::missing;
    // Counts calls of the default makeCalendar hook, which is how the time-zone tests notice that
    // the service was replaced.
    std::atomic<int> calendarsMade{0};
    std::unique_ptr<CustomerInternModel> model;
    InternEvent standup;

    void SetUp() override {
        // The order is relied on: tests take calendars()[0] as work and [1] as home, and one
        // erases begin() + 1. Holidays is the calendar that cannot be written to.
        store->calendarList = {InternCalendar{"work", "Work", true, "ann@acme.com", InternAccountKind::calDAV},
                               InternCalendar{"home", "Home", true, "ann@icloud.com", InternAccountKind::calDAV},
                               InternCalendar{"holidays", "Holidays", false, "", InternAccountKind::other}};
        standup.id = "standup-1";
        standup.calendarID = "work";
        standup.title = "Standup";
        standup.start = utc("2024-03-11T14:00:00Z");
        standup.end = utc("2024-03-11T14:15:00Z");
        // Copied from the standup, so fields not set again below keep the standup's values.
        InternEvent dentist = standup;
        dentist.id = "dentist";
        dentist.calendarID = "home";
        dentist.title = "Dentist";
        dentist.start = utc("2024-03-12T20:00:00Z");
        dentist.end = utc("2024-03-12T21:00:00Z");
        InternEvent review = standup;
        review.id = "review";
        review.title = "Review";
        review.start = utc("2024-03-01T15:00:00Z");
        review.end = utc("2024-03-01T16:00:00Z");
        // The one event with a room, and so the source of "Atlas" in the rooms answer. It lies ten
        // days before the clock, which keeps it out of the agendas asked for.
        review.rooms = {InternRoom{"atlas@rooms.example.com", "Atlas"}};
        store->eventList = {standup, dentist, review};
    }

    // The model goes first while the fakes still exist; then the answers still queued run, which
    // also checks that they cope with the model being gone.
    void TearDown() override {
        model.reset();
        mainThread.runPending();
    }

    // Returns a fresh value that a test may alter before building its own model. Each call wraps
    // the same voice fakes in a new CustomerInternVoice.
    CustomerInternModel::Environment environment() {
        CustomerInternModel::Environment env;
        env.defaults = &defaults;
        env.makeCalendar = [this] {
            ++calendarsMade;
            return std::make_shared<CalendarService>(
                store, modelZone, [this] { return Date{nowSeconds.load()}; }, "en_US");
        };
        env.voice = std::make_shared<CustomerInternVoice>(voiceFakes.backends(), scheduler, mainThread.poster());
        // Looks at the readiness members at the time of the call, which lets a test sign a brain
        // in or out while the model lives.
        env.locate = [this](InternBrainKind kind, std::stop_token) {
            return location(kind, kind == InternBrainKind::claudeCode ? claudeReadiness : codexReadiness);
        };
        env.makeBrain = [this](const InternBrainLocation&) -> std::shared_ptr<InternBrainRunning> { return brain; };
        env.clock = &scheduler;
        env.toMain = mainThread.poster();
        env.locale = "en_US";
        return env;
    }

    // Can be called again to act as a restart. The new model is built before the assignment
    // destroys the old one, so for a moment both use the same defaults.
    void make() {
        model = std::make_unique<CustomerInternModel>(environment());
        settle();
    }

    /// Runs the answers that come back until no work is on its way.
    void settle() {
        // Queued work may start more work, so one pass is not enough: run, check, wait for the
        // next post, repeat. The bound keeps a model that never settles from looping forever.
        for (int round = 0; round < 10000; ++round) {
            // Counted before running: an answer posted meanwhile must not be waited for again.
            const std::size_t seen = mainThread.postedCount();
            mainThread.runPending();
            if (model->settled()) return;
            // With 4 posts counted this waits for the fifth. If the fifth came while the pending
            // ones ran, the wait is already met and the next round goes on at once.
            mainThread.waitForPosted(seen + 1, 60);
        }
        // Ends settle() only; the calling test goes on to its next line with the failure recorded.
        FAIL() << "the model never settled";
    }

    /// A stored setup that is complete: labels confirmed, work as the default, welcome seen.
    void storeFinishedSetup(bool voiceEnabled = false) {
        // Writes to defaults alone, so it has to come before the model is built. The labels matter
        // later: Work and Personal become the [W] and [P] tags in agenda lines.
        InternOnboardingState state;
        state.step = InternSetupStep::done;
        state.hasSeenWelcome = true;
        state.finished = true;
        state.voiceEnabled = voiceEnabled;
        state.calendars.confirm("work", "Work");
        state.calendars.confirm("home", "Personal");
        state.calendars.defaultCalendarID = "work";
        defaults.setData(CustomerInternModel::key, encodeJson(state.toJson(), JsonStyle::compact));
    }

    // One whole turn, up to its answer. A test that holds the brain's gate must call setDraft()
    // and send() itself, since settle() would wait for a turn that cannot end.
    void ask(const std::string& question) {
        model->setDraft(question);
        model->send();
        settle();
    }

    // Reads through defaults and not through the model, so a change that was only published does
    // not show. Gives nullopt when nothing is stored or the text does not parse, so callers using
    // -> rely on an earlier save.
    std::optional<InternOnboardingState> savedState() const {
        auto data = defaults.data(CustomerInternModel::key);
        if (!data) return std::nullopt;
        auto json = parseJson(*data);
        return json ? InternOnboardingState::fromJson(*json) : std::nullopt;
    }
};

// MARK: - State, setup and persistence

TEST_F(CustomerInternModelTest, TheWelcomeFlowOpensSetupUntilTheWelcomeWasSeen) {
    // Nothing is stored, so the model starts with the default state. Building it leaves the mode
    // at actions; it is present() that opens setup.
    make();
    EXPECT_EQ(model->mode(), Mode::actions);
    model->present();
    settle();
    EXPECT_EQ(model->mode(), Mode::setup);
    EXPECT_EQ(model->state().step, InternSetupStep::welcome);
    // One entry for each kind of brain, the missing Codex included.
    EXPECT_EQ(model->brains().size(), 2u);

    // "Later": the flag, saved, then the action buttons.
    model->setHasSeenWelcome(true);
    // save() is what makes the flag last; the check on savedState() below depends on it.
    model->save();
    model->setMode(Mode::actions);
    // Setup is still unfinished here, so staying in actions shows that the seen flag alone decides
    // whether present() opens the welcome.
    model->present();
    settle();
    EXPECT_EQ(model->mode(), Mode::actions);
    ASSERT_TRUE(savedState());
    EXPECT_TRUE(savedState()->hasSeenWelcome);
}

TEST_F(CustomerInternModelTest, AStoredStateThatIsNotValidGivesTheDefaultsAndStaysUntilTheNextSave) {
    store->currentAccess = InternCalendarAccess::notRequested;
    defaults.setData(CustomerInternModel::key, "{not json");
    make();
    EXPECT_EQ(model->state(), InternOnboardingState());
    EXPECT_EQ(model->error(), std::nullopt);
    // Loading must not write: the unreadable text is still there, byte for byte, after the model
    // fell back to its defaults.
    EXPECT_EQ(defaults.data(CustomerInternModel::key), "{not json");

    // The welcome never seen: a stored later step goes back to the welcome in memory only.
    InternOnboardingState labelsStep;
    // hasSeenWelcome keeps its default of false, and this is what sends present() back to the
    // welcome although a later step is stored.
    labelsStep.step = InternSetupStep::labels;
    defaults.setData(CustomerInternModel::key, encodeJson(labelsStep.toJson(), JsonStyle::compact));
    make();
    model->present();
    settle();
    EXPECT_EQ(model->state().step, InternSetupStep::welcome);
    // The move back was not saved, so the store still names the labels step.
    EXPECT_EQ(savedState()->step, InternSetupStep::labels);
}

TEST_F(CustomerInternModelTest, LeavingAStepTooEarlyShowsItsSentenceAndKeepsTheStep) {
    // arrange runs after the loop has reset the fakes, so each case states only what differs from
    // full access, a signed-in Claude Code and an empty store.
    struct Case {
        InternSetupStep step;
        std::function<void()> arrange;
        const char* sentence;
    };
    // The labels case arranges nothing, because without stored state no label is confirmed. In the
    // brain case a signed-in Codex does not make up for a Claude Code that is merely installed.
    const std::vector<Case> cases = {
        {InternSetupStep::calendar, [this] { store->currentAccess = InternCalendarAccess::denied; },
         "Calendar access is still needed. You can skip and return later."},
        {InternSetupStep::labels, [] {}, "Confirm each writable calendar and choose where new events go."},
        {InternSetupStep::brain,
         [this] {
             claudeReadiness = InternBrainReadiness::installed;
             codexReadiness = InternBrainReadiness::signedIn;
         },
         "Connect Claude Code, then Check again. You can skip for now."},
    };
    for (const auto& c : cases) {
        // Undoes the case before. Without this the denied access of the first case would reach the
        // later ones, and a stored step could carry over into the new model.
        store->currentAccess = InternCalendarAccess::fullAccess;
        claudeReadiness = InternBrainReadiness::signedIn;
        codexReadiness = InternBrainReadiness::missing;
        defaults.remove(CustomerInternModel::key);
        c.arrange();
        make();
        model->setup(c.step);
        settle();
        // No settle() follows: the refusal is decided at once from what the model already knows.
        model->next(false);
        EXPECT_EQ(model->error(), std::string(c.sentence)) << rawValue(c.step);
        EXPECT_EQ(model->state().step, c.step);
        EXPECT_EQ(model->mode(), Mode::setup);
    }
}

TEST_F(CustomerInternModelTest, SkippingMovesOnAndSavesAndTheLastStepReturnsToTheActions) {
    store->currentAccess = InternCalendarAccess::denied;
    make();
    model->setup(InternSetupStep::calendar);
    settle();
    // The argument true means skip, so the step is left although access is still denied.
    model->next(true);
    settle();
    EXPECT_EQ(model->state().step, InternSetupStep::labels);
    EXPECT_EQ(savedState()->step, InternSetupStep::labels);

    // Leaving the last step leads back to the actions even with requirements unmet, but finished
    // stays false both in memory and in the store.
    model->setup(InternSetupStep::done);
    model->next(false);
    settle();
    EXPECT_EQ(model->mode(), Mode::actions);
    EXPECT_FALSE(model->state().finished);
    EXPECT_FALSE(savedState()->finished);
}

TEST_F(CustomerInternModelTest, SetupWithoutAStepOpensTheFirstUnmetStepOrVoice) {
    storeFinishedSetup();
    make();
    model->present();
    settle();
    // Everything required is met by the stored setup and the fakes, so the step falls through to
    // voice, which is off.
    model->setup(std::nullopt);
    EXPECT_EQ(model->state().step, InternSetupStep::voice);
    EXPECT_EQ(model->mode(), Mode::setup);

    // The model learns of the change through checkBrain(); until then it goes by the earlier
    // result.
    claudeReadiness = InternBrainReadiness::missing;
    model->checkBrain();
    settle();
    // Moves to a step other than the expected one first, so that the result must come from the
    // search for an unmet step.
    model->setup(InternSetupStep::done);
    model->setup(std::nullopt);
    EXPECT_EQ(model->state().step, InternSetupStep::brain);
}

TEST_F(CustomerInternModelTest, LabelsAreConfirmedCheckedAndOnlyConfirmedOnesReachTheCalendar) {
    make();
    ASSERT_EQ(model->calendars().size(), 3u);
    // The guessed "Work" label of the acme calendar is not confirmed, so the service has no labels yet.
    model->confirmLabel(model->calendars()[0], "   ");
    EXPECT_EQ(model->error(), std::string("Enter a label of 1–40 characters."));
    // One character over the limit of 40. The blank label above fails at the other end, as spaces
    // alone do not count as a label.
    model->confirmLabel(model->calendars()[0], std::string(41, 'x'));
    EXPECT_EQ(model->error(), std::string("Enter a label of 1–40 characters."));
    EXPECT_TRUE(model->state().calendars.confirmedIDs.empty());

    model->confirmLabel(model->calendars()[1], "Family");
    settle();
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->state().calendars.labels.at("home"), "Family");
    // Only the calendar confirmed by hand is saved as confirmed; the guessed label for work is
    // not.
    EXPECT_EQ(savedState()->calendars.confirmedIDs, std::set<std::string>{"home"});

    // A read-only or unknown calendar cannot become the default; nothing is cancelled either.
    const auto saved = defaults.data(CustomerInternModel::key);
    model->setDefault("holidays");
    model->setDefault("");
    EXPECT_EQ(model->state().calendars.defaultCalendarID, std::nullopt);
    EXPECT_EQ(defaults.data(CustomerInternModel::key), saved);
    // Accepted because home can be written to and its label was confirmed above; unlike the two
    // refused calls, this one saves.
    model->setDefault("home");
    EXPECT_EQ(savedState()->calendars.defaultCalendarID, std::optional<std::string>("home"));
}

TEST_F(CustomerInternModelTest, CalendarAccessIsAskedOnceAndFullAccessMovesToTheLabels) {
    store->currentAccess = InternCalendarAccess::notRequested;
    make();
    model->requestCalendar();
    // Busy from the moment of the call, and this is what makes the second request below do
    // nothing: the store counts one request, not two.
    EXPECT_TRUE(model->busy());
    model->requestCalendar();
    settle();
    EXPECT_EQ(store->accessRequests, 1);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->access(), InternCalendarAccess::fullAccess);
    EXPECT_EQ(model->state().step, InternSetupStep::labels);
    EXPECT_EQ(savedState()->step, InternSetupStep::labels);

    // After a refusal it only reads again.
    store->currentAccess = InternCalendarAccess::denied;
    // The model has to read the refusal first; requestCalendar() goes by the access it knows.
    model->refreshCalendars();
    settle();
    model->requestCalendar();
    // Not busy, because no request is under way: the system's question is not put a second time
    // after a refusal.
    EXPECT_FALSE(model->busy());
    settle();
    EXPECT_EQ(store->accessRequests, 1);
    // Calendars read while access was full are dropped when it is lost.
    EXPECT_TRUE(model->calendars().empty());
}

TEST_F(CustomerInternModelTest, VoiceIsTurnedOnOnlyWhenAllowedAndOffWhenPermissionIsWithdrawn) {
    make();
    // Undecided, so enabling voice has to ask, and the answer prepared on the next line is no.
    voiceFakes.permissions->microphoneStatus = InternVoiceAuthorization::notDetermined;
    voiceFakes.permissions->grantMicrophone = false;
    model->enableVoice();
    settle();
    EXPECT_FALSE(model->state().voiceEnabled);
    // The synthesiser gets ready only for a voice that is on.
    EXPECT_EQ(voiceFakes.speaker->preparations, 0);
    EXPECT_EQ(model->error(),
              std::string("Voice isn't available. Type works without microphone or speech permission."));
    // The microphone is asked for first, and after a no the speech question is not put at all.
    EXPECT_EQ(voiceFakes.permissions->speechPrompts, 0);

    voiceFakes.permissions->grantMicrophone = true;
    // Back to undecided so that the question is asked again, this time with a yes.
    voiceFakes.permissions->microphoneStatus = InternVoiceAuthorization::notDetermined;
    model->enableVoice();
    settle();
    EXPECT_TRUE(savedState()->voiceEnabled);
    // Turned on, the synthesiser gets ready before the first reply, and again with a voice saved as on.
    EXPECT_EQ(voiceFakes.speaker->preparations, 1);
    // A restart: the new model finds voice saved as on and prepares the synthesiser without
    // enableVoice().
    make();
    EXPECT_EQ(voiceFakes.speaker->preparations, 2);

    // Permission withdrawn from outside is noticed by an ordinary calendar refresh, which also
    // saves voice as off.
    voiceFakes.permissions->speechStatus = InternVoiceAuthorization::denied;
    model->refreshCalendars();
    settle();
    EXPECT_FALSE(savedState()->voiceEnabled);
}

TEST_F(CustomerInternModelTest, ACalendarThatCannotBeReadKeepsTheOldListAndSavesNothing) {
    make();
    const auto before = defaults.data(CustomerInternModel::key);
    // The fake store refuses reads without access; access still reads "full" through a store that fails.
    class FailingStore final : public InternCalendarStore {
    public:
        InternCalendarAccess access() const override { return InternCalendarAccess::fullAccess; }
        void requestAccess(std::function<void(bool, std::exception_ptr)> done) override { done(true, nullptr); }
        // The one call that fails. Access reads as full, so the model gets as far as listing the
        // calendars and must handle the exception there.
        std::vector<InternCalendar> calendars() override { throw InternStoreFailure("bus gone"); }
        std::vector<InternEvent> events(const DateInterval&, const std::optional<std::vector<std::string>>&) override {
            return {};
        }
        std::optional<InternEvent> event(const std::string&) override { return std::nullopt; }
        void apply(const CalendarMutation&) override {}
    };
    // A changed copy of the environment: the defaults stay the same, so what the failing model
    // saves, if anything, can be compared with the value taken before.
    auto env = environment();
    env.makeCalendar = [] {
        return std::make_shared<CalendarService>(std::make_shared<FailingStore>(), modelZone,
                                                 CalendarService::systemNow(), "en_US");
    };
    model = std::make_unique<CustomerInternModel>(env);
    settle();
    EXPECT_EQ(model->error(), std::string("Couldn't read Calendar. Check access and try again."));
    EXPECT_TRUE(model->calendars().empty());
    EXPECT_EQ(defaults.data(CustomerInternModel::key), before);
}

TEST_F(CustomerInternModelTest, WhatViewsWriteIsPublishedButNotSaved) {
    make();
    // Each of the four calls below must notify the observer exactly once, which gives the count of
    // 4.
    int changes = 0;
    const int id = model->addObserver([&] { ++changes; });
    const auto saved = defaults.data(CustomerInternModel::key);
    model->setStep(InternSetupStep::brain);
    model->setReply("Cancelled.");
    // The environment has no hook for opening panes, so this sets an error and gives clearError()
    // something to clear.
    model->openPrivacy("Calendars");
    model->clearError();
    EXPECT_EQ(model->state().step, InternSetupStep::brain);
    EXPECT_EQ(model->reply(), "Cancelled.");
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(changes, 4);
    // None of the four writes reached the store, not even the change of step.
    EXPECT_EQ(defaults.data(CustomerInternModel::key), saved);
    model->removeObserver(id);
    model->setReply("");
    EXPECT_EQ(changes, 4);
}

TEST_F(CustomerInternModelTest, PrivacyPanesThatThisSystemLacksSaySo) {
    make();
    // Without hooks in the environment no pane can be opened, and trying to do so leaves an error
    // instead of doing nothing.
    EXPECT_FALSE(model->canOpenPrivacy("Microphone"));
    model->openPrivacy("Microphone");
    ASSERT_TRUE(model->error());
    std::vector<std::string> opened;
    auto env = environment();
    // Returning true tells the model that the pane opened, so no error is set. The hook refers to
    // a local of this test while the model lives until TearDown, so it must not be called after
    // the body ends.
    env.openPrivacyPane = [&](const std::string& pane, std::function<void()>) {
        opened.push_back(pane);
        return true;
    };
    env.canOpenPrivacyPane = [](const std::string& pane) { return pane == "Calendars"; };
    model = std::make_unique<CustomerInternModel>(env);
    settle();
    EXPECT_TRUE(model->canOpenPrivacy("Calendars"));
    EXPECT_FALSE(model->canOpenPrivacy("SpeechRecognition"));
    model->openPrivacy("Calendars");
    EXPECT_EQ(opened, std::vector<std::string>{"Calendars"});
    EXPECT_EQ(model->error(), std::nullopt);
}

// MARK: - Questions, plans and confirmations

TEST_F(CustomerInternModelTest, BlankOrBusySendsDoNothingAndTheGateKeepsTheDraft) {
    make();
    model->setDraft(" \n ");
    model->send();
    EXPECT_EQ(model->error(), std::nullopt);
    // Checked without settle(): a blank draft must not start any work.
    EXPECT_TRUE(model->settled());

    model->setMode(Mode::actions);
    // Nothing is set up here, so the gate stops the turn before the brain is asked, and the mode
    // does not switch to conversation.
    ask("what's my day?");
    EXPECT_EQ(model->error(),
              std::string("Finish Calendar, calendar labels and Claude Code in setup, then send again."));
    EXPECT_EQ(model->draft(), "what's my day?");
    EXPECT_EQ(model->mode(), Mode::actions);
    EXPECT_TRUE(brain->requests.empty());
}

TEST_F(CustomerInternModelTest, AnAgendaTurnShowsTaggedLinesAndBecomesTheNextWindow) {
    storeFinishedSetup();
    make();
    model->present();
    settle();
    // The window runs from 04:00Z on 11 March to 04:00Z on 13 March, midnight to midnight in
    // modelZone, and so covers two days with the standup and the dentist.
    brain->answers = {
        {"what's my day",
         R"({"say":"Here is today.","show":"","actions":[{"op":"agenda","start":"2024-03-11T04:00:00Z","end":"2024-03-13T04:00:00Z"}]})"}};
    // Holds the turn open so that the state between question and answer can be checked.
    std::promise<void> release;
    brain->gate = release.get_future().share();
    model->setDraft("what's my day?");
    model->send();
    // These checks come before settle(), so they cover what send() changes itself: busy, the
    // placeholder reply, the emptied draft and the mode.
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(model->reply(), "Thinking…");
    // Counted in bytes: eight letters and one ellipsis, which takes three bytes in UTF-8. Three
    // separate dots would also give 11, but the comparison above rules them out.
    EXPECT_EQ(std::string(CustomerInternModel::thinkingText).size(), 11u);
    EXPECT_EQ(model->draft(), "");
    EXPECT_EQ(model->mode(), Mode::conversation);
    // A question typed while the turn runs stays in the field.
    model->setDraft("typed meanwhile");
    // Ignored while busy. Only one request is counted after the release, and the text stays in the
    // draft.
    model->send();
    EXPECT_EQ(model->draft(), "typed meanwhile");
    EXPECT_TRUE(model->busy());
    release.set_value();
    settle();
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(brain->requests.size(), 1u);
    // The events replace the brain's "Here is today.". A narrow no-break space stands before AM
    // and PM, so an ordinary space in the expected text would fail.
    EXPECT_EQ(model->reply(), "[W] Mar 11, 2024, 10:00\u202fAM · Standup\n[P] Mar 12, 2024, 4:00\u202fPM · Dentist");
    EXPECT_EQ(model->error(), std::nullopt);

    // The next question's events come from the agenda shown; after dismiss, from the next 14 days.
    InternEvent planning = standup;
    planning.id = "later";
    planning.title = "Planning";
    planning.start = utc("2024-03-20T14:00:00Z");
    planning.end = utc("2024-03-20T15:00:00Z");
    store->eventList.push_back(planning);
    // Planning on 20 March lies outside the two days shown, so it must not be in this request. The
    // dialogue goes along with it, and the old question in it matches the script's keyword again.
    ask("anything else?");
    EXPECT_EQ(brain->requests.back().find("Planning"), std::string::npos);
    EXPECT_NE(brain->requests.back().find("User: what's my day?"), std::string::npos);
    // Forgets both the window and the dialogue. The next request looks 14 days ahead from 11
    // March, which takes in the 20th, and has no "User: " lines.
    model->dismiss();
    ask("anything else?");
    EXPECT_NE(brain->requests.back().find("Planning"), std::string::npos);
    EXPECT_EQ(brain->requests.back().find("User: "), std::string::npos);
}

TEST_F(CustomerInternModelTest, EachKindOfPlanIsShownAsItsReply) {
    storeFinishedSetup();
    // In modelZone this is 9:00 to 11:00 AM on Monday 11 March, around the standup.
    const std::string day = R"("start":"2024-03-11T13:00:00Z","end":"2024-03-11T15:00:00Z")";
    // The same hours on Saturday 16 March: no event for the agenda and no working hours for the
    // slots.
    const std::string nothing = R"("start":"2024-03-16T13:00:00Z","end":"2024-03-16T15:00:00Z")";
    struct Case {
        std::string answer;
        std::string reply;
    };
    // A filled show wins over say. The slots are the whole gaps around the 10:00 to 10:15 standup,
    // 60 and 45 minutes, not pieces of the 30 asked for. An empty expected reply marks the move,
    // whose text is compared with its own proposal.
    const std::vector<Case> cases = {
        {R"({"say":"Said.","show":"Shown.","actions":[]})", "Shown."},
        {R"({"say":"Said.","show":"","actions":[]})", "Said."},
        {R"({"say":"s","show":"","actions":[{"op":"agenda",)" + nothing + "}]}", "No events in that time."},
        {R"({"say":"s","show":"","actions":[{"op":"slots","minutes":30,)" + nothing + "}]}",
         "No free slot in working hours."},
        {R"({"say":"s","show":"","actions":[{"op":"slots","minutes":30,)" + day + "}]}",
         "Mar 11, 2024, 9:00\u202fAM – Mar 11, 2024, 10:00\u202fAM\n"
         "Mar 11, 2024, 10:15\u202fAM – Mar 11, 2024, 11:00\u202fAM"},
        {R"({"say":"s","show":"","actions":[{"op":"rooms"}]})", "Atlas"},
        {R"({"say":"s","show":"","actions":[{"op":"roomAvailability","id":"atlas@rooms.example.com",)" + day + "}]}",
         CalendarService::cannotSeeRoomMessage},
        {R"({"say":"s","show":"","actions":[{"op":"move","id":"standup-1","start":"2024-03-11T15:00:00Z","end":"2024-03-11T15:15:00Z"}]})",
         ""},
    };
    make();
    model->present();
    settle();
    for (const auto& c : cases) {
        // The keyword is part of the one question asked in each round, so replacing the list is
        // enough to change the answer.
        brain->answers = {{"question", c.answer}};
        // An agenda shown would narrow the next question's events.
        model->dismiss();
        ask("a question");
        EXPECT_EQ(model->error(), std::nullopt) << c.answer;
        if (!c.reply.empty()) {
            EXPECT_EQ(model->reply(), c.reply) << c.answer;
        } else {
            // An ASSERT, because the next lines dereference the proposal.
            ASSERT_TRUE(model->pending()) << c.answer;
            EXPECT_EQ(model->reply(), model->pending()->summary);
            // SetUp gives the standup no attendees, so the summary should have no part about them.
            EXPECT_EQ(model->reply().find("Attendees"), std::string::npos);
        }
    }
}

TEST_F(CustomerInternModelTest, AFailedTurnPutsTheQuestionBackWithItsSentence) {
    storeFinishedSetup();
    make();
    model->present();
    settle();
    struct Case {
        std::exception_ptr failure;
        const char* sentence;
    };
    // The text of an invalid error is shown as it is, and sign-in, timeout and calendar access
    // have sentences of their own. A transport error and an exception of a foreign type share the
    // general sentence, so "pipe" does not reach the user.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(InternError::invalid("Conversation too long")), "Conversation too long"},
        {std::make_exception_ptr(InternError::signInRequired()),
         "Sign in to Claude Code in a terminal, then Check again."},
        {std::make_exception_ptr(InternError::timedOut()), "Claude Code took too long. Try again."},
        {std::make_exception_ptr(InternError::calendarAccess()),
         "Allow full Calendar access in Settings → Intern, then Check again."},
        {std::make_exception_ptr(InternError::transport()),
         "Couldn't finish that request. Check your Claude Code connection and try again."},
        {std::make_exception_ptr(std::runtime_error("pipe")),
         "Couldn't finish that request. Check your Claude Code connection and try again."},
    };
    for (const auto& c : cases) {
        brain->failure = c.failure;
        // The spaces around the question are there to show that the draft comes back trimmed.
        ask("  move standup to 11  ");
        EXPECT_EQ(model->error(), std::string(c.sentence));
        EXPECT_EQ(model->draft(), "move standup to 11");
        // The "Thinking…" placeholder must go too, or the failed turn would look as if it were
        // still running.
        EXPECT_EQ(model->reply(), "");
        EXPECT_FALSE(model->busy());
    }
}

TEST_F(CustomerInternModelTest, AReplyThatIsNotJsonShowsThePlainSentence) {
    storeFinishedSetup();
    make();
    model->present();
    settle();
    // The first answer is no JSON at all. The second is valid JSON but a string where an object is
    // needed; both must end in the same sentence.
    for (const std::string answer : {"Sure! Your standup is at 10.", "\"text\""}) {
        brain->answers = {{"question", answer}};
        model->dismiss();
        ask("a question");
        EXPECT_EQ(model->error(),
                  std::string("Couldn't finish that request. Check your Claude Code connection and try again."))
            << answer;
        EXPECT_EQ(model->draft(), "a question");
    }
}

TEST_F(CustomerInternModelTest, ATurnCancelledBeforeItsAnswerShowsNothingOfIt) {
    storeFinishedSetup();
    make();
    model->present();
    settle();
    std::promise<void> release;
    // Gate and failure together give a turn that fails after it was cancelled, since the brain
    // does not look at its stop token.
    brain->gate = release.get_future().share();
    brain->failure = std::make_exception_ptr(InternError::timedOut());
    std::promise<void> entered;
    auto inBrain = entered.get_future();
    // A promise takes one value; a second entry into the brain would throw here, so this test can
    // send only one question.
    brain->onEnter = [&] { entered.set_value(); };
    model->setDraft("what's my day?");
    model->send();
    // Once the brain holds the request, the user dismisses the bubble.
    while (inBrain.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        mainThread.runPending();
    model->dismiss();
    // Released after the dismissal, so the timeout arrives late and neither its sentence nor the
    // question may appear.
    release.set_value();
    settle();
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->reply(), "");
    EXPECT_FALSE(model->busy());
}

TEST_F(CustomerInternModelTest, YesMovesTheEventWithinFiveMinutesAndIsRefusedAfter) {
    // Voice is on, so replies are also spoken and can be compared with what the speaker fake
    // recorded.
    storeFinishedSetup(true);
    make();
    model->present();
    settle();
    const std::string move =
        R"({"say":"Moving it.","show":"","actions":[{"op":"move","id":"standup-1","start":"2024-03-11T15:00:00Z","end":"2024-03-11T15:15:00Z"}]})";
    brain->answers = {{"standup", move}};
    ask("move standup to 11");
    ASSERT_TRUE(model->pending());
    // Copied now, because confirm() clears the proposal that holds it.
    const std::string summary = model->pending()->summary;
    // The summary is read out, not the brain's "Moving it.", so the user hears what a yes will do.
    EXPECT_EQ(voiceFakes.speaker->spoken.back().first, summary);
    model->confirm();
    // Gone before the move has finished, so a second yes finds nothing to confirm.
    EXPECT_FALSE(model->pending());
    settle();
    EXPECT_EQ(model->reply(), "Done. " + summary);
    EXPECT_EQ(store->eventList[0].start, utc("2024-03-11T15:00:00Z"));
    EXPECT_EQ(voiceFakes.speaker->spoken.back().first, "Done. " + summary);

    // The store tells of our own write: the spoken "Done" and the dialogue stay.
    const int stops = voiceFakes.speaker->stops;
    model->calendarChanged();
    settle();
    EXPECT_EQ(voiceFakes.speaker->stops, stops);
    EXPECT_EQ(model->reply(), "Done. " + summary);
    // The next request contains "Done. ", so the change report above did not wipe the dialogue.
    ask("and after that?");
    EXPECT_NE(brain->requests.back().find("Done. "), std::string::npos);

    // Five minutes later the same YES is refused and the proposal is gone.
    brain->answers = {
        {"standup",
         R"({"say":"Moving it.","show":"","actions":[{"op":"move","id":"standup-1","start":"2024-03-11T16:00:00Z","end":"2024-03-11T16:15:00Z"}]})"}};
    ask("move standup to 12");
    ASSERT_TRUE(model->pending());
    // The clock stands still otherwise, so the proposal is exactly 300 seconds old: a yes at the
    // five-minute mark is already too late.
    nowSeconds = nowSeconds + 300;
    model->confirm();
    settle();
    EXPECT_EQ(model->error(),
              std::string("That proposal has expired or the event changed. Ask again for a fresh confirmation."));
    EXPECT_FALSE(model->pending());
    // The refused yes changed nothing; the event keeps the time from the first move, not 16:00Z.
    EXPECT_EQ(store->eventList[0].start, utc("2024-03-11T15:00:00Z"));
}

TEST_F(CustomerInternModelTest, CancellingAProposalForgetsItAndAlwaysSaysCancelled) {
    storeFinishedSetup();
    make();
    // Nothing is pending here, yet the reply is still given.
    model->cancelProposal();
    EXPECT_EQ(model->reply(), "Cancelled.");
    model->present();
    settle();
    brain->answers = {{"standup", R"({"say":"s","show":"","actions":[{"op":"delete","id":"standup-1"}]})"}};
    ask("delete standup");
    ASSERT_TRUE(model->pending());
    model->cancelProposal();
    settle();
    EXPECT_EQ(model->reply(), "Cancelled.");
    EXPECT_FALSE(model->pending());
    // The deletion was only proposed, so all three events remain.
    EXPECT_EQ(store->eventList.size(), 3u);
}

TEST_F(CustomerInternModelTest, ARefreshKeepsAShownProposalUnlessAConfirmedLabelChanged) {
    storeFinishedSetup();
    make();
    model->present();
    settle();
    brain->answers = {{"standup", R"({"say":"s","show":"","actions":[{"op":"delete","id":"standup-1"}]})"}};
    ask("delete standup");
    ASSERT_TRUE(model->pending());
    // A refresh that finds the same calendars and labels leaves the question open.
    model->refreshCalendars();
    settle();
    ASSERT_TRUE(model->pending());

    // The personal calendar goes away, and its confirmed label with it.
    store->calendarList.erase(store->calendarList.begin() + 1);
    // The proposal is about an event in the work calendar, yet it goes: a change to the confirmed
    // labels is enough, whichever calendar they belong to.
    model->refreshCalendars();
    settle();
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(model->reply(), CustomerInternModel::calendarChangedMessage);
}

TEST_F(CustomerInternModelTest, AChangeFromElsewhereDuringWorkCancelsItAndSaysSo) {
    storeFinishedSetup();
    make();
    model->present();
    settle();
    brain->answers = {{"standup", R"({"say":"s","show":"","actions":[{"op":"delete","id":"standup-1"}]})"}};
    ask("delete standup");
    ASSERT_TRUE(model->pending());
    // With a proposal waiting, the report cancels it and says so; after a finished move the same
    // call leaves the reply alone.
    model->calendarChanged();
    settle();
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(model->reply(), CustomerInternModel::calendarChangedMessage);

    // A time-zone change makes a new calendar service, which gets the labels again.
    const int made = calendarsMade;
    model->timeZoneChanged();
    settle();
    // Exactly one new service for one change of zone.
    EXPECT_EQ(calendarsMade, made + 1);
}

// Keeps the callback that the model hands over instead of watching anything, so a test can report
// changes when and from where it likes.
class RecordingCalendarWatch final : public InternCalendarWatch {
public:
    void start(std::function<void()> changed) override {
        ++starts;
        report = std::move(changed);
    }
    // Tells a watch that was started once from one started again at each refresh.
    int starts = 0;
    std::function<void()> report;
};

TEST_F(CustomerInternModelTest, TheCalendarWatchStartsOnceAccessIsFullAndABurstMakesOneChange) {
    storeFinishedSetup();
    store->currentAccess = InternCalendarAccess::notRequested;
    auto watch = std::make_shared<RecordingCalendarWatch>();
    auto env = environment();
    env.calendarWatch = watch;
    model = std::make_unique<CustomerInternModel>(std::move(env));
    settle();
    EXPECT_EQ(watch->starts, 0) << "no calendar is watched before the user agreed";

    // The model does not notice by itself; present() reads access again and starts the watch.
    store->currentAccess = InternCalendarAccess::fullAccess;
    model->present();
    settle();
    // A further read with full access must not start a second watch, so the count stays at 1.
    model->refreshCalendars();
    settle();
    ASSERT_EQ(watch->starts, 1);

    brain->answers = {{"standup", R"({"say":"s","show":"","actions":[{"op":"delete","id":"standup-1"}]})"}};
    ask("delete standup");
    ASSERT_TRUE(model->pending());
    // The calendars report from their own thread, several times for one change.
    const std::size_t before = mainThread.postedCount();
    std::thread calendars([report = watch->report] {
        for (int i = 0; i < 3; ++i)
            report();
    });
    // Joined before counting, so all three reports are in. Nothing has run on mainThread
    // meanwhile, so they must have merged into one post.
    calendars.join();
    EXPECT_EQ(mainThread.postedCount(), before + 1);
    settle();
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(model->reply(), CustomerInternModel::calendarChangedMessage);

    // Once that change was handled, the next one is reported again.
    const std::size_t after = mainThread.postedCount();
    // The merging ends once the posted change has run; otherwise changes after the first would be
    // lost.
    watch->report();
    EXPECT_EQ(mainThread.postedCount(), after + 1);
    settle();

    // A report that arrives after the model is gone does nothing.
    auto report = watch->report;
    // The copied callback outlives the model here, as it would with a watch still running on its
    // own thread.
    model.reset();
    report();
    mainThread.runPending();
}

TEST_F(CustomerInternModelTest, TheSystemZoneNotificationMakesANewCalendarUntilTheModelIsGone) {
    storeFinishedSetup();
    auto env = environment();
    // Posted to the process-wide centre, so a name of the test's own keeps it apart from other
    // notifications.
    env.timeZoneNotification = "Quillabode.Tests.ZoneChanged";
    model = std::make_unique<CustomerInternModel>(std::move(env));
    settle();
    const int made = calendarsMade;
    NotificationCenter::standard().post("Quillabode.Tests.ZoneChanged");
    settle();
    EXPECT_EQ(calendarsMade, made + 1);

    model.reset();
    NotificationCenter::standard().post("Quillabode.Tests.ZoneChanged");
    // Runs whatever the second post may have queued, so the unchanged count below covers late work
    // as well.
    mainThread.runPending();
    EXPECT_EQ(calendarsMade, made + 1);
}

TEST_F(CustomerInternModelTest, TalkWithoutVoiceOpensTheVoiceStepAndDictationFillsTheDraft) {
    storeFinishedSetup();
    make();
    int presented = 0;
    model->onPresent = [&] { ++presented; };
    // Voice is off, so talk leads to the voice step and asks through onPresent for the bubble to
    // be shown.
    model->talk();
    EXPECT_EQ(model->mode(), Mode::setup);
    EXPECT_EQ(model->state().step, InternSetupStep::voice);
    EXPECT_EQ(presented, 1);

    // Switches voice on without going through the permission questions of enableVoice().
    model->setVoiceEnabled(true);
    model->talk();
    EXPECT_TRUE(model->listening());
    EXPECT_EQ(model->mode(), Mode::conversation);
    ASSERT_EQ(voiceFakes.recognizer->tasks.size(), 1u);
    // The false marks a partial result: the draft follows it, but listening goes on until a result
    // marked true.
    voiceFakes.recognizer->tasks[0]->deliver(InternRecognitionResult{"what's my", false});
    // A transcript reaches the model through mainThread, so the draft changes only after this.
    mainThread.runPending();
    EXPECT_EQ(model->draft(), "what's my");
    voiceFakes.recognizer->tasks[0]->deliver(InternRecognitionResult{"what's my day", true});
    mainThread.runPending();
    EXPECT_EQ(model->draft(), "what's my day");
    EXPECT_FALSE(model->listening());
    // The final transcript is not sent by itself; it stays in the draft.
    EXPECT_FALSE(model->busy());

    // Without a microphone the sentence is shown.
    voiceFakes.engine->format = {0, 0};
    model->talk();
    EXPECT_FALSE(model->listening());
    EXPECT_EQ(model->error(), std::string(CustomerInternVoice::noMicrophoneMessage));
    settle();
}

// Here "Open Settings" asks the question again in place: the Yes counts at once, without "Check again".
TEST_F(CustomerInternModelTest, AYesGivenThroughOpenSettingsIsTakenAtOnce) {
    store->currentAccess = InternCalendarAccess::denied;
    std::function<void()> answer;
    auto env = environment();
    // Keeps the callback, so the test decides when the user has answered.
    env.openPrivacyPane = [&](const std::string& pane, std::function<void()> answered) {
        EXPECT_EQ(pane, "Calendars");
        answer = std::move(answered);
        return true;
    };
    model = std::make_unique<CustomerInternModel>(env);
    settle();
    model->setup(InternSetupStep::calendar);
    settle();
    EXPECT_EQ(model->access(), InternCalendarAccess::denied);
    model->openPrivacy("Calendars");
    ASSERT_TRUE(answer);
    // Set before the callback runs, because the callback carries no result and the model has to
    // read access again.
    store->currentAccess = InternCalendarAccess::fullAccess;
    answer();
    settle();
    EXPECT_EQ(model->access(), InternCalendarAccess::fullAccess);
    EXPECT_EQ(model->calendars().size(), 3u);
    EXPECT_EQ(model->state().step, InternSetupStep::labels) << "a granted access moves on as the first request does";
    EXPECT_EQ(model->error(), std::nullopt);

    // A No leaves the step where it is.
    model->setup(InternSetupStep::calendar);
    settle();
    store->currentAccess = InternCalendarAccess::denied;
    // Hands over a fresh callback, which replaces the one used for the yes.
    model->openPrivacy("Calendars");
    answer();
    settle();
    EXPECT_EQ(model->access(), InternCalendarAccess::denied);
    EXPECT_EQ(model->state().step, InternSetupStep::calendar);
}

// Pressing Continue too early leaves a red line; once access comes, by either road, the line goes with the step.
TEST_F(CustomerInternModelTest, TheLineThatAccessIsNeededGoesWhenAccessComes) {
    for (const bool firstRequest : {true, false}) {
        SCOPED_TRACE(firstRequest ? "the first request" : "asked again through Open Settings");
        // The two roads need different starts: only undecided access lets requestCalendar() ask,
        // while a refusal has to go through openPrivacy().
        store->currentAccess = firstRequest ? InternCalendarAccess::notRequested : InternCalendarAccess::denied;
        // The first round saved its step, so the store is cleared before the second.
        defaults.remove(CustomerInternModel::key);
        std::function<void()> answer;
        auto env = environment();
        env.openPrivacyPane = [&](const std::string&, std::function<void()> answered) {
            answer = std::move(answered);
            return true;
        };
        model = std::make_unique<CustomerInternModel>(env);
        settle();
        model->setup(InternSetupStep::calendar);
        settle();
        model->next(false);
        ASSERT_EQ(model->error(), std::string("Calendar access is still needed. You can skip and return later."));

        if (firstRequest) {
            model->requestCalendar();
        } else {
            model->openPrivacy("Calendars");
            ASSERT_TRUE(answer);
            store->currentAccess = InternCalendarAccess::fullAccess;
            answer();
        }
        settle();
        EXPECT_EQ(model->access(), InternCalendarAccess::fullAccess);
        EXPECT_EQ(model->state().step, InternSetupStep::labels);
        // The line belonged to the missing access, so it must not stay on once the labels step is
        // shown.
        EXPECT_EQ(model->error(), std::nullopt);
    }
    // A line about something else stays.
    model->setup(InternSetupStep::labels);
    settle();
    // No label is confirmed, so this leaves the labels step's own sentence. The model still holds
    // a hook that refers to the last round's local answer, so openPrivacy() must not be called out
    // here.
    model->next(false);
    const auto labels = model->error();
    ASSERT_TRUE(labels);
    // Access is full at this refresh as well, but it may clear only the line about access.
    model->refreshCalendars();
    settle();
    EXPECT_EQ(model->error(), labels);
}

// Out of reach, the advice follows what the store found on the bus, and a store that cannot tell gets the
// environment's own guess.
TEST_F(CustomerInternModelTest, TheAdviceForAnUnreachableCalendarFollowsWhatTheStoreFound) {
    // Records what the model passes to the hook, so the test can tell "asked with nothing known"
    // from "not asked".
    std::vector<std::optional<InternCalendarOutage>> asked;
    auto env = environment();
    env.calendarServiceAdvice = [&](std::optional<InternCalendarOutage> outage) {
        asked.push_back(outage);
        return std::optional<std::string>("advice");
    };
    store->currentAccess = InternCalendarAccess::restricted;
    for (const auto outage : {std::optional(InternCalendarOutage::notInstalled),
                              std::optional(InternCalendarOutage::notRunning), std::optional<InternCalendarOutage>()}) {
        store->currentOutage = outage;
        model = std::make_unique<CustomerInternModel>(env);
        settle();
        // Building the model may already have asked, so only the call below is counted.
        asked.clear();
        EXPECT_EQ(model->calendarServiceAdvice(), std::string("advice"));
        EXPECT_EQ(asked, std::vector<std::optional<InternCalendarOutage>>{outage});
    }
    // The checklist's calendar row gives the same advice, never "restricted" (the settings pane and the tool show it).
    const auto calendarRow = [&] { return model->checklist().items.front(); };
    // Makes sure that the first row really is the calendar's before its text is compared.
    ASSERT_EQ(calendarRow().id, InternSetupItem::ID::calendar);
    EXPECT_EQ(calendarRow().detail, "advice");
    EXPECT_EQ(calendarRow().state, InternSetupItem::State::unavailable);
    // Without an environment of its own (the command-line tool), the store's finding gives the advice.
    auto plain = environment();
    // With no hook, the advice has to come from adviceFor() and the store's finding.
    plain.calendarServiceAdvice = nullptr;
    for (const auto outage :
         {InternCalendarOutage::noSessionBus, InternCalendarOutage::notInstalled, InternCalendarOutage::notRunning}) {
        store->currentOutage = outage;
        model = std::make_unique<CustomerInternModel>(plain);
        settle();
        EXPECT_EQ(model->calendarServiceAdvice(), adviceFor(outage));
        EXPECT_EQ(calendarRow().detail, adviceFor(outage));
    }
    // Neither a hook nor a finding: there is no advice, and the row falls back to the general
    // sentence about restricted access.
    store->currentOutage.reset();
    model = std::make_unique<CustomerInternModel>(plain);
    settle();
    EXPECT_EQ(model->calendarServiceAdvice(), std::nullopt);
    EXPECT_EQ(calendarRow().detail,
              "Calendar access is restricted on this computer. Check with the person who manages it.");
    model = std::make_unique<CustomerInternModel>(env);
    settle();
    // Reachable again: no advice, and the environment is not asked.
    store->currentAccess = InternCalendarAccess::fullAccess;
    store->currentOutage.reset();
    model->refreshCalendars();
    settle();
    // Clears what the restricted start and the refresh may have asked, so an empty list speaks for
    // the call below alone.
    asked.clear();
    EXPECT_EQ(model->calendarServiceAdvice(), std::nullopt);
    EXPECT_TRUE(asked.empty());
}

// Whatever is missing, the gate says the one sentence and keeps the question.
TEST_F(CustomerInternModelTest, TheGateSaysOneSentenceWhateverIsMissing) {
    storeFinishedSetup();
    // Calendar and labels are complete and only the sign-in is lacking, yet the sentence is the
    // one given when nothing is set up.
    claudeReadiness = InternBrainReadiness::installed;
    make();
    model->present();
    settle();
    ask("what's my day?");
    EXPECT_EQ(model->error(),
              std::string("Finish Calendar, calendar labels and Claude Code in setup, then send again."));
    EXPECT_EQ(model->draft(), "what's my day?");
}

// Talk starts afresh: what was typed goes, and each partial transcript is the whole draft.
TEST_F(CustomerInternModelTest, TalkEmptiesTheDraftAndEachTranscriptReplacesIt) {
    storeFinishedSetup();
    make();
    model->setVoiceEnabled(true);
    model->setDraft("next q");
    // Limits the checks in the observer to the first notification with listening on. Earlier ones
    // return before the counter moves; later ones are let through without checks, as the draft has
    // text by then.
    int listened = 0;
    const int observer = model->addObserver([&] {
        // The draft is empty and the bubble in conversation by the time listening shows.
        if (!model->listening() || listened++ > 0) return;
        EXPECT_EQ(model->mode(), Mode::conversation);
        EXPECT_EQ(model->draft(), "");
    });
    model->talk();
    EXPECT_EQ(listened, 1);
    EXPECT_TRUE(model->listening());
    EXPECT_EQ(model->draft(), "");
    ASSERT_EQ(voiceFakes.recognizer->tasks.size(), 1u);
    voiceFakes.recognizer->tasks[0]->deliver(InternRecognitionResult{"what on", false});
    mainThread.runPending();
    EXPECT_EQ(model->draft(), "what on");
    voiceFakes.recognizer->tasks[0]->deliver(InternRecognitionResult{"what's on today", false});
    mainThread.runPending();
    // Replaced, not appended: "what on" is gone although the recogniser changed its mind in the
    // middle of the text.
    EXPECT_EQ(model->draft(), "what's on today");
    voiceFakes.recognizer->tasks[0]->deliver(InternRecognitionResult{"what's on today please", true});
    mainThread.runPending();
    EXPECT_EQ(model->draft(), "what's on today please");
    EXPECT_FALSE(model->listening());
    // The observer refers to a local of this test, and the model lives on until TearDown.
    model->removeObserver(observer);
    settle();
}

TEST_F(CustomerInternModelTest, TheSettingsPaneAndTheBubbleSetStepErrorAndReplyDirectly) {
    store->currentAccess = InternCalendarAccess::denied;
    make();
    settle();
    int changes = 0;
    const int observer = model->addObserver([&] { ++changes; });
    model->setup(InternSetupStep::calendar);
    settle();
    model->next(false);
    ASSERT_TRUE(model->error().has_value());
    // Taken after setup() and next(), so the comparison below covers only the direct writes that
    // follow.
    const auto saved = savedState();
    model->clearError();
    EXPECT_FALSE(model->error().has_value());
    // Review moves the step without saving it.
    model->setStep(InternSetupStep::brain);
    EXPECT_EQ(model->state().step, InternSetupStep::brain);
    EXPECT_EQ(savedState(), saved);
    model->setReply("Cancelled.");
    EXPECT_EQ(model->reply(), "Cancelled.");
    // A lower bound, because setup() and next() notify as well; the three direct writes alone
    // account for 3.
    EXPECT_GE(changes, 3);
    model->removeObserver(observer);
}

} // namespace
} // namespace quillabode
