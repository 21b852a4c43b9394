/*
 * Checks that a breathing session survives being written to JSON and read back. Saving freezes the
 * session at the given time, so a loaded one does not go on counting by itself. On loading, values
 * out of range are repaired, while text that cannot be decoded is moved aside and replaced by a
 * fresh session. A missing file quietly gives a fresh session too, but a failed save throws to the
 * caller.
 */
#include "Breathing/BreathingSessionStore.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Paths.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

const Date storeStart{700000000};

// Directory order is unspecified, so the names are sorted before being compared. Listing the whole
// folder also reveals leftover files.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(BreathingSessionStore, ARunningSessionIsSavedPausedWithoutItsStart) {
    // Must exist before the default path is asked for, as the expected path lies inside this
    // temporary home.
    TemporaryHome home;
    const BreathingSessionStore store(BreathingSessionStore::defaultURL(Paths::applicationSupport()));
    EXPECT_EQ(store.url(), home.path() / ".local/share/Velvetmarbles/dedazud/vida/breathing-session.json");

    BreathingSession session(settings(BreathingMode::reset), 3);
    session.start(storeStart);
    store.save(session, storeStart + 20.5);

    const std::string text = readText(store.url());
    // The whole text is compared, so key order and number format are part of the check.
    EXPECT_EQ(text, R"({"settings":{"inhale":3.0,"hold":0.0,"exhale":6.0,"rounds":6,"rest":0.0,"sip":1.0},)"
                    R"("status":"paused","accumulatedSeconds":20.5,"settlingDuration":3.0})");
    EXPECT_EQ(text.find("startedAt"), std::string::npos);
    EXPECT_TRUE(session.isRunning()); // the live session is not touched

    const BreathingSession loaded = store.load();
    EXPECT_EQ(loaded, session.pausedSnapshot(storeStart + 20.5));
    // A paused session ignores the clock: 5000 s after the start it still reports the 20.5 s it
    // was saved with.
    EXPECT_EQ(loaded.elapsed(storeStart + 5000), 20.5);
    EXPECT_EQ(loaded.phase(storeStart + 5000), session.phase(storeStart + 20.5));

    // Past its end it is saved as completed.
    store.save(session, storeStart + 1000);
    EXPECT_EQ(store.load().status(), BreathingStatus::completed);
    // The total is a 3 s settle plus 6 rounds of 3 + 6 + 1 s, which makes 63, so the 1000 s are
    // cut to that.
    EXPECT_EQ(store.load().accumulatedSeconds(), 63);
}

