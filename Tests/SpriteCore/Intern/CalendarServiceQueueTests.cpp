/*
 * Checks the wrapper that runs calendar service calls on a background thread and hands each answer
 * back through the main thread's poster. Work passes from the test thread to the queue, to the
 * service and its store, and back as a posted action that runs only when the test asks for it. A
 * gate in the store holds a read open, so the tests can look at the moments in between without
 * relying on sleeps. Order of calls, errors, and answers arriving after the queue is destroyed are
 * covered as well.
 */
#include "FakeCalendarStore.hpp"
#include "Intern/CalendarServiceQueue.hpp"
#include "Intern/InternError.hpp"
#include "PostedActions.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace quillabode {
namespace {

const TimeZone queueZone = *TimeZone::named("America/New_York");

Date queueAt(unsigned day, unsigned hour, unsigned minute = 0) { return queueZone.date(2024, 3, day, hour, minute); }

// Turns the captured exception back into a comparable error. A null pointer skips the rethrow and
// ends at the failure below, so a missing error is reported too.
InternError errorIn(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const InternError& error) {
        return error;
    }
    ADD_FAILURE() << "no calendar error";
    return InternError::transport();
}

/// The in-memory store behind a gate: a read waits until the test opens it, as a call over D-Bus to a
/// slow calendar service would; the user's answer to the access question comes later on another thread.
class GatedStore final : public InternCalendarStore {
public:
    FakeCalendarStore inner;
    // Left invalid unless a test sets it, in which case reads wait on it. It must be set before
    // the first call is queued, because the worker reads it without a lock.
    std::shared_future<void> gate;
    // Written on the worker thread and read by the test thread, hence atomic.
    std::atomic<std::thread::id> readOn{};
    std::function<void(bool, std::exception_ptr)> pendingAnswer;
    std::promise<void> asked;

    InternCalendarAccess access() const override { return inner.access(); }
    void requestAccess(std::function<void(bool, std::exception_ptr)> done) override {
        // The callback is stored before the promise is fulfilled. A test that has waited on asked
        // can then use pendingAnswer without a race.
        pendingAnswer = std::move(done);
        asked.set_value();
    }
    std::vector<InternCalendar> calendars() override { return inner.calendars(); }
    std::vector<InternEvent> events(const DateInterval& in,
                                    const std::optional<std::vector<std::string>>& calendarIDs) override {
        readOn = std::this_thread::get_id();
        if (gate.valid()) gate.wait();
        return inner.events(in, calendarIDs);
    }
    std::optional<InternEvent> event(const std::string& id) override { return inner.event(id); }
    void apply(const CalendarMutation& mutation) override { inner.apply(mutation); }
};

class CalendarServiceQueueTest : public ::testing::Test {
protected:
    std::shared_ptr<GatedStore> store = std::make_shared<GatedStore>();
    // The clock stands still at 08:00 on the 11th, so the proposed times later that day stay in
    // the future and no proposal expires.
    std::shared_ptr<CalendarService> service = std::make_shared<CalendarService>(
        store, queueZone, [] { return queueAt(11, 8); }, "en_US");
    // Stands in for the main thread: posted actions collect here and run on the test's own thread
    // when it asks.
    testing::PostedActions main;

    void SetUp() override {
        store->inner.calendarList = {InternCalendar{"work", "Work", true, "Home", InternAccountKind::local}};
        InternEvent sync;
        sync.id = "series-1|1710165600.0";
        sync.calendarID = "work";
        sync.title = "Team sync";
        sync.start = queueAt(11, 10);
        sync.end = queueAt(11, 10, 30);
        sync.revision = "0.0|";
        store->inner.eventList = {sync};
    }
};

TEST_F(CalendarServiceQueueTest, AReadWaitsInTheBackgroundAndAnswersOnTheMainThread) {
    std::promise<void> open;
    store->gate = open.get_future().share();
    CalendarServiceQueue queue(service, main.poster());
    std::optional<std::vector<InternEvent>> read;
    std::thread::id answeredOn;
    queue.run([](CalendarService& calendar) { return calendar.today(); },
              [&](std::optional<std::vector<InternEvent>> events, std::exception_ptr failure) {
                  // This runs inside waitAndRun below, not on the worker, so it may write the
                  // test's local variables without a lock.
                  EXPECT_FALSE(failure);
                  read = std::move(events);
                  answeredOn = std::this_thread::get_id();
              });
    // The caller is free while the store waits.
    EXPECT_EQ(main.postedCount(), 0u);
    EXPECT_FALSE(read);
    open.set_value();
    ASSERT_TRUE(main.waitAndRun(1));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->front().title, "Team sync");
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    // Together with the check above, this shows the store was read on another thread while the
    // answer arrived on this one.
    EXPECT_NE(store->readOn.load(), std::this_thread::get_id());
}

