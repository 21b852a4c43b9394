/*
 * Exercises the ledger's whole life: parsing a line, adding it, rolling to a new day, pruning,
 * editing, undoing, and the texts derived from it. The current time and zone are passed in by the
 * tests, so day changes are reproducible; Berlin is used because its clock changes make days of 23
 * and 25 hours. Start states mostly come from ledgerWith, which stores lists directly and so does
 * not depend on add. Results are compared as short text lines through describe, or as whole
 * ledgers against a copy taken before the call.
 */
#include "Foundation/ProcessRunner.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Ledger/VerivuLedger.hpp"

#include "TestSupport.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <limits>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

using Kind = VerivuItem::Kind;

// The zone is looked up once and shared by all tests. The result is dereferenced without a check,
// so the name must resolve where the tests run.
const TimeZone& berlin() {
    static const TimeZone zone = *TimeZone::named("Europe/Berlin");
    return zone;
}

// Noon in Berlin unless an hour is given.
Date berlinTime(long long year, unsigned month, unsigned day, unsigned hour = 12, unsigned minute = 0) {
    return berlin().date(year, month, day, hour, minute);
}

// The id is random, so two items with the same text are still different items. A done task also
// gets a doneAt, one hour after its creation, because the tests expect doneAt to be set exactly
// when done is.
VerivuItem task(std::string text, std::string day, bool done = false) {
    VerivuItem item{UUID::random(),         std::move(text), Kind::task,     done,
                    berlinTime(2025, 5, 1), std::nullopt,    std::move(day), std::nullopt};
    if (done) item.doneAt = berlinTime(2025, 5, 1, 13);
    return item;
}

// Notes are built with done false and no doneAt; the tests below treat ticking a note as a call
// that changes nothing.
VerivuItem note(std::string text, std::string day) {
    return VerivuItem{UUID::random(),         std::move(text), Kind::note,     false,
                      berlinTime(2025, 5, 1), std::nullopt,    std::move(day), std::nullopt};
}

// The last three arguments are a gap of 0 days, carry-over on, and 30 days of history kept. The
// day given to the items is not checked against currentDay here, so a test must keep the two in
// step itself.
VerivuLedger ledgerWith(std::vector<VerivuItem> today, std::vector<VerivuItem> history = {},
                        std::string currentDay = "2025-05-10") {
    return VerivuLedger::fromStoredFields(std::move(today), std::move(history), std::move(currentDay), 0, true, 30);
}

// "[ ] a", "[x] c" and "- b": the state of a list at a glance.
std::vector<std::string> describe(const std::vector<VerivuItem>& items) {
    std::vector<std::string> lines;
    // The kind is looked at first, so a note shows as "- " whatever its done flag says.
    for (const VerivuItem& item : items)
        lines.push_back((item.kind == Kind::note ? "- " : item.done ? "[x] " : "[ ] ") + item.text);
    return lines;
}

// Today is searched before history and the first match wins, so texts must be unique within a
// test. The reference points into the ledger's own list: take the id or compare at once, and do
// not hold it across a change. An unknown text throws, so a typing mistake in a test cannot go
// unnoticed.
const VerivuItem& named(const VerivuLedger& ledger, const std::string& text) {
    for (const auto* list : {&ledger.today(), &ledger.history()})
        for (const VerivuItem& item : *list)
            if (item.text == text) return item;
    throw std::runtime_error("no item " + text);
}

} // namespace

TEST(VerivuLedger, NewLedgerStartsOnTheDayOfNowInTheZone) {
    // 22:30 UTC is already the next day in Berlin.
    const Date lateEvening = Date::fromUnix(static_cast<double>(daysFromCivil(2025, 3, 30)) * 86400 + 22.5 * 3600);
    // Berlin went to summer time that same morning, so 22:30 UTC is 00:30 on 31 March there. The
    // day depends on the zone as well as the instant: in UTC it is still 30 March.
    const VerivuLedger ledger(lateEvening, berlin());
    EXPECT_EQ(ledger.currentDay(), "2025-03-31");
    EXPECT_EQ(VerivuLedger::dayKey(lateEvening, TimeZone::utc()), "2025-03-30");
    EXPECT_TRUE(ledger.today().empty());
    EXPECT_TRUE(ledger.history().empty());
    EXPECT_EQ(ledger.lastGapDays(), 0);
    EXPECT_TRUE(ledger.carryOver());
    EXPECT_EQ(ledger.keepDays(), 30);
    // A time that is not a number has no day. The result keeps the shape of a day key but names no
    // real date.
    EXPECT_EQ(VerivuLedger::dayKey(Date{std::numeric_limits<double>::quiet_NaN()}, berlin()), "0000-00-00");
}

