/*
 * Checks how log entries become the Claude figures: five-hour blocks, the sum of the week and the
 * percentage of a budget. Entries are written to a log in a temporary home, a reader for a chosen
 * time zone refreshes at a chosen moment, and the result is compared with times worked out in UTC.
 * Hours and weeks begin by the local clock, whereas the length of a block is counted in real time.
 * The later tests cover old records that are folded into hours, exact figures from a separate
 * file, and a change of the system zone.
 */
#include "DodiLogFixtures.hpp"

#include "Dodi/DodiUsageReader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

using namespace quillabode;
using namespace quillabode::testing;
namespace fs = std::filesystem;

namespace {

// Claude entries of `tokens` output tokens at the given times, in one log.
DodiClaudeUsage estimate(const std::vector<std::pair<std::string, long long>>& entries, const std::string& now,
                         const char* zone = "UTC", DodiPreferences preferences = DodiPreferences()) {
    AgentHome home;
    int n = 0;
    for (const auto& [time, tokens] : entries) {
        // Each entry gets its own message id, or entries would be merged as one message. The two
        // values of 1000 do not show up in the sums: an entry of 100 tokens gives a block of
        // exactly 100.
        appendText(home.claude("p/a.jsonl"), claudeLine("m" + std::to_string(n++), time, 0, tokens, 1000, 1000));
    }
    auto reader = home.reader(false, zone);
    return reader.refresh(at(now), preferences).claude;
}

} // namespace

TEST(DodiUsageEstimate, NoLogsNoFigures) {
    AgentHome home;
    auto reader = home.reader();
    const auto snapshot = reader.refresh(at("2026-01-05T11:00:00Z"), DodiPreferences());
    EXPECT_EQ(snapshot.claude, DodiClaudeUsage::empty());
    EXPECT_EQ(snapshot.claudeSource, DodiSourceState::missing);
    EXPECT_EQ(snapshot.codexSource, DodiSourceState::missing);
    EXPECT_FALSE(snapshot.isLoading);
}

TEST(DodiUsageEstimate, FiveHourBlocksChainFromTheFirstActivity) {
    // The block starts at the full hour before the first entry, so 09:40 gives 09:00 and a reset
    // at 14:00.
    auto usage = estimate({{"2026-01-05T09:40:00Z", 100}}, "2026-01-05T11:00:00Z");
    EXPECT_EQ(usage.blockStart, at("2026-01-05T09:00:00Z"));
    EXPECT_EQ(usage.resetsAt, at("2026-01-05T14:00:00Z"));
    EXPECT_EQ(usage.blockTokens, 100);
    EXPECT_TRUE(usage.hasLogs);
    EXPECT_EQ(usage.weekUsedPercent, std::nullopt);

    // 13:59 is still inside the block from 09:00 to 14:00, so it adds to it: 100 + 10 = 110.
    usage = estimate({{"2026-01-05T09:40:00Z", 100}, {"2026-01-05T13:59:00Z", 10}}, "2026-01-05T13:59:30Z");
    EXPECT_EQ(usage.blockStart, at("2026-01-05T09:00:00Z"));
    EXPECT_EQ(usage.blockTokens, 110);

    // 14:10 is past the reset and opens a new block at 14:00. That block holds just the 10 new
    // tokens, while the week keeps both entries.
    usage = estimate({{"2026-01-05T09:40:00Z", 100}, {"2026-01-05T14:10:00Z", 10}}, "2026-01-05T14:20:00Z");
    EXPECT_EQ(usage.blockStart, at("2026-01-05T14:00:00Z"));
    EXPECT_EQ(usage.blockTokens, 10);
    EXPECT_EQ(usage.weekTokens, 110);

    // The end does not belong to the block: at exactly 14:00 there is no active block and its
    // figures are zero, but the week still counts the 100.
    usage = estimate({{"2026-01-05T09:40:00Z", 100}}, "2026-01-05T14:00:00Z");
    EXPECT_EQ(usage.blockStart, std::nullopt);
    EXPECT_EQ(usage.resetsAt, std::nullopt);
    EXPECT_EQ(usage.blockTokens, 0);
    EXPECT_EQ(usage.usedPercent, 0);
    EXPECT_EQ(usage.weekTokens, 100);

    // An entry from the future counts nowhere and alone does not make logs.
    usage = estimate({{"2026-01-05T11:01:00Z", 100}}, "2026-01-05T11:00:00Z");
    EXPECT_EQ(usage, DodiClaudeUsage::empty());
}

