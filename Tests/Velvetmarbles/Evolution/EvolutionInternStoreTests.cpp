/*
 * Tests the calendar store against a real Evolution Data Server on a session bus of its own, from
 * reading events through confirmed changes to losing the service. The suite starts one private
 * session with three seeded calendars and shares it, while SetUp gives a test fresh settings,
 * consent and store. Writes stay in that session, so order counts: the exact lists of the reading
 * and proposal tests hold when those run before tests that add to the same calendar. The access
 * and outage tests at the end stand outside the fixture, and two of them run only when an
 * environment variable asks for it.
 */
#include "EvolutionCalendarWatch.hpp"
#include "EvolutionInternStore.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Intern/CalendarService.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternICalendar.hpp"
#include "PrivateEvolutionSession.hpp"

#include <libecal/libecal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <thread>
#include <tuple>

namespace quillabode {
namespace {

// A week of June 2030 (Monday the 3rd) in the local "Personal" calendar: a weekly series with a room,
// an invitation the user declined, and an all-day event.
const char* seededCalendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillabode tests//EN\r\n"
    "BEGIN:VEVENT\r\nUID:weekly-sync\r\nDTSTAMP:20300101T000000Z\r\nLAST-MODIFIED:20300101T000000Z\r\n"
    "DTSTART:20300603T140000Z\r\nDTEND:20300603T143000Z\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nSUMMARY:Team sync\r\n"
    "ORGANIZER;CN=Test user:mailto:me@example.com\r\n"
    "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.com\r\n"
    "ATTENDEE;PARTSTAT=ACCEPTED:mailto:ana@example.com\r\n"
    "ATTENDEE;CUTYPE=ROOM;CN=Orion;PARTSTAT=ACCEPTED:mailto:Orion@Rooms.example.com\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:vendor-call\r\nDTSTAMP:20300101T000000Z\r\n"
    "DTSTART:20300604T150000Z\r\nDTEND:20300604T160000Z\r\nSUMMARY:Vendor call\r\n"
    "ORGANIZER:mailto:boss@example.com\r\n"
    "ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.com\r\n"
    "ATTENDEE;CUTYPE=ROOM;CN=Atlas:mailto:atlas@rooms.example.com\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:offsite\r\nDTSTAMP:20300101T000000Z\r\n"
    "DTSTART;VALUE=DATE:20300605\r\nDTEND;VALUE=DATE:20300606\r\nSUMMARY:Offsite\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// One review on Monday 1 July 2030 in two more calendars, as a meeting on two accounts is.
const char* sharedReview = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillabode tests//EN\r\n"
                           "BEGIN:VEVENT\r\nUID:shared-review\r\nDTSTAMP:20300101T000000Z\r\n"
                           "DTSTART:20300701T090000Z\r\nDTEND:20300701T100000Z\r\nSUMMARY:Review\r\n"
                           "END:VEVENT\r\nEND:VCALENDAR\r\n";

// The store uses this source UID as the calendar id, and calendarAsEvolutionHoldsIt looks up the
// same calendar in the registry by it.
constexpr const char* personal = "system-calendar";
// These two ids are seeded with the same sharedReview text, so one event UID exists in two
// calendars and the calendar id is what tells the copies apart.
constexpr const char* work = "quillabode-test-work";
constexpr const char* subscribed = "quillabode-test-subscribed";
// 1909094400 is 1 July 2030 00:00 UTC. The day holds the 09:00 review of both extra calendars and
// nothing of the weekly series, whose fourth and last occurrence is on 24 June.
const DateInterval firstOfJuly{Date::fromUnix(1909094400), Date::fromUnix(1909094400 + 86400)};
// Monday 3 June 00:00 UTC up to Monday 10 June 00:00, so just the first weekly occurrence falls
// inside; the second starts at 14:00 on the 10th.
const DateInterval week{Date::fromUnix(1906675200), Date::fromUnix(1906675200 + 7 * 86400)};
// 1 June to 1 July, 30 * 86400 = 2592000 seconds: the series occurrences on the 3rd, 10th, 17th
// and 24th are in, the July review is out.
const DateInterval june{Date::fromUnix(1906502400), Date::fromUnix(1909094400)};

// Owned by the suite and not by a test, so the servers are started once. It stays null when
// missingReason() gives a reason.
std::unique_ptr<PrivateEvolutionSession> session;
std::string skipReason;

// Gives a test a store that already has the user's consent. The calendars are shared through the
// session, so a change confirmed in one test is seen by those after it in the same process; a new
// test should write to dates the others do not read.
class EvolutionInternStoreTest : public ::testing::Test {
protected:
    // gtest runs this once before the first test of the suite. Both early returns leave skipReason
    // set, and SetUp then turns that into a skip instead of a failure.
    static void SetUpTestSuite() {
        skipReason = PrivateEvolutionSession::missingReason();
        if (!skipReason.empty()) return;
        session = std::make_unique<PrivateEvolutionSession>(
            seededCalendar, "me@example.com",
            std::vector<std::pair<std::string, std::string>>{{work, sharedReview}, {subscribed, sharedReview}});
        if (!session->ready()) {
            skipReason = "a private session bus could not be started";
            return;
        }
        // The first use starts the registry and the calendar factory by activation, which a loaded
        // machine can make slower than one call waits: wait until the calendar opens.
        MemorySettingsStore settings;
        settings.set(InternCalendarConsent::key, true);
        EvolutionInternStore store(std::make_shared<InternCalendarConsent>(settings, nullptr), TimeZone::utc());
        // Full access is not enough to go on: the tests write to all three seeded calendars, so
        // the listing must hold the three ids and show them as writable.
        const auto ready = [&] {
            if (store.access() != InternCalendarAccess::fullAccess) return false;
            const auto calendars = store.calendars();
            const std::vector<std::string> seeded{personal, work, subscribed};
            return std::all_of(seeded.begin(), seeded.end(), [&](const std::string& id) {
                return std::any_of(calendars.begin(), calendars.end(), [&](const InternCalendar& calendar) {
                    return calendar.id == id && calendar.writable;
                });
            });
        };
        // Bounds the wait to three minutes, with a look about every 200 ms. Running past the
        // deadline records nothing here; the tests then fail on their own expectations.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!ready() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << "Evolution Data Server cannot run here: " << skipReason;
        settings.set(InternCalendarConsent::key, true);
        store = std::make_shared<EvolutionInternStore>(std::make_shared<InternCalendarConsent>(settings, nullptr),
                                                       TimeZone::utc());
    }

