/*
 * Exercises a store that keeps a day ledger as a JSON file: the format it writes, how loosely it
 * reads, and what becomes of content it cannot use. A typical test plants text in a temporary
 * folder, calls load or save at a fixed Berlin time, then compares the ledger and the files left
 * behind. Three outcomes are kept apart: a missing file gives a fresh ledger, unusable content is
 * renamed aside and gives a fresh one, and a folder in the file's place throws. Time matters
 * because loading on a later day rolls and prunes the ledger.
 */
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Paths.hpp"
#include "Ledger/VerivuStore.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

// Looked up once, on first use, then shared by reference. Berlin is two hours ahead of UTC in May,
// so noon on 8 May here is 10:00Z in the file.
const TimeZone& berlinZone() {
    static const TimeZone zone = *TimeZone::named("Europe/Berlin");
    return zone;
}

Date storeTime(long long year, unsigned month, unsigned day, unsigned hour = 12) {
    return berlinZone().date(year, month, day, hour);
}

std::string fixture() { return readText(fs::path(QUILLABODE_TEST_DATA) / "Ledger" / "ledger.json"); }

// The fixture with one piece of text replaced; the piece must be there.
std::string fixtureWith(const std::string& from, const std::string& to) {
    std::string text = fixture();
    const std::size_t at = text.find(from);
    // Returning the text unchanged would hand the test an undamaged ledger and hide a misspelt
    // case, so a miss ends the test and names the piece.
    if (at == std::string::npos) throw std::runtime_error("fixture lacks " + from);
    return text.replace(at, from.size(), to);
}

UUID uuid(const char* text) { return *UUID::fromString(text); }

// directory_iterator yields entries in no fixed order, so the names are sorted to let tests
// compare whole lists.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The ledger lies three folders deep and none of them exists. An empty top folder afterwards shows
// that load makes no parent folders either; that is left to save.
TEST(VerivuStore, MissingFileGivesAFreshLedgerAndCreatesNothing) {
    TemporaryFolder folder;
    const VerivuStore store(folder / "Velvetmarbles" / "dedazud" / "verivu" / "ledger.json");
    const Date now = storeTime(2025, 5, 8);
    EXPECT_EQ(store.load(now, berlinZone()), VerivuLedger(now, berlinZone()));
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

TEST(VerivuStore, FirstSaveCreatesTheFolderAndWritesSortedPrettyKeys) {
    TemporaryFolder folder;
    const VerivuStore store(folder / "Velvetmarbles" / "dedazud" / "verivu" / "ledger.json");
    // The .75 is there to be lost: the stamps below read 08:05:09Z and, for created + 60,
    // 08:06:09Z, cut down and not rounded up.
    const Date created = Date::fromUnix(1746691509.75); // 2025-05-08T08:05:09.75Z
    const VerivuItem open{uuid("c3d9e1f2-0a4b-4c6d-8e2f-3a5b7c9d1e0f"),
                          "call the bank",
                          VerivuItem::Kind::task,
                          false,
                          created,
                          std::nullopt,
                          "2025-05-08",
                          "2025-05-06"};
    const VerivuItem done{uuid("0B6C2A4E-7D1F-4C3A-9E55-1A2B3C4D5E6F"),
                          "Zoë's \"café\"",
                          VerivuItem::Kind::task,
                          true,
                          created,
                          created + 60,
                          "2025-05-07",
                          std::nullopt};
    // After the two item lists come the current day, the gap in days, the carry-over flag and the
    // days to keep. Building from fields avoids add and a roll, so the done item can sit in
    // history at once.
    const VerivuLedger ledger = VerivuLedger::fromStoredFields({open}, {done}, "2025-05-08", 1, false, std::nullopt);
    store.save(ledger);

    // Compared byte for byte, down to the final newline. Keys are in alphabetical order, which
    // puts history before today. Members without a value are left out and not written as null: no
    // keepDays, no doneAt on the open task, no carriedFrom on the done one.
    EXPECT_EQ(readText(store.url()), R"({
  "carryOver": false,
  "currentDay": "2025-05-08",
  "history": [
    {
      "createdAt": "2025-05-08T08:05:09Z",
      "day": "2025-05-07",
      "done": true,
      "doneAt": "2025-05-08T08:06:09Z",
      "id": "0B6C2A4E-7D1F-4C3A-9E55-1A2B3C4D5E6F",
      "kind": "task",
      "text": "Zoë's \"café\""
    }
  ],
  "lastGapDays": 1,
  "today": [
    {
      "carriedFrom": "2025-05-06",
      "createdAt": "2025-05-08T08:05:09Z",
      "day": "2025-05-08",
      "done": false,
      "id": "C3D9E1F2-0A4B-4C6D-8E2F-3A5B7C9D1E0F",
      "kind": "task",
      "text": "call the bank"
    }
  ]
}
)");

    // Read back: equal but for the sub-second parts, which the format does not keep.
    VerivuLedger expected =
        VerivuLedger::fromStoredFields({VerivuItem{open.id, open.text, open.kind, false, Date::fromUnix(1746691509),
                                                   std::nullopt, open.day, open.carriedFrom}},
                                       {VerivuItem{done.id, done.text, done.kind, true, Date::fromUnix(1746691509),
                                                   Date::fromUnix(1746691569), done.day, std::nullopt}},
                                       "2025-05-08", 1, false, std::nullopt);
    EXPECT_EQ(store.load(storeTime(2025, 5, 8), berlinZone()), expected);
}

