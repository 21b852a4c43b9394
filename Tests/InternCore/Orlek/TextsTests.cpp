/*
 * Fixes the exact wording of the texts shown on screen, spoken aloud or sent to the model as
 * "[app]" notes. Small helpers build actions and events, and the tests compare whole strings, so a
 * changed space or full stop fails. Titles pass through tidying and shortening before they reach
 * the longer texts. Confirmation and result texts take pairs of an action and the event it
 * concerns.
 */
#include "Orlek/Calendar.hpp"
#include "Orlek/Texts.hpp"

#include <gtest/gtest.h>

using namespace quillabode::orlek;
using quillabode::Date;

namespace {

using Opt = std::optional<std::string>;
using Guests = std::optional<std::vector<std::string>>;

// Leaves title, date and times absent, so the confirmation texts below must take them from the
// event paired with the action.
Action act(std::string op, Guests guests = std::nullopt, Opt room = std::nullopt) {
    return Action{std::move(op), "e",          std::nullopt,      std::nullopt,
                  std::nullopt,  std::nullopt, std::move(guests), std::move(room)};
}

// The defaults describe a meeting of one's own on Monday 6 January 2025, from 10:00 to 11:00,
// which is where "Mon 6 Jan, 10:00-11:00" in the expected texts comes from.
CalEvent row(std::string title, Opt organizer = std::string("me"), Opt room = std::nullopt) {
    return CalEvent{"e1", std::move(title), "2025-01-06", "10:00", "11:00", std::move(organizer), "organizer",
                    3,    std::move(room)};
}

// The known people and rooms that addresses are looked up in. An address not listed here is
// printed as it stands.
const std::vector<Person> textPeople{{"ann@corp.x", "Ann Lee", 1}, {"bob@corp.x", "Bob Stone", 1}};
const std::vector<Room> textRooms{{"maple@rooms.x", "HQ-East-4-Maple (6)", 6, 1}};

} // namespace

TEST(QuotedList, EachItemQuotedAndSeparatedByACommaAndSpace) {
    const std::pair<std::vector<std::string>, const char*> lists[] = {
        {{}, "[]"},
        {{"Zed"}, "[\"Zed\"]"},
        {{"a@x", "", "b c"}, "[\"a@x\", \"\", \"b c\"]"},
    };
    for (const auto& [items, text] : lists)
        EXPECT_EQ(quotedList(items), text);
}

TEST(Verbs, TablesAndFallback) {
    // The last entry has no wording of its own, so each word gets a capital and the rest goes to
    // lower case: "mOVE it" becomes "Move It".
    const std::pair<const char*, const char*> verbs[] = {
        {"declined", "Decline"},      {"accepted", "Accept"}, {"tentative", "Maybe"},
        {"delete", "Cancel"},         {"create", "Add"},      {"invite", "Invite to"},
        {"addroom", "Book room for"}, {"rooms", "Rooms"},     {"mOVE it", "Move It"},
    };
    for (const auto& [op, expected] : verbs)
        EXPECT_EQ(verb(op), expected) << op;
    const std::pair<const char*, const char*> past[] = {
        {"declined", "declined"},       {"accepted", "accepted"}, {"tentative", "marked maybe"},
        {"delete", "cancelled"},        {"create", "added"},      {"invite", "sent invites for"},
        {"addroom", "booked room for"}, {"rooms", "rooms"},
    };
    for (const auto& [op, expected] : past)
        EXPECT_EQ(pastVerb(op), expected) << op;
}

TEST(TidyTitle, CodesSeparatorsAndSpaces) {
    // A code is dropped when it has six characters and mixes letters with digits. "ab12cd" goes,
    // while "x1y2z" has five characters, and "abcdef" and "123456" do not mix.
    EXPECT_EQ(tidyTitle("Sync ab12cd with x1y2z"), "Sync with x1y2z");
    EXPECT_EQ(tidyTitle("Review abcdef 123456"), "Review abcdef 123456");
    EXPECT_EQ(tidyTitle("Team || Planning"), "Team - Planning");
    EXPECT_EQ(tidyTitle("A :/ B - C"), "A - B - C");
    // Separators left at either end are removed, as are the emphasis marks, and runs of spaces
    // shrink to one.
    EXPECT_EQ(tidyTitle(" -- **Q1   plan** | "), "Q1 plan");
    EXPECT_EQ(tidyTitle("\u201CLaunch\u201D \u2014 caf\u00E9"), "\"Launch\" - caf");
}