    // Declared before store and so destroyed after it, because the store's consent is built on
    // these settings.
    MemorySettingsStore settings;
    std::shared_ptr<EvolutionInternStore> store;
};

// Returns the InternError that the call throws, so a test can compare the whole error with
// EXPECT_EQ. Other exception types are not caught here and pass on to gtest, which fails the test.
template <typename Call> InternError errorOf(Call call) {
    try {
        call();
    } catch (const InternError& error) {
        return error;
    }
    // A call that throws nothing has failed the test at this point; the transport error just gives
    // the function something to return.
    ADD_FAILURE() << "no error";
    return InternError::transport();
}

// Joins the values of one property kind with commas, so a repeated property shows up as "a,b" and
// an absent one as an empty text.
std::string propertyText(ICalComponent* component, ICalPropertyKind kind) {
    std::string joined;
    // libical keeps the position of this walk inside the component, so the loop must not start
    // another property walk on the same component.
    for (ICalProperty* property = i_cal_component_get_first_property(component, kind); property != nullptr;
         property = i_cal_component_get_next_property(component, kind)) {
        gchar* text = i_cal_property_get_value_as_string(property);
        if (!joined.empty()) joined += ",";
        joined += text == nullptr ? "" : text;
        // The string and the property reference belong to the caller, so both are released on each
        // turn, after the text was copied into joined.
        g_free(text);
        g_object_unref(property);
    }
    return joined;
}

/// Every component of the "Personal" calendar as the calendar factory holds it, one line each:
/// "summary rid=… start=… end=… rrule=… exdate=… transp=…", sorted.
std::vector<std::string> calendarAsEvolutionHoldsIt() {
    // Opens its own registry and client instead of asking the store, so the result shows what was
    // written and not what the store believes.
    std::vector<std::string> lines;
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    if (registry == nullptr) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
        return lines;
    }
    ESource* source = e_source_registry_ref_source(registry, personal);
    EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 1, nullptr, &error);
    GSList* components = nullptr;
    // The short circuit matters: without a client no query is made, components stays null, and
    // error comes from whichever call failed. The query "#t" matches every component. The loop and
    // the free below both accept a null list.
    if (client == nullptr ||
        !e_cal_client_get_object_list_as_comps_sync(E_CAL_CLIENT(client), "#t", &components, nullptr, &error)) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
    }
    // These are stored components, not expanded occurrences: a series is one line with its rule,
    // and a detached occurrence is a line of its own with a recurrence id.
    for (GSList* item = components; item != nullptr; item = item->next) {
        ICalComponent* component = e_cal_component_get_icalcomponent(E_CAL_COMPONENT(item->data));
        const gchar* summary = i_cal_component_get_summary(component);
        lines.push_back(std::string(summary == nullptr ? "" : summary) +
                        " rid=" + propertyText(component, I_CAL_RECURRENCEID_PROPERTY) +
                        " start=" + propertyText(component, I_CAL_DTSTART_PROPERTY) +
                        " end=" + propertyText(component, I_CAL_DTEND_PROPERTY) +
                        " rrule=" + propertyText(component, I_CAL_RRULE_PROPERTY) +
                        " exdate=" + propertyText(component, I_CAL_EXDATE_PROPERTY) +
                        " transp=" + propertyText(component, I_CAL_TRANSP_PROPERTY));
    }
    g_slist_free_full(components, g_object_unref);
    if (client != nullptr) g_object_unref(client);
    g_object_unref(source);
    g_object_unref(registry);
    // Makes the result independent of the order the factory returns. The series sorts before its
    // detached occurrence, since "rid= " has a space where "rid=2030" has a digit.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Takes the events by value to sort a copy by start. Events with equal starts could come out in