TEST_F(CalendarServiceQueueTest, CallsRunInTheOrderAskedAndErrorsComeBack) {
    CalendarServiceQueue queue(service, main.poster());
    std::vector<std::string> answers;
    std::optional<PendingChange> proposal;
    queue.run(
        [](CalendarService& calendar) {
            return calendar.proposeFocus("work", "Deep work", queueAt(11, 13), queueAt(11, 14));
        },
        std::function<void(std::optional<PendingChange>, std::exception_ptr)>(
            [&](std::optional<PendingChange> change, std::exception_ptr) {
                answers.push_back("proposed");
                proposal = change;
            }));
    // Queued before the proposal's answer came back: it still finds the proposal made before it.
    queue.perform(
        [](CalendarService& calendar) {
            // Proposing and confirming inside one queued job needs no trip through the main thread
            // between the two steps.
            const auto pending = calendar.proposeFocus("work", "Second", queueAt(11, 15), queueAt(11, 16));
            calendar.confirm(pending.id);
        },
        [&](std::exception_ptr failure) { answers.push_back(failure ? "refused" : "confirmed"); });
    queue.run(
        [](CalendarService& calendar) {
            // No calendar has this id, so the service throws. The exception must arrive as the
            // second argument, with no value in the first.
            return calendar.events({queueAt(11, 0), queueAt(13, 0)}, std::vector<std::string>{"nowhere"});
        },
        std::function<void(std::optional<std::vector<InternEvent>>, std::exception_ptr)>(
            [&](std::optional<std::vector<InternEvent>> events, std::exception_ptr failure) {
                EXPECT_FALSE(events);
                EXPECT_EQ(errorIn(failure), InternError::invalid("Missing calendar"));
                answers.push_back("missing");
            }));
    // The answers are posted in the order the calls were queued, so the list below can be compared
    // exactly.
    ASSERT_TRUE(main.waitAndRun(3));
    EXPECT_EQ(answers, (std::vector<std::string>{"proposed", "confirmed", "missing"}));
    ASSERT_TRUE(proposal);
    EXPECT_TRUE(std::holds_alternative<CalendarMutation::Focus>(proposal->mutation.change));
    // Only "Second" was confirmed. "Deep work" remains a proposal and never reaches the store.
    ASSERT_EQ(store->inner.applied.size(), 1u);
}

TEST_F(CalendarServiceQueueTest, AnswersAfterTheQueueIsGoneAreDropped) {
    bool answered = false;
    {
        CalendarServiceQueue queue(service, main.poster());
        queue.run([](CalendarService& calendar) { return calendar.calendars(); },
                  std::function<void(std::optional<std::vector<InternCalendar>>, std::exception_ptr)>(
                      [&](std::optional<std::vector<InternCalendar>>, std::exception_ptr) { answered = true; }));
        // Waits until the answer is already posted, then lets the scope destroy the queue. The
        // action is still pending at that point, and running it must not call the callback.
        ASSERT_TRUE(main.waitForPosted(1));
    }
    main.runPending();
    EXPECT_FALSE(answered);
}

TEST_F(CalendarServiceQueueTest, TheAccessAnswerComesBackOnTheMainThreadWhenTheUserGivesIt) {
    // The service passes the question on to the store only in this state; otherwise it would
    // answer at once and asked would never be set.
    store->inner.currentAccess = InternCalendarAccess::notRequested;
    CalendarServiceQueue queue(service, main.poster());
    std::optional<bool> granted;
    queue.requestAccess([&](bool yes, std::exception_ptr failure) {
        EXPECT_FALSE(failure);
        granted = yes;
    });
    // The request reaches the store on the worker thread, so pendingAnswer may be used only once
    // this is ready. The long limit just stops a broken run from hanging.
    ASSERT_EQ(store->asked.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The user's reply comes from a third thread. The answer must still be posted to the main
    // thread and not run directly on this one.
    std::thread user([&] { store->pendingAnswer(true, nullptr); });
    user.join();
    ASSERT_TRUE(main.waitAndRun(1));
    EXPECT_EQ(granted, true);
}

} // namespace
} // namespace quillabode
