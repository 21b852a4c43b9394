/*
 * Checks which proposed calendar actions pass, which are refused with a reason and which wait on
 * an unclear guest or room. The first tests cover the readers of times and days, then new events
 * and the time window for a room; the later ones send whole lists through check, which hands
 * checkActions the shared agenda, people and rooms. The expected results rest on the fixed clock
 * and on positions in those lists, so moving the clock or reordering a list changes what the tests
 * mean.
 */
#include "Foundation/Json.hpp"
#include "Orlek/ActionChecks.hpp"
#include "Orlek/Calendar.hpp"

#include <gtest/gtest.h>

using namespace quillabode::orlek;
using quillabode::Date;

namespace {

// Monday 6 January 2025, 10:00 in the intern's zone.
const Date now = internZone().date(2025, 1, 6, 10, 0);

using Opt = std::optional<std::string>;
using Guests = std::optional<std::vector<std::string>>;

// Leaves date, start and end unset, since these actions take their times from the agenda row that
// the id names.
Action act(std::string op, std::string id, Opt title = std::nullopt, Guests guests = std::nullopt,
           Opt room = std::nullopt) {
    return Action{std::move(op), std::move(id), std::move(title),  std::nullopt,
                  std::nullopt,  std::nullopt,  std::move(guests), std::move(room)};
}

// The id stays empty because a new event has no agenda row yet.
Action create(Opt title, Opt date, Opt start, Opt end, Guests guests = std::nullopt, Opt room = std::nullopt) {
    return Action{
        "create",       "", std::move(title), std::move(date), std::move(start), std::move(end), std::move(guests),
        std::move(room)};
}

// Organizer and status come before the day here, unlike in CalEvent, so that the day and times can
// have defaults. The default 15:00 to 16:00 lies after now.
CalEvent row(std::string id, std::string title, Opt organizer, std::string status, std::string day = "2025-01-06",
             std::string start = "15:00", std::string end = "16:00") {
    return CalEvent{std::move(id),  std::move(title),     std::move(day),    std::move(start),
                    std::move(end), std::move(organizer), std::move(status), 2,
                    std::nullopt};
}

// Tests pick rows by index as well as by id, so new rows belong at the end. "other" has the
// organizer status but someone else as organizer, so it is neither an open invitation nor the
// user's own event. "later" is six days ahead and "tooLate" eight, one on each side of the limit
// for booking a room.
const std::vector<CalEvent> agenda{
    row("inv", "Design review", "boss@corp.x", "needsAction"),
    row("mine", "Team sync", "me", "organizer"),
    row("block", "Focus", std::nullopt, "personal block"),
    row("other", "Offsite", "boss@corp.x", "organizer"),
    row("later", "Planning", "me", "organizer", "2025-01-12", "11:00", "12:00"),
    row("tooLate", "Retro", "me", "organizer", "2025-01-14", "11:00", "12:00"),
    row("started", "Early", "me", "organizer", "2025-01-06", "09:30", "10:30"),
};

// "ann" begins both Ann Lee and Anna Kumar and so stays unclear, while "bob" fits one person only.
const std::vector<Person> people{
    {"ann.lee@corp.x", "Ann Lee", 3}, {"anna@corp.x", "Anna Kumar", 5}, {"bob@corp.x", "Bob Stone", 1}};

// "oak" fits both Oak and Oakley, whereas "maple" and "oakley" each lead to a single room.
const std::vector<Room> rooms{{"maple@rooms.x", "HQ-East-4-Maple (6)", 6, 1},
                              {"oak@rooms.x", "HQ-East-4-Oak (4)", 4, 1},
                              {"oakley@rooms.x", "HQ-West-2-Oakley", std::nullopt, 1}};

// The typed set holds addresses that are accepted as guests even when nobody in people has them.
CheckedActions check(const std::vector<Action>& actions, std::set<std::string> typed = {}) {
    return checkActions(actions, agenda, now, people, typed, rooms);
}

// Pairs the op as checked, which may differ from the one proposed, with the id of its row. An
// event still to be made shows as "create:new".
std::vector<std::string> ops(const CheckedActions& checked) {
    std::vector<std::string> list;
    for (const auto& [a, e] : checked.ok)
        list.push_back(a.op + ":" + e.id);
    return list;
}

} // namespace

