/*
 * Checks the usage figures from the JSON text they are decoded from to the digits a gauge shows,
 * with every time supplied by the tests. Text becomes preferences or one agent's figures, a
 * snapshot holds the figures of both agents with the state of each source, and the gauge is built
 * from that snapshot. Malformed input is expected to give an empty optional, while a few unusable
 * parts fall back to a default. The tests share only a constant time and two text builders, so
 * they can run in any order.
 */
#include "Dodi/DodiClaudeUsage.hpp"
#include "Dodi/DodiCodexUsage.hpp"
#include "Dodi/DodiGauge.hpp"
#include "Dodi/DodiPreferences.hpp"
#include "Dodi/DodiProvider.hpp"
#include "Dodi/DodiUsageSnapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;

namespace {

const Date newYear = Date::fromUnix(1'767'225'600); // 2026-01-01 00:00:00 UTC

// Both arguments are pasted in as raw JSON, so a caller can pass null or a value of the wrong
// type. An empty sevenDay leaves the key out altogether, which is a different case from passing
// "null".
std::string rateLimits(const std::string& fiveHour, const std::string& sevenDay = "") {
    std::string text = R"({"saved_at":1,"five_hour":)" + fiveHour;
    if (!sevenDay.empty()) text += R"(,"seven_day":)" + sevenDay;
    return text + "}";
}

// The percentage is raw JSON text, so a quoted number can be tested too. resetsIn counts seconds
// from newYear: 60 writes 1767225660.000000, and zero or less gives a reset that is no longer
// ahead.
std::string fiveHour(const std::string& used, double resetsIn) {
    return R"({"used_percentage":)" + used + R"(,"resets_at":)" + std::to_string(newYear.unixSeconds() + resetsIn) +
           "}";
}

} // namespace

TEST(DodiProvider, LogFoldersLieUnderTheHomeFolder) {
    // The trailing slash matters here, because std::filesystem::path compares a path with it and
    // one without it as unequal.
    EXPECT_EQ(logFolderURL(DodiProvider::claude, "/home/u"), std::filesystem::path("/home/u/.claude/projects/"));
    EXPECT_EQ(logFolderURL(DodiProvider::codex, "/home/u"), std::filesystem::path("/home/u/.codex/sessions/"));
    EXPECT_EQ(dodiProviderFromString("codex"), DodiProvider::codex);
    // The lookup is case-sensitive, and an unknown name gives no provider instead of a default
    // one.
    EXPECT_EQ(dodiProviderFromString("Codex"), std::nullopt);
}

TEST(DodiPreferences, DecodingDerivesTheCustomFlagAndRefusesBadValues) {
    // 220000 is the max5x default, so with no flag in the text the budget counts as not custom.
    // The unknown key is ignored.
    auto decoded = DodiPreferences::decode(R"({"plan":"max5x","fiveHourBudget":220000,"extra":1})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, DodiPreferences(DodiPlan::max5x, std::nullopt));
    EXPECT_FALSE(decoded->usesCustomBudget);
    // The same plan with 100000 differs from its default of 220000, so the missing flag is derived
    // as true.
    decoded = DodiPreferences::decode(R"({"plan":"max5x","fiveHourBudget":100000})");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->usesCustomBudget);
    decoded = DodiPreferences::decode(R"({"plan":"pro","fiveHourBudget":44000,"usesCustomBudget":true})");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->usesCustomBudget);

    // One bad or missing field refuses the whole text; no field is filled in from a default. The
    // fraction 1.5 is refused, not rounded, and the flag must be a real boolean.
    for (const char* bad : {R"({"plan":"ultra","fiveHourBudget":1})", R"({"plan":"pro"})", R"({"fiveHourBudget":1})",
                            R"({"plan":"pro","fiveHourBudget":"1"})", R"({"plan":"pro","fiveHourBudget":1.5})",
                            R"({"plan":"pro","fiveHourBudget":1,"usesCustomBudget":1})", "[]", "not json"}) {
        EXPECT_EQ(DodiPreferences::decode(bad), std::nullopt) << bad;
    }
}

TEST(DodiPreferences, EncodingKeepsItsKeyOrderAndRoundTrips) {
    const DodiPreferences value(DodiPlan::max20x, 5);
    EXPECT_EQ(value.encoded(), R"({"plan":"max20x","fiveHourBudget":5,"usesCustomBudget":true})");
    EXPECT_EQ(DodiPreferences::decode(value.encoded()), value);
}

