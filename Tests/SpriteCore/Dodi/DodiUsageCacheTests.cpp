/*
 * Checks how the usage reader loads, saves and replaces its cache file on disk, each time in a
 * temporary home with its own logs. A reader takes up the cache when it is built, a refresh brings
 * that state in line with the logs and then saves it if needed, and a second reader built on the
 * same home stands for a restart. Most tests follow that path and compare file contents,
 * permissions, or inode and bytes. The order matters: a file written after a reader was built is
 * not what that reader started from.
 */
#include "DodiLogFixtures.hpp"

#include "Dodi/DodiUsageReader.hpp"
#include "Foundation/Json.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

// A fixed present, a Sunday. Records from 24 to 26 February lie in the same week and stay single
// records, while those from January are old enough to be folded into hours.
const Date later = at("2026-03-01T00:00:00Z");
const std::string keyText = cachedKeyText();

Json validCache() { return validUsageCache(); }

void writeCache(const AgentHome& home, const std::string& text) { writeText(home.cache(), text); }

// True as soon as one kind of state was taken over, so a false result rules out a cache that was
// adopted in part. The hours are asked for under the log path that the valid cache uses.
bool loadedAnything(const DodiUsageReader& reader) {
    return reader.cursorCount() > 0 || reader.recordCount() > 0 || reader.lastCodex() ||
           !reader.historicalHours("/logs/a.jsonl").empty();
}

} // namespace

TEST(DodiUsageCache, AValidCacheIsAdoptedWhole) {
    AgentHome home;
    writeCache(home, validCache().dump());
    const auto reader = home.reader(true);
    ASSERT_EQ(reader.cursorCount(), 1U);
    const auto& cursor = reader.cursors().at("/logs/a.jsonl");
    EXPECT_EQ(cursor.identity, "1:2:3.0");
    EXPECT_EQ(cursor.offset, 10U);
    EXPECT_EQ(cursor.committedOffset, 10U);
    EXPECT_TRUE(cursor.partial);
    // The cache holds no half-read line, so the cursor starts with an empty line stream at its
    // offset.
    EXPECT_EQ(cursor.line, DodiUsageJSON::Stream());
    // The key stored with no records is dropped.
    EXPECT_EQ(reader.recordCount(), 1U);
    const auto records = reader.records(DodiUsageReader::recordKey("message:a"));
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records.at("/logs/a.jsonl").at, Date{1000.5});
    EXPECT_EQ(records.at("/logs/a.jsonl").counts, (DodiUsageReader::TokenCounts{1, 2, 3, 4}));
    EXPECT_EQ(reader.historicalHours("/logs/a.jsonl"), (std::set<std::int64_t>{3600, 7200}));
    ASSERT_TRUE(reader.lastCodex());
    EXPECT_EQ(*reader.lastCodex(), (DodiCodexUsage{7, 300, Date{2000}, std::string("plus"), Date{1500}}));
    EXPECT_EQ(reader.lastCodexPath(), "/logs/c.jsonl");
}

// Which values make a cache invalid is the format's to say; here, that an invalid one is not half-used.
TEST(DodiUsageCache, AnInvalidCacheLeavesTheReaderEmpty) {
    // The second cache is well-formed and has one bad count; its cursors, hours and Codex figures
    // are good and must still not be taken over.
    Json negative = validCache();
    negative["records"][keyText]["/logs/a.jsonl"]["counts"]["cacheRead"] = -1;
    for (const std::string& text : {std::string("{not json"), negative.dump()}) {
        AgentHome home;
        writeCache(home, text);
        EXPECT_FALSE(loadedAnything(home.reader(true))) << text;
    }
}

TEST(DodiUsageCache, OptionalCodexFigures) {
    AgentHome home;
    Json cache = validCache();
    // The path of the Codex log is left in the file at first. Without figures it has no meaning,
    // so the reader must report neither, and the records must load all the same.
    cache.erase("codex");
    writeCache(home, cache.dump());
    auto reader = home.reader(true);
    EXPECT_EQ(reader.lastCodex(), std::nullopt);
    EXPECT_EQ(reader.lastCodexPath(), std::nullopt);
    EXPECT_EQ(reader.recordCount(), 1U);
    cache.erase("codexPath");
    writeCache(home, cache.dump());
    EXPECT_EQ(home.reader(true).recordCount(), 1U);
}