// either order, so the expected lists use distinct starts.
std::vector<std::string> keysOf(std::vector<InternEvent> events) {
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<std::string> keys;
    // A key is the title and the start, such as "Offsite 1906848000.0", with the number written as
    // at the end of an event id.
    for (const auto& event : events)
        keys.push_back(event.title + " " + InternICalendar::decimalSeconds(event.start.unixSeconds()));
    return keys;
}

// The 24 hours from the given instant, not aligned to midnight: dayOf(1907380800) runs from 04:00
// UTC on 11 June to 04:00 on the 12th.
DateInterval dayOf(double start) { return {Date::fromUnix(start), Date::fromUnix(start + 86400)}; }

TEST_F(EvolutionInternStoreTest, ListsTheLocalCalendar) {
    EXPECT_EQ(store->access(), InternCalendarAccess::fullAccess);
    const auto calendars = store->calendars();
    const auto found = std::find_if(calendars.begin(), calendars.end(),
                                    [](const InternCalendar& calendar) { return calendar.id == personal; });
    // The iterator is dereferenced below, so the test has to stop here when the calendar is
    // missing.
    ASSERT_NE(found, calendars.end());
    EXPECT_TRUE(found->writable);
    EXPECT_EQ(found->sourceKind, InternAccountKind::local);
    EXPECT_FALSE(found->title.empty());
    EXPECT_FALSE(found->sourceTitle.empty());
}

TEST_F(EvolutionInternStoreTest, ReadsAWeekWithRoomsAndBusyTimes) {
    // nullopt sets no calendar filter. The two reviews on 1 July lie outside the week, so the
    // three events come from the personal calendar.
    auto events = store->events(week, std::nullopt);
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    ASSERT_EQ(events.size(), 3u);

    // An id is the calendar id, a slash, the UID, a bar and the start: 1906725600 is 3 June 2030
    // 14:00 UTC. The start is needed because the occurrences of a series share one UID.
    EXPECT_EQ(events[0].id, "system-calendar/weekly-sync|1906725600.0");
    EXPECT_EQ(events[0].calendarID, personal);
    EXPECT_EQ(events[0].title, "Team sync");
    EXPECT_EQ(events[0].end, Date::fromUnix(1906725600 + 1800));
    // The user accepted, so the time is blocked; the organizer has the user's address, so the
    // event is owned; ana is the other person.
    EXPECT_TRUE(events[0].blocksTime);
    EXPECT_TRUE(events[0].owned);
    EXPECT_TRUE(events[0].hasOtherPeople);
    EXPECT_EQ(events[0].rooms, (std::vector<InternRoom>{{"mailto:orion@rooms.example.com", "Orion"}}));

    EXPECT_EQ(events[1].title, "Vendor call");
    // The user's own DECLINED answer leaves the time free, and the organizer is somebody else.
    EXPECT_FALSE(events[1].blocksTime);
    EXPECT_FALSE(events[1].owned);
    // Atlas is seeded as a room without a PARTSTAT, on a meeting the user declined, and is not
    // reported; Orion above has accepted.
    EXPECT_TRUE(events[1].rooms.empty());

    EXPECT_EQ(events[2].title, "Offsite");
    EXPECT_TRUE(events[2].allDay);
    // A DATE value carries no zone, so the day starts at midnight in the store's zone; with UTC
    // that is 1906848000 for 5 June.
    EXPECT_EQ(events[2].start, Date::fromUnix(1906848000));

    // An empty list is not the same as nullopt: it selects no calendar. An unknown id next to a
    // valid one fails the whole call instead of being dropped.
    EXPECT_TRUE(store->events(week, std::vector<std::string>{}).empty());
    EXPECT_EQ(errorOf([&] {
                  store->events(week, std::vector<std::string>{personal, "no-such-calendar"});
              }),
              InternError::invalid("Missing calendar"));
    ASSERT_TRUE(store->event(events[0].id));
    EXPECT_EQ(*store->event(events[0].id), events[0]);
    // The lookup is exact: a start one second off, another calendar, a missing calendar prefix and
    // a text without a bar give no event, and no error either.
    EXPECT_FALSE(store->event("system-calendar/weekly-sync|1906725601.0"));
    EXPECT_FALSE(store->event("quillabode-test-work/weekly-sync|1906725600.0"));
    EXPECT_FALSE(store->event("weekly-sync|1906725600.0"));
    EXPECT_FALSE(store->event("no key"));
}