TEST(DodiPreferences, NormalizedAndPlanChanges) {
    struct Case {
        std::int64_t budget;
        bool custom;
        std::int64_t expected;
        bool expectedCustom;
    };
    // A budget of zero or less returns to the plan's default and clears the flag. One above
    // 1,000,000,000 is cut to that limit and stays custom, and 1 is already acceptable.
    for (const Case c : {Case{0, true, 220'000, false}, Case{-5, true, 220'000, false},
                         Case{2'000'000'000, true, 1'000'000'000, true}, Case{1, true, 1, true}}) {
        DodiPreferences value(DodiPlan::max5x, c.budget);
        value.usesCustomBudget = c.custom;
        const auto normal = value.normalized();
        EXPECT_EQ(normal.fiveHourBudget, c.expected) << c.budget;
        EXPECT_EQ(normal.usesCustomBudget, c.expectedCustom) << c.budget;
    }

    DodiPreferences plain;
    plain.selectPlan(DodiPlan::max20x);
    EXPECT_EQ(plain, DodiPreferences(DodiPlan::max20x, std::nullopt));
    // A custom budget survives a change of plan, unlike the plain one above, which moves to the
    // new plan's default. Only the reset gives it up.
    DodiPreferences custom(DodiPlan::pro, 50'000);
    custom.selectPlan(DodiPlan::max20x);
    EXPECT_EQ(custom.fiveHourBudget, 50'000);
    EXPECT_TRUE(custom.usesCustomBudget);
    custom.resetToPlanDefault();
    EXPECT_EQ(custom, DodiPreferences(DodiPlan::max20x, std::nullopt));
    custom.setCustomBudget(880'000);
    EXPECT_TRUE(custom.usesCustomBudget);
}

TEST(DodiClaudeUsage, ExactFiguresComeOnlyFromACurrentWellFormedFile) {
    // 100 is the highest percentage accepted. With no weekly part, the week reads 0 and the
    // five-hour figures still stand.
    auto exact = DodiClaudeUsage::exact(rateLimits(fiveHour("100", 60)), newYear);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->leftPercent(), 0);
    EXPECT_TRUE(exact->isExact());
    EXPECT_EQ(exact->weekUsedPercent, 0);
    // The start is derived by going back five hours from the reset: newYear + 60 gives newYear -
    // 17,940.
    EXPECT_EQ(*exact->resetsAt - *exact->blockStart, 18'000);
    EXPECT_EQ(*exact->resetsAt, newYear + 60);
    EXPECT_TRUE(exact->hasLogs);

    exact = DodiClaudeUsage::exact(rateLimits(fiveHour("37.5", 3600), R"({"used_percentage":12.5})"), newYear);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->usedPercent, 37.5);
    EXPECT_EQ(exact->weekUsedPercent, 12.5);

    // A bad weekly part costs only the weekly figure. 130 becomes 0 and is not clamped to 100.
    for (const std::string& weekly : {std::string("null"), std::string(R"({"used_percentage":130})"),
                                      std::string(R"({"used_percentage":"5"})"), std::string("[1]")}) {
        exact = DodiClaudeUsage::exact(rateLimits(fiveHour("1", 60), weekly), newYear);
        ASSERT_TRUE(exact) << weekly;
        EXPECT_EQ(exact->weekUsedPercent, 0) << weekly;
    }

    // The five-hour part is required: a percentage from 0 to 100 and a reset strictly after now,
    // both as numbers. A reset exactly at now is already refused, and so is 1e400, which is beyond
    // the range of a double.
    const std::string refused[] = {
        rateLimits(fiveHour("100.5", 60)),
        rateLimits(fiveHour("-1", 60)),
        rateLimits(fiveHour(R"("50")", 60)),
        rateLimits(fiveHour("50", 0)),
        rateLimits(fiveHour("50", -1)),
        rateLimits(R"({"used_percentage":50})"),
        rateLimits(R"({"used_percentage":50,"resets_at":"1999999999"})"),
        rateLimits(R"({"used_percentage":50,"resets_at":1e400})"),
        rateLimits("null"),
        "42",
        R"("text")",
        "{",
        "",
    };
    for (const auto& text : refused)
        EXPECT_EQ(DodiClaudeUsage::exact(text, newYear), std::nullopt) << text;
    // A reset time far in the future is kept as a number, never as an overflowing duration.
    EXPECT_TRUE(DodiClaudeUsage::exact(rateLimits(R"({"used_percentage":1,"resets_at":1e300})"), newYear));
}

TEST(DodiUsageSnapshot, UpdatedLine) {
    DodiUsageSnapshot snapshot;
    snapshot.at = newYear;
    struct Case {
        double elapsed;
        const char* text;
    };
    // Minutes and hours are rounded down: 3,599 s is 59 min, and 90,000 s is 25 h because there is
    // no unit for days. A negative or NaN age reads as just now.
    for (const Case c : {Case{-5, "Updated just now"}, Case{59.9, "Updated just now"}, Case{NAN, "Updated just now"},
                         Case{60, "Updated 1 min ago"}, Case{3'599, "Updated 59 min ago"},
                         Case{3'600, "Updated 1 h ago"}, Case{90'000, "Updated 25 h ago"}}) {
        EXPECT_EQ(snapshot.updatedDescription(newYear + c.elapsed), c.text) << c.elapsed;
    }
}

TEST(DodiUsageSnapshot, TheGaugeFollowsTheMostUsedReadyAgent) {
    DodiUsageSnapshot snapshot;
    snapshot.at = newYear;
    snapshot.codexSource = DodiSourceState::ready;
    snapshot.claudeSource = DodiSourceState::ready;
    // Both agents stand at 40 percent used, and the tie goes to Codex.
    snapshot.codex = DodiCodexUsage{40, 300, newYear + 60, std::nullopt, newYear - 10};
    snapshot.claude.hasLogs = true;
    snapshot.claude.usedPercent = 40;
    EXPECT_EQ(snapshot.mostUsedProvider(), DodiProvider::codex);
    snapshot.claude.usedPercent = 40.1;
    EXPECT_EQ(snapshot.mostUsedProvider(), DodiProvider::claude);
    EXPECT_NEAR(*snapshot.displayLeftPercent(), 59.9, 1e-9);
    // The digits are cut, not rounded: 59.9 left shows 59.
    EXPECT_EQ(DodiGauge(snapshot).digits, 59);

    // Stale Codex figures are judged at the snapshot's own time.
    snapshot.claude.usedPercent = 10;
    // A reset equal to the snapshot's time has already passed, so Claude leads with 10 although
    // Codex still holds 40.
    snapshot.codex->resetsAt = newYear;
    EXPECT_EQ(snapshot.mostUsedProvider(), DodiProvider::claude);
    // With Codex expired and Claude not ready, no agent is left to follow, and the gauge equals a
    // default one.
    for (auto state : {DodiSourceState::partial, DodiSourceState::loading}) {
        snapshot.claudeSource = state;
        EXPECT_EQ(snapshot.mostUsedProvider(), std::nullopt);
        EXPECT_EQ(DodiGauge(snapshot), DodiGauge());
    }
    // One second later than the snapshot is enough to make the Codex figures current again, while
    // Claude is still loading.
    snapshot.codex->resetsAt = newYear + 1;
    EXPECT_EQ(snapshot.mostUsedProvider(), DodiProvider::codex);
    snapshot.codex->usedPercent = NAN;
    EXPECT_EQ(snapshot.mostUsedProvider(), std::nullopt);
}

TEST(DodiUsageSnapshot, JsonLeavesOutAbsentFigures) {
    DodiUsageSnapshot snapshot;
    snapshot.at = Date{10};
    // Absent figures lose their key instead of being written as null. The exact text also fixes
    // the key order and the decimal in 10.0.
    EXPECT_EQ(snapshot.toJson().dump(),
              R"({"at":10.0,"claude":{"blockTokens":0,"weekTokens":0,"usedPercent":0.0,"hasLogs":false},)"
              R"("isLoading":false,"codexSource":"missing","claudeSource":"missing"})");
    const DodiCodexUsage codex{7, 300, std::nullopt, std::string("plus"), Date{5}};
    // The missing reset time must survive the trip through text, so its absence alone is no reason
    // to refuse. The two keys on the next line are not enough for a value.
    EXPECT_EQ(DodiCodexUsage::fromJson(Json::parse(codex.toJson().dump())), codex);
    EXPECT_EQ(DodiCodexUsage::fromJson(Json::parse(R"({"usedPercent":1,"windowMinutes":2})")), std::nullopt);
}

TEST(DodiUsagePercentLeft, IsClampedAndNotANumberIsFull) {
    DodiClaudeUsage claude;
    DodiCodexUsage codex;
    // What is left is 100 minus what is used, held between 0 and 100: 120 gives 0 and -5 gives
    // 100. NaN needs its own answer because it fails ordered comparisons.
    for (auto [used, left] : {std::pair{120.0, 0.0}, {-5.0, 100.0}, {37.5, 62.5}, {NAN, 100.0}}) {
        claude.usedPercent = used;
        codex.usedPercent = used;
        EXPECT_EQ(claude.leftPercent(), left) << used;
        EXPECT_EQ(codex.leftPercent(), left) << used;
    }
}