TEST(DodiUsageCache, FilesAboveThirtyTwoMebibytesAreNotRead) {
    AgentHome home;
    std::string text = validCache().dump();
    // Spaces after the value are still valid JSON, so the length alone decides: exactly the
    // maximum is read, one byte more is not.
    text.resize(DodiUsageReader::maximumCacheBytes, ' ');
    writeCache(home, text);
    EXPECT_TRUE(loadedAnything(home.reader(true)));
    writeCache(home, text + " ");
    EXPECT_FALSE(loadedAnything(home.reader(true)));
    // The file stays until the next save replaces it.
    EXPECT_EQ(fs::file_size(home.cache()), DodiUsageReader::maximumCacheBytes + 1);
    // The home has no logs, so the state saved here is almost empty and the file shrinks from over
    // the limit to under 1000 bytes.
    home.reader(true).refresh(later, DodiPreferences());
    EXPECT_LT(fs::file_size(home.cache()), 1000U);
}

TEST(DodiUsageCache, SavesCommittedOffsetsSortedHoursAndPrivateModes) {
    AgentHome home;
    writeCache(home, validCache().dump());
    // Saved straight after loading, without a refresh. A refresh would find none of the logs named
    // in the cache and drop their entries before they could be checked.
    home.reader(true).saveCache();
    auto saved = Json::parse(readText(home.cache()));
    EXPECT_EQ(saved["version"], 2);
    EXPECT_EQ(saved["historicalHours"]["/logs/a.jsonl"], Json::parse("[3600,7200]"));
    EXPECT_EQ(saved["records"][keyText]["/logs/a.jsonl"]["at"], 1000.5);
    EXPECT_FALSE(saved["records"].contains(std::string(64, '0')));
    EXPECT_EQ(saved["codexPath"], "/logs/c.jsonl");
    EXPECT_EQ(saved["codex"]["observedAt"], 1500);

    const std::string line = claudeLine("m", "2026-01-05T10:00:00Z", 1, 2);
    // One complete line, then the first 20 bytes of the same line without an end. This gives a log
    // whose last line is still being written.
    appendText(home.claude("p/a.jsonl"), line + line.substr(0, 20));
    auto reader = home.reader(true);
    // The record is from January and the refresh happens in March. With folding on it would become
    // an hour, and the count of records below would not hold.
    reader.foldsOldRecords = false;
    EXPECT_EQ(reader.refresh(later, DodiPreferences()).claudeSource, DodiSourceState::partial);
    saved = Json::parse(readText(home.cache()));
    ASSERT_EQ(saved["cursors"].size(), 1U);
    // The saved offset is the end of the complete line, not the end of the file, although 20 more
    // bytes were there to read.
    EXPECT_EQ(saved["cursors"].begin()->at("offset"), line.size());
    // The stale cursors of vanished logs went with their records; the new record is kept.
    EXPECT_EQ(saved["records"].size(), 1U);
    EXPECT_FALSE(saved.contains("codex"));

    // After a restart the cut line is read again from its start and completes.
    appendText(home.claude("p/a.jsonl"), line.substr(20));
    auto restarted = home.reader(true);
    restarted.foldsOldRecords = false;
    EXPECT_EQ(restarted.refresh(later, DodiPreferences()).claudeSource, DodiSourceState::ready);
    // The completed line carries the same message id as the first one, so both count as one
    // record. The proof that the line was completed is the state ready above.
    EXPECT_EQ(restarted.totals().records, 1);
}

TEST(DodiUsageCache, TheFileIsPrivate) {
    AgentHome home;
    home.reader(true).refresh(later, DodiPreferences());
    struct stat info {};
    ASSERT_EQ(::stat(home.cache().c_str(), &info), 0);
    // The mask leaves just the permission bits, without the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    // Folders the reader creates are private too.
    for (const auto& folder : {home.cache().parent_path(), home.cache().parent_path().parent_path()}) {
        // The folder of the cache and the one above it did not exist before the refresh, so their
        // modes come from the reader.
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700U) << folder;
    }
}