// Checks encode against a second route instead of fixed text: the output is parsed, encoded again
// in the pretty sorted style and must give the same bytes. Decoding the parsed document must give
// back an equal ledger.
TEST(VerivuStore, WritesTheCanonicalSortedFormOfAnyText) {
    const Date now = storeTime(2025, 5, 8);
    VerivuLedger ledger(now, berlinZone());
    for (const char* line : {"quote \" backslash \\ slash /", "tab\tand\x01control\x7f", "- Zoë — café 🧾 \u2028",
                             "\U0001F469\u200D\U0001F469\u200D\U0001F467 family"})
        ledger.add(line, now, berlinZone());
    ledger.setDone(ledger.today()[0].id, true, now + 30);
    ASSERT_TRUE(ledger.rollIfNeeded(storeTime(2025, 5, 9), berlinZone()));
    ledger.add("today", storeTime(2025, 5, 9), berlinZone());

    const std::string text = VerivuStore::encode(ledger);
    const auto document = parseJson(text);
    ASSERT_TRUE(document);
    EXPECT_EQ(text, encodeJson(*document, JsonStyle::prettySorted));
    EXPECT_EQ(VerivuStore::decode(*document), ledger);
}

TEST(VerivuStore, ReadsTheFileLeniently) {
    TemporaryFolder folder;
    const VerivuStore store(folder / "ledger.json");
    writeText(store.url(), fixture());
    const VerivuLedger ledger = store.load(storeTime(2025, 5, 8, 22), berlinZone());

    EXPECT_EQ(ledger.currentDay(), "2025-05-08");
    EXPECT_EQ(ledger.keepDays(), 30);
    ASSERT_EQ(ledger.today().size(), 2u);
    EXPECT_EQ(ledger.today()[0].carriedFrom, "2025-05-06");
    // A null optional member is absent.
    EXPECT_FALSE(ledger.today()[1].doneAt);
    EXPECT_EQ(ledger.today()[1].text, "Café Zoë opens at 8 — bring the 🧾");
    ASSERT_EQ(ledger.history().size(), 3u);
    EXPECT_EQ(ledger.history()[0].doneAt, parseISO8601("2025-05-07T15:01:02Z"));
    // Lower-case identifiers and zone offsets are read; unknown keys are ignored.
    EXPECT_EQ(ledger.history()[1].id, uuid("5F0E7C1A-93B2-4D6E-8A41-2C3D4E5F6A7B"));
    EXPECT_EQ(ledger.history()[1].createdAt, parseISO8601("2025-05-07T04:58:00Z"));

    // Writing normalises what was read: the identifier comes out in upper case, the stamp with a
    // zone offset comes out in UTC, and the null member disappears.
    store.save(ledger);
    const std::string written = readText(store.url());
    EXPECT_NE(written.find("\"id\": \"5F0E7C1A-93B2-4D6E-8A41-2C3D4E5F6A7B\""), std::string::npos);
    EXPECT_NE(written.find("\"createdAt\": \"2025-05-07T04:58:00Z\""), std::string::npos);
    EXPECT_EQ(written.find("null"), std::string::npos);
    EXPECT_EQ(store.load(storeTime(2025, 5, 8, 22), berlinZone()), ledger);
}