// An empty result means there is nothing to add, and add relies on that to refuse a line. Kind and
// text are compared together, so a marker that is stripped without making the line a note would
// fail.
TEST(VerivuLedger, ParsesLines) {
    struct Case {
        std::string line;
        std::optional<VerivuLedger::ParsedLine> expected;
    };
    // Line breaks become spaces one for one, so "a\nb\n\nc" keeps two spaces before the c, while
    // "\r\n" counts as a single break. One marker at most is taken off and needs no space after
    // it: "--x" gives a note reading "-x", and "-5 apples" a note reading "5 apples".
    const std::vector<Case> cases = {
        {"buy milk", {{"buy milk", Kind::task}}},
        {"  - buy milk  ", {{"buy milk", Kind::note}}},
        {"\u2022buy milk", {{"buy milk", Kind::note}}},
        {"\t\u2022 \tcall mum\t", {{"call mum", Kind::note}}},
        {"-5 apples", {{"5 apples", Kind::note}}},
        {"--x", {{"-x", Kind::note}}},
        {"\u2013 an en dash is text", {{"\u2013 an en dash is text", Kind::task}}},
        // A hyphen that carries a combining mark is one character, and not the marker.
        {"-\u0301x", {{"-\u0301x", Kind::task}}},
        {"a\nb\n\nc", {{"a b  c", Kind::task}}},
        {"\n- first\nsecond\n", {{"first second", Kind::note}}},
        // Carriage returns count as line breaks too, alone or before a line feed.
        {"a\r\nb\rc", {{"a b c", Kind::task}}},
        // After the marker only spaces and tabs are trimmed, not other line breaks.
        {"-\u2028x", {{"\u2028x", Kind::note}}},
        {"\u3000wide space\u00A0", {{"wide space", Kind::task}}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\n\n", std::nullopt},
        {"-", std::nullopt},
        {"\u2022", std::nullopt},
        {" - \t ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerivuLedger::parse(c.line), c.expected) << c.line;
}

TEST(VerivuLedger, CutsLongLinesAtFiveHundredCharactersWithoutSplittingOne) {
    // Four user-perceived characters of one, two, five and four code points.
    const std::vector<std::string> pieces = {"a", "e\u0301", "\U0001F469\u200D\U0001F469\u200D\U0001F467",
                                             "\U0001F44D\U0001F3FD\u0308\u0323"};
    // Shifting the pattern puts a different piece at the cut each time. With offset 0 the last
    // kept character, index 499, is pieces[3], because 499 % 4 is 3; with offset 1 it is
    // pieces[0]. Over four rounds every piece is once the last one kept and once the first one
    // dropped.
    for (std::size_t offset = 0; offset < pieces.size(); ++offset) {
        std::vector<std::string> characters;
        for (std::size_t i = 0; i < 600; ++i)
            characters.push_back(pieces[(i + offset) % pieces.size()]);
        std::string line, expected;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            line += characters[i];
            if (i < 500) expected += characters[i];
        }
        const auto parsed = VerivuLedger::parse(line);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->text, expected) << "offset " << offset;
        // Counting again by user-perceived characters shows that the limit is not in bytes or code
        // points, which would cut these lines much sooner.
        EXPECT_EQ(UnicodeText::graphemeCount(parsed->text), 500u);
    }

    // Plain ASCII is checked apart, since here bytes, code points and characters all give the same
    // count.
    const auto ascii = VerivuLedger::parse(std::string(600, 'x'));
    ASSERT_TRUE(ascii);
    EXPECT_EQ(ascii->text, std::string(500, 'x'));

    // Nothing is trimmed after the cut.
    const auto spaced = VerivuLedger::parse("a" + std::string(520, ' ') + "b");
    // The line has 522 characters: the a, 520 spaces and the b. The first 500 are the a and 499
    // spaces, so the outer trim, which ran while the b still ended the line, does not shorten
    // them.
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->text, "a" + std::string(499, ' '));
}

TEST(VerivuLedger, AddsTasksAfterTheLastOpenTaskAndNotesAtTheEnd) {
    struct Case {
        std::vector<VerivuItem> today;
        std::string line;
        std::vector<std::string> expected;
    };
    const std::string day = "2025-05-10";
    // With no open task to follow, a new task goes to the very front, before notes and done tasks,
    // as the second case shows. A done task is no anchor: in the fourth case the new task follows
    // A, not D.
    const std::vector<Case> cases = {
        {{task("A", day), note("N", day), task("D", day, true)}, "new", {"[ ] A", "[ ] new", "- N", "[x] D"}},
        {{note("N", day), task("D", day, true)}, "new", {"[ ] new", "- N", "[x] D"}},
        {{task("A", day), task("B", day), note("N", day)}, "new", {"[ ] A", "[ ] B", "[ ] new", "- N"}},
        {{task("D", day, true), task("A", day)}, "new", {"[x] D", "[ ] A", "[ ] new"}},
        {{}, "new", {"[ ] new"}},
        {{task("A", day), note("N", day), task("D", day, true)}, "- n2", {"[ ] A", "- N", "[x] D", "- n2"}},
    };
    for (const Case& c : cases) {
        VerivuLedger ledger = ledgerWith(c.today);
        // This is a time on the ledger's current day, so add does not roll and the expected lists
        // show the insertion alone.
        const Date at = berlinTime(2025, 5, 10, 9);
        const auto added = ledger.add(c.line, at, berlin());
        ASSERT_TRUE(added) << c.line;
        EXPECT_EQ(describe(ledger.today()), c.expected) << c.line;
        EXPECT_EQ(added->createdAt, at);
        EXPECT_EQ(added->day, day);
        EXPECT_FALSE(added->done);
        EXPECT_FALSE(added->doneAt);
        EXPECT_FALSE(added->carriedFrom);
        // The item handed back must equal the stored one, so a caller can use its id straight away
        // for ticking, moving or deleting.
        EXPECT_EQ(named(ledger, added->text), *added);
    }

    VerivuLedger ledger = ledgerWith({task("A", day)});
    const VerivuLedger before = ledger;
    EXPECT_FALSE(ledger.add("  \n ", berlinTime(2025, 5, 10), berlin()));
    // Comparing whole ledgers shows that a refused line leaves the day, the settings and both
    // lists as they were.
    EXPECT_EQ(ledger, before);

    const auto one = ledger.add("same", berlinTime(2025, 5, 10), berlin());
    const auto two = ledger.add("same", berlinTime(2025, 5, 10), berlin());
    // Same text and same time must still give separate ids, because every later operation finds
    // its item by id.
    EXPECT_NE(one->id, two->id);
}

