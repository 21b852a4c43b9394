/*
 * Pins down how settings are read and how the log file is written. The Config tests build a Config
 * over a temporary home, an in-memory store and a map for the environment, then change one of
 * these and ask again, which also shows what is looked up at each call. The log tests drive
 * InternLog with a manual clock and read back the text, the file mode and the rotated file.
 */
#include "Orlek/Config.hpp"
#include "Orlek/DotEnv.hpp"
#include "Orlek/InternLog.hpp"

#include "ManualScheduler.hpp"
#include "Support.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace quillabode;
using namespace quillabode::orlek;
using quillabode::testing::ManualScheduler;
using quillabode::testing::readText;
using quillabode::testing::TemporaryFolder;
using quillabode::testing::writeText;

namespace {

struct EnvCase {
    const char* text;
    std::optional<std::string> expected;
};

// A line counts only if it begins with the key and an equals sign, in the same case. Blanks and a
// carriage return around the value are trimmed, then its quotes; a # or a second = belongs to the
// value. The first matching line settles the result even when it is empty: BRAIN_MODEL= followed
// by BRAIN_MODEL=opus gives nothing.
TEST(DotEnv, ReadsTheFirstLineThatStartsWithTheKey) {
    const EnvCase cases[] = {
        {"BRAIN_MODEL=opus\n", "opus"},
        {"BRAIN_MODEL=\"opus\"\n", "opus"},
        {"BRAIN_MODEL='opus'", "opus"},
        {"BRAIN_MODEL= \t'opus' \n", "opus"},
        {"BRAIN_MODEL=\nBRAIN_MODEL=opus\n", std::nullopt},
        {"BRAIN_MODEL = opus\n", std::nullopt},
        {"BRAIN_MODEL =opus\n", std::nullopt},
        {"export BRAIN_MODEL=opus\n", std::nullopt},
        {" BRAIN_MODEL=opus\n", std::nullopt},
        {"brain_model=opus\n", std::nullopt},
        {"BRAIN_MODELS=haiku\nBRAIN_MODEL=opus\n", "opus"},
        {"BRAIN_MODEL=op#us # note\n", "op#us # note"},
        {"BRAIN_MODEL=a=b\n", "a=b"},
        {"\n\nBRAIN_MODEL=opus", "opus"},
        {"BRAIN_MODEL=opus\r\nOTHER=x\r\n", "opus"},
        {"BRAIN_MODEL=\"\"\nBRAIN_MODEL=opus\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dotEnvValue(c.text, "BRAIN_MODEL"), c.expected) << c.text;
    // The line =x would match an empty key followed by an equals sign, so an empty key needs a
    // refusal of its own.
    EXPECT_EQ(dotEnvValue("=x\n", ""), std::nullopt);
}

class ConfigTest : public ::testing::Test {
protected:
    ConfigPaths paths() const { return ConfigPaths::forHome(home.path()); }
    // The lookup reads the map at each call, so a test can change environment after the Config is
    // made and the same Config sees it. A null legacy store leaves nothing to migrate.
    Config make(const SettingsStore* legacy = nullptr) {
        return Config(paths(), suite, legacy, [this](const std::string& name) -> std::optional<std::string> {
            if (auto found = environment.find(name); found != environment.end()) return found->second;
            return std::nullopt;
        });
    }
    void writeDotEnv(const std::string& text) { writeText(paths().root / ".env", text); }

    TemporaryFolder home;
    MemorySettingsStore suite;
    std::map<std::string, std::string> environment;
};

TEST_F(ConfigTest, FixedLocationsLieUnderTheHomeFolder) {
    const auto config = make();
    EXPECT_EQ(config.root(), home.path() / "code/intern-orlek");
    EXPECT_EQ(config.node(), home.path() / ".nvm/versions/node/v22.21.1/bin/node");
    EXPECT_EQ(config.claude(), home.path() / ".local/bin/claude");
    EXPECT_EQ(config.calScript(), home.path() / "code/intern-orlek/brain/cal.mjs");
    EXPECT_EQ(config.logURL(), home.path() / "code/intern-orlek/intern.log");
    EXPECT_EQ(config.zone().identifier().empty(), false);
    environment["INTERN_NODE"] = "/usr/bin/node";
    EXPECT_EQ(config.node(), "/usr/bin/node");
}

TEST_F(ConfigTest, EnvironmentComesFirstUnlessEmpty) {
    writeDotEnv("BRAIN_MODEL=opus\n");
    // An empty variable counts as unset, so the lookup falls through to the .env file.
    environment["BRAIN_MODEL"] = "";
    EXPECT_EQ(make().env("BRAIN_MODEL"), "opus");
    environment["BRAIN_MODEL"] = "haiku";
    EXPECT_EQ(make().env("BRAIN_MODEL"), "haiku");
    EXPECT_EQ(make().env("VOICE_ID"), std::nullopt);
}

TEST_F(ConfigTest, DotEnvIsReadAfreshOnEveryCall) {
    const auto config = make();
    EXPECT_EQ(config.env("BRAIN_MODEL"), std::nullopt);
    // The blanks around the equals sign keep this line from matching, so model() falls back to
    // sonnet.
    writeDotEnv("BRAIN_MODEL = opus\n");
    EXPECT_EQ(config.env("BRAIN_MODEL"), std::nullopt);
    EXPECT_EQ(config.model(), "sonnet");
    writeDotEnv("BRAIN_MODEL=opus\n");
    EXPECT_EQ(config.model(), "opus");
}

// The yardstick is the model named in .env, here opus: a stored sonnet differs from it and counts
// as powered up, a stored opus does not. With no stored model the effort decides, low being normal
// and high not.
TEST_F(ConfigTest, PoweredUpComparesWithTheNormalBrain) {
    writeDotEnv("BRAIN_MODEL=opus\n");
    const auto config = make();
    suite.setString("effort", "low");
    EXPECT_FALSE(config.poweredUp());
    suite.setString("model", "sonnet");
    EXPECT_TRUE(config.poweredUp());
    suite.setString("model", "opus");
    EXPECT_FALSE(config.poweredUp());
    suite.remove("model");
    suite.setString("effort", "high");
    EXPECT_TRUE(config.poweredUp());
}

// Building a Config with a legacy store runs the migration. It copies known keys, leaves the old
// store as it was and marks the suite; with that mark in place the second Config copies neither
// the changed calendar nor the new h.
TEST_F(ConfigTest, MigrationCopiesTheOldDomainOnce) {
    MemorySettingsStore legacy;
    legacy.setString("calendar", "personal");
    legacy.setString("unrelated", "x");
    make(&legacy);
    EXPECT_EQ(suite.string("calendar"), "personal");
    EXPECT_EQ(suite.boolean("migrated"), true);
    EXPECT_FALSE(suite.contains("model"));
    EXPECT_FALSE(suite.contains("unrelated"));
    EXPECT_TRUE(legacy.contains("calendar"));

    legacy.setString("calendar", "work");
    legacy.setNumber("h", 240);
    make(&legacy);
    EXPECT_EQ(suite.string("calendar"), "personal");
    EXPECT_FALSE(suite.contains("h"));
}

TEST_F(ConfigTest, MigrationWithNothingToCopyStillMarksTheSuite) {
    MemorySettingsStore legacy;
    make(&legacy);
    EXPECT_EQ(suite.boolean("migrated"), true);
    EXPECT_EQ(suite.document().size(), 1u);
}

TEST_F(ConfigTest, OnlyKnownAccountNamesLeaveTheSuite) {
    const auto config = make();
    EXPECT_EQ(config.account(), "work");
    for (const char* stored : {"personal"}) {
        suite.setString("calendar", stored);
        EXPECT_EQ(config.account(), "personal");
    }
    // account() wants the exact word, so another case or a trailing newline falls back to work,
    // while storedAccount() hands back the raw text.
    for (const char* stored : {"../../x", "work; rm -rf ~", "Personal", "", "personal\n"}) {
        suite.setString("calendar", stored);
        EXPECT_EQ(config.account(), "work") << stored;
        EXPECT_EQ(config.storedAccount(), stored);
    }
    suite.setBool("calendar", true);
    EXPECT_EQ(config.account(), "work");
}

// The scope must be a string; it is split at blanks and matched entry by entry, so doubled or
// outer blanks do no harm, while a missing final slash makes a different scope. An array, a
// missing field or text that is not JSON means no permission.
TEST_F(ConfigTest, MailPermissionReadsTheTokenScopes) {
    const auto config = make();
    const auto token = [&](const std::string& account) {
        return home.path() / ".config/brindlemoor" / ("token-" + account + ".json");
    };
    const std::pair<std::string, bool> cases[] = {
        {R"({"scope":"https://www.googleapis.com/auth/calendar"})", false},
        {R"({"scope":"https://www.googleapis.com/auth/calendar  https://www.googleapis.com/auth/gmail.readonly"})",
         true},
        {R"({"scope":"https://www.googleapis.com/auth/gmail.modify"})", true},
        {R"({"scope":" https://mail.google.com/ "})", true},
        {R"({"scope":"https://mail.google.com"})", false},
        {R"({"scope":["https://mail.google.com/"]})", false},
        {R"({"token":"x"})", false},
        {R"(["https://mail.google.com/"])", false},
        {"not json", false},
    };
    for (const auto& [text, expected] : cases) {
        writeText(token("work"), text);
        EXPECT_EQ(config.mailPermission("work"), expected) << text;
    }
    EXPECT_FALSE(config.mailPermission("personal"));
    // The token's name is built from the account, so ../x would lead to the first of these paths.
    // Both files grant mail, so the refusal does not come from a missing token.
    writeText(home.path() / ".config/brindlemoor/token-../x.json", R"({"scope":"https://mail.google.com/"})");
    writeText(home.path() / ".config/x.json", R"({"scope":"https://mail.google.com/"})");
    EXPECT_FALSE(config.mailPermission("../x"));
}

TEST_F(ConfigTest, MailPermissionReadsOnlyASmallPlainTokenFile) {
    using namespace quillabode::orlek::testing;
    const auto config = make();
    const auto folder = home.path() / ".config/brindlemoor";
    const auto file = folder / "token-work.json";
    const std::string granted = R"({"scope":"https://mail.google.com/"})";
    // A plain open of a pipe for reading blocks until something opens it for writing, which is why
    // the call runs inside withoutHanging.
    for (const Planted what : {Planted::pipe, Planted::folder, Planted::oversized}) {
        plant(what, file, granted, tokenFileLimit);
        EXPECT_EQ(withoutHanging(file, [&] { return config.mailPermission("work"); }), false) << name(what);
    }
    // A token kept elsewhere and linked in place is read.
    writeText(folder / "kept.json", granted);
    // create_symlink fails if the name is taken, so the last planted entry has to go first.
    std::filesystem::remove_all(file);
    std::filesystem::create_symlink(folder / "kept.json", file);
    EXPECT_TRUE(config.mailPermission("work"));
}

TEST(InternLog, CreatesAPrivateFileAndAppendsStampedLines) {
    TemporaryFolder folder;
    ManualScheduler clock(Date::fromUnix(1767605400)); // 2026-01-05T09:30:00Z
    InternLog log(folder / "intern.log", clock);
    log.log("people [work]: 3");
    // 61 seconds carry the stamp from 09:30:00 to 09:31:01. The newline inside the second message
    // is written as it is: one call, one stamp, two lines.
    clock.advance(61);
    log.log("two\nlines");
    EXPECT_EQ(readText(folder / "intern.log"),
              "2026-01-05T09:30:00Z people [work]: 3\n2026-01-05T09:31:01Z two\nlines\n");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "intern.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(InternLog, WritesNothingWithoutItsFolder) {
    TemporaryFolder folder;
    ManualScheduler clock;
    InternLog log(folder / "missing/intern.log", clock);
    log.log("lost");
    // The log does not create parent folders; the line is dropped and nothing is left on disk.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(InternLog, LinesFromTwoThreadsAreAllKeptWhole) {
    TemporaryFolder folder;
    ManualScheduler clock;
    InternLog log(folder / "intern.log", clock);
    auto write = [&](char tag) {
        // Each line carries an unbroken run of forty equal letters, which interleaved writes would
        // split. The 2000 lines come to about 130 kB and only intern.log is counted, so the
        // default limit has to lie above that.
        for (int i = 0; i < 1000; ++i)
            log.log(std::string(40, tag) + std::to_string(i));
    };
    std::thread a(write, 'a'), b(write, 'b');
    a.join();
    b.join();
    std::ifstream in(folder / "intern.log");
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_TRUE(line.find(std::string(40, 'a')) != std::string::npos ||
                    line.find(std::string(40, 'b')) != std::string::npos)
            << line;
    }
    EXPECT_EQ(count, 2000);
}

TEST(InternLog, RotatesOnceTheLimitIsPassed) {
    TemporaryFolder folder;
    ManualScheduler clock;
    InternLog log(folder / "intern.log", clock, 100);
    // A stamp of 20 characters, a blank, 30 letters and a newline make 52. After the first line
    // the file is below 100, so b joins it; at 104 it is past the limit, so c opens a new file,
    // which d then joins.
    for (int i = 0; i < 4; ++i)
        log.log(std::string(30, static_cast<char>('a' + i)));
    // Each line is 52 bytes: two fit under the limit, the third starts a new file.
    EXPECT_NE(readText(folder / "intern.log.1").find(std::string(30, 'b')), std::string::npos);
    const auto current = readText(folder / "intern.log");
    EXPECT_NE(current.find(std::string(30, 'c')), std::string::npos);
    EXPECT_NE(current.find(std::string(30, 'd')), std::string::npos);
    EXPECT_EQ(current.find(std::string(30, 'a')), std::string::npos);
}

TEST(InternLog, MakesAnOlderReadableFilePrivate) {
    TemporaryFolder folder;
    // The mode is set to 0644 by hand, so the start does not depend on the umask; logging has to
    // narrow it and still append.
    writeText(folder / "intern.log", "old\n");
    ::chmod((folder / "intern.log").c_str(), 0644);
    ManualScheduler clock;
    InternLog log(folder / "intern.log", clock);
    log.log("new");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "intern.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readText(folder / "intern.log").substr(0, 4), "old\n");
}

} // namespace