// keepDays is optional, and no value means history is kept without limit. Loading on 10 May rolls
// the ledger of 8 May, which adds its note to the three history items before pruning.
TEST(VerivuStore, ReadsKeepDays) {
    struct Case {
        std::string name;
        std::string from, to;
        std::optional<std::int64_t> expected;
    };
    // The replaced piece takes in the comma, so the absent case still leaves valid JSON. 7.0 is a
    // whole number and reads as 7. The most negative case is the lowest signed 64-bit integer: it
    // fits the type, so it is treated as negative and not refused as out of range.
    const std::vector<Case> cases = {
        {"absent", "\"keepDays\" : 30,", "", std::nullopt},
        {"null", "\"keepDays\" : 30,", "\"keepDays\" : null,", std::nullopt},
        {"seven", "\"keepDays\" : 30,", "\"keepDays\" : 7,", 7},
        {"zero", "\"keepDays\" : 30,", "\"keepDays\" : 0,", 0},
        {"an integral float", "\"keepDays\" : 30,", "\"keepDays\" : 7.0,", 7},
        // A negative count would delete all history: it reads as keep forever.
        {"negative", "\"keepDays\" : 30,", "\"keepDays\" : -5,", std::nullopt},
        {"most negative", "\"keepDays\" : 30,", "\"keepDays\" : -9223372036854775808,", std::nullopt},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const VerivuStore store(folder / "ledger.json");
        writeText(store.url(), fixtureWith(c.from, c.to));
        // Two days later, so that loading prunes with what was read.
        const VerivuLedger ledger = store.load(storeTime(2025, 5, 10), berlinZone());
        EXPECT_EQ(ledger.keepDays(), c.expected) << c.name;
        // Keeping 0 days empties history. Keeping 7 leaves three of four items, as the task of 1
        // April is 39 days old on 10 May. An empty optional equals neither 0 nor 7, so it falls
        // through to 4.
        EXPECT_EQ(ledger.history().size(), c.expected == 0 ? 0u : c.expected == 7 ? 3u : 4u) << c.name;
        store.save(ledger);
        const std::string written = readText(store.url());
        // The key is written just when there is a value, and 0 is a value: leaving it out would
        // turn keep nothing into keep everything at the next load.
        EXPECT_EQ(written.find("keepDays") != std::string::npos, c.expected.has_value()) << c.name;
        EXPECT_EQ(written.find("null"), std::string::npos) << c.name;
    }
}