TEST_F(EvolutionInternStoreTest, ConfirmedProposalsChangeOnlyTheirOccurrences) {
    // The service's clock is fixed at 1 June 2030 00:00 UTC, so the seeded events lie ahead of it
    // whatever the real date is.
    CalendarService service(
        store, TimeZone::utc(), [] { return Date::fromUnix(1906502400); }, "en_US");
    // Read before the changes below. The events copied from here keep their old starts, which is
    // why second can serve further down as an outdated snapshot.
    const auto occurrences = service.events(june, std::vector<std::string>{personal});
    // The cast to an integer is needed because std::to_string would write a double as
    // 1907330400.000000, while ids end in a single decimal.
    const auto occurrence = [&](double start) {
        const auto found = std::find_if(occurrences.begin(), occurrences.end(), [&](const InternEvent& event) {
            return event.id == "system-calendar/weekly-sync|" + std::to_string(static_cast<long long>(start)) + ".0";
        });
        if (found == occurrences.end()) {
            ADD_FAILURE() << "no occurrence at " << start;
            return InternEvent{};
        }
        return *found;
    };
    const InternEvent second = occurrence(1907330400);
    const InternEvent third = occurrence(1907935200);

    const auto focus =
        service.proposeFocus(personal, "Deep work", Date::fromUnix(1906912800), Date::fromUnix(1906912800 + 3600));
    // Moves the occurrence from 10 June 14:00 to 11 June 16:00 UTC, so it leaves its original day
    // but keeps its 30 minutes.
    const auto move =
        service.propose(CalendarMutation::move(second, Date::fromUnix(1907424000), Date::fromUnix(1907424000 + 1800)));
    const auto remove = service.propose(CalendarMutation::remove(third));
    // All three proposals exist before the first is confirmed, so the removal has to succeed on a
    // series that the move has changed in the meantime.
    service.confirm(focus.id);
    service.confirm(move.id);
    service.confirm(remove.id);

    // Read back from the calendar factory itself: the series keeps its start and rule, loses the
    // deleted occurrence and gains one detached occurrence at its new time.
    EXPECT_EQ(calendarAsEvolutionHoldsIt(),
              (std::vector<std::string>{
                  "Deep work rid= start=20300605T180000Z end=20300605T190000Z rrule= exdate= transp=OPAQUE",
                  "Offsite rid= start=20300605 end=20300606 rrule= exdate= transp=",
                  "Team sync rid= start=20300603T140000Z end=20300603T143000Z rrule=FREQ=WEEKLY;COUNT=4 "
                  "exdate=20300617T140000Z transp=",
                  "Team sync rid=20300610T140000Z start=20300611T160000Z end=20300611T163000Z rrule= exdate= "
                  "transp=",
                  "Vendor call rid= start=20300604T150000Z end=20300604T160000Z rrule= exdate= transp=",
              }));

    // The store reads the same at once, in the factory's running session.
    EXPECT_EQ(keysOf(store->events(june, std::nullopt)),
              (std::vector<std::string>{"Team sync 1906725600.0", "Vendor call 1906815600.0", "Offsite 1906848000.0",
                                        "Deep work 1906912800.0", "Team sync 1907424000.0", "Team sync 1908540000.0"}));
    // A day holds the moved occurrence when only it falls there, and the day it left holds nothing.
    EXPECT_EQ(keysOf(store->events(dayOf(1907380800), std::nullopt)),
              (std::vector<std::string>{"Team sync 1907424000.0"}));
    // These windows start at 04:00 on 10 and 17 June. They would still show a 14:00 occurrence if
    // the series were expanded without regard to the detached component and the EXDATE.
    EXPECT_TRUE(store->events(dayOf(1907294400), std::nullopt).empty());
    EXPECT_TRUE(store->events(dayOf(1907899200), std::nullopt).empty());

    // The moved occurrence is found under its new start; the old snapshot is stale.
    EXPECT_TRUE(store->event("system-calendar/weekly-sync|1907424000.0"));
    // second still names the start 1907330400, where the move left nothing, so the removal is
    // refused instead of reaching another occurrence.
    EXPECT_EQ(errorOf([&] { store->apply(CalendarMutation::remove(second)); }), InternError::staleChange());
    // Declining gives the unsupported error even for this outdated event, so staleness is not what
    // the caller hears about here.
    EXPECT_EQ(errorOf([&] { store->apply(CalendarMutation::decline(second)); }),
              InternError::unsupported(declineUnsupportedMessage));

    // A single event moved to another day is found there at once, and no longer on its old day.
    const auto focusDay = store->events(dayOf(1906862400), std::nullopt);
    // The window from 04:00 on 5 June also holds Offsite, so the block is picked by its title.
    const auto block = std::find_if(focusDay.begin(), focusDay.end(),
                                    [](const InternEvent& event) { return event.title == "Deep work"; });
    ASSERT_NE(block, focusDay.end());
    // 1906966800 is 6 June 09:00 UTC, inside the 24 hours from 1906948800 that are read next.
    service.confirm(
        service.propose(CalendarMutation::move(*block, Date::fromUnix(1906966800), Date::fromUnix(1906966800 + 3600)))
            .id);
    EXPECT_EQ(keysOf(store->events(dayOf(1906948800), std::nullopt)),
              (std::vector<std::string>{"Deep work 1906966800.0"}));
    // Offsite starts at midnight, four hours before this window, and is still returned: overlap
    // decides, not the start.
    EXPECT_EQ(keysOf(store->events(dayOf(1906862400), std::nullopt)),
              (std::vector<std::string>{"Offsite 1906848000.0"}));
}