TEST(Minutes, OnlyTwoDigitTwentyFourHourTimes) {
    EXPECT_EQ(minutes("00:00"), 0);
    // The result counts minutes from midnight: 23 * 60 + 59 = 1439.
    EXPECT_EQ(minutes("23:59"), 1439);
    // These fail in turn on an hour past 23, a missing leading zero, a minute past 59, a missing
    // colon, a trailing space, Arabic-Indic digits in place of ASCII ones, letters, and no text at
    // all.
    for (const char* bad : {"24:00", "9:30", "09:60", "0930", "09:30 ", "\u0669\u0669:00", "ab:cd", ""})
        EXPECT_EQ(minutes(std::string(bad)), std::nullopt) << bad;
    EXPECT_EQ(minutes(std::nullopt), std::nullopt);
}

TEST(DayLabel, StrictDaysInEnglish) {
    EXPECT_EQ(dayLabel("2025-01-06"), "Mon 6 Jan");
    // September keeps four letters, so cutting month names to three would fail here.
    EXPECT_EQ(dayLabel("2025-09-05"), "Fri 5 Sept");
    EXPECT_EQ(dayLabel("2024-02-29"), "Thu 29 Feb");
    // The second to fourth have the right shape but name no real day, so checking the pattern
    // alone is not enough.
    for (const char* bad :
         {"2025-1-5", "2025-02-30", "2025-13-01", "2025-00-10", "25-01-06", "2025-01-06T", "2025/01/06"})
        EXPECT_EQ(dayLabel(std::string(bad)), std::nullopt) << bad;
    EXPECT_EQ(dayLabel(std::nullopt), std::nullopt);
}

TEST(CheckCreate, BuildsTheNewRow) {
    const auto made = checkCreate(create(" \tLunch with Ann \t", "2025-01-06", "12:00", "13:00"), now);
    ASSERT_TRUE(made);
    // The new row gets the id "new", the organizer "me" and the status "organizer", the same marks
    // as the user's own rows in agenda. Spaces and tabs around the title are gone.
    EXPECT_EQ(*made,
              (CalEvent{"new", "Lunch with Ann", "2025-01-06", "12:00", "13:00", "me", "organizer", 0, std::nullopt}));
}

TEST(CheckCreate, Refusals) {
    const std::string title120(120, 'x');
    EXPECT_TRUE(checkCreate(create(title120, "2025-01-06", "12:00", "13:00"), now));
    EXPECT_FALSE(checkCreate(create(title120 + "x", "2025-01-06", "12:00", "13:00"), now));
    // Characters, not bytes: 120 accented letters pass.
    std::string accented;
    // Each letter takes two bytes in UTF-8, so this title is 240 bytes long but still 120
    // characters.
    for (int i = 0; i < 120; ++i)
        accented += "\u00E9";
    EXPECT_TRUE(checkCreate(create(accented, "2025-01-06", "12:00", "13:00"), now));

    // An event has to end after it starts on the same day: 10:00 to 10:00 is empty, and 23:00 to
    // 00:30 compares 1380 with 30. The start at 09:40 is twenty minutes before now, five more than
    // is allowed.
    const Action refused[] = {
        create(std::nullopt, "2025-01-06", "12:00", "13:00"),
        create(" \t ", "2025-01-06", "12:00", "13:00"),
        create("T", "2025-2-5", "12:00", "13:00"),
        create("T", "2025-02-30", "12:00", "13:00"),
        create("T", std::nullopt, "12:00", "13:00"),
        create("T", "2025-01-06", "10:00", "10:00"),
        create("T", "2025-01-06", "23:00", "00:30"),
        create("T", "2025-01-06", "12:00", std::nullopt),
        create("T", "2025-01-06", "09:40", "11:00"),
        create("T", "2025-01-05", "12:00", "13:00"),
    };
    for (const Action& a : refused)
        EXPECT_FALSE(checkCreate(a, now)) << a.toJson().dump();
    // Line breaks are not trimmed, so a title of one still names the event.
    EXPECT_TRUE(checkCreate(create("\n", "2025-01-06", "12:00", "13:00"), now));
    // Up to fifteen minutes in the past still passes.
    EXPECT_TRUE(checkCreate(create("T", "2025-01-06", "09:50", "11:00"), now));
    // Exactly fifteen minutes ago is still inside the limit.
    EXPECT_TRUE(checkCreate(create("T", "2025-01-06", "09:45", "11:00"), now));
}

