/*
 * Checks the reading side of the calendar service: event ranges, free slots, today's events, and
 * which meeting rooms were used and when they are busy. Each test fills an in-memory store, sets
 * the clock, and compares the service's answer with exact dates, many around the two clock changes
 * of 2024. Most reads follow one path: validate the arguments, require full access, fetch from the
 * store, then filter and sort. The rooms fixture builds on the basic one and adds a history of
 * events, from which the known rooms are drawn.
 */
#include "FakeCalendarStore.hpp"
#include "Intern/CalendarService.hpp"
#include "Intern/InternError.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillabode {
namespace {

const TimeZone serviceZone = *TimeZone::named("America/New_York");

Date ny(long long year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0) {
    return serviceZone.date(year, month, day, hour, minute);
}

// Builds an event that blocks time in the work calendar unless told otherwise. Tests change the
// calendar or add rooms afterwards.
InternEvent event(std::string id, Date start, Date end, bool blocksTime = true) {
    InternEvent made;
    made.id = std::move(id);
    made.calendarID = "work";
    made.title = "Event";
    made.start = start;
    made.end = end;
    made.blocksTime = blocksTime;
    made.revision = "0.0|";
    return made;
}

// Hands back the thrown calendar error as a value. If nothing is thrown, the test is marked as
// failed before the placeholder error is returned.
template <typename Call> InternError serviceErrorOf(Call call) {
    try {
        call();
    } catch (const InternError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return InternError::transport();
}

class CalendarServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeCalendarStore> store = std::make_shared<FakeCalendarStore>();
    // Sunday 2024-03-03, 06:00 in New York: before every day the tests look at.
    Date now = ny(2024, 3, 3, 6);
    // Reads now through the lambda at each call, so a test can move the clock after the service
    // has been built.
    CalendarService service{store, serviceZone, [this] { return now; }, "en_US"};

    void SetUp() override {
        store->calendarList = {InternCalendar{"work", "Work", true, "Home", InternAccountKind::local},
                               InternCalendar{"rooms", "Rooms", false, "Office", InternAccountKind::calDAV}};
    }
};

TEST_F(CalendarServiceTest, RangesAreFiniteNonEmptyAndAtMost366Days) {
    const Date start = ny(2024, 1, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        DateInterval range;
        bool accepted;
    };
    // 31'622'400 seconds is 366 days of 86,400 seconds, the longest range accepted; one second
    // more is refused. Not-a-number and infinite ends need a check of their own, because
    // comparisons with not-a-number are false and would let it slip past a simple length test.
    const Case cases[] = {
        {{start, start + 31'622'400}, true},  {{start, start + 1}, true},
        {{start, start + 31'622'401}, false}, {{start, start}, false},
        {{start, start - 1}, false},          {{Date{nan}, start}, false},
        {{start, Date{infinity}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range.duration());
        if (c.accepted)
            EXPECT_NO_THROW(service.events(c.range));
        else
            EXPECT_EQ(serviceErrorOf([&] { service.events(c.range); }),
                      InternError::invalid("Date range (maximum 366 days)"));
    }
}

TEST_F(CalendarServiceTest, ReadsNeedFullAccess) {
    // Every state but full access is refused. Write-only is among them because it does not allow
    // reading events.
    for (auto access : {InternCalendarAccess::notRequested, InternCalendarAccess::denied,
                        InternCalendarAccess::restricted, InternCalendarAccess::writeOnly}) {
        store->currentAccess = access;
        EXPECT_EQ(service.access(), access);
        EXPECT_EQ(serviceErrorOf([&] { service.calendars(); }), InternError::calendarAccess());
        EXPECT_EQ(serviceErrorOf([&] {
                      service.events({ny(2024, 3, 4), ny(2024, 3, 5)});
                  }),
                  InternError::calendarAccess());
        EXPECT_EQ(serviceErrorOf([&] { service.roomsUsed(); }), InternError::calendarAccess());
    }
}

TEST_F(CalendarServiceTest, RequestsAccessOnlyWhenNeverAsked) {
    store->currentAccess = InternCalendarAccess::notRequested;
    bool granted = false;
    service.requestAccess([&](bool answer, std::exception_ptr) { granted = answer; });
    // Checked straight after the call, so this relies on the in-memory store answering before
    // requestAccess returns.
    EXPECT_TRUE(granted);
    EXPECT_EQ(store->accessRequests, 1);

    // Once denied, the service answers for itself. The callback still runs, turning granted from
    // true back to false, while the store's request count stays at 1.
    store->currentAccess = InternCalendarAccess::denied;
    service.requestAccess([&](bool answer, std::exception_ptr) { granted = answer; });
    EXPECT_FALSE(granted);
    EXPECT_EQ(store->accessRequests, 1);
}

TEST_F(CalendarServiceTest, KeepsOnlyStrictOverlapsSortedByStartThenID) {
    const DateInterval range{ny(2024, 3, 4, 9), ny(2024, 3, 4, 17)};
    // The first two only touch the range, ending at 09:00 or starting at 17:00, and are left out.
    // The event from 08:30 to 09:01 overlaps by one minute and is kept whole, not clipped. The
    // pair starting at 10:00 is stored as b, a to show that equal starts are ordered by id.
    store->eventList = {event("ends-at-start", ny(2024, 3, 4, 8), ny(2024, 3, 4, 9)),
                        event("starts-at-end", ny(2024, 3, 4, 17), ny(2024, 3, 4, 18)),
                        event("b", ny(2024, 3, 4, 10), ny(2024, 3, 4, 11)),
                        event("a", ny(2024, 3, 4, 10), ny(2024, 3, 4, 10, 30)),
                        event("early", ny(2024, 3, 4, 8, 30), ny(2024, 3, 4, 9, 1)),
                        event("\u00c5", ny(2024, 3, 4, 12), ny(2024, 3, 4, 13)),
                        event("A\u030a-2", ny(2024, 3, 4, 12), ny(2024, 3, 4, 13))};
    std::vector<std::string> ids;
    for (const auto& found : service.events(range))
        ids.push_back(found.id);
    // "Å" composed equals "A" + ring above, and sorts before its own longer text.
    EXPECT_EQ(ids, (std::vector<std::string>{"early", "a", "b", "\u00c5", "A\u030a-2"}));
}

TEST_F(CalendarServiceTest, AnUnknownCalendarIsTheStoresError) {
    EXPECT_EQ(serviceErrorOf([&] {
                  // One unknown id fails the whole read, even though the other one exists.
                  service.events({ny(2024, 3, 4), ny(2024, 3, 5)}, std::vector<std::string>{"work", "gone"});
              }),
              InternError::invalid("Missing calendar"));
}

TEST_F(CalendarServiceTest, SlotLengthIsCheckedBeforeAccess) {
    store->currentAccess = InternCalendarAccess::denied;
    const DateInterval range{ny(2024, 3, 4), ny(2024, 3, 5)};
    // Valid lengths run from 1 to 1440 minutes, a full day. Access is denied here, so getting the
    // length error shows that the length is tested first.
    for (std::int64_t minutes : {0, -5, 1441})
        EXPECT_EQ(serviceErrorOf([&] { service.freeSlots(range, minutes); }), InternError::invalid("Slot length"));
    // 1440 passes the length check, so the denied access now shows.
    EXPECT_EQ(serviceErrorOf([&] { service.freeSlots(range, 1440); }), InternError::calendarAccess());
    store->currentAccess = InternCalendarAccess::fullAccess;
    EXPECT_NO_THROW(service.freeSlots(range, 1440));
}

TEST_F(CalendarServiceTest, FreeSlotsWithDefaultHours) {
    struct Case {
        const char* name;
        DateInterval range;
        std::vector<InternEvent> events;
        std::int64_t minutes;
        std::vector<DateInterval> slots;
    };
    // Default hours are 09:00 to 18:00, Monday to Friday; 4 March is a Monday. Busy times are
    // merged and cut out of that window, and a gap survives if it is at least the requested
    // length. With 30 minutes, 09:00 to 09:30 stays, while a busy time starting one second earlier
    // leaves 29:59 and both gaps vanish.
    const Case cases[] = {
        {"a weekend has none", {ny(2024, 3, 2), ny(2024, 3, 4)}, {}, 30, {}},
        {"an empty weekday is one slot",
         {ny(2024, 3, 4), ny(2024, 3, 5)},
         {},
         30,
         {{ny(2024, 3, 4, 9), ny(2024, 3, 4, 18)}}},
        {"busy 08:00 to 10:00 starts the day at 10:00",
         {ny(2024, 3, 4), ny(2024, 3, 5)},
         {event("e", ny(2024, 3, 4, 8), ny(2024, 3, 4, 10))},
         30,
         {{ny(2024, 3, 4, 10), ny(2024, 3, 4, 18)}}},
        {"overlapping busy times merge",
         {ny(2024, 3, 4), ny(2024, 3, 5)},
         {event("x", ny(2024, 3, 4, 10), ny(2024, 3, 4, 11)), event("y", ny(2024, 3, 4, 10, 30), ny(2024, 3, 4, 12))},
         30,
         {{ny(2024, 3, 4, 9), ny(2024, 3, 4, 10)}, {ny(2024, 3, 4, 12), ny(2024, 3, 4, 18)}}},
        {"a gap of exactly the length counts",
         {ny(2024, 3, 4), ny(2024, 3, 5)},
         {event("x", ny(2024, 3, 4, 9, 30), ny(2024, 3, 4, 17, 30))},
         30,
         {{ny(2024, 3, 4, 9), ny(2024, 3, 4, 9, 30)}, {ny(2024, 3, 4, 17, 30), ny(2024, 3, 4, 18)}}},
        {"one second shorter does not",
         {ny(2024, 3, 4), ny(2024, 3, 5)},
         {event("x", ny(2024, 3, 4, 9, 30) - 1, ny(2024, 3, 4, 17, 30) + 1)},
         30,
         {}},
        {"free events do not block",
         {ny(2024, 3, 4), ny(2024, 3, 5)},
         {event("x", ny(2024, 3, 4, 9), ny(2024, 3, 4, 18), false)},
         60,
         {{ny(2024, 3, 4, 9), ny(2024, 3, 4, 18)}}},
        {"the range clips the day",
         {ny(2024, 3, 4, 11), ny(2024, 3, 4, 15)},
         {event("x", ny(2024, 3, 4, 8), ny(2024, 3, 4, 12))},
         30,
         {{ny(2024, 3, 4, 12), ny(2024, 3, 4, 15)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the events of the previous case; the store and the service are shared by all
        // cases.
        store->eventList = c.events;
        EXPECT_EQ(service.freeSlots(c.range, c.minutes), c.slots);
    }
}

TEST_F(CalendarServiceTest, FreeSlotsStartNoEarlierThanNow) {
    // Falls inside the first working day, so that day's slot is cut to begin at 11:15. The next
    // day is untouched and begins at 09:00.
    now = ny(2024, 3, 4, 11, 15);
    EXPECT_EQ(service.freeSlots({ny(2024, 3, 4), ny(2024, 3, 6)}, 30),
              (std::vector<DateInterval>{{ny(2024, 3, 4, 11, 15), ny(2024, 3, 4, 18)},
                                         {ny(2024, 3, 5, 9), ny(2024, 3, 5, 18)}}));
}

TEST_F(CalendarServiceTest, WorkingHoursFollowTheLocalClockAcrossDaylightSavingChanges) {
    // Spring forward: Sunday 2024-03-10 has 23 hours; the Friday before and the Monday after are in
    // different offsets from UTC but both start work at 09:00 local time.
    const auto slots = service.freeSlots({ny(2024, 3, 8), ny(2024, 3, 12)}, 60);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].start, Date::fromUnix(1709906400)); // 2024-03-08 14:00 UTC
    EXPECT_EQ(slots[1].start, Date::fromUnix(1710162000)); // 2024-03-11 13:00 UTC
    EXPECT_EQ(slots[1].duration(), 9 * 3600);

    // Fall back: the same around 2024-11-03.
    now = ny(2024, 11, 1);
    const auto autumn = service.freeSlots({ny(2024, 11, 1), ny(2024, 11, 5)}, 60);
    ASSERT_EQ(autumn.size(), 2u);
    EXPECT_EQ(autumn[0].start, Date::fromUnix(1730466000)); // 2024-11-01 13:00 UTC
    EXPECT_EQ(autumn[1].start, Date::fromUnix(1730728800)); // 2024-11-04 14:00 UTC
}

TEST_F(CalendarServiceTest, AWorkStartSkippedOrRepeatedByTheClockChange) {
    // Weekday 1 is Sunday. On this date the clock jumps from 02:00 to 03:00, so 02:30 does not
    // exist and the shift begins at the first valid time after it. The slot lasts one hour, not
    // the 90 minutes the numbers suggest.
    const InternWorkingHours earlySunday(150, 240, {1}); // 02:30 to 04:00
    EXPECT_EQ(service.freeSlots({ny(2024, 3, 10), ny(2024, 3, 11)}, 10, earlySunday),
              (std::vector<DateInterval>{{Date::fromUnix(1710054000), Date::fromUnix(1710057600)}}))
        << "03:00 EDT, the first time after the gap, to 04:00 EDT";

    now = ny(2024, 11, 1);
    // On this Sunday 01:30 happens twice. Starting at the first one and ending at 03:00 after the
    // change makes the slot 9000 seconds, or two and a half hours, although the clock faces differ
    // by only 90 minutes.
    const InternWorkingHours repeated(90, 180, {1}); // 01:30 to 03:00
    const auto slots = service.freeSlots({ny(2024, 11, 3), ny(2024, 11, 4)}, 10, repeated);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].start, Date::fromUnix(1730611800)) << "01:30 EDT, the first 01:30";
    EXPECT_EQ(slots[0].end, Date::fromUnix(1730620800)) << "03:00 EST";
}

TEST_F(CalendarServiceTest, AWorkingDayEndingAtMidnightEndsAtTheNextDay) {
    // 1320 minutes is 22:00 and 1440 is 24:00, which is no time of day and has to become midnight
    // of the next date. Weekday 2 is Monday, so the Tuesday in the range gives nothing.
    const InternWorkingHours lateShift(1320, 1440, {2});
    EXPECT_EQ(service.freeSlots({ny(2024, 3, 4), ny(2024, 3, 6)}, 30, lateShift),
              (std::vector<DateInterval>{{ny(2024, 3, 4, 22), ny(2024, 3, 5)}}));
}

TEST_F(CalendarServiceTest, TodayIsTheCurrentLocalDay) {
    // This Sunday has only 23 hours. A day taken as 24 hours from midnight would run to 01:00 on
    // Monday and wrongly include "tomorrow".
    now = ny(2024, 3, 10, 12);
    store->eventList = {event("late", ny(2024, 3, 10, 23, 30), ny(2024, 3, 11)),
                        event("tomorrow", ny(2024, 3, 11), ny(2024, 3, 11, 1))};
    const auto found = service.today();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "late");
}

