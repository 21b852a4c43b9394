#include "DodiLogFixtures.hpp"

#include "Dodi/DodiUsageReader.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/stat.h>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

const Date firstOfMarch = at("2026-03-01T00:00:00Z");

struct Expected {
    std::int64_t input, output, cacheCreation, cacheRead, responses;
};

Expected fixtureTotals() {
    const auto json = Json::parse(readText(fs::path(QUILLABODE_TEST_DATA) / "Dodi/agent-logs/totals.json"));
    return {json["input"], json["output"], json["cc"], json["cr"], json["responses"]};
}

std::vector<fs::path> fixtureFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QUILLABODE_TEST_DATA) / "Dodi/agent-logs"))
        if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void expectTotals(const DodiUsageReader& reader, const Expected& expected) {
    const auto totals = reader.totals();
    EXPECT_EQ(totals.records, expected.responses);
    EXPECT_EQ(totals.counts.input, expected.input);
    EXPECT_EQ(totals.counts.output, expected.output);
    EXPECT_EQ(totals.counts.cacheCreation, expected.cacheCreation);
    EXPECT_EQ(totals.counts.cacheRead, expected.cacheRead);
}

// Refreshes until the reader has caught up; returns how many refreshes that took.
int catchUp(DodiUsageReader& reader, Date now = firstOfMarch) {
    for (int i = 1; i < 1000; ++i) {
        if (!reader.refresh(now, DodiPreferences()).isLoading) return i;
    }
    ADD_FAILURE() << "never caught up";
    return 0;
}

std::string relativeName(const fs::path& file) {
    return file.parent_path().filename().string() + "/" + file.filename().string();
}

} // namespace

TEST(DodiUsageReader, KeepsTheExactTotalsOfAGeneratedTree) {
    AgentHome home;
    for (const auto& file : fixtureFiles()) {
        fs::create_directories(home.claude(file.parent_path().filename().string()));
        fs::copy_file(file, home.claude(relativeName(file)));
    }
    auto reader = home.reader();
    reader.foldsOldRecords = false;
    reader.maximumScanBytes = 100'000;
    EXPECT_GT(catchUp(reader), 10);
    expectTotals(reader, fixtureTotals());
    const auto snapshot = reader.refresh(firstOfMarch, DodiPreferences());
    EXPECT_EQ(snapshot.claudeSource, DodiSourceState::ready);
    EXPECT_EQ(snapshot.codexSource, DodiSourceState::missing);
}