// Reading is all or nothing: one bad member makes the whole file unusable, and the good items
// beside it do not reach the returned ledger. They survive in the renamed file, whose bytes must
// be unchanged.
TEST(VerivuStore, SetsAFileThatIsNotALedgerAsideAndStartsAfresh) {
    struct Case {
        std::string name;
        std::string from, to;
    };
    // Some cases turn on numbers. 00:30 on 1 January of year 1 at +01:00 is 23:30 the day before
    // in UTC, in year 0; 23:30 on 31 December 9999 at -01:00 is 00:30 in year 10000. The gap of
    // 9223372036854775808 is one more than a signed 64-bit integer holds. In the history null case
    // the old array moves to an unknown key, so the JSON stays valid and just the type is wrong.
    // The deep nesting is under an unknown key too: ignored members must still parse.
    const std::vector<Case> cases = {
        {"fractional seconds", "\"2025-05-07T07:12:40Z\"", "\"2025-05-07T07:12:40.5Z\""},
        {"fractional done date", "\"2025-05-07T15:01:02Z\"", "\"2025-05-07T15:01:02.000Z\""},
        {"a date without a zone", "\"2025-05-07T07:12:40Z\"", "\"2025-05-07T07:12:40\""},
        {"a date with a space", "\"2025-05-07T07:12:40Z\"", "\"2025-05-07 07:12:40Z\""},
        {"a date as a number", "\"2025-05-07T07:12:40Z\"", "768294760"},
        // Dates the file cannot hold: loading them would make every later save fail.
        {"a date in the year 0", "\"2025-05-07T07:12:40Z\"", "\"0000-06-01T00:00:00Z\""},
        {"an offset carrying a date into the year 0", "\"2025-05-07T07:12:40Z\"", "\"0001-01-01T00:30:00+01:00\""},
        {"an offset carrying a done date past 9999", "\"2025-05-07T15:01:02Z\"", "\"9999-12-31T23:30:00-01:00\""},
        {"an unknown kind", "\"kind\" : \"note\"", "\"kind\" : \"todo\""},
        {"a 35-character identifier", "0B6C2A4E-7D1F-4C3A-9E55-1A2B3C4D5E6F", "0B6C2A4E-7D1F-4C3A-9E55-1A2B3C4D5E6"},
        {"an identifier in braces", "\"0B6C2A4E-7D1F-4C3A-9E55-1A2B3C4D5E6F\"",
         "\"{0B6C2A4E-7D1F-4C3A-9E55-1A2B3C4D5E6F}\""},
        {"an identifier that is not hexadecimal", "0B6C2A4E-7D1F-4C3A-9E55-1A2B3C4D5E6F",
         "0B6C2A4E-7D1F-4C3A-9E55-1A2B3C4D5E6G"},
        {"no today", "\"today\" :", "\"tomorrow\" :"},
        {"history null", "\"history\" : [", "\"history\" : null, \"old\" : ["},
        {"no current day", "\"currentDay\"", "\"day\""},
        {"a gap of 1e20 days", "\"lastGapDays\" : 0", "\"lastGapDays\" : 1e20"},
        {"a gap beyond 64 bits", "\"lastGapDays\" : 0", "\"lastGapDays\" : 9223372036854775808"},
        {"a fractional gap", "\"lastGapDays\" : 0", "\"lastGapDays\" : 6.5"},
        {"a gap as text", "\"lastGapDays\" : 0", "\"lastGapDays\" : \"0\""},
        {"keep 1e300 days", "\"keepDays\" : 30", "\"keepDays\" : 1e300"},
        {"keep 7.5 days", "\"keepDays\" : 30", "\"keepDays\" : 7.5"},
        {"keep days as text", "\"keepDays\" : 30", "\"keepDays\" : \"30\""},
        {"done as a number", "\"done\" : true", "\"done\" : 1"},
        {"carry-over as text", "\"carryOver\" : true", "\"carryOver\" : \"yes\""},
        {"carried from a number", "\"carriedFrom\" : \"2025-05-06\"", "\"carriedFrom\" : 20250506"},
        {"a null text", "\"text\" : \"call the bank\"", "\"text\" : null"},
        {"an item that is not an object", "\"today\" : [", "\"today\" : [ 1,"},
        {"broken JSON", "\"today\" : [", "\"today\" : [ ["},
        {"a note nested far too deep", "\"text\" : \"call the bank\"",
         "\"text\" : \"call the bank\", \"extra\" : " + std::string(100000, '[') + std::string(100000, ']')},
        {"text that is not UTF-8", "call the bank", "call the \xff bank"},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const VerivuStore store(folder / "ledger.json");
        const std::string damaged = fixtureWith(c.from, c.to);
        writeText(store.url(), damaged);
        const Date now = storeTime(2025, 5, 8);
        EXPECT_EQ(store.load(now, berlinZone()), VerivuLedger(now, berlinZone())) << c.name;
        EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"ledger.json.corrupt"}) << c.name;
        EXPECT_EQ(readText(folder / "ledger.json.corrupt"), damaged) << c.name;
    }

    for (const char* text : {"", "null", "{}", "[]", "\"ledger\"", "{\"today\": [], \"history\": []}"}) {
        TemporaryFolder folder;
        const VerivuStore store(folder / "ledger.json");
        writeText(store.url(), text);
        const Date now = storeTime(2025, 5, 8);
        EXPECT_EQ(store.load(now, berlinZone()), VerivuLedger(now, berlinZone())) << text;
        EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"ledger.json.corrupt"}) << text;
    }
}

