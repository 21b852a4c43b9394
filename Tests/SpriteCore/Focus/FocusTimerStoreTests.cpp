/*
 * Saves and loads focus timers as JSON in temporary folders and checks both the exact text and the
 * timer that comes back. Loading takes the current time as an argument, so tests can place the
 * moment of loading before or after a deadline without waiting. A file that cannot be understood
 * gives the default timer and is moved to a neighbouring name, while failed saves throw. The tests
 * compare file contents as well as timers, because keeping the user's data matters as much as the
 * value returned.
 */
#include "Focus/FocusTimerStore.hpp"
#include "Foundation/AtomicFile.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

const Date t0{800000000};

// A paused timer with 600 seconds left, which tests damage or alter by replacing one value. The
// unknown member and the absent startRestsAutomatically are both acceptable when reading.
const char* validFile = R"({
  "completedFocusSessions": 2,
  "phase": "focus",
  "phaseDuration": 1500,
  "remainingSeconds": 600,
  "settings": {"focusMinutes": 25, "longBreakEvery": 4, "longBreakMinutes": 15, "shortBreakMinutes": 5},
  "status": "paused",
  "unknown": [1, 2, 3]
})";

} // namespace

// Loading must not create even the missing parent folder; only saving does that.
TEST(FocusTimerStore, MissingFileGivesDefaultAndCreatesNothing) {
    TemporaryFolder folder;
    const FocusTimerStore store(folder / "sub" / "focus-timer.json");
    EXPECT_EQ(store.load(t0), FocusTimer());
    EXPECT_FALSE(fs::exists(folder / "sub"));
}

TEST(FocusTimerStore, WrittenFileIsSortedPrettyAndStable) {
    TemporaryFolder folder;
    const FocusTimerStore store(folder / "a" / "b" / "focus-timer.json");
    FocusTimer idle;
    store.save(idle); // creates the missing folders
    const std::string first = readText(store.url());
    // An idle timer has no deadline, and the key is left out, not written as null.
    EXPECT_EQ(first.find("deadline"), std::string::npos);
    store.save(idle);
    EXPECT_EQ(readText(store.url()), first);

    const std::string expected = R"({
  "completedFocusSessions": 0,
  "phase": "focus",
  "phaseDuration": 1500.0,
  "remainingSeconds": 1500.0,
  "settings": {
    "focusMinutes": 25,
    "longBreakEvery": 4,
    "longBreakMinutes": 15,
    "shortBreakMinutes": 5,
    "startRestsAutomatically": true
  },
  "status": "idle"
}
)";
    EXPECT_EQ(first, expected);

    // Dates are seconds since 2001: 2001-01-01T00:10:00Z is 600.
    const Date tenPast = *parseISO8601("2001-01-01T00:10:00Z");
    FocusTimer running;
    // The default focus lasts 1500 seconds, so starting 1500 before the 600 mark puts the deadline
    // at exactly 600.
    running.start(tenPast - 1500);
    store.save(running);
    const auto document = *parseJson(readText(store.url()));
    EXPECT_EQ(document["deadline"], 600.0);
    EXPECT_EQ(document["status"], "running");
}

TEST(FocusTimerStore, RoundTripsEveryState) {
    TemporaryFolder folder;
    const FocusTimerStore store(folder / "focus-timer.json");
    FocusTimer timer(TimerSettings{30, 7, 20, 3, false});
    timer.start(t0);
    // 30 minutes are 1800 seconds, so this tick lands on the end of the focus. Automatic rests are
    // off in these settings, which is why the next phase is started by hand.
    timer.tick(t0 + 1800);
    timer.startNext(t0 + 1800);
    timer.pause(t0 + 1900);
    store.save(timer);
    // Loading 3100 seconds after the pause changes nothing: a paused timer does not run down.
    EXPECT_EQ(store.load(t0 + 5000), timer);
}