TEST(BreathingSessionStore, FilesFromElsewhereAreRepaired) {
    TemporaryFolder folder;
    const BreathingSessionStore store(folder / "vida" / "breathing-session.json");
    // Has no "rest" or "sip", yet must load equal to the calm mode.
    const std::string calm = R"("settings":{"inhale":5,"hold":0,"exhale":5,"rounds":6})";
    struct Row {
        std::string body;
        BreathingStatus status;
        double accumulated;
        double settle;
    };
    // Accumulated time is held between 0 and the session's length: 1e9 becomes 3 + 6 * 10 = 63 and
    // marks the session completed, and -8 becomes 0. An idle session has no progress, so its 30 s
    // are dropped. Unknown keys do not stop a file from loading.
    const Row rows[] = {
        // A running file from elsewhere loads paused; its start is ignored.
        {R"("status":"running","startedAt":699999000,"accumulatedSeconds":12,"settlingDuration":3)",
         BreathingStatus::paused, 12, 3},
        {R"("status":"paused","accumulatedSeconds":1e9,"settlingDuration":3)", BreathingStatus::completed, 63, 3},
        {R"("status":"paused","accumulatedSeconds":-8,"settlingDuration":3)", BreathingStatus::paused, 0, 3},
        {R"("status":"idle","accumulatedSeconds":30,"settlingDuration":2)", BreathingStatus::idle, 0, 2},
        // No settle in older files; too long a settle is cut to 3 s.
        {R"("status":"paused","accumulatedSeconds":4)", BreathingStatus::paused, 4, 0},
        {R"("status":"paused","accumulatedSeconds":4,"settlingDuration":60)", BreathingStatus::paused, 4, 3},
        {R"("status":"paused","accumulatedSeconds":4,"settlingDuration":null,"startedAt":null,"extra":[1])",
         BreathingStatus::paused, 4, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        writeText(store.url(), "{" + calm + "," + row.body + "}");
        const auto session = store.load();
        EXPECT_EQ(session.status(), row.status);
        EXPECT_EQ(session.accumulatedSeconds(), row.accumulated);
        EXPECT_EQ(session.settlingDuration(), row.settle);
        EXPECT_EQ(session.startedAt(), std::nullopt);
        EXPECT_EQ(session.settings(), settings(BreathingMode::calm));
    }
}

TEST(BreathingSessionStore, SettingsAreClampedAndRoundsMustBeWhole) {
    TemporaryFolder folder;
    const BreathingSessionStore store(folder / "breathing-session.json");
    auto load = [&](const std::string& settingsObject) {
        writeText(store.url(), R"({"settings":)" + settingsObject + R"(,"status":"paused","accumulatedSeconds":1})");
        return store.load();
    };
    const auto clamped = load(R"({"inhale":1,"hold":-2,"exhale":20,"rounds":0,"rest":9,"sip":0.7})");
    // Inhale is raised to 2, hold to 0 and rounds to 1, while exhale is cut to 12 and rest to 8. A
    // sip of 0.7 becomes 0.5, though the reset mode keeps its 1.0, so 0.5 is not an upper limit.
    EXPECT_EQ(clamped.settings(), BreathingSettings(2, 0, 12, 1, 8, 0.5));
    EXPECT_EQ(clamped.status(), BreathingStatus::paused);
    // Missing or null "rest" and "sip" mean none.
    EXPECT_EQ(load(R"({"inhale":4,"hold":4,"exhale":4,"rounds":3,"rest":null})").settings(),
              BreathingSettings(4, 4, 4, 3));
    // A whole number written with a decimal point is accepted; a fraction such as 6.5 makes the
    // file undecodable.
    EXPECT_EQ(load(R"({"inhale":4,"hold":0,"exhale":6,"rounds":6.0})").settings().rounds, 6);
    EXPECT_EQ(load(R"({"inhale":4,"hold":0,"exhale":6,"rounds":500})").settings().rounds, 75);
}

TEST(BreathingSessionStore, UndecodableFilesGiveAFreshSessionAndAreKept) {
    // Wrong types, missing required keys, an unknown status and broken JSON all refuse the whole
    // file. Rounds of 1e20 are refused, while 500 is merely reduced. A "startedAt" of the wrong
    // type also counts, even though a valid one is ignored.
    const std::string rows[] = {
        R"({"settings":{"inhale":4,"hold":0,"exhale":6,"rounds":6.5},"status":"paused","accumulatedSeconds":1})",
        R"({"settings":{"inhale":4,"hold":0,"exhale":6,"rounds":1e20},"status":"paused","accumulatedSeconds":1})",
        R"({"settings":{"inhale":4,"hold":0,"exhale":6,"rounds":"6"},"status":"paused","accumulatedSeconds":1})",
        R"({"settings":{"inhale":4,"hold":0,"exhale":6},"status":"paused","accumulatedSeconds":1})",
        R"({"settings":{"inhale":4,"hold":0,"exhale":6,"rounds":6,"sip":"x"},"status":"paused","accumulatedSeconds":1})",
        R"({"settings":{"inhale":4,"hold":0,"exhale":6,"rounds":6},"status":"breathing","accumulatedSeconds":1})",
        R"({"settings":{"inhale":4,"hold":0,"exhale":6,"rounds":6},"status":"paused"})",
        R"({"settings":{"inhale":4,"hold":0,"exhale":6,"rounds":6},"status":"paused","accumulatedSeconds":1,"startedAt":"now"})",
        R"({"status":"paused","accumulatedSeconds":1})",
        R"([1, 2])",
        R"({"settings":)",
    };
    for (const auto& text : rows) {
        SCOPED_TRACE(text);
        TemporaryFolder folder;
        const BreathingSessionStore store(folder / "breathing-session.json");
        writeText(store.url(), text);
        // Created after the file is written, so the captured lines come from the load.
        LogCapture log;
        EXPECT_EQ(store.load(), BreathingSession(BreathingSettings(5, 0, 5, 6), 3));
        EXPECT_TRUE(log.contains("set it aside"));
        // The only name left is the renamed one, so the original path is free for the next save,
        // and the text is kept byte for byte.
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"breathing-session.json.corrupt"});
        EXPECT_EQ(readText(folder / "breathing-session.json.corrupt"), text);
    }
}

TEST(BreathingSessionStore, AMissingFileIsAFreshSessionQuietly) {
    TemporaryFolder folder;
    const BreathingSessionStore store(folder / "none" / "breathing-session.json");
    LogCapture log;
    const auto session = store.load();
    EXPECT_EQ(session, BreathingSession());
    EXPECT_EQ(session.settings(), settings(BreathingMode::calm));
    EXPECT_EQ(session.settlingDuration(), 3);
    // A first launch has no file yet, so this must not be logged as a problem.
    EXPECT_TRUE(log.lines().empty());
}

TEST(BreathingSessionStore, SaveFailuresReachTheCaller) {
    TemporaryFolder folder;
    writeText(folder / "blocker", "a file where a folder should be");
    // The path runs through a regular file, so its parent folder cannot be created and the save
    // has to fail.
    const BreathingSessionStore store(folder / "blocker" / "vida" / "breathing-session.json");
    EXPECT_THROW(store.save(BreathingSession(), storeStart), FileError);
    // The failed save must leave nothing behind, not even a partly written file.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"blocker"});
}