// The ledger returned by load does not show that an unusable file was moved away; takeSetAside
// does. It hands over the path and forgets it, so a second call gives nothing.
TEST(VerivuStore, SaysWhereItKeptAnUnreadableLedgerOnce) {
    TemporaryFolder folder;
    const VerivuStore store(folder / "ledger.json");
    const Date now = storeTime(2025, 5, 8);
    writeText(store.url(), "{\"today\": oops");
    LogCapture log;
    store.load(now, berlinZone());
    EXPECT_EQ(store.takeSetAside(), folder / "ledger.json.corrupt");
    EXPECT_EQ(store.takeSetAside(), std::nullopt);
    bool said = false;
    for (const auto& line : log.lines())
        said = said || (line.find((folder / "ledger.json").string()) != std::string::npos &&
                        line.find((folder / "ledger.json.corrupt").string()) != std::string::npos);
    EXPECT_TRUE(said);

    // A readable ledger, and one written by the store, set nothing aside.
    VerivuLedger ledger = store.load(now, berlinZone());
    ledger.add("task", now, berlinZone());
    // The first load moved the damaged file away, so the first save finds an empty place and the
    // second finds the store's own file. Neither is something to set aside.
    store.save(ledger);
    store.save(ledger);
    EXPECT_EQ(store.takeSetAside(), std::nullopt);
    // Another tool's file in its place is kept aside by the next save, and said as well.
    writeText(store.url(), "not a ledger");
    store.save(ledger);
    const auto aside = store.takeSetAside();
    ASSERT_TRUE(aside);
    EXPECT_TRUE(aside->filename().string().starts_with("ledger.json.corrupt."));
    EXPECT_EQ(readText(*aside), "not a ledger");
}

// Opening a pipe for reading normally blocks until a writer appears, and /dev/zero never reaches
// an end. Both load and save look at what stands at the path, so both are tried.
TEST(VerivuStore, APipeOrADeviceInItsPlaceIsSetAsideWithoutWaiting) {
    for (const char* what : {"pipe", "device"}) {
        SCOPED_TRACE(what);
        TemporaryFolder folder;
        const VerivuStore store(folder / "ledger.json");
        // ASSERT_EQ returns from the function it stands in, here the lambda, which must therefore
        // return nothing. A failed mkfifo ends the planting and not the test.
        const auto plant = [&] {
            if (std::string(what) == "pipe")
                ASSERT_EQ(::mkfifo(store.url().c_str(), 0600), 0);
            else
                fs::create_symlink("/dev/zero", store.url());
        };
        plant();
        const Date now = storeTime(2025, 5, 8);
        // A load that waited on the pipe or read the device for good would be ended by the alarm.
        const int status = runInChild(
            [&] {
                if (!(store.load(now, berlinZone()) == VerivuLedger(now, berlinZone()))) return 2;
                return store.takeSetAside() == fs::path(folder / "ledger.json.corrupt") ? 0 : 3;
            },
            20);
        EXPECT_EQ(status, 0) << "2: not a fresh ledger; 3: not said where; 142: it hung";
        EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"ledger.json.corrupt"});

        // Planted again after the start: the next save sets it aside and writes the ledger.
        plant();
        VerivuLedger ledger(now, berlinZone());
        ledger.add("task", now, berlinZone());
        EXPECT_EQ(runInChild(
                      [&] {
                          store.save(ledger);
                          return store.load(now, berlinZone()) == ledger ? 0 : 2;
                      },
                      20),
                  0)
            << "2: the ledger was not written; 142: it hung";
        // Three names: the one set aside by the load, a second under a longer name because the
        // first is taken, and the new ledger.json.
        EXPECT_EQ(filesIn(folder.path()).size(), 3u);
    }
}