TEST(CheckCreate, PastIsJudgedInTheInternsZoneAcrossMidnight) {
    // 00:10 on 7 January in India is still 6 January in GMT.
    const Date justAfterMidnight = internZone().date(2025, 1, 7, 0, 10);
    EXPECT_TRUE(checkCreate(create("T", "2025-01-07", "00:05", "01:00"), justAfterMidnight));
    // This start is twenty minutes past. Midnight in India plus ten minutes is 18:40 GMT on the
    // day before, so reading 23:50 as GMT would put it in the future and wrongly let it through.
    EXPECT_FALSE(checkCreate(create("T", "2025-01-06", "23:50", "23:59"), justAfterMidnight));
}

TEST(RoomWindow, CreateAndAddroom) {
    const Action lunch = create("Lunch", "2025-01-06", "12:00", "13:00", std::nullopt, "maple");
    // A create carries its own times, so the row passed with it does not affect the result and the
    // action comes back unchanged.
    EXPECT_EQ(roomWindow(lunch, agenda[0], now), lunch);
    EXPECT_EQ(roomWindow(create("Lunch", "2025-01-06", "09:00", "10:00"), agenda[0], now), std::nullopt);

    const Action booking = act("addroom", "later", std::nullopt, std::nullopt, "maple@rooms.x");
    // An addroom has no times, so the window takes the day, start and end from the row and keeps
    // only the room from the action. The result is shaped as a create with a fixed title.
    EXPECT_EQ(roomWindow(booking, agenda[4], now),
              (Action{"create", "", std::string("Room availability"), std::string("2025-01-12"), std::string("11:00"),
                      std::string("12:00"), std::nullopt, std::string("maple@rooms.x")}));
    // The booking still names "later" in these three calls; only the row changes, so the answer
    // follows from the row passed in and not from the id.
    EXPECT_EQ(roomWindow(booking, agenda[5], now), std::nullopt); // eight days ahead
    EXPECT_EQ(roomWindow(booking, agenda[0], now), std::nullopt); // not the user's own
    EXPECT_EQ(roomWindow(booking, agenda[6], now), std::nullopt); // began half an hour ago
}

TEST(RoomIsFree, IgnoresCase) {
    EXPECT_TRUE(roomIsFree("MAPLE@rooms.x", rooms));
    // Only an address is accepted here, so a spoken name has to be resolved to a room first.
    EXPECT_FALSE(roomIsFree("maple", rooms));
}

TEST(CheckActions, EmptyListGivesNothing) { EXPECT_EQ(check({}), CheckedActions{}); }

TEST(CheckActions, EveryRejection) {
    const CheckedActions checked = check({
        act("Create", ""),
        Action{"rooms", "", {}, std::string("2025-01-06"), std::string("09:00"), std::string("09:30"), {}, {}},
        act("invite", "mine", std::nullopt, std::vector<std::string>{"Bob"}, "maple"),
        act("accepted", "gone", "Ghost meeting"),
        act("delete", "gone2"),
        act("addroom", "inv", std::nullopt, std::nullopt, "maple"),
        act("invite", "inv", std::nullopt, std::vector<std::string>{"bob"}),
        act("invite", "mine", std::nullopt, std::vector<std::string>{}),
        create("Bad", "2025-02-30", "10:00", "11:00"),
        create(std::nullopt, "2025-01-06", "12:00", "13:00"),
        act("delete", "block"),
        act("accepted", "mine"),
    });
    // Reasons keep the order of the actions. A missing event is named by the action's title, or by
    // its id when it has no title, while a known event is named by the title of its row. A create
    // without a title leaves the name empty, hence the trailing space.
    EXPECT_EQ(checked.rejected, (std::vector<std::string>{
                                    "unknown op Create",
                                    "bad room availability time",
                                    "room unsupported for invite",
                                    "no event Ghost meeting",
                                    "no event gone2",
                                    "can't add room to Design review",
                                    "can't invite people to Design review, he doesn't own it",
                                    "invite with nobody to invite",
                                    "bad new event Bad",
                                    "bad new event ",
                                    "can't delete Focus",
                                    "Team sync isn't an invite",
                                }));
    EXPECT_TRUE(checked.ok.empty());
    // The room on the invite was refused before its guests were looked at.
    EXPECT_TRUE(checked.unclear.empty());
}