TEST(VerivuLedger, AddingOnALaterDayRollsFirst) {
    VerivuLedger ledger = ledgerWith({task("old", "2025-05-10"), note("gone", "2025-05-10")});
    // The roll has to come before the insertion. The open task is carried over and the note goes
    // to history first; then "fresh" takes its place after the carried task and bears the new day,
    // without ever counting as carried itself.
    const auto added = ledger.add("fresh", berlinTime(2025, 5, 11, 8), berlin());
    ASSERT_TRUE(added);
    EXPECT_EQ(ledger.currentDay(), "2025-05-11");
    EXPECT_EQ(added->day, "2025-05-11");
    EXPECT_EQ(describe(ledger.today()), (std::vector<std::string>{"[ ] old", "[ ] fresh"}));
    EXPECT_EQ(describe(ledger.history()), (std::vector<std::string>{"- gone"}));

    // An empty line rolls as well, and adds nothing.
    EXPECT_FALSE(ledger.add("", berlinTime(2025, 5, 12, 8), berlin()));
    EXPECT_EQ(ledger.currentDay(), "2025-05-12");
}

TEST(VerivuLedger, RollsOpenTasksIntoTheNextDay) {
    const std::string d = "2025-05-10";
    // On the roll, a and b stay because they are open tasks. The rest, n, c and m in that order,
    // are put in front of "older" in reverse, which gives m, c, n, older.
    VerivuLedger ledger = ledgerWith({task("a", d), note("n", d), task("b", d), task("c", d, true), note("m", d)},
                                     {note("older", "2025-05-09")}, d);
    // Five minutes past midnight is enough. What counts is a different calendar day, not 24 hours
    // gone by.
    ASSERT_TRUE(ledger.rollIfNeeded(berlinTime(2025, 5, 11, 0, 5), berlin()));
    EXPECT_EQ(ledger.currentDay(), "2025-05-11");
    EXPECT_EQ(ledger.lastGapDays(), 0);
    EXPECT_EQ(describe(ledger.today()), (std::vector<std::string>{"[ ] a", "[ ] b"}));
    for (const VerivuItem& item : ledger.today()) {
        EXPECT_EQ(item.day, "2025-05-11");
        EXPECT_EQ(item.carriedFrom, d);
    }
    // The day just left goes to the front of history in reverse, keeping its day.
    EXPECT_EQ(describe(ledger.history()), (std::vector<std::string>{"- m", "[x] c", "- n", "- older"}));
    EXPECT_EQ(ledger.history()[0].day, d);

    // Same day again: nothing to do.
    const VerivuLedger rolled = ledger;
    // The return value tells whether the day changed, so a caller can ask as often as it likes
    // during one day without moving anything.
    EXPECT_FALSE(ledger.rollIfNeeded(berlinTime(2025, 5, 11, 23, 59), berlin()));
    EXPECT_EQ(ledger, rolled);

    // Three days later: the first day a task left is kept, and two days were skipped.
    const UUID id = ledger.today()[0].id;
    ASSERT_TRUE(ledger.rollIfNeeded(berlinTime(2025, 5, 14), berlin()));
    EXPECT_EQ(ledger.lastGapDays(), 2);
    // A carried task is the same item with a new day. Since its id survives every roll, an id
    // taken before midnight can still be used after it.
    EXPECT_EQ(ledger.today()[0].id, id);
    EXPECT_EQ(ledger.today()[0].carriedFrom, d);
    EXPECT_EQ(ledger.today()[0].day, "2025-05-14");
}

TEST(VerivuLedger, RollsWithCarryOverOffIntoHistoryStillOpen) {
    const std::string d = "2025-05-10";
    VerivuLedger ledger = ledgerWith({task("a", d), note("n", d), task("c", d, true)}, {}, d);
    // With carry-over off, open tasks leave with everything else. They are not marked as carried,
    // because they never reach the new day.
    ledger.setCarryOver(false);
    ASSERT_TRUE(ledger.rollIfNeeded(berlinTime(2025, 5, 11), berlin()));
    EXPECT_TRUE(ledger.today().empty());
    EXPECT_EQ(describe(ledger.history()), (std::vector<std::string>{"[x] c", "- n", "[ ] a"}));
    EXPECT_FALSE(ledger.history()[2].carriedFrom);
    // History holds the day in reverse as c, n, a. The Markdown for a past day reads it back to
    // front, so the items appear in the order they had when that day was current.
    EXPECT_EQ(ledger.markdown("2025-05-10"), "## 2025-05-10\n- [ ] a\n- n\n- [x] c");
}