TEST(DodiUsageReader, KeepsTheExactTotalsWhenTheTreeIsReadInPieces) {
    AgentHome home;
    auto reader = home.reader();
    reader.foldsOldRecords = false;
    reader.maximumScanBytes = 50'000;
    std::mt19937 random(7);
    const auto files = fixtureFiles();
    for (std::size_t n = 0; n < files.size(); ++n) {
        const std::string content = readText(files[n]);
        const fs::path target = home.claude(relativeName(files[n]));
        // A first part is written, then thrown away: truncated for one file, replaced by another file for the next.
        appendText(target, content.substr(0, content.size() / 3));
        reader.refresh(firstOfMarch, DodiPreferences());
        if (n % 2 == 0) {
            fs::resize_file(target, content.size() / 7);
            reader.refresh(firstOfMarch, DodiPreferences());
            fs::resize_file(target, 0);
        } else {
            const fs::path other = target.string() + ".new";
            appendText(other, content.substr(0, 100));
            fs::rename(other, target);
            reader.refresh(firstOfMarch, DodiPreferences());
            fs::resize_file(target, 0);
        }
        // Then the whole content arrives in pieces cut anywhere, a line's middle included.
        std::size_t written = 0;
        while (written < content.size()) {
            const std::size_t piece = std::min<std::size_t>(content.size() - written, 1 + random() % 90'000);
            appendText(target, content.substr(written, piece));
            written += piece;
            const auto snapshot = reader.refresh(firstOfMarch, DodiPreferences());
            if (content[written - 1] != '\n' && !snapshot.isLoading) {
                EXPECT_EQ(snapshot.claudeSource, DodiSourceState::partial);
            }
        }
    }
    catchUp(reader);
    expectTotals(reader, fixtureTotals());
    EXPECT_EQ(reader.refresh(firstOfMarch, DodiPreferences()).claudeSource, DodiSourceState::ready);
}

TEST(DodiUsageReader, AfterARestartOpensNoUnchangedFile) {
    AgentHome home;
    for (const auto& file : fixtureFiles()) {
        fs::create_directories(home.claude(file.parent_path().filename().string()));
        fs::copy_file(file, home.claude(relativeName(file)));
    }
    appendText(home.codex("2026/01/02/rollout-a.jsonl"), codexLine("2026-01-02T00:00:00Z", "7"));
    {
        auto reader = home.reader(true);
        reader.foldsOldRecords = false;
        catchUp(reader);
        EXPECT_GT(reader.openCount(), 0U);
    }
    auto restarted = home.reader(true);
    restarted.foldsOldRecords = false;
    const auto snapshot = restarted.refresh(firstOfMarch, DodiPreferences());
    EXPECT_EQ(restarted.openCount(), 0U);
    EXPECT_FALSE(snapshot.isLoading);
    EXPECT_EQ(snapshot.claudeSource, DodiSourceState::ready);
    ASSERT_TRUE(snapshot.codex);
    EXPECT_EQ(snapshot.codex->usedPercent, 7);
    expectTotals(restarted, fixtureTotals());

    // One appended line opens that file alone.
    const auto file = fixtureFiles().front();
    appendText(home.claude(relativeName(file)), claudeLine("msg_new", "2026-02-01T00:00:00Z", 1, 2));
    restarted.refresh(firstOfMarch, DodiPreferences());
    EXPECT_EQ(restarted.openCount(), 1U);
    EXPECT_EQ(restarted.totals().counts.output, fixtureTotals().output + 2);
}

// A cursor whose identity text is not one this reader writes names no file: the file is read again, once.
TEST(DodiUsageReader, ACachedCursorWithAForeignIdentityTextRereadsItsFile) {
    AgentHome home;
    const auto log = home.claude("p/a.jsonl");
    appendText(log, claudeLine("m1", "2026-01-01T00:00:00Z", 1, 2));
    {
        auto reader = home.reader(true);
        reader.foldsOldRecords = false;
        catchUp(reader);
    }
    auto cache = readText(home.cache());
    const auto identity = *DodiUsageReader::identity(log);
    const auto at = cache.find(identity);
    ASSERT_NE(at, std::string::npos);
    // The same numbers, written with a trailing zero.
    cache.insert(at + identity.size(), "0");
    writeFileAtomically(home.cache(), cache);
    auto restarted = home.reader(true);
    restarted.foldsOldRecords = false;
    restarted.refresh(firstOfMarch, DodiPreferences());
    EXPECT_EQ(restarted.openCount(), 1U);
    EXPECT_EQ(restarted.totals().counts.output, 2);
    EXPECT_EQ(restarted.cursors().at(fs::canonical(log).string()).identity, identity);
    restarted.refresh(firstOfMarch, DodiPreferences());
    EXPECT_EQ(restarted.openCount(), 1U);
}

// A project folder linked inside the log folder lists its files twice; replacing one of them must neither
// count it twice nor lose it.
TEST(DodiUsageReader, AFileListedTwiceThroughALinkedFolderIsReadOnce) {
    AgentHome home;
    appendText(home.claude("p/a.jsonl"), claudeLine("m1", "2026-01-01T00:00:00Z", 1, 2));
    appendText(home.claude("p/b.jsonl"), claudeLine("m2", "2026-01-01T00:00:00Z", 10, 20));
    fs::create_directory_symlink(home.claude("p"), home.claude("q"));
    auto reader = home.reader();
    reader.foldsOldRecords = false;
    catchUp(reader);
    EXPECT_EQ(reader.totals().counts.output, 22);
    EXPECT_EQ(reader.cursorCount(), 2U);
    // Replaced by a new file at the same path, then truncated.
    appendText(home.claude("p/new.jsonl"), claudeLine("m3", "2026-01-01T00:00:00Z", 100, 200));
    fs::rename(home.claude("p/new.jsonl"), home.claude("p/a.jsonl"));
    catchUp(reader);
    EXPECT_EQ(reader.totals().counts.output, 220);
    fs::resize_file(home.claude("p/b.jsonl"), 0);
    catchUp(reader);
    EXPECT_EQ(reader.totals().counts.output, 200);
    EXPECT_EQ(reader.cursorCount(), 2U);
}

TEST(DodiUsageReader, ScanBudgetsAndLineEndings) {
    AgentHome home;
    auto reader = home.reader();
    reader.foldsOldRecords = false;
    const fs::path file = home.claude("p/s.jsonl");
    // About 10 MiB of new lines are read over two refreshes.
    std::string big;
    for (int i = 0; big.size() < 10 * 1'048'576; ++i)
        big += claudeLine("m" + std::to_string(i), "2026-01-05T10:00:00Z", 1, 1);
    appendText(file, big);
    auto snapshot = reader.refresh(firstOfMarch, DodiPreferences());
    EXPECT_TRUE(snapshot.isLoading);
    EXPECT_EQ(snapshot.claudeSource, DodiSourceState::loading);
    snapshot = reader.refresh(firstOfMarch, DodiPreferences());
    EXPECT_FALSE(snapshot.isLoading);
    EXPECT_EQ(snapshot.claudeSource, DodiSourceState::ready);
    const auto lines = std::count(big.begin(), big.end(), '\n');
    EXPECT_EQ(reader.totals().records, lines);
    EXPECT_EQ(reader.cursors().at(reader.discoverClaude().files[0].path).offset, big.size());

    // Empty lines are skipped, CRLF is fine, a lone CR line or an unfinished last line marks the file partial.
    const fs::path crlf = home.claude("p/crlf.jsonl");
    std::string line = claudeLine("crlf", "2026-01-05T10:00:00Z", 1, 1);
    line.insert(line.size() - 1, "\r");
    appendText(crlf, "\n\n" + line + "\n");
    EXPECT_EQ(reader.refresh(firstOfMarch, DodiPreferences()).claudeSource, DodiSourceState::ready);
    appendText(crlf, claudeLine("cut", "2026-01-05T10:00:00Z", 1, 1).substr(0, 30));
    EXPECT_EQ(reader.refresh(firstOfMarch, DodiPreferences()).claudeSource, DodiSourceState::partial);
    appendText(crlf, claudeLine("cut", "2026-01-05T10:00:00Z", 1, 1).substr(30));
    EXPECT_EQ(reader.refresh(firstOfMarch, DodiPreferences()).claudeSource, DodiSourceState::ready);
    EXPECT_EQ(reader.totals().records, lines + 2);
    appendText(crlf, "\r\n");
    EXPECT_EQ(reader.refresh(firstOfMarch, DodiPreferences()).claudeSource, DodiSourceState::partial);
    appendText(crlf, claudeLine("after", "2026-01-05T10:00:00Z", 1, 1));
    EXPECT_EQ(reader.refresh(firstOfMarch, DodiPreferences()).claudeSource, DodiSourceState::partial);
    EXPECT_EQ(reader.totals().records, lines + 3);
}

TEST(DodiUsageReader, ALineSplitByTheBudgetIsConsumedOnce) {
    AgentHome home;
    auto reader = home.reader();
    reader.foldsOldRecords = false;
    const std::string line = claudeLine("", "2026-01-05T10:00:00Z", 3, 4);
    appendText(home.claude("p/a.jsonl"), line + line);
    reader.maximumScanBytes = line.size() + 10;
    EXPECT_TRUE(reader.refresh(firstOfMarch, DodiPreferences()).isLoading);
    EXPECT_EQ(reader.totals().records, 1);
    EXPECT_FALSE(reader.refresh(firstOfMarch, DodiPreferences()).isLoading);
    // Lines without a message id are keyed by file and position: two lines, two records.
    EXPECT_EQ(reader.totals().records, 2);
    EXPECT_EQ(reader.totals().counts.output, 8);
}

TEST(DodiUsageReader, ClaudeLinesBecomeRecords) {
    AgentHome home;
    auto reader = home.reader();
    reader.foldsOldRecords = false;
    const fs::path file = home.claude("p/a.jsonl");
    appendText(file, claudeLine("same", "2026-01-05T10:00:05Z", 1, 10, 5, 0) +
                         claudeLine("same", "2026-01-05T10:00:03Z", 1, 50, 2, 9) +
                         claudeLine("same", "2026-01-05T10:00:09Z", 1, 20, 1, 1));
    // Ignored whole: a fractional count, a negative count, a pre-1970 time, another role or type, no usage at all,
    // a count written as a string.
    std::string fractional = claudeLine("frac", "2026-01-05T10:00:00Z", 1, 0);
    fractional.replace(fractional.find("\"output_tokens\":0"), 17, "\"output_tokens\":2.5");
    appendText(file, fractional);
    appendText(file, claudeLine("neg", "2026-01-05T10:00:00Z", -1, 1));
    appendText(file, claudeLine("future", "2026-03-02T00:00:00Z", 1, 1));
    appendText(file, claudeLine("old", "1969-12-31T23:59:59Z", 1, 1));
    appendText(
        file,
        R"({"type":"assistant","timestamp":"2026-01-05T10:00:00Z","message":{"id":"u","role":"user","usage":{"input_tokens":1}}})"
        "\n");
    appendText(file,
               R"({"type":"user","timestamp":"2026-01-05T10:00:00Z","message":{"id":"t","usage":{"input_tokens":1}}})"
               "\n");
    appendText(file, R"({"type":"assistant","timestamp":"2026-01-05T10:00:00Z","message":{"id":"n","usage":{}}})"
                     "\n");
    appendText(
        file,
        R"({"type":"assistant","timestamp":"2026-01-05T10:00:00Z","message":{"id":"s","usage":{"input_tokens":"1"}}})"
        "\n");
    appendText(file, R"({"type":"assistant","timestamp":"yesterday","message":{"id":"d","usage":{"input_tokens":1}}})"
                     "\n");
    // Counted: an exponent count, fractional seconds and an offset time zone.
    appendText(
        file,
        R"({"type":"assistant","timestamp":"2026-01-05T11:00:00.5+01:00","message":{"id":"e","usage":{"output_tokens":1.2e3}}})"
        "\n");
    reader.refresh(firstOfMarch, DodiPreferences());

    const auto same = reader.records(DodiUsageReader::recordKey("message:same"));
    ASSERT_EQ(same.size(), 1U);
    const auto& record = same.begin()->second;
    EXPECT_EQ(record.at, at("2026-01-05T10:00:03Z"));
    EXPECT_EQ(record.counts, (DodiUsageReader::TokenCounts{1, 50, 5, 9}));
    const auto exponent = reader.records(DodiUsageReader::recordKey("message:e"));
    ASSERT_EQ(exponent.size(), 1U);
    EXPECT_EQ(exponent.begin()->second.counts.output, 1200);
    EXPECT_EQ(exponent.begin()->second.at, at("2026-01-05T10:00:00.5Z"));
    // A reply dated after the refresh is kept, to count once its time has come.
    EXPECT_EQ(reader.records(DodiUsageReader::recordKey("message:future")).size(), 1U);
    EXPECT_EQ(reader.totals().records, 3);
    // Ignored lines are not damage.
    EXPECT_EQ(reader.refresh(firstOfMarch, DodiPreferences()).claudeSource, DodiSourceState::ready);
}

TEST(DodiUsageReader, AReplyDatedAfterTheRefreshCountsOnceItsTimeHasCome) {
    AgentHome home;
    const fs::path file = home.claude("p/a.jsonl");
    const Date noon = at("2026-01-20T12:00:00Z");
    const Date later = at("2026-01-20T12:05:00Z");
    // The five-hour block's tokens and the week's.
    using Figures = std::pair<std::int64_t, std::int64_t>;
    const auto figures = [](DodiUsageReader& reader, Date now) {
        const auto usage = reader.refresh(now, DodiPreferences()).claude;
        return Figures(usage.blockTokens, usage.weekTokens);
    };
    appendText(file, claudeLine("first", "2026-01-20T11:59:59Z", 0, 10));
    {
        auto reader = home.reader(true);
        EXPECT_EQ(figures(reader, noon), Figures(10, 10));
        // Written after the refresh took its time: a reply with an id, and one without (known by its place), the
        // latter from a writer whose clock runs an hour ahead.
        appendText(file, claudeLine("second", "2026-01-20T12:00:00.5Z", 0, 500));
        appendText(file, claudeLine("", "2026-01-20T13:00:00Z", 0, 7));
        EXPECT_EQ(figures(reader, noon), Figures(10, 10));
        EXPECT_EQ(figures(reader, later), Figures(510, 510));
    }
    // After a restart with the cache, whose cursor is past both lines: each counts once, when its time comes.
    {
        auto reader = home.reader(true);
        EXPECT_EQ(figures(reader, later), Figures(510, 510));
        // The same reply written again with more output counts once, with the larger figures.
        appendText(file, claudeLine("second", "2026-01-20T12:00:01Z", 0, 600));
        EXPECT_EQ(figures(reader, later), Figures(610, 610));
        EXPECT_EQ(figures(reader, at("2026-01-20T13:00:00Z")), Figures(617, 617));
        EXPECT_EQ(figures(reader, at("2026-01-20T13:00:00Z")), Figures(617, 617));
    }
    // A time past what the cache can hold is not kept, so the cache stays readable.
    appendText(file, claudeLine("far", "9999-12-31T23:30:00-01:00", 0, 1));
    home.reader(true).refresh(later, DodiPreferences());
    auto reader = home.reader(true);
    EXPECT_EQ(reader.totals().records, 3);
    EXPECT_EQ(reader.records(DodiUsageReader::recordKey("message:far")).size(), 0U);
    EXPECT_EQ(reader.refresh(later, DodiPreferences()).claude.weekTokens, 610);
}

TEST(DodiUsageReader, RecordKeysAreSHA256OfTheKeyText) {
    EXPECT_EQ(DodiUsageReader::hex(DodiUsageReader::recordKey("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    AgentHome home;
    auto reader = home.reader();
    reader.foldsOldRecords = false;
    const std::string line = claudeLine("", "2026-01-05T10:00:00Z", 1, 1);
    appendText(home.claude("p/a.jsonl"), line + line);
    reader.refresh(firstOfMarch, DodiPreferences());
    const auto file = reader.discoverClaude().files.at(0);
    EXPECT_EQ(reader.records(DodiUsageReader::recordKey("file:" + file.identity() + "|offset:0")).size(), 1U);
    EXPECT_EQ(
        reader.records(DodiUsageReader::recordKey("file:" + file.identity() + "|offset:" + std::to_string(line.size())))
            .size(),
        1U);
}

TEST(DodiUsageReader, TheSameEntryInTwoFilesIsKeptPerFileAndForgottenWithItsFile) {
    AgentHome home;
    auto reader = home.reader();
    reader.foldsOldRecords = false;
    appendText(home.claude("p/a.jsonl"), claudeLine("m", "2026-01-05T10:00:05Z", 1, 100));
    appendText(home.claude("q/b.jsonl"), claudeLine("m", "2026-01-05T10:00:03Z", 1, 120));
    reader.refresh(firstOfMarch, DodiPreferences());
    EXPECT_EQ(reader.records(DodiUsageReader::recordKey("message:m")).size(), 2U);
    EXPECT_EQ(reader.totals().records, 1);
    EXPECT_EQ(reader.totals().counts.output, 120);
    fs::remove(home.claude("q/b.jsonl"));
    reader.refresh(firstOfMarch, DodiPreferences());
    EXPECT_EQ(reader.records(DodiUsageReader::recordKey("message:m")).size(), 1U);
    EXPECT_EQ(reader.totals().counts.output, 100);
    EXPECT_EQ(reader.cursorCount(), 1U);
}

TEST(DodiUsageReader, CodexFiguresComeFromTheNewestFileOnly) {
    AgentHome home;
    auto reader = home.reader();
    const fs::path file = home.codex("2026/01/05/rollout-a.jsonl");
    appendText(file, codexLine("2026-01-05T10:00:00Z", "10", "300", "1767700000", R"(,"plan_type":"plus")"));
    appendText(file, codexLine("2026-01-05T10:01:00Z", "100.5"));
    appendText(file, codexLine("2026-01-05T10:02:00Z", "20", "0"));
    appendText(file, codexLine("2026-01-05T09:00:00Z", "30"));
    auto snapshot = reader.refresh(firstOfMarch, DodiPreferences());
    ASSERT_TRUE(snapshot.codex);
    EXPECT_EQ(snapshot.codex->usedPercent, 10);
    EXPECT_EQ(snapshot.codex->windowMinutes, 300);
    EXPECT_EQ(snapshot.codex->resetsAt, Date::fromUnix(1767700000));
    EXPECT_EQ(snapshot.codex->planType, "plus");
    EXPECT_EQ(snapshot.codex->observedAt, at("2026-01-05T10:00:00Z"));
    EXPECT_EQ(snapshot.codexSource, DodiSourceState::ready);

    // An equal time replaces; a negative reset time keeps the other figures; a string plan beats a number.
    appendText(file, codexLine("2026-01-05T10:00:00Z", "12", "60", "-5", R"(,"plan_type":4},"plan_type":"pro","x":{)"));
    snapshot = reader.refresh(firstOfMarch, DodiPreferences());
    ASSERT_TRUE(snapshot.codex);
    EXPECT_EQ(snapshot.codex->usedPercent, 12);
    EXPECT_EQ(snapshot.codex->resetsAt, std::nullopt);
    EXPECT_EQ(snapshot.codex->planType, "pro");

    // A newer second file is read instead; the first is not read while it is not first.
    const fs::path second = home.codex("2026/01/06/rollout-b.jsonl");
    appendText(second, codexLine("2026-01-06T10:00:00Z", "50"));
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(2));
    appendText(file, codexLine("2026-01-07T10:00:00Z", "90"));
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(2));
    snapshot = reader.refresh(firstOfMarch, DodiPreferences());
    EXPECT_EQ(snapshot.codex->usedPercent, 50);

    // Removing the file that gave the figures drops them.
    fs::remove(second);
    fs::remove(file);
    snapshot = reader.refresh(firstOfMarch, DodiPreferences());
    EXPECT_EQ(snapshot.codex, std::nullopt);
    EXPECT_EQ(snapshot.codexSource, DodiSourceState::missing);
}

// The cache is the reader's own file: a link put in its place (to a file the user cares about, outside our
// folder) is replaced by the new cache, and the file it led to stays exactly as it was.
TEST(DodiUsageReader, ALinkInPlaceOfTheCacheIsReplacedAndItsTargetLeftAlone) {
    AgentHome home;
    appendText(home.claude("p/a.jsonl"), claudeLine("m1", "2026-02-28T10:00:00Z", 100, 20));
    const fs::path target = home.path() / "elsewhere" / "precious.txt";
    writeText(target, "not the program's");
    ::chmod(target.c_str(), 0644);
    fs::create_directories(home.cache().parent_path());
    fs::create_symlink(target, home.cache());
    {
        auto reader = home.reader(true);
        catchUp(reader);
    }
    EXPECT_EQ(readText(target), "not the program's");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_FALSE(fs::is_symlink(home.cache()));
    ASSERT_TRUE(fs::is_regular_file(home.cache()));
    EXPECT_TRUE(parseJson(readText(home.cache())).has_value());
    // The new cache serves the next start.
    auto restarted = home.reader(true);
    restarted.refresh(firstOfMarch, DodiPreferences());
    EXPECT_EQ(restarted.openCount(), 0U);
}

TEST(DodiUsageReader, AStartRemovesTheCachesStaleTemporaryFilesOnly) {
    AgentHome home;
    const fs::path folder = home.cache().parent_path();
    writeText(folder / ".usage-cache.json.Ab12Cd", "{");
    setModifiedAgo(folder / ".usage-cache.json.Ab12Cd", 120);
    writeText(folder / ".usage-cache.json.Xy34Zw", "{"); // a save that may be running now
    writeText(folder / ".other.json.Ab12Cd", "{");
    setModifiedAgo(folder / ".other.json.Ab12Cd", 120);
    (void)home.reader(true);
    EXPECT_FALSE(fs::exists(folder / ".usage-cache.json.Ab12Cd"));
    EXPECT_TRUE(fs::exists(folder / ".usage-cache.json.Xy34Zw"));
    EXPECT_TRUE(fs::exists(folder / ".other.json.Ab12Cd"));
}