TEST(CheckActions, OneAnswerPerRow) {
    const CheckedActions checked =
        check({act("accepted", "inv"), act("declined", "inv"), act("accepted", "other"), act("tentative", "other")});
    EXPECT_EQ(ops(checked), std::vector<std::string>{"accepted:inv"});
    // A second answer for the same row is dropped without a reason, even when the first was
    // refused: Offsite gets two answers but one rejection.
    EXPECT_EQ(checked.rejected, std::vector<std::string>{"Offsite isn't an invite"});
}

TEST(CheckActions, DeleteOfAnInvitationDeclinesIt) {
    const CheckedActions checked = check({act("delete", "inv", "whatever"), act("delete", "mine")});
    EXPECT_EQ(ops(checked), (std::vector<std::string>{"declined:inv", "delete:mine"}));
    // The title comes from the row, so the proposed "whatever" is replaced.
    EXPECT_EQ(checked.ok[0].first, (Action{"declined", "inv", std::string("Design review"), {}, {}, {}, {}, {}}));
}

TEST(CheckActions, RoomsLookupKeepsTheActionAsProposed) {
    const Action lookup{"rooms",
                        "",
                        {},
                        std::string("2025-01-06"),
                        std::string("14:00"),
                        std::string("15:00"),
                        std::vector<std::string>{"nobody"},
                        std::string("nowhere")};
    const CheckedActions checked = check({lookup});
    ASSERT_EQ(checked.ok.size(), 1u);
    // Neither "nobody" nor "nowhere" fits a known name, but a lookup does not resolve guests or
    // rooms, so both stay as they were and nothing is reported as unclear.
    EXPECT_EQ(checked.ok[0].first, lookup);
    EXPECT_EQ(checked.ok[0].second.title, "Room availability");
    EXPECT_EQ(checked.ok[0].second.id, "new");
    EXPECT_TRUE(checked.unclear.empty());
    EXPECT_TRUE(checked.unclearRooms.empty());
}

TEST(CheckActions, GuestsResolveToAddresses) {
    const CheckedActions checked = check(
        {act("invite", "mine", std::nullopt, std::vector<std::string>{"Bob", "bob stone", "new@x.io"})}, {"new@x.io"});
    ASSERT_EQ(checked.ok.size(), 1u);
    // "Bob" and "bob stone" lead to the same address, which is kept once. The new address passes
    // because it is in the typed set.
    EXPECT_EQ(checked.ok[0].first.guests, (std::vector<std::string>{"bob@corp.x", "new@x.io"}));
    EXPECT_TRUE(checked.unclear.empty());
}

TEST(CheckActions, UnclearGuestsHoldTheirActionAndLaterOnes) {
    const CheckedActions checked = check({
        act("invite", "mine", std::nullopt, std::vector<std::string>{"ann", "zoe"}),
        act("invite", "mine", std::nullopt, std::vector<std::string>{"Bob", "bob"}),
        act("invite", "mine", std::nullopt, std::vector<std::string>{"Bob", "nobody"}),
    });
    EXPECT_TRUE(checked.ok.empty());
    EXPECT_TRUE(checked.rejected.empty());
    // The second invite names only Bob and would pass alone, as the next test shows. After an
    // unclear guest it is held as well, without an entry of its own.
    ASSERT_EQ(checked.unclear.size(), 3u);
    EXPECT_EQ(checked.unclear[0].first, "ann");
    // Candidates come with the higher count first: Anna Kumar with 5, then Ann Lee with 3.
    EXPECT_EQ(checked.unclear[0].second, (std::vector<Person>{people[1], people[0]}));
    EXPECT_EQ(checked.unclear[1], (std::pair<std::string, std::vector<Person>>{"zoe", {}}));
    EXPECT_EQ(checked.unclear[2].first, "nobody");
}