TEST(VerivuLedger, RollsAcrossOddDays) {
    struct Case {
        std::string currentDay;
        Date now;
        std::string expectedDay;
        std::int64_t expectedGap;
    };
    // The gap is the number of days in between, not the distance: from 29 March to 1 April is
    // three days, so two were skipped. From 28 February to 1 March 2024 the gap is 1, because of
    // the leap day.
    const std::vector<Case> cases = {
        // 30 March 2025 has 23 hours in Berlin, 26 October 25.
        {"2025-03-29", berlinTime(2025, 3, 30, 23, 30), "2025-03-30", 0},
        {"2025-03-30", berlinTime(2025, 3, 31, 0, 0), "2025-03-31", 0},
        {"2025-10-25", berlinTime(2025, 10, 26, 23, 59), "2025-10-26", 0},
        {"2025-03-29", berlinTime(2025, 4, 1, 0, 30), "2025-04-01", 2},
        {"2024-12-31", berlinTime(2025, 1, 1), "2025-01-01", 0},
        {"2024-02-28", berlinTime(2024, 3, 1), "2024-03-01", 1},
        // The clock set back still rolls, without a gap.
        {"2025-05-10", berlinTime(2025, 5, 8), "2025-05-08", 0},
        // A day that is not a day key rolls on the first call.
        {"", berlinTime(2025, 5, 8), "2025-05-08", 0},
        {"yesterday", berlinTime(2025, 5, 8), "2025-05-08", 0},
    };
    for (const Case& c : cases) {
        // The stored gap starts at 7, so a roll that forgot to write it could not pass for one
        // with a gap of 0.
        VerivuLedger ledger = VerivuLedger::fromStoredFields({}, {}, c.currentDay, 7, true, 30);
        EXPECT_TRUE(ledger.rollIfNeeded(c.now, berlin())) << c.currentDay;
        EXPECT_EQ(ledger.currentDay(), c.expectedDay) << c.currentDay;
        EXPECT_EQ(ledger.lastGapDays(), c.expectedGap) << c.currentDay;
    }
}

