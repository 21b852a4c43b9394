/*
 * Checks how iCalendar text becomes calendar events and how the key of an event is written and
 * read back. Small helpers wrap property lines into a complete calendar, so each test spells out
 * only the lines it is about, and the text then goes through snapshotsOfText with one shared time
 * zone and one shared identity. The expectations cover times, rooms, ownership, whether time is
 * blocked, and the revision text that tells one state of an event from another. The shared values
 * are constant, so the tests do not depend on their order.
 */
#include "Intern/InternICalendar.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillabode {
namespace {

// The zone moves its clocks forward on 10 March 2024, which gives the all-day test a day of 23
// hours.
const TimeZone icsZone = *TimeZone::named("America/New_York");
// One address has the mailto prefix and mixed case, the other has neither. The tests write both
// differently in the calendar text, so matching has to ignore the prefix and the case.
const InternCalendarIdentity me({"mailto:Me@Example.com", "me.too@example.com"});

// The events must end with a line break of their own, otherwise the closing line would run into
// the last property.
std::string calendar(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillabode tests//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// The body may be empty, but each line in it must end with CRLF for the same reason.
std::string vevent(const std::string& uid, const std::string& body) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240301T000000Z\r\n" + body + "END:VEVENT\r\n";
}

InternEvent only(const std::string& ics) {
    const auto found = InternICalendar::snapshotsOfText(ics, "cal", me, icsZone);
    // An EXPECT does not stop the function, and the ASSERT forms need a void return type. The next
    // line therefore has to guard against an empty list before taking its first element.
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? InternEvent{} : found[0];
}

TEST(InternICalendarTest, ParticipantStatusAndTypeNumbers) {
    // Empty text means the property's default, so it gives the same number as NEEDS-ACTION. Case
    // is ignored, and an unknown word gives 0 and not that default.
    const std::pair<const char*, int> statuses[] = {
        {"", 1},          {"NEEDS-ACTION", 1}, {"ACCEPTED", 2},  {"DECLINED", 3},   {"declined", 3},
        {"TENTATIVE", 4}, {"DELEGATED", 5},    {"COMPLETED", 6}, {"IN-PROCESS", 7}, {"X-MAYBE", 0},
    };
    for (const auto& [text, number] : statuses)
        EXPECT_EQ(InternICalendar::participantStatus(text), number) << text;
    const std::pair<const char*, int> types[] = {
        {"", 1}, {"INDIVIDUAL", 1}, {"ROOM", 2}, {"room", 2}, {"RESOURCE", 3}, {"GROUP", 4}, {"UNKNOWN", 0},
    };
    for (const auto& [text, number] : types)
        EXPECT_EQ(InternICalendar::participantType(text), number) << text;
}

TEST(InternICalendarTest, KeysUseTheShortestDecimalWithAFraction) {
    // Whole seconds keep a ".0", and fractions use the fewest digits that still read back as the
    // same number, so 0.1 stays "0.1". The text is part of the event key, so another format would
    // change existing keys.
    const std::pair<double, const char*> cases[] = {
        {1700000000, "1700000000.0"},       {1700000000.25, "1700000000.25"}, {0, "0.0"}, {-1.5, "-1.5"}, {0.1, "0.1"},
        {1710165600.001, "1710165600.001"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(InternICalendar::decimalSeconds(seconds), text);
    EXPECT_EQ(InternICalendar::eventKey("cal", "abc", Date::fromUnix(1700000000)), "cal/abc|1700000000.0");
}

TEST(InternICalendarTest, KeysSplitAtTheLastBarAndNeedAFiniteStart) {
    // The calendar ends at the first slash and the start follows the last bar, so the identifier
    // between them may hold both signs.
    const auto key = InternICalendar::parseEventKey("cal/a|b/c@example.com|1700000000.5");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->calendarID, "cal");
    EXPECT_EQ(key->uid, "a|b/c@example.com");
    EXPECT_EQ(key->start, Date::fromUnix(1700000000.5));
    // The whole text after the bar must be a finite number, without a leading space or trailing
    // letters. A broken escape such as "%2" is refused, and so is "%41", an escape for a plain
    // letter that needs none.
    for (const char* bad : {"no bar", "c/x|abc", "c/x|", "c/x|inf", "c/x|nan", "c/x|12abc", "c/x| 12", "no slash|12",
                            "c%2/x|12", "c%41/x|12"})
        EXPECT_FALSE(InternICalendar::parseEventKey(bad)) << bad;
}

TEST(InternICalendarTest, TheSameEventInTwoCalendarsHasTwoKeys) {
    const std::string ics = calendar(vevent("shared@example.com", "DTSTART:20240311T140000Z\r\n"
                                                                  "DTEND:20240311T150000Z\r\nSUMMARY:Review\r\n"));
    // The slash and the percent sign in a calendar's name are escaped, so "odd/id%" becomes
    // "odd%2Fid%25" and the first real slash still marks its end. An empty name is allowed and
    // leaves the key starting with the slash.
    const std::pair<const char*, const char*> cases[] = {
        {"work", "work/shared@example.com|1710165600.0"},
        {"subscribed", "subscribed/shared@example.com|1710165600.0"},
        {"odd/id%", "odd%2Fid%25/shared@example.com|1710165600.0"},
        {"", "/shared@example.com|1710165600.0"},
    };
    for (const auto& [calendarID, expected] : cases) {
        const auto found = InternICalendar::snapshotsOfText(ics, calendarID, me, icsZone);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].id, expected);
        const auto key = InternICalendar::parseEventKey(found[0].id);
        ASSERT_TRUE(key) << found[0].id;
        EXPECT_EQ(key->calendarID, calendarID);
        EXPECT_EQ(key->uid, "shared@example.com");
        EXPECT_EQ(key->start, found[0].start);
    }
}

