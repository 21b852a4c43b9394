/*
 * Checks the settings stores, which keep typed values under keys, in memory or in a JSON file. The
 * file store reads its file when made, applies changes in memory at once, and saves them after a
 * delay run by the scheduler, on flush, or when it is destroyed. Tests therefore move time by
 * hand, flush, or let the store leave its scope before they parse the file. Cases that could hang
 * or that depend on permission bits run in a child process, whose exit status tells which
 * expectation failed.
 */
#include "Foundation/SettingsStore.hpp"

#include "Foundation/AtomicFile.hpp"

#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;

TEST(SettingsStore, TypesSurviveAnotherProcess) {
    TemporaryFolder folder;
    const auto path = folder / "Quillabode" / "defaults.json";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ManualScheduler scheduler;
        JsonSettingsStore store(path, scheduler);
        store.setBool("flag", false);
        store.setInteger("count", 7);
        store.setNumber("volume", 0.25);
        store.setNumber("whole", 2.0);
        store.setString("name", "true");
        store.setStringArray("ids", {"zozed", "vida"});
        // _exit runs no destructors, so this flush is what brings the values to disk. Leaving that
        // way also keeps the child from cleaning up the temporary folder, which the parent still
        // has to read.
        store.flush();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));

    ManualScheduler scheduler;
    JsonSettingsStore store(path, scheduler);
    EXPECT_EQ(store.boolean("flag"), false);
    // A value read as another type gives nothing instead of being converted: false is no number,
    // 0.25 no integer, and the text "true" no boolean.
    EXPECT_FALSE(store.number("flag"));
    EXPECT_EQ(store.integer("count"), 7);
    EXPECT_EQ(store.number("volume"), 0.25);
    EXPECT_FALSE(store.integer("volume"));
    EXPECT_FALSE(store.string("volume"));
    EXPECT_EQ(store.number("whole"), 2.0);
    EXPECT_EQ(store.string("name"), "true");
    EXPECT_FALSE(store.boolean("name"));
    EXPECT_EQ(store.stringArray("ids"), (std::vector<std::string>{"zozed", "vida"}));
    EXPECT_FALSE(store.stringArray("name"));

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must let the owner alone read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SettingsStore, DamagedFileIsSetAsideAndDefaultsUsed) {
    TemporaryFolder folder;
    const auto path = folder / "defaults.json";
    // Nested far too deep in one key: a crash at every start were it read and written back.
    const std::string deep = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    // One text is cut short, two are valid JSON but not an object, and the last is nested 100000
    // levels deep. The folder is shared by the rounds, so files set aside earlier are still there
    // in later ones.
    for (const std::string& damaged :
         {std::string("{\"a\": 1,"), std::string("[1, 2]"), std::string("\"text\""), deep}) {
        SCOPED_TRACE(damaged.substr(0, 20));
        writeText(path, damaged);
        LogCapture log;
        ManualScheduler scheduler;
        {
            JsonSettingsStore store(path, scheduler);
            EXPECT_FALSE(store.contains("a"));
            EXPECT_TRUE(log.contains("set them aside"));
            // Saved when the store is destroyed at the end of this block, before the folder is
            // searched.
            store.setBool("b", true);
        }
        bool foundAside = false;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const auto name = entry.path().filename().string();
            // Comparing the content as well picks out this round's file among the earlier ones,
            // and proves that the damaged text was kept byte for byte.
            if (name.rfind("defaults.json.bad-", 0) == 0 && readText(entry.path()) == damaged) foundAside = true;
        }
        EXPECT_TRUE(foundAside);
        EXPECT_EQ(*parseJson(readText(path)), Json::object({{"b", true}}));
    }
}