TEST(VerivuLedger, CountsDaysBetweenKeys) {
    struct Case {
        std::string from, to;
        std::int64_t expected;
    };
    // The smallest answer is 1, also for equal days, for a second day before the first, and for
    // keys that are no date. One less than the answer is the gap expected in the rolls above, so
    // those cases give 0 and never a negative gap. Leading zeros are not required here, as
    // "2025-5-3" shows, but a trailing x or a leading minus makes a key unreadable.
    const std::vector<Case> cases = {
        {"2025-05-10", "2025-05-11", 1}, {"2025-05-10", "2025-05-13", 3},  {"2025-03-29", "2025-03-31", 2},
        {"2024-02-28", "2024-03-01", 2}, {"2023-02-28", "2023-03-01", 1},  {"2024-12-31", "2025-12-31", 365},
        {"2025-5-3", "2025-05-05", 2},   {"2025-05-10", "2025-05-10", 1},  {"2025-05-10", "2025-05-01", 1},
        {"", "2025-05-10", 1},           {"2025-05-10", "soon", 1},        {"2025-02-30", "2025-03-05", 1},
        {"2025-13-01", "2026-01-05", 1}, {"2025-05-10x", "2025-05-20", 1}, {"-2025-05-10", "2025-05-20", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerivuLedger::daysBetween(c.from, c.to), c.expected) << c.from << " → " << c.to;
}

TEST(VerivuLedger, PrunesHistoryByCalendarDays) {
    struct Case {
        std::string name;
        std::optional<std::int64_t> keepDays;
        Date now;
        std::vector<std::string> days;
        std::vector<std::string> kept;
    };
    // An item stays while its day is not before the day of now less keepDays. Seven days back from
    // 10 May is 3 May, so 2025-05-03 is kept and 2025-05-02 is dropped. No value at all means no
    // limit, and a count too large to reach any date must act the same way.
    const std::vector<Case> cases = {
        {"seven days on 10 May",
         7,
         berlinTime(2025, 5, 10),
         {"2025-05-09", "2025-05-03", "2025-05-02", "2025-04-01"},
         {"2025-05-09", "2025-05-03"}},
        {"forever", std::nullopt, berlinTime(2025, 5, 10), {"2025-05-03", "1999-01-01"}, {"2025-05-03", "1999-01-01"}},
        // Seven 24-hour days back from just after midnight would land a day early after the spring change...
        {"spring change",
         7,
         berlinTime(2025, 4, 2, 0, 30),
         {"2025-03-27", "2025-03-26", "2025-03-25"},
         {"2025-03-27", "2025-03-26"}},
        // ...and a day late before midnight after the autumn change.
        {"autumn change",
         7,
         berlinTime(2025, 10, 28, 23, 30),
         {"2025-10-22", "2025-10-21", "2025-10-20"},
         {"2025-10-22", "2025-10-21"}},
        {"zero days keeps today's date only", 0, berlinTime(2025, 5, 10), {"2025-05-10", "2025-05-09"}, {"2025-05-10"}},
        // Negative counts would put the cutoff in the future: they keep everything.
        {"negative", -5, berlinTime(2025, 5, 10), {"2025-05-09", "2024-01-01"}, {"2025-05-09", "2024-01-01"}},
        {"huge", std::numeric_limits<std::int64_t>::max(), berlinTime(2025, 5, 10), {"0001-01-01"}, {"0001-01-01"}},
        {"a day no calendar holds", 7, Date{std::numeric_limits<double>::infinity()}, {"2025-05-09"}, {"2025-05-09"}},
    };
    for (const Case& c : cases) {
        std::vector<VerivuItem> history;
        for (const std::string& day : c.days)
            history.push_back(note(day, day));
        // The note in today stays dated 10 May while now moves as far as 28 October, past its
        // cutoff. It must survive all the same: prune works on history alone and does not roll the
        // day.
        VerivuLedger ledger =
            VerivuLedger::fromStoredFields({note("today", "2025-05-10")}, history, "2025-05-10", 0, true, c.keepDays);
        ledger.prune(c.now, berlin());
        std::vector<std::string> kept;
        for (const VerivuItem& item : ledger.history())
            kept.push_back(item.day);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(ledger.today().size(), 1u) << c.name;
    }
}

TEST(VerivuLedger, RolloverPrunes) {
    VerivuLedger ledger = VerivuLedger::fromStoredFields({note("n", "2025-05-10")}, {note("old", "2025-04-01")},
                                                         "2025-05-10", 0, true, 7);
    // Nobody calls prune here. Seven days back from 11 May is 4 May, so the note that has just
    // moved into history stays and the one from 1 April goes.
    ASSERT_TRUE(ledger.rollIfNeeded(berlinTime(2025, 5, 11), berlin()));
    EXPECT_EQ(describe(ledger.history()), (std::vector<std::string>{"- n"}));
}

TEST(VerivuLedger, TicksAndUnticksTasksOfToday) {
    const std::string d = "2025-05-10";
    // The helper ticked c at 13:00 on 1 May. Ticking it again at 17:00 on 10 May must change
    // nothing, so the first doneAt is kept.
    VerivuLedger ledger = ledgerWith({task("a", d), note("n", d), task("c", d, true)}, {task("h", "2025-05-09")});
    const Date at = berlinTime(2025, 5, 10, 17);
    struct Case {
        std::string item;
        bool done;
        bool changes;
    };
    // The cases run in order on one ledger, and each starts from the state the last one left: the
    // second "a, true" is refused because the first has already ticked it. Notes and items in
    // history cannot be ticked.
    const std::vector<Case> cases = {
        {"a", true, true},  {"a", true, false}, {"a", false, true}, {"a", false, false},
        {"n", true, false}, {"c", true, false}, {"c", false, true}, {"h", true, false},
    };
    for (const Case& c : cases) {
        const UUID id = named(ledger, c.item).id;
        const VerivuLedger before = ledger;
        EXPECT_EQ(ledger.setDone(id, c.done, at), c.changes) << c.item << " " << c.done;
        if (!c.changes) {
            EXPECT_EQ(ledger, before);
            continue;
        }
        EXPECT_EQ(named(ledger, c.item).done, c.done);
        // Unticking clears the time as well, so that no open task carries a doneAt.
        EXPECT_EQ(named(ledger, c.item).doneAt, c.done ? std::optional<Date>(at) : std::nullopt);
    }
    EXPECT_FALSE(ledger.setDone(UUID::random(), true, at));
}

TEST(VerivuLedger, EditsItemsOfToday) {
    const std::string d = "2025-05-10";
    struct Case {
        std::string item;
        std::string text;
        bool changes;
        std::string expected; // described as in describe()
    };
    // New text goes through the same marker rules as a new line, so an edit can change the kind.
    // Task c loses its tick when it becomes a note but keeps it when just the words change. True
    // means the text was accepted, even if it is equal to the old one; an empty text is refused
    // and does not delete the item.
    const std::vector<Case> cases = {
        {"a", "a again", true, "[ ] a again"},
        {"a", "a", true, "[ ] a"},
        {"c", "- words", true, "- words"},
        {"c", "still done", true, "[x] still done"},
        {"n", "a task now", true, "[ ] a task now"},
        {"n", "\u2022 still a note", true, "- still a note"},
        {"a", "", false, "[ ] a"},
        {"a", "  -  ", false, "[ ] a"},
        {"h", "history", false, "[ ] h"},
    };
    for (const Case& c : cases) {
        VerivuLedger ledger = ledgerWith({task("a", d), note("n", d), task("c", d, true)}, {task("h", "2025-05-09")});
        const UUID id = named(ledger, c.item).id;
        const VerivuLedger before = ledger;
        EXPECT_EQ(ledger.edit(id, c.text), c.changes) << c.item << " → " << c.text;
        if (!c.changes) {
            EXPECT_EQ(ledger, before);
        }
        // The text may have changed, so the item is found by id. Both lists are searched because h
        // sits in history and has to be seen unchanged there.
        for (const auto* list : {&ledger.today(), &ledger.history()})
            for (const VerivuItem& item : *list)
                if (item.id == id) {
                    EXPECT_EQ(describe({item}).front(), c.expected) << c.item << " → " << c.text;
                    // Holds for every outcome, including the done task that turned into a note:
                    // doneAt is set exactly when done is.
                    EXPECT_EQ(item.doneAt.has_value(), item.done);
                }
    }
    VerivuLedger ledger = ledgerWith({task("a", d)});
    EXPECT_FALSE(ledger.edit(UUID::random(), "x"));
}

TEST(VerivuLedger, DeletesAndRestores) {
    const std::string d = "2025-05-10";
    // Builds a new ledger per case, with new random ids. Two results of make() are therefore never
    // equal, and a test has to compare with a copy of the same ledger.
    const auto make = [&] {
        return ledgerWith({task("a", d), note("b", d), task("c", d)},
                          {note("x", "2025-05-09"), note("y", "2025-05-09"), note("z", "2025-05-08")});
    };
    struct Case {
        std::string item;
        long long expectedIndex;
        std::vector<std::string> today, history;
    };
    const std::vector<Case> cases = {
        {"b", 1, {"[ ] a", "[ ] c"}, {"- x", "- y", "- z"}},
        {"a", 0, {"- b", "[ ] c"}, {"- x", "- y", "- z"}},
        {"z", 2, {"[ ] a", "- b", "[ ] c"}, {"- x", "- y"}},
    };
    for (const Case& c : cases) {
        VerivuLedger ledger = make();
        const VerivuLedger before = ledger;
        const auto removed = ledger.deleteItem(named(ledger, c.item).id);
        ASSERT_TRUE(removed) << c.item;
        EXPECT_EQ(removed->item.text, c.item);
        // The index counts within the list the item came from: z is at 2 in history, not at 5
        // across both lists. It belongs to the removed item, and restore needs the pair to undo
        // the deletion.
        EXPECT_EQ(removed->index, c.expectedIndex);
        EXPECT_EQ(describe(ledger.today()), c.today);
        EXPECT_EQ(describe(ledger.history()), c.history);
        ledger.restore(removed->item, removed->index);
        EXPECT_EQ(ledger, before) << c.item;
        // A second restore finds the id present and does nothing.
        ledger.restore(removed->item, 0);
        EXPECT_EQ(ledger, before) << c.item;
    }

    VerivuLedger ledger = make();
    const VerivuLedger unchanged = ledger;
    EXPECT_FALSE(ledger.deleteItem(UUID::random()));
    EXPECT_EQ(ledger, unchanged);

    struct Clamp {
        long long index;
        std::vector<std::string> today;
    };
    // Deleting a leaves two items, so the valid places are 0 to 2: 99 is pulled down to 2 and -4
    // up to 0. The extreme values must end up at the same places.
    for (const Clamp& c : std::vector<Clamp>{{99, {"- b", "[ ] c", "[ ] a"}},
                                             {-4, {"[ ] a", "- b", "[ ] c"}},
                                             {std::numeric_limits<long long>::max(), {"- b", "[ ] c", "[ ] a"}},
                                             {std::numeric_limits<long long>::min(), {"[ ] a", "- b", "[ ] c"}}}) {
        VerivuLedger clamped = make();
        const auto removed = clamped.deleteItem(named(clamped, "a").id);
        clamped.restore(removed->item, c.index);
        EXPECT_EQ(describe(clamped.today()), c.today) << c.index;
    }
}

TEST(VerivuLedger, RestoreAfterTheDayChangedGoesToHistory) {
    const std::string d = "2025-05-10";
    VerivuLedger ledger = ledgerWith({task("a", d), task("b", d)}, {note("x", "2025-05-09"), note("y", "2025-05-09")});
    const auto removed = ledger.deleteItem(named(ledger, "b").id);
    ASSERT_TRUE(removed);
    ASSERT_TRUE(ledger.rollIfNeeded(berlinTime(2025, 5, 11), berlin()));
    // The removed item still bears 10 May, but the current day is now 11 May, so its day and not
    // its old list decides where it goes. Index 1 is then applied to history, which puts b between
    // x and y, still open and not carried.
    ledger.restore(removed->item, removed->index);
    EXPECT_EQ(describe(ledger.today()), (std::vector<std::string>{"[ ] a"}));
    EXPECT_EQ(describe(ledger.history()), (std::vector<std::string>{"- x", "[ ] b", "- y"}));
    EXPECT_EQ(named(ledger, "b").day, d);
}

TEST(VerivuLedger, MovesWithinToday) {
    struct Case {
        std::string item;
        long long step;
        bool moves;
        std::vector<std::string> expected;
    };
    // The target is held within the list, and the result is true if the item ends up somewhere
    // else. "b" by 5 goes from index 1 to 2 and counts as a move; "a" by -1 stays at 0 and does
    // not. Notes count as places too, and an item in history cannot be moved.
    const std::vector<Case> cases = {
        {"a", -1, false, {"[ ] a", "- b", "[ ] c"}},
        {"c", 1, false, {"[ ] a", "- b", "[ ] c"}},
        {"b", 0, false, {"[ ] a", "- b", "[ ] c"}},
        {"b", 5, true, {"[ ] a", "[ ] c", "- b"}},
        {"b", -5, true, {"- b", "[ ] a", "[ ] c"}},
        {"a", 1, true, {"- b", "[ ] a", "[ ] c"}},
        {"c", -2, true, {"[ ] c", "[ ] a", "- b"}},
        {"a", std::numeric_limits<long long>::max(), true, {"- b", "[ ] c", "[ ] a"}},
        {"c", std::numeric_limits<long long>::min(), true, {"[ ] c", "[ ] a", "- b"}},
        {"h", 1, false, {"[ ] a", "- b", "[ ] c"}},
    };
    for (const Case& c : cases) {
        const std::string d = "2025-05-10";
        VerivuLedger ledger = ledgerWith({task("a", d), note("b", d), task("c", d)}, {task("h", "2025-05-09")});
        EXPECT_EQ(ledger.move(named(ledger, c.item).id, c.step), c.moves) << c.item << " by " << c.step;
        EXPECT_EQ(describe(ledger.today()), c.expected) << c.item << " by " << c.step;
    }
}

TEST(VerivuLedger, DerivesCountsAndSummary) {
    const std::string d = "2025-05-10";
    // A list with notes alone has no tasks, so it must not claim that all is done: allDone needs
    // at least one task.
    VerivuLedger empty = ledgerWith({note("n", d)});
    EXPECT_EQ(empty.countLabel(), "0");
    EXPECT_FALSE(empty.allDone());
    EXPECT_EQ(empty.tooltip(), "Nothing for today");

    VerivuLedger ledger = ledgerWith({note("n", d), task("c", d, true), task("call the bank", d), task("post", d)});
    EXPECT_EQ(describe(ledger.openTasks()), (std::vector<std::string>{"[ ] call the bank", "[ ] post"}));
    EXPECT_EQ(describe(ledger.notes()), (std::vector<std::string>{"- n"}));
    EXPECT_EQ(describe(ledger.doneToday()), (std::vector<std::string>{"[x] c"}));
    EXPECT_EQ(ledger.openCount(), 2u);
    EXPECT_EQ(ledger.countLabel(), "2");
    EXPECT_EQ(ledger.tooltip(), "2 open \u00B7 next: call the bank");
    // Moves post from index 3 to the front. The next task in the tooltip is simply the first open
    // one in list order, so reordering changes it while the count stays at 2.
    ASSERT_TRUE(ledger.move(named(ledger, "post").id, -3));
    EXPECT_EQ(ledger.tooltip(), "2 open \u00B7 next: post");

    ledger.setDone(named(ledger, "post").id, true, berlinTime(2025, 5, 10));
    ledger.setDone(named(ledger, "call the bank").id, true, berlinTime(2025, 5, 10));
    EXPECT_TRUE(ledger.allDone());
    EXPECT_EQ(ledger.tooltip(), "All done for today");

    // The label shows the number up to 9 and then stays at "9+", so it never grows beyond two
    // characters.
    for (const auto& [count, label] : std::vector<std::pair<int, std::string>>{{9, "9"}, {10, "9+"}, {12, "9+"}}) {
        std::vector<VerivuItem> today;
        for (int i = 0; i < count; ++i)
            today.push_back(task("t" + std::to_string(i), d));
        EXPECT_EQ(ledgerWith(today).countLabel(), label);
    }

    // The days are mixed on purpose: 9 and 8 May each come twice and not next to each other, so
    // leaving out just neighbouring repeats would not be enough.
    const VerivuLedger days = ledgerWith({}, {note("a", "2025-05-09"), note("b", "2025-05-08"), note("c", "2025-05-09"),
                                              note("d", "2025-05-01"), note("e", "2025-05-08")});
    EXPECT_EQ(days.historyDays(), (std::vector<std::string>{"2025-05-09", "2025-05-08", "2025-05-01"}));
}

TEST(VerivuLedger, EraseEverythingKeepsDayAndSettings) {
    // Gap 3, carry-over off and no limit all differ from the 0, true and 30 of a new ledger, so
    // replacing the ledger with a new one would show up here.
    VerivuLedger ledger = VerivuLedger::fromStoredFields({task("a", "2025-05-10")}, {note("h", "2025-05-09")},
                                                         "2025-05-10", 3, false, std::nullopt);
    ledger.eraseEverything();
    EXPECT_EQ(ledger, VerivuLedger::fromStoredFields({}, {}, "2025-05-10", 3, false, std::nullopt));
}

TEST(VerivuLedger, WritesADayAsMarkdown) {
    VerivuLedger ledger(berlinTime(2025, 5, 9), berlin());
    ledger.add("yesterday's task", berlinTime(2025, 5, 9), berlin());
    ledger.add("- yesterday's note", berlinTime(2025, 5, 9), berlin());
    const auto finished = ledger.add("finished yesterday", berlinTime(2025, 5, 9), berlin());
    ledger.setDone(finished->id, true, berlinTime(2025, 5, 9, 18));
    // Carry-over is off while the next add rolls to 10 May, so that the open task of 9 May stays
    // under its own day and does not move into today.
    ledger.setCarryOver(false);
    ledger.add("a", berlinTime(2025, 5, 10), berlin());
    ledger.setCarryOver(true);
    ledger.add("- b", berlinTime(2025, 5, 10), berlin());
    const auto c = ledger.add("c", berlinTime(2025, 5, 10), berlin());
    ledger.setDone(c->id, true, berlinTime(2025, 5, 10));
    // c was put directly after a, ahead of the note, which gives a, c, b. One step down makes it
    // a, b, c, and the Markdown has to follow that order rather than group the items by kind.
    ASSERT_TRUE(ledger.move(c->id, 1));

    EXPECT_EQ(ledger.markdown(), "## 2025-05-10\n- [ ] a\n- b\n- [x] c");
    EXPECT_EQ(ledger.markdown("2025-05-10"), ledger.markdown());
    // The finished task comes before the note although it was added later, because it was still
    // open when added and went in behind the first task.
    EXPECT_EQ(ledger.markdown("2025-05-09"),
              "## 2025-05-09\n- [ ] yesterday's task\n- [x] finished yesterday\n- yesterday's note");
    // A day without items gives the heading alone, with no line break after it.
    EXPECT_EQ(ledger.markdown("2024-01-01"), "## 2024-01-01");
    EXPECT_EQ(VerivuLedger(berlinTime(2025, 5, 10), berlin()).markdown(), "## 2025-05-10");
}

TEST(VerivuLedger, MarkdownRendersAsTaskLists) {
    VerivuLedger ledger(berlinTime(2025, 5, 9), berlin());
    const auto old = ledger.add("filed the <b>forms</b> & *more*", berlinTime(2025, 5, 9), berlin());
    ledger.setDone(old->id, true, berlinTime(2025, 5, 9));
    ledger.add("- 5 apples", berlinTime(2025, 5, 9), berlin());
    // This first add on 10 May rolls the ledger. The two items of 9 May, a done task and a note,
    // both go to history, so today starts out empty.
    ledger.add("a", berlinTime(2025, 5, 10), berlin());
    ledger.add("- b", berlinTime(2025, 5, 10), berlin());
    const auto c = ledger.add("c", berlinTime(2025, 5, 10), berlin());
    ledger.setDone(c->id, true, berlinTime(2025, 5, 10));
    // A carriage return inside an item must not end its line.
    ledger.add("two\rlines", berlinTime(2025, 5, 10), berlin());

    // Today and the earlier day, joined as the export joins them.
    const std::string markdown = ledger.markdown() + "\n\n" + ledger.markdown("2025-05-09");
    ProcessRequest request;
    // The program is found by name on the search path. Its tasklist extension has to be switched
    // on, or the brackets would stay plain text instead of becoming checkboxes.
    request.executable = "cmark-gfm";
    request.searchPath = true;
    request.arguments = {"-e", "tasklist", "-t", "html"};
    request.input = markdown;
    const ProcessResult result = ProcessRunner::run(request);
    // Just a program that cannot be found skips the test. If it starts and then fails, the
    // assertion below reports it.
    if (result.startError == ENOENT) GTEST_SKIP() << "cmark-gfm is not installed (scripts/install-deps installs it)";
    ASSERT_TRUE(result.succeeded());
    const std::string& html = result.output;
    // "two lines" stands before c because it was added after c had been ticked and so followed a,
    // the last open task. Item text goes into the Markdown as typed: the asterisks become
    // emphasis, and it is the renderer that escapes the ampersand and leaves out the raw tags.
    EXPECT_EQ(html, "<h2>2025-05-10</h2>\n"
                    "<ul>\n"
                    "<li><input type=\"checkbox\" disabled=\"\" /> a</li>\n"
                    "<li><input type=\"checkbox\" disabled=\"\" /> two lines</li>\n"
                    "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> c</li>\n"
                    "<li>b</li>\n"
                    "</ul>\n"
                    "<h2>2025-05-09</h2>\n"
                    "<ul>\n"
                    "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> filed the <!-- raw HTML omitted "
                    "-->forms<!-- raw HTML omitted --> &amp; <em>more</em></li>\n"
                    "<li>5 apples</li>\n"
                    "</ul>\n");
}

TEST(VerivuLedger, SearchesTodayThenHistoryRegardlessOfCase) {
    const std::string d = "2025-05-10";
    const VerivuLedger ledger =
        ledgerWith({task("École: buy milk", d), note("nothing here", d)},
                   {task("BUY bread", "2025-05-09"), note("e\u0301cole trip money", "2025-05-08"),
                    note("Ärger mit dem Bäcker", "2025-05-07")});
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // The query is trimmed and then matched as one phrase, so "milk bread" finds nothing although
    // each word occurs. A blank query gives no results rather than every item. Tasks and notes are
    // both searched.
    const std::vector<Case> cases = {
        {"buy", {"École: buy milk", "BUY bread"}},
        {" \tBUY\t ", {"École: buy milk", "BUY bread"}},
        // Capitals beyond ASCII, and composed or decomposed accents, match alike.
        {"ÉCOLE", {"École: buy milk", "e\u0301cole trip money"}},
        {"e\u0301cole", {"École: buy milk", "e\u0301cole trip money"}},
        {"ÄRGER MIT DEM BÄCKER", {"Ärger mit dem Bäcker"}},
        {"bäcker", {"Ärger mit dem Bäcker"}},
        {"milk bread", {}},
        {"", {}},
        {"   ", {}},
        {"\t", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        // Folding case and accents is for matching alone. The items come back with their text as
        // stored, so the decomposed école keeps its separate accent in the result.
        for (const VerivuItem& item : ledger.search(c.query))
            found.push_back(item.text);
        EXPECT_EQ(found, c.expected) << c.query;
    }
}
