#include "Foundation/SettingsStore.hpp"

#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>
#include <limits>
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
        store.flush();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));

    ManualScheduler scheduler;
    JsonSettingsStore store(path, scheduler);
    EXPECT_EQ(store.boolean("flag"), false);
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
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SettingsStore, DamagedFileIsSetAsideAndDefaultsUsed) {
    TemporaryFolder folder;
    const auto path = folder / "defaults.json";
    for (const char* damaged : {"{\"a\": 1,", "[1, 2]", "\"text\""}) {
        SCOPED_TRACE(damaged);
        writeText(path, damaged);
        LogCapture log;
        ManualScheduler scheduler;
        {
            JsonSettingsStore store(path, scheduler);
            EXPECT_FALSE(store.contains("a"));
            EXPECT_TRUE(log.contains("set them aside"));
            store.setBool("b", true);
        }
        bool foundAside = false;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const auto name = entry.path().filename().string();
            if (name.rfind("defaults.json.bad-", 0) == 0 && readText(entry.path()) == damaged) foundAside = true;
        }
        EXPECT_TRUE(foundAside);
        EXPECT_EQ(*parseJson(readText(path)), Json::object({{"b", true}}));
    }
}

TEST(SettingsStore, FlushIsDebouncedToOncePerSecond) {
    TemporaryFolder folder;
    ManualScheduler scheduler;
    JsonSettingsStore store(folder / "defaults.json", scheduler);
    for (int i = 0; i < 100; ++i) {
        store.setString("collection.desktopAnchor", "{" + std::to_string(i) + ", 5}");
        scheduler.advance(0.016);
    }
    // 1.6 s of dragging: one write after the first second, one pending.
    EXPECT_EQ(store.writeCount(), 1);
    scheduler.advance(1.0);
    EXPECT_EQ(store.writeCount(), 2);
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
    EXPECT_EQ(scheduler.activeCount(), 0);
    store.remove("x");
    store.flush();
    EXPECT_EQ(*parseJson(readText(folder / "defaults.json")), Json::object());
}

TEST(SettingsStore, NonFiniteNumbersAreRefused) {
    LogCapture log;
    MemorySettingsStore store;
    store.setNumber("v", 0.4);
    store.setNumber("v", std::numeric_limits<double>::infinity());
    EXPECT_EQ(store.number("v"), 0.4);
    EXPECT_TRUE(log.contains("not a finite number"));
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
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a"}));
}

TEST(SettingsStore, DataValuesStayBytesAcrossTheFile) {
    TemporaryFolder folder;
    const auto path = folder / "defaults.json";
    const std::string bytes("{\"a\":1}\0\xff\n", 10);
    {
        ManualScheduler scheduler;
        JsonSettingsStore store(path, scheduler);
        store.setData("blob", bytes);
        store.setData("empty", "");
        store.setString("text", "e30=");
    }
    ManualScheduler scheduler;
    JsonSettingsStore store(path, scheduler);
    EXPECT_EQ(store.data("blob"), bytes);
    EXPECT_EQ(store.data("empty"), "");
    // Data is not a text, and a text is not data even when it looks like base64.
    EXPECT_FALSE(store.string("blob"));
    EXPECT_FALSE(store.data("text"));
    EXPECT_FALSE(store.data("missing"));
}

TEST(SettingsStore, MalformedDataReadsAsAbsent) {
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