TEST(SettingsStore, APipeADeviceOrAHugeFileInItsPlaceIsSetAside) {
    namespace fs = std::filesystem;
    // plant puts the odd entry where the settings belong; kept is the file type it must still have
    // after being moved aside.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        fs::file_type kept;
    };
    const std::vector<Case> cases = {
        {"a pipe", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }, fs::file_type::fifo},
        {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
         fs::file_type::symlink},
        {"a file far larger than settings can be",
         [](const fs::path& path) {
             writeText(path, "");
             // One byte over the limit, reached by setting the length, so the test need not write
             // that much data.
             fs::resize_file(path, largestStoreFile + 1);
         },
         fs::file_type::regular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const auto path = folder / "Quillabode" / "defaults.json";
        fs::create_directories(path.parent_path());
        c.plant(path);
        // A store that waited on the pipe or read the device for good would be ended by the alarm.
        const int status = runInChild(
            [&] {
                LogCapture log;
                {
                    ManualScheduler scheduler;
                    JsonSettingsStore store(path, scheduler);
                    store.setBool("b", true);
                }
                // Evaluated after the inner block, so the store has already made its closing save
                // when the status is decided.
                return log.contains("set it aside") ? 0 : 3;
            },
            30);
        // 142 is 128 plus 14, the number of SIGALRM.
        EXPECT_EQ(status, 0) << "3: nothing said; 142: it hung";
        std::optional<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            if (entry.path().filename().string().starts_with("defaults.json.bad-")) aside = entry.path();
        ASSERT_TRUE(aside);
        // symlink_status looks at the link itself; following it would report the device and hide
        // whether the link was what got moved.
        EXPECT_EQ(fs::symlink_status(*aside).type(), c.kept);
        EXPECT_EQ(*parseJson(readText(path)), Json::object({{"b", true}}));
    }
}

TEST(SettingsStore, FlushIsDebouncedToOncePerSecond) {
    TemporaryFolder folder;
    ManualScheduler scheduler;
    JsonSettingsStore store(folder / "defaults.json", scheduler);
    for (int i = 0; i < 100; ++i) {
        // The first change starts the delay and later ones do not restart it; otherwise 1.6 s of
        // steady changes would give no write at all. The write at 1.0 s falls in the step that
        // ends at 1.008 s, and the change made then starts the second delay.
        store.setString("collection.desktopAnchor", "{" + std::to_string(i) + ", 5}");
        scheduler.advance(0.016);
    }
    // 1.6 s of dragging: one write after the first second, one pending.
    EXPECT_EQ(store.writeCount(), 1);
    scheduler.advance(1.0);
    EXPECT_EQ(store.writeCount(), 2);
    // Only the last of the changes made during a delay reaches the file.
    EXPECT_EQ(*parseJson(readText(folder / "defaults.json")), Json::object({{"collection.desktopAnchor", "{99, 5}"}}));
    // Nothing changed: nothing written.
    store.setString("collection.desktopAnchor", "{99, 5}");
    scheduler.advance(2);
    EXPECT_EQ(store.writeCount(), 2);
}

TEST(SettingsStore, ExplicitFlushWritesAtOnce) {
    TemporaryFolder folder;
    ManualScheduler scheduler;
    JsonSettingsStore store(folder / "defaults.json", scheduler);
    store.setBool("x", true);
    store.flush();
    EXPECT_EQ(store.writeCount(), 1);
    // The flush also ends the delay that setBool had started, so no second write of the same
    // values follows.
    EXPECT_EQ(scheduler.activeCount(), 0);
    store.remove("x");
    store.flush();
    // Removing the last key leaves an empty object in the file, not a missing file.
    EXPECT_EQ(*parseJson(readText(folder / "defaults.json")), Json::object());
}

TEST(SettingsStore, NonFiniteNumbersAreRefused) {
    LogCapture log;
    MemorySettingsStore store;
    store.setNumber("v", 0.4);
    // JSON has no way to write infinity, so the change is refused and the earlier 0.4 stays.
    store.setNumber("v", std::numeric_limits<double>::infinity());
    EXPECT_EQ(store.number("v"), 0.4);
    EXPECT_TRUE(log.contains("not a finite number"));
}