TEST(DodiUsageCache, AReaderWithoutACacheTouchesNoFileOfItsOwn) {
    AgentHome home;
    appendText(home.claude("p/a.jsonl"), claudeLine("m", "2026-01-05T10:00:00Z", 1, 2));
    auto reader = home.reader(false);
    reader.refresh(later, DodiPreferences());
    EXPECT_FALSE(fs::exists(home.path() / "data"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(home.path()))
        ++entries;
    // The log and its three folders. Any temporary or lock file left behind would raise the
    // number.
    EXPECT_EQ(entries, 4U); // .claude, projects, p, a.jsonl
}

namespace {

// Identifies a file by its inode. An absent file has the default values, so two absent files
// compare equal and an absent one differs from a present one.
struct FileStamp {
    ino_t inode = 0;
    bool present = false;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {info.st_ino, true};
}

} // namespace

// Every save writes a new file that replaces the old one while it still exists, so a file with the same inode
// and bytes was not written again.
TEST(DodiUsageCache, ARefreshThatChangedNothingDoesNotWriteTheFileAgain) {
    const std::string line = claudeLine("m1", "2026-02-24T10:00:00Z", 1, 2);
    // Each case changes one thing between two refreshes. All except the first must lead to a
    // write, including those that leave the logs alone and touch just the cache.
    const std::vector<std::pair<std::string, std::function<void(AgentHome&)>>> cases = {
        {"nothing changed", [](AgentHome&) {}},
        {"a line appended",
         [](AgentHome& home) { appendText(home.claude("p/a.jsonl"), claudeLine("m2", "2026-02-25T10:00:00Z", 3, 4)); }},
        {"a log removed", [](AgentHome& home) { fs::remove(home.claude("p/b.jsonl")); }},
        {"a log replaced",
         [&](AgentHome& home) {
             // Written beside the logs and moved over the old one, so the path stays the same
             // while the file behind it is another. Its line repeats the message of a.jsonl.
             writeText(home.path() / "b.new", line);
             fs::rename(home.path() / "b.new", home.claude("p/b.jsonl"));
         }},
        {"the cache removed by hand", [](AgentHome& home) { fs::remove(home.cache()); }},
        {"the cache replaced by hand",
         [](AgentHome& home) {
             // The content has to be read before the file is removed. It comes back indented: the
             // same values in different bytes.
             const Json text = Json::parse(readText(home.cache()));
             fs::remove(home.cache());
             writeText(home.cache(), text.dump(2));
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        AgentHome home;
        appendText(home.claude("p/a.jsonl"), line);
        appendText(home.claude("p/b.jsonl"), claudeLine("m3", "2026-02-26T10:00:00Z", 5, 6));
        auto reader = home.reader(true);
        reader.refresh(later, DodiPreferences());
        const FileStamp first = stamp(home.cache());
        ASSERT_TRUE(first.present);
        // The first refresh has written the file; this one finds the same logs and must leave it
        // alone, before the change under test is made.
        reader.refresh(later, DodiPreferences());
        ASSERT_EQ(stamp(home.cache()), first);

        change(home);
        // Taken after the change, so that a cache edited by hand is not mistaken for a write by
        // the reader.
        const FileStamp before = stamp(home.cache());
        const std::string bytesBefore = before.present ? readText(home.cache()) : "";
        reader.refresh(later, DodiPreferences());
        ASSERT_TRUE(stamp(home.cache()).present);
        // Either sign is enough. The bytes are compared as well because a file system may give a
        // freed inode number to the next file.
        const bool written = stamp(home.cache()) != before || readText(home.cache()) != bytesBefore;
        EXPECT_EQ(written, name != "nothing changed");
        // What is on disk is the state now: a restarted reader finds the same sums.
        auto restarted = home.reader(true);
        EXPECT_EQ(restarted.totals(), reader.totals());
        EXPECT_EQ(restarted.cursorCount(), reader.cursorCount());
    }
}

TEST(DodiUsageCache, TheFirstRefreshAfterAStartWritesTheFileInItsOwnForm) {
    AgentHome home;
    appendText(home.claude("p/a.jsonl"), claudeLine("m", "2026-02-24T10:00:00Z", 1, 2));
    home.reader(true).refresh(later, DodiPreferences());
    // The same state in another form: indented, and hours repeated out of order.
    Json cache = Json::parse(readText(home.cache()));
    // The hours are put under the log that really exists, so the refresh has no reason to drop
    // them as belonging to a vanished one.
    const std::string log = cache["cursors"].begin().key();
    cache["historicalHours"][log] = Json::parse("[7200,3600,3600]");
    writeCache(home, cache.dump(2));

    auto reader = home.reader(true);
    // The logs have not changed since the file was written, yet it must be rewritten: compact
    // again, with each hour once and in ascending order.
    reader.refresh(later, DodiPreferences());
    const std::string text = readText(home.cache());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Json::parse(text)["historicalHours"][log], Json::parse("[3600,7200]"));
}

TEST(DodiUsageCache, ASaveThatFailedIsTriedAgainWhenNothingChanged) {
    AgentHome home;
    appendText(home.claude("p/a.jsonl"), claudeLine("m", "2026-02-24T10:00:00Z", 1, 2));
    auto reader = home.reader(true);
    // A file where the cache's folder belongs makes the save fail.
    const auto folder = home.cache().parent_path();
    // Only the folder above is created, so that a plain file can take the name of the cache's own
    // folder.
    fs::create_directories(folder.parent_path());
    writeText(folder, "in the way");
    reader.refresh(later, DodiPreferences());
    fs::remove(folder);
    // Nothing in the logs has changed since the failed attempt. If the reader had noted that state
    // as saved, this refresh would skip the write and the cache would never appear.
    reader.refresh(later, DodiPreferences());
    ASSERT_TRUE(fs::exists(home.cache()));
    EXPECT_EQ(home.reader(true).totals().records, 1);
}
