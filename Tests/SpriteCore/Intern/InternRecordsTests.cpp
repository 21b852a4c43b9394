/*
 * Pins down the value types that calendar data is read into and written from: working hours,
 * events, rooms, calendars, access states and mutations. Most tests start from one sample event,
 * change a single thing, and check that the change is seen or refused. The JSON tests send a
 * record through toJson, text and the decoder, so that both directions must agree on keys, types
 * and date encoding.
 */
#include "Intern/InternError.hpp"
#include "Intern/InternRecords.hpp"

#include <gtest/gtest.h>

namespace quillabode {
namespace {

// allDay, blocksTime and owned keep the type's own defaults here. The two times are 1800 seconds
// apart, which the ISO test relies on when it expects 22:13:20 and 22:43:20.
InternEvent sampleEvent() {
    InternEvent event;
    event.id = "ABC|1700000000.0";
    event.calendarID = "work";
    event.title = "Team sync";
    event.start = Date::fromUnix(1700000000);
    event.end = Date::fromUnix(1700001800);
    event.hasOtherPeople = true;
    event.rooms = {InternRoom{"mailto:room-a@example.com", "Room A"}};
    event.revision = "1699990000.0|mailto:room-a@example.com|2";
    return event;
}

TEST(InternWorkingHoursTest, AcceptsOnlyAWorkingDayInsideOneDay) {
    struct Case {
        std::int64_t start;
        std::int64_t end;
        std::set<std::int64_t> weekdays;
        bool accepted;
    };
    // The cases fix the bounds: start runs from 0 to 1439, end may reach 1440, start must be below
    // end, and the weekday set must be non-empty within 1 to 7. {1439, 1440} is the shortest day,
    // one minute long.
    const Case cases[] = {
        {0, 1440, {1, 2, 3, 4, 5, 6, 7}, true},
        {540, 1080, {2, 3, 4, 5, 6}, true},
        {1439, 1440, {7}, true},
        {0, 0, {2}, false},
        {600, 600, {2}, false},
        {1440, 1441, {2}, false},
        {600, 500, {2}, false},
        {-1, 600, {2}, false},
        {0, 1441, {2}, false},
        {540, 1080, {}, false},
        {540, 1080, {0, 2}, false},
        {540, 1080, {2, 8}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << "-" << c.end);
        if (c.accepted) {
            const InternWorkingHours hours(c.start, c.end, c.weekdays);
            EXPECT_EQ(hours.startMinute(), c.start);
            EXPECT_EQ(hours.weekdays(), c.weekdays);
        } else {
            // The error is caught by hand because its value matters as well as its type: any kind
            // of bad input must report the same "Working hours" error.
            try {
                InternWorkingHours(c.start, c.end, c.weekdays);
                ADD_FAILURE() << "accepted";
            } catch (const InternError& error) {
                EXPECT_EQ(error, InternError::invalid("Working hours"));
            }
        }
    }
}

TEST(InternEventJsonTest, AnEventWithoutRevisionHasNoRevisionKeyAndReadsBackEqual) {
    InternEvent event = sampleEvent();
    event.revision.reset();
    const OrderedJson json = toJson(event, InternDateEncoding::referenceSeconds);
    EXPECT_FALSE(json.contains("revision"));
    // Ten keys remain, the same ten that the failing-key test walks through. An unset revision
    // must be left out, not written as null.
    EXPECT_EQ(json.size(), 10u);
    EXPECT_EQ(decodeInternEvent(Json::parse(json.dump()), InternDateEncoding::referenceSeconds), event);
}

TEST(InternEventJsonTest, RoundTripsWithRevisionAndReadsNullAsNone) {
    const InternEvent event = sampleEvent();
    Json json = Json::parse(toJson(event, InternDateEncoding::referenceSeconds).dump());
    EXPECT_EQ(decodeInternEvent(json, InternDateEncoding::referenceSeconds), event);
    // The sample has a revision, so an empty one after decoding shows that null was read as none.
    // The extra key must be ignored, not refused.
    json["revision"] = nullptr;
    json["unknown"] = 5;
    EXPECT_FALSE(decodeInternEvent(json, InternDateEncoding::referenceSeconds).revision.has_value());
}

TEST(InternEventJsonTest, TheModelReadsWholeSecondsInUTC) {
    InternEvent event = sampleEvent();
    event.start = Date::fromUnix(1700000000.75);
    const OrderedJson json = toJson(event, InternDateEncoding::iso8601);
    // The .75 is dropped, not rounded up: 1700000000.75 still reads as 22:13:20 and not 22:13:21.
    EXPECT_EQ(json["start"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(json["end"], "2023-11-14T22:43:20Z");
    EXPECT_EQ(json.begin().key(), "id");
}

TEST(InternEventJsonTest, AMissingOrMistypedKeyFailsTheWholeRecord) {
    const Json good = Json::parse(toJson(sampleEvent(), InternDateEncoding::referenceSeconds).dump());
    // revision is not in this list because it is optional, as the tests above show.
    for (const char* key :
         {"id", "calendarID", "title", "start", "end", "allDay", "blocksTime", "owned", "hasOtherPeople", "rooms"}) {
        SCOPED_TRACE(key);
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(decodeInternEvent(missing, InternDateEncoding::referenceSeconds), InternDecodingError);
        Json mistyped = good;
        // An empty object is the wrong type for every key listed, whether it expects a text, a
        // date, a flag or the array of rooms.
        mistyped[key] = Json::object();
        EXPECT_THROW(decodeInternEvent(mistyped, InternDateEncoding::referenceSeconds), InternDecodingError);
    }
    Json badRoom = good;
    // A room with just an id is incomplete, and a fault inside one nested room must fail the event
    // around it.
    badRoom["rooms"] = Json::array({Json{{"id", "x"}}});
    EXPECT_THROW(decodeInternEvent(badRoom, InternDateEncoding::referenceSeconds), InternDecodingError);
}

TEST(InternCalendarJsonTest, WritesTheAccountKindsRawValue) {
    const InternCalendar calendar{"cal-1", "Work", true, "Home", InternAccountKind::calDAV};
    const OrderedJson json = toJson(calendar);
    // Comparing the whole text pins the order of the keys too, not just their values.
    EXPECT_EQ(json.dump(),
              R"({"id":"cal-1","title":"Work","writable":true,"sourceTitle":"Home","sourceKind":"calDAV"})");
    EXPECT_EQ(decodeInternCalendar(Json::parse(json.dump())), calendar);
    Json unknownKind = Json::parse(json.dump());
    // A kind that is not known must throw, so a calendar never gets a silent default kind.
    unknownKind["sourceKind"] = "google";
    EXPECT_THROW(decodeInternCalendar(unknownKind), InternDecodingError);
}

TEST(InternCalendarAccessTest, RawValuesMatchExactly) {
    EXPECT_EQ(internCalendarAccessFromString("fullAccess"), InternCalendarAccess::fullAccess);
    EXPECT_EQ(internCalendarAccessFromString("notRequested"), InternCalendarAccess::notRequested);
    EXPECT_EQ(internCalendarAccessFromString("writeOnly"), InternCalendarAccess::writeOnly);
    EXPECT_FALSE(internCalendarAccessFromString("fullaccess").has_value());
    EXPECT_FALSE(internCalendarAccessFromString("").has_value());
    // Converting to text and back must give the same state, so a state with a raw value that the
    // parser does not know would fail here.
    for (auto access :
         {InternCalendarAccess::notRequested, InternCalendarAccess::fullAccess, InternCalendarAccess::denied,
          InternCalendarAccess::restricted, InternCalendarAccess::writeOnly})
        EXPECT_EQ(internCalendarAccessFromString(toString(access)), access);
}

TEST(InternEventEqualityTest, EveryFieldCountsAndTextsCompareCanonically) {
    const InternEvent event = sampleEvent();
    InternEvent other = event;
    other.revision = "1699990001.0|mailto:room-a@example.com|2";
    EXPECT_NE(event, other);
    other.revision.reset();
    EXPECT_NE(event, other);
    // The copy is refreshed so that the room name is the sole difference; the revision cleared
    // above would make the two unequal anyway.
    other = event;
    other.rooms[0].name = "Room B";
    EXPECT_NE(event, other);
    EXPECT_NE((InternRoom{"a", "Room"}), (InternRoom{"a", "Room 2"}));

    // One title holds é as a single code point, the other as e plus a combining accent. Their
    // bytes differ, so equality cannot be a plain byte comparison.
    InternEvent composed = event;
    composed.title = "Caf\u00e9";
    InternEvent decomposed = event;
    decomposed.title = "Cafe\u0301";
    EXPECT_EQ(composed, decomposed);
}

// A focus mutation carries its calendar itself, so callers must check event() for null before
// using it. The other three take the calendar from the event they hold.
TEST(CalendarMutationTest, FocusHasNoEventAndOthersReportTheirEventsCalendar) {
    const auto focus = CalendarMutation::focus("personal", "Deep work", Date{0}, Date{3600});
    EXPECT_EQ(focus.event(), nullptr);
    EXPECT_EQ(focus.calendarID(), "personal");
    for (const auto& mutation : {CalendarMutation::move(sampleEvent(), Date{0}, Date{1}),
                                 CalendarMutation::decline(sampleEvent()), CalendarMutation::remove(sampleEvent())}) {
        ASSERT_NE(mutation.event(), nullptr);
        EXPECT_EQ(*mutation.event(), sampleEvent());
        EXPECT_EQ(mutation.calendarID(), "work");
    }
    // Both hold the same event, so the kind of mutation has to count in the comparison.
    EXPECT_NE(CalendarMutation::decline(sampleEvent()), CalendarMutation::remove(sampleEvent()));
}

} // namespace
} // namespace quillabode