TEST_F(EvolutionInternStoreTest, EachCopyOfAnEventInTwoCalendarsCanBeChanged) {
    // The return type is spelled out because the two returns differ in type, an event and nullopt.
    const auto copyIn = [&](const std::string& calendarID) -> std::optional<InternEvent> {
        for (const auto& event : store->events(firstOfJuly, std::vector<std::string>{calendarID}))
            if (event.title == "Review") return event;
        return std::nullopt;
    };
    const auto workCopy = copyIn(work);
    const auto subscribedCopy = copyIn(subscribed);
    ASSERT_TRUE(workCopy);
    ASSERT_TRUE(subscribedCopy);
    // UID and start (09:00 on 1 July) are equal in both ids. The calendar id in front is the sole
    // difference, and event() has to go by it to return the right copy.
    EXPECT_EQ(workCopy->id, "quillabode-test-work/shared-review|1909126800.0");
    EXPECT_EQ(subscribedCopy->id, "quillabode-test-subscribed/shared-review|1909126800.0");
    EXPECT_EQ(store->event(workCopy->id), workCopy);
    EXPECT_EQ(store->event(subscribedCopy->id), subscribedCopy);

    // Acting on the copy in the second calendar reaches that copy, not the first calendar's.
    CalendarService service(
        store, TimeZone::utc(), [] { return Date::fromUnix(1909094400); }, "en_US");
    // Moves the second copy from 09:00 to 11:00, so the start alone shows in the reads below which
    // copy was reached.
    service.confirm(service
                        .propose(CalendarMutation::move(*subscribedCopy, Date::fromUnix(1909134000),
                                                        Date::fromUnix(1909134000 + 3600)))
                        .id);
    EXPECT_EQ(keysOf(store->events(firstOfJuly, std::vector<std::string>{subscribed})),
              (std::vector<std::string>{"Review 1909134000.0"}));
    EXPECT_EQ(keysOf(store->events(firstOfJuly, std::vector<std::string>{work})),
              (std::vector<std::string>{"Review 1909126800.0"}));

    // workCopy was read before the other copy moved and is still accepted, since nothing changed
    // in its own calendar.
    service.confirm(service.propose(CalendarMutation::remove(*workCopy)).id);
    EXPECT_TRUE(store->events(firstOfJuly, std::vector<std::string>{work}).empty());
    EXPECT_EQ(keysOf(store->events(firstOfJuly, std::nullopt)), (std::vector<std::string>{"Review 1909134000.0"}));
}