// The first damaged file gets the plain .corrupt name and later ones an appended identifier. The
// third is met by save and not by load, so both must keep to the same naming.
TEST(VerivuStore, NeverOverwritesAnEarlierSetAsideFile) {
    TemporaryFolder folder;
    const VerivuStore store(folder / "ledger.json");
    const Date now = storeTime(2025, 5, 8);
    writeText(store.url(), "first damaged file");
    store.load(now, berlinZone());
    writeText(store.url(), "second damaged file");
    store.load(now, berlinZone());
    writeText(store.url(), "third damaged file");
    store.save(VerivuLedger(now, berlinZone()));

    const auto names = filesIn(folder.path());
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "ledger.json");
    EXPECT_EQ(names[1], "ledger.json.corrupt");
    EXPECT_EQ(readText(folder / "ledger.json.corrupt"), "first damaged file");

    std::vector<std::string> later;
    for (std::size_t i = 2; i < names.size(); ++i) {
        // "ledger.json.corrupt." and a new identifier in upper case.
        const std::string prefix = "ledger.json.corrupt.";
        ASSERT_TRUE(names[i].starts_with(prefix)) << names[i];
        const auto identifier = UUID::fromString(names[i].substr(prefix.size()));
        ASSERT_TRUE(identifier) << names[i];
        EXPECT_EQ(identifier->uuidString(), names[i].substr(prefix.size()));
        later.push_back(readText(folder / names[i]));
    }
    // The identifiers are new on each run, so which of the two files is listed first is not fixed;
    // their contents are sorted before comparing.
    std::sort(later.begin(), later.end());
    EXPECT_EQ(later, (std::vector<std::string>{"second damaged file", "third damaged file"}));
    EXPECT_EQ(store.load(now, berlinZone()), VerivuLedger(now, berlinZone()));
}

// Loading brings the ledger up to the given day in memory and writes nothing. The new day reaches
// the disk at the next save.
TEST(VerivuStore, LoadsAnEarlierDayRolledAndLeavesTheFileAsItWas) {
    TemporaryFolder folder;
    const VerivuStore store(folder / "ledger.json");
    writeText(store.url(), fixture());
    const VerivuLedger ledger = store.load(storeTime(2025, 5, 10, 7), berlinZone());
    EXPECT_EQ(ledger.currentDay(), "2025-05-10");
    // The gap counts the days left out in between: from 8 May to 10 May that is one, the 9th.
    EXPECT_EQ(ledger.lastGapDays(), 1);
    ASSERT_EQ(ledger.today().size(), 1u);
    EXPECT_EQ(ledger.today()[0].text, "call the bank");
    EXPECT_EQ(ledger.today()[0].day, "2025-05-10");
    // The task had been carried before. Carrying it again keeps its first origin, the 6th, and
    // does not put the 8th there.
    EXPECT_EQ(ledger.today()[0].carriedFrom, "2025-05-06");
    // The note of the 8th went to history; the open task of 1 April is older than 30 days and pruned.
    EXPECT_EQ(ledger.historyDays(), (std::vector<std::string>{"2025-05-08", "2025-05-07"}));
    EXPECT_EQ(readText(store.url()), fixture());
}

// save inspects the file it is about to replace and does not rely on what load saw. The planted
// text is valid JSON but lacks the ledger's members.
TEST(VerivuStore, SavingOverAFileThatIsNoLongerALedgerSetsItAsideFirst) {
    TemporaryFolder folder;
    const VerivuStore store(folder / "ledger.json");
    const Date now = storeTime(2025, 5, 8);
    VerivuLedger ledger = store.load(now, berlinZone());
    ledger.add("first", now, berlinZone());
    store.save(ledger);
    writeText(store.url(), "{\"some\": \"other tool's file\"}");
    ledger.add("second", now, berlinZone());
    store.save(ledger);
    EXPECT_EQ(readText(folder / "ledger.json.corrupt"), "{\"some\": \"other tool's file\"}");
    EXPECT_EQ(store.load(now, berlinZone()), ledger);
}