class CalendarRoomsTest : public CalendarServiceTest {
protected:
    void SetUp() override {
        // Overriding SetUp hides the base version, so it must be called here or the calendar list
        // stays empty and the rooms calendar cannot be bound.
        CalendarServiceTest::SetUp();
        now = ny(2024, 6, 3, 12);
        // The room history reaches back 90 days from now. The events below sit on and around both
        // ends of that window.
        const Date windowStart = serviceZone.addingDays(now, -90);
        InternEvent first = event("first", windowStart, windowStart + 3600);
        first.rooms = {InternRoom{"mailto:orion@example.com", "Orion"}};
        InternEvent second = event("second", ny(2024, 5, 1, 10), ny(2024, 5, 1, 11));
        // The same room address under a second name. Rooms are matched by address, so the two
        // entries become one, and "Big Orion" wins because it sorts before "Orion".
        second.rooms = {InternRoom{"mailto:orion@example.com", "Big Orion"},
                        InternRoom{"mailto:atlas@example.com", "Atlas"}};
        // Overlaps the window but starts 60 seconds before it. The start decides, so its room must
        // not appear; the name "Aardvark" would otherwise come first in the result.
        InternEvent before = event("before", windowStart - 60, windowStart + 60);
        before.rooms = {InternRoom{"mailto:old@example.com", "Aardvark"}};
        // Starts a minute from now, so its room has not been used yet and is left out.
        InternEvent future = event("future", now + 60, now + 3600);
        future.rooms = {InternRoom{"mailto:next@example.com", "Next"}};
        store->eventList = {first, second, before, future};
    }
};