TEST_F(EvolutionInternStoreTest, AYesReachesTheRegistryOnTheStoresThread) {
    MemorySettingsStore fresh;
    // The question is answered with yes at once on the calling thread, so the thread of the final
    // callback is the store's doing.
    EvolutionInternStore asking(
        std::make_shared<InternCalendarConsent>(fresh, [](std::function<void(bool)> answer) { answer(true); }),
        TimeZone::utc());
    // access() does not ask by itself: the prepared yes is not used until requestAccess().
    EXPECT_EQ(asking.access(), InternCalendarAccess::notRequested);
    // Carries the answer and the thread id between threads. A promise takes one value, so a second
    // callback would throw.
    std::promise<std::pair<bool, std::thread::id>> answered;
    asking.requestAccess([&](bool granted, std::exception_ptr) {
        answered.set_value({granted, std::this_thread::get_id()});
    });
    auto answer = answered.get_future();
    // The wait is bounded, so a lost callback fails the test instead of hanging it.
    ASSERT_EQ(answer.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    const auto [granted, thread] = answer.get();
    EXPECT_TRUE(granted);
    // The answer arrives on a thread other than the caller's, so a listener has to hand it over
    // before it touches state bound to its own thread.
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(fresh.boolean(InternCalendarConsent::key), true);
    EXPECT_EQ(asking.access(), InternCalendarAccess::fullAccess);
}

/// The process that owns the calendar registry's name on the session bus; 0 when none does.
pid_t registryProcess() {
    // Errors are part of the answer here: when a call fails, the error is cleared and 0 returned,
    // so a caller can poll.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return 0;
    }
    // Asking the bus daemon for an owner's process id does not activate the service, so polling
    // with this cannot itself restart the registry. A name without an owner comes back as an
    // error. The timeout of -1 is GLib's default.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", "org.gnome.evolution.dataserver.Sources5"),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        g_clear_error(&error);
        return 0;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
}