TEST(CheckActions, DuplicateGuestsPassWhenNothingIsUnclear) {
    const CheckedActions checked = check({act("invite", "mine", std::nullopt, std::vector<std::string>{"Bob", "bob"})});
    EXPECT_EQ(ops(checked), std::vector<std::string>{"invite:mine"});
    EXPECT_EQ(checked.ok[0].first.guests, std::vector<std::string>{"bob@corp.x"});
}

TEST(CheckActions, RoomsResolveOrHold) {
    const CheckedActions checked = check({
        act("addroom", "mine", std::nullopt, std::nullopt, "maple"),
        act("addroom", "mine", std::nullopt, std::nullopt, "Maple"),
        act("addroom", "later", std::nullopt, std::nullopt, "oak"),
        create("Lunch", "2025-01-06", "12:00", "13:00", std::nullopt, "cellar"),
        act("addroom", "tooLate", std::nullopt, std::nullopt, "maple"),
        act("addroom", "later", std::nullopt, std::vector<std::string>{"Bob"}, "maple"),
        create("Lunch", "2025-01-06", "12:00", "13:00", std::vector<std::string>{"bob"}, "oakley"),
    });
    // The repeated booking for Team sync is dropped without a reason. An unclear room holds only
    // its own action here: the lunch in "cellar" waits while the one in "oakley" passes.
    EXPECT_EQ(ops(checked), (std::vector<std::string>{"addroom:mine", "create:new"}));
    EXPECT_EQ(checked.ok[0].first.room, "maple@rooms.x");
    EXPECT_EQ(checked.ok[1].first.room, "oakley@rooms.x");
    EXPECT_EQ(checked.ok[1].first.guests, std::vector<std::string>{"bob@corp.x"});
    // Retro is too far ahead. Planning is near enough, but its second booking also carries guests,
    // which an addroom may not.
    EXPECT_EQ(checked.rejected, (std::vector<std::string>{"can't add room to Retro", "can't add room to Planning"}));
    ASSERT_EQ(checked.unclearRooms.size(), 2u);
    EXPECT_EQ(checked.unclearRooms[0].first, "oak");
    EXPECT_EQ(checked.unclearRooms[0].second, (std::vector<Room>{rooms[1], rooms[2]}));
    EXPECT_EQ(checked.unclearRooms[1], (std::pair<std::string, std::vector<Room>>{"cellar", {}}));
}

TEST(CheckActions, RoomAndAnswerKeysAreSeparate) {
    const CheckedActions checked =
        check({act("addroom", "mine", std::nullopt, std::nullopt, "maple"), act("delete", "mine")});
    // Booking a room does not use up the row's one answer, so the delete after it still counts.
    EXPECT_EQ(ops(checked), (std::vector<std::string>{"addroom:mine", "delete:mine"}));
}

TEST(CheckActions, EqualityLooksAtActionsAndNamesOnly) {
    CheckedActions a;
    a.ok.emplace_back(act("delete", "x"), agenda[0]);
    a.unclear.emplace_back("ann", std::vector<Person>{people[0]});
    CheckedActions b;
    b.ok.emplace_back(act("delete", "x"), agenda[1]);
    b.unclear.emplace_back("ann", std::vector<Person>{});
    // The rows and the candidate lists differ, yet the two compare equal. A test that depends on
    // either has to look at the second member of the pair itself.
    EXPECT_EQ(a, b);
    b.rejected.emplace_back("r");
    EXPECT_NE(a, b);
}