TEST(InternICalendarTest, AMeetingWithRoomsPeopleAndARevision) {
    const InternEvent event =
        only(calendar(vevent("weekly-1", "DTSTART;TZID=America/New_York:20240311T100000\r\n"
                                         "DTEND;TZID=America/New_York:20240311T103000\r\n"
                                         "SUMMARY:Team sync\r\n"
                                         "LAST-MODIFIED:20240301T120000Z\r\n"
                                         "ORGANIZER;CN=Me:mailto:me@example.com\r\n"
                                         "ATTENDEE;PARTSTAT=ACCEPTED:mailto:ME@example.com\r\n"
                                         "ATTENDEE;PARTSTAT=TENTATIVE:mailto:ana@example.com\r\n"
                                         "ATTENDEE;CUTYPE=ROOM;CN=Orion;PARTSTAT=ACCEPTED:"
                                         "mailto:Orion@Rooms.example.com\r\n"
                                         "ATTENDEE;CUTYPE=RESOURCE:mailto:projector@example.com\r\n"
                                         "ATTENDEE;CUTYPE=ROOM;PARTSTAT=DECLINED:"
                                         "mailto:busy-room@example.com\r\n")));
    EXPECT_EQ(event.id, "cal/weekly-1|1710165600.0");
    EXPECT_EQ(event.calendarID, "cal");
    EXPECT_EQ(event.title, "Team sync");
    // 10:00 in New York is 14:00 UTC on this day, because summer time began the day before.
    EXPECT_EQ(event.start, Date::fromUnix(1710165600));
    EXPECT_EQ(event.end, Date::fromUnix(1710167400));
    EXPECT_FALSE(event.allDay);
    EXPECT_TRUE(event.blocksTime);
    EXPECT_TRUE(event.owned);
    EXPECT_TRUE(event.hasOtherPeople);
    // The declined room is left out, while a resource that has not answered is kept. The address
    // in small letters is the identifier, and it also serves as the name when CN is absent.
    EXPECT_EQ(event.rooms, (std::vector<InternRoom>{{"mailto:orion@rooms.example.com", "Orion"},
                                                    {"mailto:projector@example.com", "mailto:projector@example.com"}}));
    // The modification time comes first, then each attendee with a status number. Attendees are
    // sorted by their address as written, capitals before small letters, so "ME" and "Orion"
    // precede "ana" and the order in the file has no effect.
    EXPECT_EQ(event.revision, "1709294400.0|mailto:ME@example.com|2;mailto:Orion@Rooms.example.com|2;"
                              "mailto:ana@example.com|4;mailto:busy-room@example.com|3;"
                              "mailto:projector@example.com|1");
}

TEST(InternICalendarTest, ADeclinedInvitationNeitherBlocksNorHoldsRooms) {
    const InternEvent event =
        only(calendar(vevent("declined", "DTSTART:20240312T150000Z\r\nDTEND:20240312T160000Z\r\n"
                                         "SUMMARY:Vendor call\r\n"
                                         "ORGANIZER:mailto:boss@example.com\r\n"
                                         "ATTENDEE;PARTSTAT=DECLINED:mailto:me.too@example.com\r\n"
                                         "ATTENDEE;CUTYPE=ROOM:mailto:orion@example.com\r\n")));
    // The user's own refusal, given under the second address, frees the time and empties the room
    // list although the room itself has not declined.
    EXPECT_FALSE(event.blocksTime);
    EXPECT_TRUE(event.rooms.empty());
    EXPECT_FALSE(event.owned);
    EXPECT_TRUE(event.hasOtherPeople);
    // Without a LAST-MODIFIED line the time part is 0.0, so only the responses tell revisions
    // apart.
    EXPECT_EQ(event.revision, "0.0|mailto:me.too@example.com|3;mailto:orion@example.com|1");
}

TEST(InternICalendarTest, StatusAndTransparencyDecideBusy) {
    struct Case {
        const char* lines;
        bool blocks;
    };
    // Only a cancelled status or a transparent event frees the time; a tentative one still blocks
    // it.
    const Case cases[] = {
        {"", true},
        {"STATUS:CONFIRMED\r\n", true},
        {"STATUS:TENTATIVE\r\n", true},
        {"STATUS:CANCELLED\r\n", false},
        {"TRANSP:OPAQUE\r\n", true},
        {"TRANSP:TRANSPARENT\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(
            only(calendar(vevent("s", std::string("DTSTART:20240312T150000Z\r\nDTEND:20240312T160000Z\r\n") + c.lines)))
                .blocksTime,
            c.blocks);
    }
}