// The registry goes away after the store first reached it (it crashed, or the session restarted it): looking again
// has the bus start it anew.
TEST_F(EvolutionInternStoreTest, AfterTheRegistryExitsTheNextLookStartsItAgain) {
    // The store has to reach the registry before it is stopped; otherwise the test would show a
    // first start and not a recovery.
    ASSERT_EQ(store->access(), InternCalendarAccess::fullAccess);
    ASSERT_FALSE(store->calendars().empty());
    const pid_t registry = registryProcess();
    // This must hold before kill(), because a pid of 0 would send the signal to the test's own
    // process group.
    ASSERT_GT(registry, 0);
    ASSERT_EQ(::kill(registry, SIGTERM), 0);
    const auto gone = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Ends as soon as the owner differs: 0 while the name is free, or a new pid if something else
    // on the bus has already brought the registry back.
    while (registryProcess() == registry && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(registryProcess(), registry) << "the registry did not exit";

    EXPECT_EQ(store->access(), InternCalendarAccess::fullAccess);
    EXPECT_EQ(store->outage(), std::nullopt);
    const auto calendars = store->calendars();
    EXPECT_TRUE(std::any_of(calendars.begin(), calendars.end(), [](const InternCalendar& calendar) {
        return calendar.id == personal && calendar.writable;
    }));
    EXPECT_GT(registryProcess(), 0);
}

TEST_F(EvolutionInternStoreTest, TheWatchReportsAnEventWrittenByAnotherClient) {
    EvolutionCalendarWatch watch;
    // Atomic, because the listener may run on a thread other than the one that polls below.
    std::atomic<int> reports{0};
    watch.start([&] { ++reports; });
    // Checked before the write, so a watch without calendars shows up here and not just as a
    // minute of waiting.
    EXPECT_GE(watch.watchedCalendars(), 1u);
    // A second start neither doubles the queries nor replaces the listener.
    watch.start([] { ADD_FAILURE() << "the second listener was taken"; });

    // The write goes through another store and its own connection, as another program's would.
    store->apply(
        CalendarMutation::focus(personal, "Watched", Date::fromUnix(1938000000), Date::fromUnix(1938000000 + 3600)));
    // The event starts at 1938000000, on 31 May 2031, away from the ranges the other tests read.
    // The report may come some time after apply() returns, hence the polling.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (reports.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(reports.load(), 1);
}

TEST(EvolutionInternStoreAccessTest, NotRequestedUntilTheUserAgrees) {
    MemorySettingsStore settings;
    bool asked = false;
    auto consent = std::make_shared<InternCalendarConsent>(settings, [&](std::function<void(bool)> answer) {
        asked = true;
        answer(false);
    });
    EvolutionInternStore store(consent, TimeZone::utc());
    EXPECT_EQ(store.access(), InternCalendarAccess::notRequested);
    // Reading before the user has agreed throws; it neither asks nor returns an empty list.
    EXPECT_EQ(errorOf([&] { store.calendars(); }), InternError::calendarAccess());
    std::optional<bool> granted;
    // A refusal is back before requestAccess() returns, so the checks below need no wait. A yes
    // takes the way over the store's thread instead.
    store.requestAccess([&](bool answer, std::exception_ptr) { granted = answer; });
    EXPECT_TRUE(asked);
    EXPECT_EQ(granted, false);
    // The stored false is what separates denied from notRequested, where nothing is stored under
    // the key.
    EXPECT_EQ(settings.boolean(InternCalendarConsent::key), false);
    EXPECT_EQ(store.access(), InternCalendarAccess::denied);
}

TEST(EvolutionInternStoreUnreachableTest, RestrictedWhenTheRegistryCannotBeReached) {
    // Run by its own test entry with the session bus pointing nowhere (see Tests/CMakeLists.txt).
    if (std::getenv("QUILLABODE_EXPECT_NO_SESSION_BUS") == nullptr)
        GTEST_SKIP() << "runs in the entry without a session bus";
    // Consent is given, so the restricted state below comes from the bus and not from the user's
    // answer.
    MemorySettingsStore settings;
    settings.set(InternCalendarConsent::key, true);
    EvolutionInternStore store(std::make_shared<InternCalendarConsent>(settings, nullptr), TimeZone::utc());
    EXPECT_EQ(store.access(), InternCalendarAccess::restricted);
    EXPECT_EQ(store.outage(), InternCalendarOutage::noSessionBus);
    EXPECT_EQ(errorOf([&] { store.calendars(); }), InternError::calendarAccess());
    // The failure has to surface as an error, since an empty result would read as a free week.
    EXPECT_EQ(errorOf([&] { store.events(week, std::nullopt); }), InternError::calendarAccess());

    // The watch has nothing to watch and says so by watching nothing; it never reports.
    EvolutionCalendarWatch watch;
    watch.start([] { ADD_FAILURE() << "a report without a calendar service"; });
    EXPECT_EQ(watch.watchedCalendars(), 0u);
}

/// A session bus of its own that can start only the given services (bus name and program), in a scratch home.
class PrivateBus {
public:
    // Creates the folder, environment, service files, configuration and daemon in that order; an
    // early return leaves ready() false. The environment changes outlast the object, which suits a
    // process that runs just this one test.
    explicit PrivateBus(const std::vector<std::pair<std::string, std::string>>& services) {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/quillabode-bus-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder_ = pattern;
        const std::filesystem::path folder(folder_);
        ::setenv("HOME", folder_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder / ".cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        // The directory has to exist first, because an ofstream does not create it and would fail
        // without a word.
        std::filesystem::create_directories(folder / "services");
        for (const auto& [name, program] : services)
            std::ofstream(folder / "services" / (name + ".service"))
                << "[D-BUS Service]\nName=" << name << "\nExec=" << program << "\n";
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the daemon reads it. Naming a single servicedir keeps the computer's own
        // service files out.
        std::ofstream(folder / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            << "<servicedir>" << (folder / "services").string() << "</servicedir>"
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        const std::string command =
            "dbus-daemon --config-file=" + (folder / "bus.conf").string() + " --fork --print-address=1 --print-pid=1";
        // With --fork the started process ends once the daemon is in the background, so pclose
        // does not wait for the daemon to finish. The address is read first, then the pid.
        FILE* daemon = ::popen(command.c_str(), "r");
        if (daemon == nullptr) return;
        char line[512];
        std::string address;
        if (std::fgets(line, sizeof line, daemon) != nullptr) address = line;
        // atol gives 0 for text that is no number, which the check below treats as a failed start.
        if (std::fgets(line, sizeof line, daemon) != nullptr) pid_ = static_cast<pid_t>(std::atol(line));
        ::pclose(daemon);
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r'))
            address.pop_back();
        if (address.empty() || pid_ <= 0) return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        ready_ = true;
    }
    ~PrivateBus() {
        // The daemon runs in the background and would outlive the test. The check also guards
        // against pid 0, which would signal the test's own process group.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        // The overload with an error code reports a failure instead of throwing out of the
        // destructor; a folder left behind is accepted.
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    // A copy would stop the same daemon and delete the same folder a second time.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    bool ready() const { return ready_; }

private:
    std::string folder_;
    pid_t pid_ = 0;
    bool ready_ = false;
};

// A session whose bus cannot start the calendar service, with and without its programs on the computer, one
// whose service is there but fails to start, and one where only the registry answers (a calendar factory started
// by hand ends soon after its last client): each is told apart from a service that runs but holds no calendars,
// and "not installed" is said only when the programs are absent.
TEST(EvolutionInternStoreOutageTest, TellsANotInstalledServiceFromOneThatDoesNotStart) {
    // Run by its own test entries, each with a bus of its own (see Tests/CMakeLists.txt).
    const char* scenario = std::getenv("QUILLABODE_EXPECT_CALENDAR_SERVICE");
    if (scenario == nullptr) GTEST_SKIP() << "runs in the entries with a bus of their own";
    if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    const std::string expected = scenario;
    std::vector<std::pair<std::string, std::string>> services;
    // Stays empty except in the not-installed scenario, which replaces the store's look for the
    // programs.
    std::function<bool()> installed;
    if (expected == "not-running") {
        // /bin/false ends at once without taking the bus name, so the bus can try to start the
        // service but the start fails.
        services.emplace_back("org.gnome.evolution.dataserver.Sources5", "/bin/false");
    } else if (expected == "registry-only") {
        if (!PrivateEvolutionSession::missingReason().empty())
            GTEST_SKIP() << "Evolution Data Server is not installed here";
        // The registry gets a service file and the calendar factory does not, so the sources can
        // be read but no calendar can be opened.
        services.emplace_back("org.gnome.evolution.dataserver.Sources5", "/usr/libexec/evolution-source-registry");
    } else if (expected == "not-installed") {
        // Says no even on a computer that has the programs, so the result does not depend on where
        // the test runs.
        installed = [] { return false; };
    } else {
        // The bus has no word of it, yet its programs are here: it is not running, not missing.
        ASSERT_EQ(expected, "not-startable");
        if (!PrivateEvolutionSession::missingReason().empty())
            GTEST_SKIP() << "Evolution Data Server is not installed here";
        ASSERT_TRUE(calendarServiceProgramsInstalled());
    }
    const auto outage =
        expected == "not-installed" ? InternCalendarOutage::notInstalled : InternCalendarOutage::notRunning;
    // Has to come before the store: it points DBUS_SESSION_BUS_ADDRESS at the new bus, which the
    // store then connects to. Declared earlier, it is also destroyed after the store.
    PrivateBus bus(services);
    ASSERT_TRUE(bus.ready());

    MemorySettingsStore settings;
    settings.set(InternCalendarConsent::key, true);
    EvolutionInternStore store(std::make_shared<InternCalendarConsent>(settings, nullptr), TimeZone::utc(), installed);
    EXPECT_EQ(store.access(), InternCalendarAccess::restricted);
    EXPECT_EQ(store.outage(), outage);
    if (expected == "registry-only") {
        // The registry did start and answer: only the calendar factory was missing.
        EXPECT_EQ(std::system("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                              "--method org.freedesktop.DBus.ListNames | grep -q evolution.dataserver.Sources"),
                  0);
    }
    EXPECT_EQ(errorOf([&] { store.calendars(); }), InternError::calendarAccess());
    // Asked again, the same answer: nothing made in between pretends otherwise.
    EXPECT_EQ(store.access(), InternCalendarAccess::restricted);
    EXPECT_EQ(store.outage(), outage);
}

} // namespace
} // namespace quillabode