TEST(Shorten, CutsAtAWordWhenThatKeepsMoreThanHalf) {
    EXPECT_EQ(shorten("Quarterly review", 26), "Quarterly review");
    const std::string letters = "abcdefghijklmnopqrstuvwxyzabcdefghijklmn";
    // A cut text keeps the limit less one, then adds two dots: 25 letters plus ".." make 27
    // characters for a limit of 26. Leave room for that one extra character in a layout.
    EXPECT_EQ(shorten(letters, 26), letters.substr(0, 25) + "..");
    // Of the first 25 characters, more than 13 stand before the last space, so the cut is there.
    EXPECT_EQ(shorten("Quarterly plan review and budget", 26), "Quarterly plan review..");
    EXPECT_EQ(shorten("Quarterly plann reviewing budget", 26), "Quarterly plann..");
    // Only 13 characters before the last space: cut after 25 characters instead.
    EXPECT_EQ(shorten("Quarterly pla reviewingthebudget", 26), "Quarterly pla reviewingth..");
    // The first 7 characters are "Lunch -". The last space comes after 5, more than half of 8, so
    // the cut falls there and the dash goes too.
    EXPECT_EQ(shorten("Lunch - with the whole team", 8), "Lunch..");
}

TEST(ConfirmText, OneBlockPerChange) {
    // The title has 33 characters and is shortened at a word, while the time before it stays
    // whole.
    EXPECT_EQ(confirmText({{act("delete"), row("Quarterly planning with the leads")}}, textPeople, textRooms),
              "Cancel 10:00 Quarterly planning with..\nOK?");
    EXPECT_EQ(confirmText({{act("tentative"), row("Sync")}, {act("accepted"), row("1:1")}}, textPeople, textRooms),
              "Maybe 10:00 Sync\nAccept 10:00 1:1\nOK?");
    // The question is added after the blocks on a line of its own, so an empty list still yields
    // the newline and "OK?".
    EXPECT_EQ(confirmText({}, textPeople, textRooms), "\nOK?");
}

TEST(ConfirmText, CreateWithGuestsAndARoom) {
    // Ann's address is known and becomes her name, the other guest stays an address, and the
    // room's address becomes its short name. Having guests also adds "+ Meet".
    EXPECT_EQ(confirmText(
                  {{act("create", std::vector<std::string>{"ann@corp.x", "new@x.io"}, "maple@rooms.x"), row("Lunch")}},
                  textPeople, textRooms),
              "Add Lunch\nMon 6 Jan, 10:00-11:00\nInvite Ann Lee, new@x.io + Meet\nRoom: Maple\nOK?");
    EXPECT_EQ(confirmText({{act("create"), row("Lunch")}}, textPeople, textRooms),
              "Add Lunch\nMon 6 Jan, 10:00-11:00\nOK?");
}

TEST(ConfirmText, InviteAndRoomBooking) {
    // Two guests are named and the rest counted, so four guests give two names and "+2".
    EXPECT_EQ(confirmText(
                  {{act("invite", std::vector<std::string>{"ann@corp.x", "bob@corp.x", "c@x", "d@x"}), row("Roadmap")}},
                  textPeople, textRooms),
              "Invite Ann Lee, Bob Stone +2\nto 10:00 Roadmap\nOK?");
    EXPECT_EQ(confirmText({{act("addroom", std::nullopt, "unknown@rooms.x"), row("Roadmap")}}, textPeople, textRooms),
              "Book room for Roadmap\nMon 6 Jan, 10:00-11:00\nRoom: unknown@rooms.x\nOK?");
}

TEST(UnclearText, NobodyFound) {
    EXPECT_EQ(unclearText({}), UnclearText{});
    // The name is capitalised for the screen only; the spoken text and the note repeat it as it
    // was asked.
    const UnclearText text = unclearText({{"zoe smith", {}}});
    EXPECT_EQ(text.show, "I don't know anyone called\nZoe Smith. Type their email?");
    EXPECT_EQ(text.say, "I don't know anyone called zoe smith. Can you type their email?");
    EXPECT_EQ(text.note, "[app] Nobody called zoe smith in his meetings. Ask for their email; nothing was changed.");
}