TEST(InternICalendarTest, OwnershipAndOtherPeople) {
    struct Case {
        const char* name;
        const char* lines;
        bool owned;
        bool others;
    };
    // An event with no organiser belongs to the user. Other people are looked for among the
    // attendees alone, so an organiser who is not listed does not count, but a room does.
    const Case cases[] = {
        {"no organiser, no attendees", "", true, false},
        {"only the user attends", "ATTENDEE:mailto:me@example.com\r\n", true, false},
        {"the user and a room", "ATTENDEE:mailto:me@example.com\r\nATTENDEE;CUTYPE=ROOM:mailto:r@example.com\r\n", true,
         true},
        {"someone else organises", "ORGANIZER:mailto:boss@example.com\r\nATTENDEE:mailto:me@example.com\r\n", false,
         false},
        {"the user organises under another address", "ORGANIZER:MAILTO:me.too@EXAMPLE.com\r\n", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InternEvent event = only(
            calendar(vevent("o", std::string("DTSTART:20240312T150000Z\r\nDTEND:20240312T160000Z\r\n") + c.lines)));
        EXPECT_EQ(event.owned, c.owned);
        EXPECT_EQ(event.hasOtherPeople, c.others);
    }
}

TEST(InternICalendarTest, RoomAddressesDifferingInCaseAreOneRoom) {
    const InternEvent event =
        only(calendar(vevent("r", "DTSTART:20240312T150000Z\r\nDTEND:20240312T160000Z\r\n"
                                  "ATTENDEE;CUTYPE=ROOM;CN=Orion:mailto:Orion@Example.com\r\n"
                                  "ATTENDEE;CUTYPE=ROOM;CN=Orion 2:mailto:orion@example.COM\r\n")));
    // Both entries stay in the list with their own names, but they share one identifier, so rooms
    // have to be compared by identifier.
    ASSERT_EQ(event.rooms.size(), 2u);
    EXPECT_EQ(event.rooms[0].id, event.rooms[1].id);
}

TEST(InternICalendarTest, ARevisionChangesWithAnyResponse) {
    // The modification time is the same for each call, so a difference can come only from the
    // response: ACCEPTED ends the text in 2 and DECLINED in 3.
    const auto revisionWith = [](const char* partstat) {
        return only(calendar(vevent("x", std::string("DTSTART:20240312T150000Z\r\nDTEND:20240312T160000Z\r\n"
                                                     "LAST-MODIFIED:20240301T120000Z\r\n"
                                                     "ATTENDEE;PARTSTAT=") +
                                             partstat + ":mailto:ana@example.com\r\n")))
            .revision;
    };
    EXPECT_NE(revisionWith("ACCEPTED"), revisionWith("DECLINED"));
    EXPECT_EQ(revisionWith("ACCEPTED"), revisionWith("ACCEPTED"));
}

TEST(InternICalendarTest, AllDayFloatingAndUntitledEvents) {
    const auto found = InternICalendar::snapshotsOfText(
        calendar(vevent("all-day", "DTSTART;VALUE=DATE:20240310\r\nSUMMARY:Offsite\r\n") +
                 vevent("floating", "DTSTART:20240311T090000\r\nDURATION:PT45M\r\n") +
                 vevent("no-start", "SUMMARY:Broken\r\n")),
        "cal", me, icsZone);
    // The event without a start is dropped, and the other two are still returned.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].allDay);
    // An all-day event without an end lasts to the next local midnight. Adding 24 hours would
    // overshoot here by one hour, as the clocks go forward that day.
    EXPECT_EQ(found[0].start, icsZone.date(2024, 3, 10));
    EXPECT_EQ(found[0].end, icsZone.date(2024, 3, 11)) << "a 23-hour day";
    EXPECT_EQ(found[1].title, "Untitled");
    // A time with neither a zone nor a Z is read in the zone passed in, and the duration of 45
    // minutes gives the end.
    EXPECT_EQ(found[1].start, icsZone.date(2024, 3, 11, 9));
    EXPECT_EQ(found[1].end - found[1].start, 45 * 60);
}

TEST(InternICalendarTest, TextThatIsNotACalendarGivesNothing) {
    // Broken text gives an empty list and no exception, whether it is empty, plain words, a
    // calendar that is never closed, or an event whose start cannot be read.
    for (const char* text : {"", "hello", "BEGIN:VCALENDAR\r\n", "BEGIN:VEVENT\r\nDTSTART:garbage\r\nEND:VEVENT\r\n"})
        EXPECT_TRUE(InternICalendar::snapshotsOfText(text, "cal", me, icsZone).empty()) << text;
}

} // namespace
} // namespace quillabode