// Unusable content and an unreadable path are treated differently. A folder offers no content to
// judge, so it is neither set aside nor replaced, and both load and save throw.
TEST(VerivuStore, NeverReplacesAFileItCannotRead) {
    TemporaryFolder folder;
    const VerivuStore store(folder / "ledger.json");
    // Something that cannot be read as a file, also for root: a folder at the ledger's path.
    fs::create_directories(store.url() / "inside");
    const Date now = storeTime(2025, 5, 8);
    // Not taken as an empty ledger: the owner is told, and takes nothing as the user's ledger.
    EXPECT_THROW((void)store.load(now, berlinZone()), FileError);
    VerivuLedger ledger(now, berlinZone());
    ledger.add("task", now, berlinZone());
    EXPECT_THROW(store.save(ledger), FileError);
    EXPECT_TRUE(fs::is_directory(store.url() / "inside"));
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"ledger.json"});
}

// Root passes permission checks, so the rename would succeed and the test would show nothing. For
// others, mode 0500 allows listing and reading in the folder but no creating or renaming. load
// still hands out a fresh ledger and leaves the damaged file in place; save must throw, because
// going on would destroy that file.
TEST(VerivuStore, ReportsAFailedSetAsideAndWritesNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into read-only folders";
    TemporaryFolder folder;
    const VerivuStore store(folder / "verivu" / "ledger.json");
    writeText(store.url(), "damaged");
    ::chmod((folder / "verivu").c_str(), 0500);
    const Date now = storeTime(2025, 5, 8);
    EXPECT_EQ(store.load(now, berlinZone()), VerivuLedger(now, berlinZone()));
    EXPECT_THROW(store.save(VerivuLedger(now, berlinZone())), FileError);
    ::chmod((folder / "verivu").c_str(), 0700);
    EXPECT_EQ(filesIn(folder / "verivu"), std::vector<std::string>{"ledger.json"});
    EXPECT_EQ(readText(store.url()), "damaged");
}

TEST(VerivuStore, ReportsFailuresAndKeepsTheOldFile) {
    TemporaryFolder folder;
    const Date now = storeTime(2025, 5, 8);

    // A date the format cannot hold is an encoding error; nothing is written.
    const VerivuStore store(folder / "ledger.json");
    VerivuLedger good(now, berlinZone());
    good.add("kept", now, berlinZone());
    store.save(good);
    const std::string before = readText(store.url());
    // NaN and infinity are no point in time, and the finite values fall outside the years the
    // format can write: -1e12 seconds lies some 31,700 years before 1970.
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300, -1e12}) {
        const VerivuItem item{UUID::random(), "x",          VerivuItem::Kind::task, false,
                              Date{bad},      std::nullopt, "2025-05-08",           std::nullopt};
        // fromStoredFields takes the fields as given, which lets in a value that cannot be
        // written. The error must come while encoding, before the old file is touched.
        EXPECT_THROW(store.save(VerivuLedger::fromStoredFields({item}, {}, "2025-05-08", 0, true, 30)),
                     JsonEncodingError)
            << bad;
        EXPECT_EQ(readText(store.url()), before);
    }

    // Neither is a text that is not UTF-8 (parsing a line repairs one; a ledger built otherwise may hold it).
    const VerivuItem broken{UUID::random(), "caf\xc3 au lait", VerivuItem::Kind::note, false, now, std::nullopt,
                            "2025-05-08",   std::nullopt};
    EXPECT_THROW(store.save(VerivuLedger::fromStoredFields({broken}, {}, "2025-05-08", 0, true, 30)),
                 JsonEncodingError);
    EXPECT_EQ(readText(store.url()), before);

    // A folder that cannot be made.
    writeText(folder / "plain-file", "x");
    // A plain file stands where a parent folder is needed. This is a fault of the file system,
    // hence FileError and not the encoding error.
    const VerivuStore blocked(folder / "plain-file" / "verivu" / "ledger.json");
    EXPECT_THROW(blocked.save(good), FileError);
}

// The temporary home must exist before the path is asked for, as applicationSupport is resolved
// under it. The path is pinned because a ledger at a former place would count as missing, and load
// would start afresh.
TEST(VerivuStore, LivesUnderApplicationSupport) {
    TemporaryHome home;
    EXPECT_EQ(VerivuStore::defaultURL(Paths::applicationSupport()),
              home.path() / ".local/share/Velvetmarbles/dedazud/verivu/ledger.json");
}