TEST(UnclearText, CandidateSuffixes) {
    // Both candidates have the same name, so the part before the @ tells them apart. A long one is
    // cut: "annabelle.leeworth" keeps 11 characters and gets two dots.
    const UnclearText sameNames =
        unclearText({{"ann", {{"ann.lee@corp.x", "Ann Lee", 1}, {"annabelle.leeworth@corp.x", "Ann Lee", 1}}}});
    EXPECT_EQ(sameNames.show, "Which Ann?\n1. Ann Lee (ann.lee)\n2. Ann Lee (annabelle.l..)");
    EXPECT_EQ(sameNames.say, "Which ann? There's a few.");
    // The note carries the full addresses, since the screen's short suffixes would not be enough
    // to name the chosen person exactly.
    EXPECT_EQ(sameNames.note,
              "[app] \"ann\" matches several people; he's choosing: 1) Ann Lee <ann.lee@corp.x>, 2) Ann Lee "
              "<annabelle.leeworth@corp.x>. Re-propose the same action with the exact email he picks. Nothing was "
              "changed.");
    // With different names, the suffix is the first part of the domain, and it appears because the
    // domains differ. In the next case both share one domain, so no suffix is added.
    EXPECT_EQ(unclearText({{"ann", {{"ann@corp.x", "Ann Lee", 1}, {"anna@home.y", "Anna K", 1}}}}).show,
              "Which Ann?\n1. Ann Lee (corp)\n2. Anna K (home)");
    EXPECT_EQ(unclearText({{"ann", {{"ann@corp.x", "Ann Lee", 1}, {"anna@corp.x", "Anna K", 1}}}}).show,
              "Which Ann?\n1. Ann Lee\n2. Anna K");
}

TEST(UnclearRoomText, NoneAndMany) {
    EXPECT_EQ(unclearRoomText({}), UnclearText{});
    const UnclearText none = unclearRoomText({{"cellar", {}}});
    EXPECT_EQ(none.show, "I can't find room cellar.\nWhich room from your meetings?");
    EXPECT_EQ(none.say, "I can't find that room in your meeting history. Which room do you mean?");
    EXPECT_EQ(none.note,
              "[app] No known room matches cellar. Ask for a room from his meeting history; nothing changed.");
    const UnclearText many =
        unclearRoomText({{"oak", {{"o@r", "HQ-East-4-Oak (4)", 4, 1}, {"l@r", "HQ-West-2-Oakley", {}, 1}}}});
    // Candidates keep their full room names here instead of the short ones, matching the note's
    // request for the exact name. The asked word is not capitalised, unlike a person's name.
    EXPECT_EQ(many.show, "Which oak?\n1. HQ-East-4-Oak (4)\n2. HQ-West-2-Oakley");
    EXPECT_EQ(many.say, "Which oak? There's a few.");
    EXPECT_EQ(many.note, "[app] Room oak is ambiguous: 1) HQ-East-4-Oak (4); 2) HQ-West-2-Oakley. Re-propose with the "
                         "exact room name he picks. Nothing changed.");
}

TEST(ResultLine, Table) {
    const auto pair = [](const char* op, Guests guests = std::nullopt) {
        return std::pair{act(op, std::move(guests)), row("Budget review")};
    };
    using Done = std::vector<std::pair<Action, CalEvent>>;
    using Failed = std::vector<std::string>;
    // A single failure is spelled "One", while larger numbers are written as digits.
    EXPECT_EQ(resultLine({}, {}), "Nothing changed.");
    EXPECT_EQ(resultLine({}, {"x"}), "One didn't go through.");
    EXPECT_EQ(resultLine({}, {"x", "y", "z"}), "3 didn't go through.");
    // Several changes of one kind share that kind's verb and a count. Created items are counted as
    // events, the others as meetings, and mixed kinds fall back to "Updated 2 meetings".
    EXPECT_EQ(resultLine(Done{pair("accepted"), pair("accepted"), pair("accepted")}, {}), "Done. Accepted 3 meetings.");
    EXPECT_EQ(resultLine(Done{pair("create"), pair("create")}, {}), "Done. Added 2 events.");
    EXPECT_EQ(resultLine(Done{pair("accepted"), pair("declined")}, Failed{"x"}),
              "Done. Updated 2 meetings. One didn't go through.");
    // A single change names the event's title instead of a count, with the past verb in capitals:
    // "marked maybe" becomes "Marked Maybe".
    EXPECT_EQ(resultLine(Done{pair("tentative")}, {}), "Done. Marked Maybe Budget review.");
    EXPECT_EQ(resultLine(Done{pair("invite"), pair("invite")}, {}), "Done. Sent Invites For 2 meetings.");
    EXPECT_EQ(resultLine(Done{pair("create", std::vector<std::string>{"a@b"})}, {}),
              "Done. Added Budget review and sent the invite.");
    EXPECT_EQ(resultLine(Done{pair("create")}, {}), "Done. Added Budget review.");
    EXPECT_EQ(resultLine(Done{pair("addroom")}, Failed{"a", "b"}),
              "Done. Booked room for Budget review. 2 didn't go through.");
}