TEST(FocusTimerStore, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        bool loadsDefault;
    };
    const std::string settings =
        R"("settings": {"focusMinutes": 25, "longBreakEvery": 4, "longBreakMinutes": 15, "shortBreakMinutes": 5})";
    auto file = [&](const std::string& members) { return "{" + members + ", " + settings + "}"; };
    // The status is left out so that each case can append its own. Cases that alter one of these
    // members spell them all out.
    const std::string common =
        R"("completedFocusSessions": 1, "phase": "focus", "phaseDuration": 1500, "remainingSeconds": 60)";
    const Case cases[] = {
        {"valid", file(common + R"(, "status": "paused")"), false},
        {"unknown status", file(common + R"(, "status": "done")"), true},
        {"unknown phase",
         file(
             R"("completedFocusSessions": 1, "phase": "nap", "phaseDuration": 1500, "remainingSeconds": 60, "status": "paused")"),
         true},
        {"missing phaseDuration",
         file(R"("completedFocusSessions": 1, "phase": "focus", "remainingSeconds": 60, "status": "paused")"), true},
        {"fractional count",
         file(
             R"("completedFocusSessions": 1.5, "phase": "focus", "phaseDuration": 1500, "remainingSeconds": 60, "status": "paused")"),
         true},
        {"count as text",
         file(
             R"("completedFocusSessions": "1", "phase": "focus", "phaseDuration": 1500, "remainingSeconds": 60, "status": "paused")"),
         true},
        {"bool as number",
         file(
             R"("completedFocusSessions": 1, "phase": "focus", "phaseDuration": true, "remainingSeconds": 60, "status": "paused")"),
         true},
        {"deadline as text", file(common + R"(, "status": "running", "deadline": "soon")"), true},
        {"not JSON", "{\"completedFocusSessions\": ", true},
        {"array", "[]", true},
        {"empty", "", true},
    };
    TemporaryFolder folder;
    const FocusTimerStore store(folder / "focus-timer.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(store.url(), c.text);
        const FocusTimer loaded = store.load(t0);
        // The valid case has one completed session and 60 seconds left, so it cannot be mistaken
        // for the default timer.
        EXPECT_EQ(loaded == FocusTimer(), c.loadsDefault);
        if (c.loadsDefault) {
            // A bad file is set aside, so no later save can lose it.
            EXPECT_FALSE(fs::exists(store.url()));
            EXPECT_EQ(readText(folder / "focus-timer.json.corrupt"), c.text);
            // Cleared for the next case. If it stayed, the next bad file would be set aside under
            // a numbered name and the check would read the old text.
            fs::remove(folder / "focus-timer.json.corrupt");
        } else {
            EXPECT_EQ(readText(store.url()), c.text);
        }
    }
}

TEST(FocusTimerStore, ADamagedFileIsSetAsideBeforeTheNextSave) {
    TemporaryFolder folder;
    const FocusTimerStore store(folder / "focus-timer.json");
    // The quotes are part of the search, so it finds the phase's value and not the focusMinutes
    // key. The 7 is the length of the word with its quotes.
    const std::string damaged = std::string(validFile).replace(std::string(validFile).find("\"focus\""), 7, "\"nap\"");
    writeText(store.url(), damaged);
    LogCapture log;
    EXPECT_EQ(store.load(t0), FocusTimer());
    EXPECT_TRUE(log.contains("focus-timer.json.corrupt"));
    store.save(FocusTimer());
    EXPECT_EQ(readText(folder / "focus-timer.json.corrupt"), damaged);
    EXPECT_EQ(store.load(t0), FocusTimer());

    // A second damaged file does not replace the first one set aside.
    writeText(store.url(), "{");
    // No load comes before this save, so saving itself has to notice the damaged file and move it.
    // The first name is taken, hence the "-2".
    store.save(FocusTimer());
    EXPECT_EQ(readText(folder / "focus-timer.json.corrupt"), damaged);
    EXPECT_EQ(readText(folder / "focus-timer.json.corrupt-2"), "{");
}