TEST_F(CalendarRoomsTest, RoomsUsedOnceEachWithTheFirstNameInTextOrder) {
    EXPECT_EQ(service.roomsUsed(), (std::vector<InternRoom>{{"mailto:atlas@example.com", "Atlas"},
                                                            {"mailto:orion@example.com", "Big Orion"}}));
}

TEST_F(CalendarRoomsTest, RoomAvailabilityNeedsAccessAndABinding) {
    const InternRoom atlas{"mailto:atlas@example.com", "Atlas"};
    const DateInterval range{ny(2024, 6, 4, 9), ny(2024, 6, 4, 17)};
    // No room is bound yet, but denied access is reported first, as an error. With access
    // restored, the missing binding is an ordinary answer with advice for the user and nothing is
    // thrown.
    store->currentAccess = InternCalendarAccess::denied;
    EXPECT_EQ(serviceErrorOf([&] { service.roomAvailability(atlas, range); }), InternError::calendarAccess());
    store->currentAccess = InternCalendarAccess::fullAccess;
    EXPECT_EQ(
        service.roomAvailability(atlas, range),
        (InternRoomAvailability{InternRoomAvailability::CannotSee{
            "We can't see this room's availability. Subscribe to its calendar in your calendar app, then select it "
            "here."}}));
}