TEST(SettingsStore, AValueNestedTooDeepToBeWrittenIsRefused) {
    // Inside the document's object, one level less than the limit is the most a value may have.
    Json deepest = Json::array();
    // The empty array is already one level, and the loop adds maximumJsonDepth - 2 more. Were the
    // limit 5, it would run for levels 1, 2 and 3 and give 4 nested arrays; the document's object
    // around them makes 5.
    for (std::size_t level = 1; level < maximumJsonDepth - 1; ++level)
        deepest = Json::array({std::move(deepest)});
    MemorySettingsStore memory;
    memory.set("v", deepest);
    EXPECT_TRUE(memory.contains("v"));
    EXPECT_NO_THROW(encodeJson(memory.document(), JsonStyle::prettySorted));
    // One more array takes the document a level past the limit, so the key is not stored at all.
    memory.set("w", Json::array({deepest}));
    EXPECT_FALSE(memory.contains("w"));

    Json deep = Json::array();
    for (int level = 0; level < 200000; ++level)
        deep = Json::array({std::move(deep)});
    LogCapture log;
    TemporaryFolder folder;
    ManualScheduler scheduler;
    JsonSettingsStore store(folder / "defaults.json", scheduler);
    store.setBool("v", true);
    // A refused value leaves the one already under the key in place: "v" stays true in memory and
    // in the file.
    store.set("v", std::move(deep));
    EXPECT_EQ(store.boolean("v"), true);
    EXPECT_TRUE(log.contains("nested too deep"));
    store.flush();
    EXPECT_EQ(*parseJson(readText(folder / "defaults.json")), Json::object({{"v", true}}));
}

TEST(SettingsStore, ObserversSeeChangedKeys) {
    MemorySettingsStore store;
    std::vector<std::string> seen;
    const int id = store.addObserver([&](const std::string& key) { seen.push_back(key); });
    store.setBool("a", true);
    store.remove("a");
    store.remove("a"); // already gone: no notification
    store.removeObserver(id);
    store.setBool("b", true);
    // One call for the set and one for the first remove; "b" was set after the observer had been
    // taken off.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a"}));
}

TEST(SettingsStore, DataValuesStayBytesAcrossTheFile) {
    TemporaryFolder folder;
    const auto path = folder / "defaults.json";
    // The length is given because the text holds a zero byte, at which the plain constructor would
    // stop after 7 characters. The byte 0xff is not valid UTF-8, so these bytes could not be
    // stored as an ordinary JSON string.
    const std::string bytes("{\"a\":1}\0\xff\n", 10);
    {
        ManualScheduler scheduler;
        JsonSettingsStore store(path, scheduler);
        store.setData("blob", bytes);
        store.setData("empty", "");
        // "e30=" is the base64 form of "{}", stored here as a text to show that the two kinds are
        // told apart by how they were set and not by their look.
        store.setString("text", "e30=");
    }
    ManualScheduler scheduler;
    JsonSettingsStore store(path, scheduler);
    EXPECT_EQ(store.data("blob"), bytes);
    // Empty data is a value of its own, unlike the missing key below, which gives nothing.
    EXPECT_EQ(store.data("empty"), "");
    // Data is not a text, and a text is not data even when it looks like base64.
    EXPECT_FALSE(store.string("blob"));
    EXPECT_FALSE(store.data("text"));
    EXPECT_FALSE(store.data("missing"));
}

TEST(SettingsStore, MalformedDataReadsAsAbsent) {
    // Data is held as an object whose single member "$data" is a base64 text. The bad entries
    // break this in turn: characters outside the alphabet, a character after the padding, a second
    // member, and a number in place of the text.
    MemorySettingsStore store(Json::object({{"bad", {{"$data", "@@@"}}},
                                            {"trailing", {{"$data", "e30=x"}}},
                                            {"extra", {{"$data", "e30="}, {"other", 1}}},
                                            {"number", {{"$data", 5}}},
                                            {"good", {{"$data", "e30="}}}}));
    EXPECT_FALSE(store.data("bad"));
    EXPECT_FALSE(store.data("trailing"));
    EXPECT_FALSE(store.data("extra"));
    EXPECT_FALSE(store.data("number"));
    EXPECT_EQ(store.data("good"), "{}");
}

namespace {

int linesContaining(const LogCapture& log, const std::string& fragment) {
    // Counts lines, not occurrences, so a line holding the fragment twice adds one. Tests use it
    // where a message must appear exactly once, which contains cannot tell.
    int count = 0;
    for (const auto& line : log.lines())
        if (line.find(fragment) != std::string::npos) ++count;
    return count;
}

} // namespace