TEST(DodiUsageEstimate, ABlockFromSundayCountsOnMondayButNotInTheWeek) {
    // 2026-01-05 is a Monday.
    const auto usage = estimate({{"2026-01-04T23:10:00Z", 70}, {"2026-01-05T01:00:00Z", 5}}, "2026-01-05T03:00:00Z");
    EXPECT_EQ(usage.blockStart, at("2026-01-04T23:00:00Z"));
    EXPECT_EQ(usage.blockTokens, 75);
    EXPECT_EQ(usage.weekTokens, 5);
}

TEST(DodiUsageEstimate, BudgetsAndPercentages) {
    // 110'000 tokens at 250% mean a default budget of 44'000 per block. The percentage may pass
    // 100 here.
    auto usage = estimate({{"2026-01-05T09:40:00Z", 110'000}}, "2026-01-05T10:00:00Z");
    EXPECT_EQ(usage.usedPercent, 250);
    // The same tokens at 50% mean a budget of 220'000 for this plan.
    DodiPreferences preferences(DodiPlan::max5x, 0);
    usage = estimate({{"2026-01-05T09:40:00Z", 110'000}}, "2026-01-05T10:00:00Z", "UTC", preferences);
    EXPECT_EQ(usage.usedPercent, 50);
    // A budget of 5'000'000'000 would make 10'000'000 tokens 0.2%. The expected 1% is what a
    // budget of 1'000'000'000 gives.
    preferences.setCustomBudget(5'000'000'000);
    usage = estimate({{"2026-01-05T09:40:00Z", 10'000'000}}, "2026-01-05T10:00:00Z", "UTC", preferences);
    EXPECT_EQ(usage.usedPercent, 1);
    // Sums saturate instead of overflowing.
    const long long huge = std::numeric_limits<long long>::max() - 5;
    usage = estimate({{"2026-01-05T09:40:00Z", huge}, {"2026-01-05T09:41:00Z", huge}}, "2026-01-05T10:00:00Z");
    EXPECT_EQ(usage.blockTokens, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(usage.weekTokens, std::numeric_limits<std::int64_t>::max());
}

TEST(DodiUsageEstimate, HoursAndWeeksInTheLocalZone) {
    // Kolkata hours start at half past in UTC.
    auto usage = estimate({{"2026-01-05T04:10:00Z", 1}}, "2026-01-05T05:00:00Z", "Asia/Kolkata");
    // 04:10 UTC is 09:40 in Kolkata; the local hour began at 09:00, which is 03:30 UTC. Rounding
    // in UTC would give 04:00.
    EXPECT_EQ(usage.blockStart, at("2026-01-05T03:30:00Z"));
    // Lord Howe in summer (+11) and winter (+10:30).
    usage = estimate({{"2026-01-05T04:10:00Z", 1}}, "2026-01-05T05:00:00Z", "Australia/Lord_Howe");
    EXPECT_EQ(usage.blockStart, at("2026-01-05T04:00:00Z"));
    // In winter 02:10 UTC is 12:40 local time, and 12:00 local is 01:30 UTC. The offset has to be
    // the one in force at the entry's date.
    usage = estimate({{"2026-06-10T02:10:00Z", 1}}, "2026-06-10T03:00:00Z", "Australia/Lord_Howe");
    EXPECT_EQ(usage.blockStart, at("2026-06-10T01:30:00Z"));

    // Gives the moment at which the local Monday of that week began, to be compared in UTC.
    const auto week = [](const char* zone, const char* now) {
        return DodiUsageCalendar::startOfWeek(*TimeZone::named(zone), at(now));
    };
    // Berlin across the spring change on Sunday 2026-03-29.
    EXPECT_EQ(week("Europe/Berlin", "2026-03-29T12:00:00Z"), at("2026-03-22T23:00:00Z"));
    // Already 03:00 on Monday in Berlin. Midnight was in summer time (+2), hence 22:00 UTC on
    // Sunday.
    EXPECT_EQ(week("Europe/Berlin", "2026-03-30T01:00:00Z"), at("2026-03-29T22:00:00Z"));
    // Autumn change on Sunday 2026-10-25: the Monday after starts at 00:00 CET.
    EXPECT_EQ(week("Europe/Berlin", "2026-10-26T00:00:00Z"), at("2026-10-25T23:00:00Z"));
    // It is Sunday in winter time, but the week began on 19 October in summer time. Midnight must
    // use that older offset, which gives 22:00 UTC and not 23:00.
    EXPECT_EQ(week("Europe/Berlin", "2026-10-25T12:00:00Z"), at("2026-10-18T22:00:00Z"));
    // One minute before local midnight the old week still holds. At 18:30 UTC the new one begins,
    // and its first moment belongs to it.
    EXPECT_EQ(week("Asia/Kolkata", "2026-01-04T18:29:00Z"), at("2025-12-28T18:30:00Z"));
    EXPECT_EQ(week("Asia/Kolkata", "2026-01-04T18:30:00Z"), at("2026-01-04T18:30:00Z"));
    // Lord Howe's half-hour change back, on Sunday 2026-04-05.
    EXPECT_EQ(week("Australia/Lord_Howe", "2026-04-06T00:00:00Z"), at("2026-04-05T13:30:00Z"));
    // The week began on 30 March at +11, so its midnight is 13:00 UTC, although the offset at the
    // given moment is already +10:30.
    EXPECT_EQ(week("Australia/Lord_Howe", "2026-04-05T12:00:00Z"), at("2026-03-29T13:00:00Z"));

    // A block across Berlin's lost hour stays five real hours long.
    usage = estimate({{"2026-03-29T00:30:00Z", 1}}, "2026-03-29T04:59:00Z", "Europe/Berlin");
    // 00:30 UTC is 01:30 in Berlin, so the block starts at 01:00 local time. It ends at 05:00 UTC,
    // which the clock there shows as 07:00, six hours later by the dial.
    EXPECT_EQ(usage.blockStart, at("2026-03-29T00:00:00Z"));
    EXPECT_EQ(usage.resetsAt, at("2026-03-29T05:00:00Z"));
}

TEST(DodiUsageEstimate, OldRecordsFoldIntoHoursThatKeepTheBlockChain) {
    // Per zone: an entry 30 seconds before the cutoff, one exactly on it, and the full local hour
    // into which the first must fold.
    for (const auto& [zone, before, edge, hour] :
         std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
             {"UTC", "2026-01-04T18:59:30Z", "2026-01-04T19:00:00Z", "2026-01-04T18:00:00Z"},
             {"Asia/Kolkata", "2026-01-04T13:29:30Z", "2026-01-04T13:30:00Z", "2026-01-04T12:30:00Z"}}) {
        AgentHome home;
        appendText(home.claude("p/a.jsonl"), claudeLine("a", before, 0, 5) + claudeLine("b", edge, 0, 7));
        auto reader = home.reader(false, zone);
        // Monday 10:00 local; the cutoff is Sunday 19:00 local.
        const Date now = DodiUsageCalendar::startOfWeek(*TimeZone::named(zone), at("2026-01-07T00:00:00Z")) + 36'000;
        const auto usage = reader.refresh(now, DodiPreferences()).claude;
        // Hours are kept by log path, so the path is taken as the reader itself finds it.
        const auto path = reader.discoverClaude().files.at(0).path;
        EXPECT_EQ(reader.historicalHours(path),
                  (std::set<std::int64_t>{static_cast<std::int64_t>(at(hour).unixSeconds())}))
            << zone;
        // The folded record is gone and just its hour remains, while the one exactly on the cutoff
        // is kept as a record.
        EXPECT_TRUE(reader.records(DodiUsageReader::recordKey("message:a")).empty()) << zone;
        EXPECT_EQ(reader.records(DodiUsageReader::recordKey("message:b")).size(), 1U) << zone;
        EXPECT_TRUE(usage.hasLogs);
        // Both entries are from Sunday, before the week began, so they add nothing to it although
        // they count as logs.
        EXPECT_EQ(usage.weekTokens, 0) << zone;
    }
}

TEST(DodiUsageEstimate, ExactFiguresTakeOverWhenCurrent) {
    AgentHome home;
    std::string logs;
    // The log is made larger than 9 MiB so that the first refresh ends before all of it is read,
    // which the check of isLoading relies on.
    for (int i = 0; logs.size() < 9 * 1'048'576; ++i)
        logs += claudeLine("m" + std::to_string(i), "2026-01-05T09:00:00Z", 1, 1);
    appendText(home.claude("p/a.jsonl"), logs);
    const Date now = at("2026-01-05T10:00:00Z");
    auto reader = home.reader();
    // The window in this file resets 600 seconds after the first refresh, so the figure of 42 is
    // current at that moment.
    writeText(reader.rateLimitsURL, R"({"saved_at":1,"five_hour":{"used_percentage":42,"resets_at":)" +
                                        std::to_string(static_cast<long long>(now.unixSeconds()) + 600) + "}}");
    auto snapshot = reader.refresh(now, DodiPreferences());
    EXPECT_TRUE(snapshot.isLoading);
    // The exact figure is enough for ready, even while the logs are still being read.
    EXPECT_EQ(snapshot.claudeSource, DodiSourceState::ready);
    EXPECT_TRUE(snapshot.claude.isExact());
    EXPECT_EQ(snapshot.claude.usedPercent, 42);
    // Once its window has reset the file is stale, and the estimate shows.
    snapshot = reader.refresh(now + 600, DodiPreferences());
    // The second refresh falls exactly on resets_at, and that moment already counts as past.
    EXPECT_FALSE(snapshot.claude.isExact());
    EXPECT_EQ(snapshot.claudeSource, DodiSourceState::ready);
    EXPECT_GT(snapshot.claude.blockTokens, 0);
}

TEST(DodiUsageEstimate, TheReaderFollowsTheSystemTimeZoneAsItChanges) {
    AgentHome home;
    appendText(home.claude("p/a.jsonl"), claudeLine("a", "2026-01-05T09:40:00Z", 0, 5));
    const char* old = std::getenv("TZ");
    // Copied before the variable is changed, because setenv may make the pointer from getenv
    // invalid.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    DodiUsageReader reader(home.path(), std::nullopt, DodiUsageCalendar::current());
    EXPECT_EQ(reader.refresh(at("2026-01-05T10:00:00Z"), DodiPreferences()).claude.blockStart,
              at("2026-01-05T09:00:00Z"));
    ::setenv("TZ", "Asia/Kolkata", 1);
    // The same reader must now use the new zone: 09:40 UTC is 15:10 in Kolkata, and 15:00 there is
    // 09:30 UTC.
    EXPECT_EQ(reader.refresh(at("2026-01-05T10:00:00Z"), DodiPreferences()).claude.blockStart,
              at("2026-01-05T09:30:00Z"));
    // The variable belongs to the whole process, so it is put back, or removed if it was not set,
    // to keep later tests in their own zone.
    if (saved) {
        ::setenv("TZ", saved->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
}