// Numbers out of range are pulled to the nearest limit, 0 to 1 minute and 40 to 12 sessions, and
// do not make the whole file count as damaged. A null for automatic rests reads as true.
TEST(FocusTimerStore, SettingsClampWhileReadingAndRestsDefaultToAutomatic) {
    TemporaryFolder folder;
    const FocusTimerStore store(folder / "focus-timer.json");
    writeText(store.url(), R"({"completedFocusSessions": 0, "phase": "focus", "phaseDuration": 60,
        "remainingSeconds": 60, "status": "idle",
        "settings": {"focusMinutes": 0, "longBreakEvery": 40, "longBreakMinutes": 15, "shortBreakMinutes": 5,
                     "startRestsAutomatically": null}})");
    const FocusTimer timer = store.load(t0);
    EXPECT_EQ(timer.settings().focusMinutes, 1);
    EXPECT_EQ(timer.settings().longBreakEvery, 12);
    EXPECT_TRUE(timer.settings().startRestsAutomatically);
}

TEST(FocusTimerStore, LoadForZozedAfterRelaunch) {
    TemporaryFolder folder;
    const FocusTimerStore store(folder / "focus-timer.json");
    FocusTimer timer;
    timer.start(t0 - 900); // 600 s left at t0
    store.save(timer);

    // The deadline is t0 + 600, so 480 seconds remain at t0 + 120. The timer comes back paused
    // with that time, and without a deadline.
    const FocusTimer soon = store.loadForZozed(t0 + 120);
    EXPECT_EQ(soon.status(), TimerStatus::paused);
    EXPECT_DOUBLE_EQ(soon.remainingSeconds(), 480);
    EXPECT_FALSE(soon.deadline());

    // The same file is read again, 100 seconds past the deadline. That it now completes, and
    // counts a session, shows that the first call did not write its paused timer back.
    const FocusTimer late = store.loadForZozed(t0 + 700);
    EXPECT_EQ(late.status(), TimerStatus::completed);
    EXPECT_EQ(late.completedFocusSessions(), 1);

    // Running without a deadline leaves no end to count towards, so both ways of loading give a
    // paused timer.
    writeText(store.url(), std::string(validFile).replace(std::string(validFile).find("\"paused\""), 8,
                                                          "\"running\", \"deadline\": null"));
    EXPECT_EQ(store.load(t0).status(), TimerStatus::paused);
    EXPECT_EQ(store.loadForZozed(t0).status(), TimerStatus::paused);
}

TEST(FocusTimerStore, NonFiniteTimerFailsAndKeepsTheOldFile) {
    TemporaryFolder folder;
    const FocusTimerStore store(folder / "focus-timer.json");
    store.save(FocusTimer());
    const std::string before = readText(store.url());
    // JSON has no way to write NaN. Encoding has to fail before the old file is touched, so the
    // earlier contents must still be there after the throw.
    const auto broken = FocusTimer::fromStoredFields(TimerSettings{}, TimerPhase::focus, TimerStatus::paused,
                                                     std::numeric_limits<double>::quiet_NaN(), 0, std::nullopt, 1500);
    EXPECT_THROW(store.save(broken), JsonEncodingError);
    EXPECT_EQ(readText(store.url()), before);
}

TEST(FocusTimerStore, SaveIntoUnwritableFolderThrows) {
    // Mode 0500 does not stop root from writing, so the save would succeed and the test would mean
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through permissions";
    TemporaryFolder folder;
    fs::create_directories(folder / "locked");
    ::chmod((folder / "locked").c_str(), 0500);
    const FocusTimerStore store(folder / "locked" / "focus-timer.json");
    EXPECT_THROW(store.save(FocusTimer()), FileError);
}

TEST(FocusTimerStore, SaveWhereAFileBlocksTheFolderThrows) {
    TemporaryFolder folder;
    // A regular file stands where the store needs a folder. Saving must report that and leave the
    // file as it is, not replace it.
    writeText(folder / "blocker", "x");
    const FocusTimerStore store(folder / "blocker" / "focus-timer.json");
    EXPECT_THROW(store.save(FocusTimer()), FileError);
    EXPECT_EQ(readText(folder / "blocker"), "x");
}

// The second argument becomes the folder directly above the file, so different names keep separate
// timers under one data folder.
TEST(FocusTimerStore, DefaultLocation) {
    EXPECT_EQ(FocusTimerStore::defaultURL("/data", "zozed"),
              fs::path("/data/Velvetmarbles/dedazud/zozed/focus-timer.json"));
}