TEST(SettingsStore, ASettingsFileThatCannotBeReadLeavesTheDefaultsAndTheFileAlone) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        // Runs where the permission bits count even for root.
        bool honoursPermissions;
    };
    // These entries cannot be read, as opposed to being read and found damaged, so they must be
    // neither moved aside nor replaced. The looping link points at its own name.
    const std::vector<Case> cases = {
        {"a folder in its place", [](const fs::path& path) { fs::create_directories(path / "inside"); }, false},
        {"a link that loops", [](const fs::path& path) { fs::create_symlink(path.filename(), path); }, false},
        {"mode 0000",
         [](const fs::path& path) {
             writeText(path, "{\"kept\": true}");
             ::chmod(path.c_str(), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder / "Quillabode" / "defaults.json";
        fs::create_directories(path.parent_path());
        c.make(path);
        const auto before = fs::symlink_status(path);
        // Runs in a child, since it reports a failure through _exit, which would end the whole
        // test program here. The log is checked after the inner block so that the save tried at
        // destruction would be noticed too.
        const auto body = [&] {
            LogCapture log;
            {
                ManualScheduler scheduler;
                JsonSettingsStore store(path, scheduler);
                if (store.contains("kept")) ::_exit(3);
                store.setBool("changed", true);
                // Long enough for a delayed save to come due, so the timer's route is covered as
                // well as both flushes and the destructor.
                scheduler.advance(2);
                store.flush(); // as at sleep
                store.setBool("changed", false);
                store.flush(); // as at quit
            }
            if (linesContaining(log, "could not read its settings") != 1) ::_exit(4);
            if (log.contains("could not save")) ::_exit(5);
        };
        // Root may read a file of mode 0000, so that case needs the special runner; for the other
        // two a plain fork will do.
        if (c.honoursPermissions) {
            EXPECT_EQ(runHonouringPermissions(body), 0)
                << "1: a save threw; 3: the file's values were used; 4: not said once; 5: a save was tried";
        } else {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                body();
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "status " << status << "; 3: the file's values were used; 4: not said once; 5: a save was tried";
        }
        // Taken without following links, since the looping one could not be resolved.
        const auto after = fs::symlink_status(path);
        EXPECT_EQ(after.type(), before.type());
        EXPECT_EQ(after.permissions(), before.permissions());
        // The mode has been compared by now, and the file must be made readable before its text
        // can be checked.
        if (c.honoursPermissions) {
            ::chmod(path.c_str(), 0600);
            EXPECT_EQ(readText(path), "{\"kept\": true}");
        }
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            names.insert(entry.path().filename().string());
        // Nothing set aside and no temporary file left beside the entry.
        EXPECT_EQ(names, std::set<std::string>{"defaults.json"});
    }
}

TEST(SettingsStore, ItsLogLinesNameWhoseSettingsTheStoreHolds) {
    // The intern keeps his own file beside the application's: a line about it must say which one.
    namespace fs = std::filesystem;
    TemporaryFolder folder;
    const auto unreadable = folder / "unreadable" / "his.json";
    fs::create_directories(unreadable / "inside");
    const auto saved = folder / "saved" / "his.json";
    writeText(saved, "{}");
    LogCapture log;
    ManualScheduler scheduler;
    {
        // The last argument is the wording its log lines use for the settings, in place of "its
        // settings".
        JsonSettingsStore store(unreadable, scheduler, 1.0, "the intern's settings");
        // With the folder gone nothing hinders reading any more, and checkFile is what makes the
        // store notice and log it.
        fs::remove_all(unreadable);
        (void)store.checkFile();
    }
    {
        JsonSettingsStore store(saved, scheduler, 1.0, "the intern's settings");
        // A file in the folder's place fails even for root.
        fs::rename(saved.parent_path(), folder / "parked");
        writeText(saved.parent_path(), "not a folder");
        store.setBool("muted", false);
        // The folder's path is now an ordinary file, so the save fails. The store is destroyed
        // with the change still unsaved, and that must not add a second line.
        store.flush();
    }
    for (const char* line : {"could not read the intern's settings", "can read the intern's settings",
                             "could not save the intern's settings"})
        EXPECT_EQ(linesContaining(log, line), 1) << line;
    EXPECT_FALSE(log.contains("its settings"));
}

TEST(SettingsStore, AFailedSaveIsLoggedOnceAndKeptForTheNextFlush) {
    TemporaryFolder folder;
    const auto path = folder / "config" / "defaults.json";
    // The file itself stays writable; what the folder's mode forbids is creating the new file that
    // a save needs beside it.
    writeText(path, "{}");
    ::chmod(path.parent_path().c_str(), 0500); // a full disk refuses the temporary file the same way
    const int status = runHonouringPermissions([&] {
        LogCapture log;
        ManualScheduler scheduler;
        JsonSettingsStore store(path, scheduler);
        store.setInteger("count", 1);
        scheduler.advance(2);
        store.setInteger("count", 2);
        store.flush();
        // Third failure after the timer's and the first flush; the log must still hold one line.
        store.flush();
        if (linesContaining(log, "could not save its settings") != 1) ::_exit(3);
        if (store.writeCount() != 0) ::_exit(4);
        ::chmod(path.parent_path().c_str(), 0700);
        // No value has changed since the failed saves, so this writes only because the store still
        // counts the change as unsaved.
        store.flush();
        if (store.writeCount() != 1) ::_exit(5);
    });
    ::chmod(path.parent_path().c_str(), 0700);
    // By now the folder is writable again whatever the child did, so the parent can read the
    // result and clear the folder away.
    EXPECT_EQ(status, 0) << "1: a flush threw; 3: not logged once; 4: a write counted; 5: the change was dropped";
    EXPECT_EQ(*parseJson(readText(path)), Json::object({{"count", 2}}));
}

TEST(SettingsStore, AFileThatCouldNotBeReadAtStartIsLeftToTheNextStartEvenOnceItReads) {
    namespace fs = std::filesystem;
    // Laid out by hand and compared as text at the end, so even a save of equal values in another
    // layout would be caught.
    const std::string theirs = "{\n  \"collection.onScreen\": [\"zozed\", \"vida\", \"clock\"],\n  \"kept\": true\n}\n";
    // spoil makes the file unreadable before the store starts, mend undoes it while the store
    // runs, and reason is the system's message for that failure, which the problem's text must
    // equal.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::function<void(const fs::path&)> mend;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"mode 0000", [](const fs::path& path) { ::chmod(path.c_str(), 0); },
         [](const fs::path& path) { ::chmod(path.c_str(), 0644); },
         std::make_error_code(std::errc::permission_denied).message()},
        {"a folder in its place",
         [](const fs::path& path) {
             fs::rename(path, path.string() + ".parked");
             fs::create_directories(path / "inside");
         },
         [](const fs::path& path) {
             fs::remove_all(path);
             fs::rename(path.string() + ".parked", path);
         },
         std::make_error_code(std::errc::is_a_directory).message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder / "Quillabode" / "defaults.json";
        writeText(path, theirs);
        ::chmod(path.c_str(), 0644);
        c.spoil(path);
        const int status = runHonouringPermissions([&] {
            LogCapture log;
            {
                ManualScheduler scheduler;
                JsonSettingsStore store(path, scheduler);
                int keysHeard = 0;
                int problemsHeard = 0;
                store.addObserver([&](const std::string&) { ++keysHeard; });
                store.addProblemObserver([&] { ++problemsHeard; });
                // The first look repeats what the constructor met: the file is unreadable, and
                // changes are refused for this run.
                const auto unreadable = store.checkFile();
                if (!unreadable || unreadable->kind != SettingsProblem::Kind::unreadable ||
                    unreadable->text != c.reason || !unreadable->refusesChanges())
                    ::_exit(3);
                // The run goes on with its defaults: positions and line-ups set in memory.
                store.setStringArray("collection.onScreen", {"zozed"});
                c.mend(path);
                // The file reads now, yet the problem does not go away. It becomes another kind
                // with another text, and still refuses changes.
                const auto later = store.checkFile();
                if (!later || later->kind != SettingsProblem::Kind::readAtNextStart || !later->refusesChanges() ||
                    later->text == unreadable->text || store.problem() != later)
                    ::_exit(4);
                // The problem at start arose before the observer was added, so the one call heard
                // is for the change of kind.
                if (problemsHeard != 1) ::_exit(5);
                // The store keeps what its owners run on: nothing of the file is taken mid-run.
                if (store.contains("kept") ||
                    store.stringArray("collection.onScreen") != std::vector<std::string>{"zozed"} || keysHeard != 1)
                    ::_exit(6);
                store.setBool("sounds", true);
                scheduler.advance(2);
                store.flush(); // as at sleep
                // Neither the delayed save nor the flush has written, and looking again gives the
                // same problem as before.
                if (store.writeCount() != 0 || store.checkFile() != later) ::_exit(7);
            } // as at quit
            if (linesContaining(log, "could not read its settings") != 1) ::_exit(8);
            if (linesContaining(log, "used from its next start") != 1) ::_exit(9);
            if (log.contains("could not save")) ::_exit(10);
        });
        EXPECT_EQ(status, 0) << "3: not unreadable at start; 4: no restart problem once it reads; 5: not heard once; "
                                "6: the file's values were taken mid-run; 7: a write; 8, 9: not said once; 10: a save "
                                "was tried";
        EXPECT_EQ(readText(path), theirs);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"defaults.json"});

        // The next start reads it as usual.
        ManualScheduler scheduler;
        // A new store on the same path reads the mended file, with the line-up of three entries
        // and not the one set in memory during the earlier run.
        JsonSettingsStore next(path, scheduler);
        EXPECT_EQ(next.checkFile(), std::nullopt);
        EXPECT_EQ(next.boolean("kept"), true);
        EXPECT_EQ(next.stringArray("collection.onScreen"), (std::vector<std::string>{"zozed", "vida", "clock"}));
    }
}