TEST_F(CalendarRoomsTest, ABoundRoomShowsItsBusyTimesClippedToTheRange) {
    const InternRoom atlas{"mailto:atlas@example.com", "Atlas"};
    // Both halves of a binding are checked. The first call names a room that no event carries with
    // a calendar that exists; the second has a known room and an unknown calendar. Both give the
    // same error.
    EXPECT_EQ(serviceErrorOf([&] {
                  service.bindRoom(InternRoom{"mailto:nobody@example.com", "X"}, "rooms");
              }),
              InternError::invalid("Room or calendar"));
    EXPECT_EQ(serviceErrorOf([&] { service.bindRoom(atlas, "gone"); }), InternError::invalid("Room or calendar"));
    service.bindRoom(atlas, "rooms");

    // Runs from 08:00 to 10:00 against a range starting at 09:00, so only 09:00 to 10:00 is shown.
    // The second event does not block time, and the third is in the work calendar rather than the
    // bound one, so neither counts.
    InternEvent straddling = event("s", ny(2024, 6, 4, 8), ny(2024, 6, 4, 10));
    straddling.calendarID = "rooms";
    InternEvent freeOne = event("f", ny(2024, 6, 4, 11), ny(2024, 6, 4, 12), false);
    freeOne.calendarID = "rooms";
    InternEvent other = event("o", ny(2024, 6, 4, 13), ny(2024, 6, 4, 14));
    store->eventList.push_back(straddling);
    store->eventList.push_back(freeOne);
    store->eventList.push_back(other);
    const DateInterval range{ny(2024, 6, 4, 9), ny(2024, 6, 4, 17)};
    EXPECT_EQ(
        service.roomAvailability(atlas, range),
        (InternRoomAvailability{InternRoomAvailability::Visible{"rooms", {{ny(2024, 6, 4, 9), ny(2024, 6, 4, 10)}}}}));

    // Removes "rooms", the last calendar in the list, while the binding still points to it. The
    // service must look the calendar up again on each request and answer that it cannot see the
    // room.
    store->calendarList.pop_back();
    EXPECT_TRUE(
        std::holds_alternative<InternRoomAvailability::CannotSee>(service.roomAvailability(atlas, range).answer));
}

} // namespace
} // namespace quillabode