TEST(RoomsContext, ListsAtMostEight) {
    const Action window{"create",
                        "",
                        std::string("Room availability"),
                        std::string("2025-01-06"),
                        std::string("14:00"),
                        std::string("15:00"),
                        std::nullopt,
                        std::nullopt};
    EXPECT_EQ(roomsContext(window, {}),
              "[app] Free rooms on 2025-01-06 14:00-15:00 IST (from his meeting history, office first): none free. "
              "Reply to this result now. Use exact names for bookings; nothing was changed.");
    std::vector<Room> ten;
    // Even numbers have no seat count, so both spellings of the seats appear in the list.
    for (int i = 0; i < 10; ++i)
        ten.push_back(Room{"r" + std::to_string(i), "R" + std::to_string(i),
                           i % 2 ? std::optional<std::int64_t>(i) : std::nullopt, 1});
    const std::string text = roomsContext(window, ten);
    EXPECT_NE(text.find(": R0 (seats unknown); R1 (1 seats); R2 (seats unknown)"), std::string::npos) << text;
    // R7 is the eighth room and is followed directly by the closing sentence, so the list stops
    // there without saying that rooms were left out.
    EXPECT_NE(text.find("R7 (7 seats). Reply"), std::string::npos) << text;
    EXPECT_EQ(text.find("R8"), std::string::npos);
    // Absent date and times print as nothing, which leaves the two spaces and the lone dash.
    EXPECT_EQ(roomsContext(Action{"rooms", "", {}, {}, {}, {}, {}, {}}, {}).substr(0, 27),
              "[app] Free rooms on  - IST ");
}

TEST(CalendarContext, HeaderAndRows) {
    const Date now = internZone().date(2025, 9, 1, 9, 5);
    const std::string header = "[app] Now: Mon 1 Sept 2025, 09:05 IST. WORK calendar (the only one you can see right "
                               "now) for the next 7 days (id | day | start-end | title | organizer | my status | other "
                               "people | room):\n";
    EXPECT_EQ(calendarContext({}, now, internZone(), "work"), header + "(no events)\n");
    // Tidying drops the code and then the separator left at the end, giving "Sync". The missing
    // organizer prints as "?", and the missing room leaves its column off the row altogether.
    const CalEvent noOrganizer{"a1", "Sync || abc123", "2025-09-01", "10:00", "10:30", std::nullopt, "needsAction",
                               4,    std::nullopt};
    const CalEvent withRoom{"b2", "Lunch", "2025-09-02", "12:00", "13:00", "me", "organizer", 0, "Maple"};
    EXPECT_EQ(calendarContext({noOrganizer, withRoom}, now, internZone(), "personal"),
              "[app] Now: Mon 1 Sept 2025, 09:05 IST. PERSONAL" + header.substr(header.find(" calendar (")) +
                  "a1 | 2025-09-01 | 10:00-10:30 | Sync | ? | needsAction | 4\n"
                  "b2 | 2025-09-02 | 12:00-13:00 | Lunch | me | organizer | 0 | Maple\n");
}

TEST(CalendarContext, TimeIsReadInTheGivenZone) {
    const Date now = internZone().date(2025, 1, 7, 0, 10);
    // Ten past midnight on 7 January in the calendar's zone is 18:40 on the 6th in UTC, five and a
    // half hours earlier, so both day and time must follow the zone passed in. The letters IST are
    // fixed text and do not follow it.
    const auto utc = quillabode::TimeZone::utc();
    EXPECT_EQ(calendarContext({}, now, utc, "work").substr(0, 40), "[app] Now: Mon 6 Jan 2025, 18:40 IST. WO");
}