TEST(SettingsStore, AFailedSaveIsTheProblemUntilASaveSucceeds) {
    namespace fs = std::filesystem;
    // The change waits in memory; the next change, or a look at the file, saves it once it can be written.
    struct Route {
        const char* name;
        std::function<void(JsonSettingsStore&, ManualScheduler&)> retry;
        std::int64_t saved;
    };
    const std::vector<Route> routes = {
        {"the next change",
         [](JsonSettingsStore& store, ManualScheduler& scheduler) {
             store.setInteger("count", 3);
             scheduler.advance(2);
         },
         3},
        {"checking the file", [](JsonSettingsStore& store, ManualScheduler&) { (void)store.checkFile(); }, 2},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        TemporaryFolder folder;
        const auto path = folder / "config" / "defaults.json";
        writeText(path, "{}");
        ::chmod(path.parent_path().c_str(), 0500);
        const int status = runHonouringPermissions([&] {
            LogCapture log;
            ManualScheduler scheduler;
            JsonSettingsStore store(path, scheduler);
            int heard = 0;
            store.addProblemObserver([&] { ++heard; });
            // A folder that cannot be written is no problem yet: the file could be read and
            // nothing has been saved.
            if (store.problem() || store.checkFile()) ::_exit(3);
            store.setInteger("count", 1);
            scheduler.advance(2);
            const SettingsProblem expected{SettingsProblem::Kind::unsaved,
                                           "Can\u2019t save defaults.json: " +
                                               std::make_error_code(std::errc::permission_denied).message()};
            // Unlike an unreadable file, a failed save does not refuse changes; the store goes on
            // taking them.
            if (store.problem() != expected || expected.refusesChanges()) ::_exit(4);
            if (heard != 1) ::_exit(5);
            store.setInteger("count", 2);
            scheduler.advance(2);
            // The second save fails in the same way, so the problem is unchanged and observers are
            // not called again, while the newer value 2 is kept in memory.
            if (store.checkFile() != expected || heard != 1 || store.integer("count") != 2) ::_exit(6);
            ::chmod(path.parent_path().c_str(), 0700);
            route.retry(store, scheduler);
            // The second call heard is for the problem being cleared: observers are told of its
            // end as well as its start.
            if (store.problem() || heard != 2 || store.writeCount() != 1) ::_exit(7);
            if (linesContaining(log, "could not save its settings") != 1) ::_exit(8);
        });
        ::chmod(path.parent_path().c_str(), 0700);
        EXPECT_EQ(status, 0) << "3: a problem at start; 4: the failure is not the problem; 5: not heard once; 6: said "
                                "again or the change lost; 7: not saved, or still said; 8: not logged once";
        EXPECT_EQ(*parseJson(readText(path)), Json::object({{"count", route.saved}}));
    }
}
