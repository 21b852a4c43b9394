/*
 * Pins down the wording that rows, accessibility, count, number and the two reset functions
 * produce from a usage snapshot. A snapshot built by hand goes in with a locale and a time zone,
 * and two rows come out, Claude at index 0 and Codex at index 1. The source state and the presence
 * of figures together choose the texts, so several tests walk tables of both. Time is taken from
 * the snapshot's own at field, so the results do not depend on the day the tests run.
 */
#include "Dodi/DodiPresentation.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;
using namespace quillabode::DodiPresentation;

namespace {

// Locale and zone are fixed here, so decimal signs and clock times do not follow the machine that
// runs the tests.
const Formatting english{"en_US", "UTC"};
const Date presentedAt = *parseISO8601("2026-01-05T11:00:00Z");
const Date resetTime = *parseISO8601("2026-01-05T14:00:00Z");

// Codex is set to missing with no figures, so a test that needs a Codex row must fill in both
// codex and codexSource itself. hasLogs is true whatever the state; tests that need it false
// change it afterwards.
DodiUsageSnapshot claudeSnapshot(double used, std::optional<Date> resets, DodiSourceState state) {
    DodiUsageSnapshot snapshot;
    snapshot.at = presentedAt;
    snapshot.claudeSource = state;
    snapshot.codexSource = DodiSourceState::missing;
    snapshot.claude.hasLogs = true;
    snapshot.claude.usedPercent = used;
    snapshot.claude.resetsAt = resets;
    snapshot.claude.blockTokens = 120'000;
    snapshot.claude.weekTokens = 2'400'000;
    return snapshot;
}

} // namespace

// No snapshot at all is a case of its own: both rows read as loading, while the last text already
// tells what will appear there. The accessibility text is the same four parts joined by commas,
// with the two rows parted by a full stop.
TEST(DodiPresentation, RowsBeforeAnyRead) {
    const auto both = rows(std::nullopt, english);
    EXPECT_EQ(both[0], (Row{"Claude", "Reading…", "Local usage logs", "5-hour block · estimate"}));
    EXPECT_EQ(both[1], (Row{"Codex", "Reading…", "Local rate limits", "Waiting for token count"}));
    EXPECT_EQ(accessibility(std::nullopt, english), "Claude, Reading…, Local usage logs, 5-hour block · estimate. "
                                                    "Codex, Reading…, Local rate limits, Waiting for token count");
}

TEST(DodiPresentation, ClaudeEstimateAndCodexFigures) {
    auto snapshot = claudeSnapshot(37.5, resetTime, DodiSourceState::ready);
    snapshot.codex = DodiCodexUsage{42, 300, resetTime, std::nullopt, presentedAt};
    snapshot.codexSource = DodiSourceState::ready;
    const auto both = rows(snapshot, english);
    // The expected text is built with reset itself, because its exact form depends on locale data.
    // ResetTexts checks that function separately.
    const std::string claudeReset = reset(resetTime, english);
    EXPECT_EQ(both[0], (Row{"Claude", "62.5% left · estimate", "5h 120k · week 2.4M tokens",
                            "37.5% used · reset ≈" + claudeReset}));
    EXPECT_EQ(both[1], (Row{"Codex", "58% left", "42% used · 58% left", "300 min · reset " + claudeReset}));
    EXPECT_EQ(accessibility(snapshot, english),
              "Claude, 62.5% left · estimate, 5h 120k · week 2.4M tokens, 37.5% used · reset ≈" + claudeReset +
                  ". Codex, 58% left, 42% used · 58% left, 300 min · reset " + claudeReset);

    // What is left is held between 0 and 100: 120 used gives 0 left, not -20. The used figure is
    // not held back and still says 120%. Without a reset time the window text says that no block
    // is active.
    EXPECT_EQ(rows(claudeSnapshot(120, std::nullopt, DodiSourceState::ready), english)[0].value, "0% left · estimate");
    EXPECT_EQ(rows(claudeSnapshot(120, std::nullopt, DodiSourceState::ready), english)[0].window,
              "120% used · no active block");
    // At -5 used, 100 - (-5) would be 105, so the upper bound applies. The state is missing here,
    // yet hasLogs is true, and that is enough for the estimate to show.
    EXPECT_EQ(rows(claudeSnapshot(-5, std::nullopt, DodiSourceState::missing), english)[0].value,
              "100% left · estimate");
}

TEST(DodiPresentation, EveryClaudeSourceState) {
    const std::string window = "37.5% used · reset ≈" + reset(resetTime, english);
    struct Case {
        DodiSourceState state;
        bool hasLogs;
        Row row;
    };
    // A partial or unreadable source keeps its window text when there are figures, but loading
    // hides the window even then. With a ready source it is hasLogs that decides, so ready without
    // logs reads just like missing.
    const Case cases[] = {
        {DodiSourceState::partial, true, {"Claude", "Partial logs", "Read .claude/projects", window}},
        {DodiSourceState::partial,
         false,
         {"Claude", "Partial logs", "Read .claude/projects", "5-hour block · estimate"}},
        {DodiSourceState::unreadable, true, {"Claude", "Logs unavailable", "Read .claude/projects", window}},
        {DodiSourceState::loading, true, {"Claude", "Reading…", "Reading local history…", "5-hour block · estimate"}},
        {DodiSourceState::ready,
         false,
         {"Claude", "No usage logs", "Use Claude Code to log usage", "5-hour block · estimate"}},
        {DodiSourceState::missing,
         false,
         {"Claude", "No usage logs", "Use Claude Code to log usage", "5-hour block · estimate"}},
    };
    for (const auto& c : cases) {
        auto snapshot = claudeSnapshot(37.5, resetTime, c.state);
        snapshot.claude.hasLogs = c.hasLogs;
        // The state and the flag are printed on failure, since two rows of the table share the
        // state partial and differ only in hasLogs.
        EXPECT_EQ(rows(snapshot, english)[0], c.row) << toString(c.state) << c.hasLogs;
    }
}

TEST(DodiPresentation, EveryCodexSourceStateAndExpiry) {
    const std::string window = "300 min · reset " + reset(resetTime, english);
    // A fresh snapshot per row: GCC 12 takes an optional emptied and refilled in a loop for uninitialised.
    const auto codexSnapshot = [](DodiSourceState state, std::optional<DodiCodexUsage> codex) {
        DodiUsageSnapshot snapshot;
        snapshot.at = presentedAt;
        snapshot.codexSource = state;
        snapshot.codex = std::move(codex);
        return snapshot;
    };
    // In order: percent used, window length in minutes, reset time, no plan, and the time of
    // observation.
    const DodiCodexUsage usage{42, 300, resetTime, std::nullopt, presentedAt};
    struct Case {
        DodiSourceState state;
        Row without;
        Row with;
    };
    const std::string used = "42% used · 58% left";
    // Figures always bring back the window text, but the other two depend on the state. Unreadable
    // and partial keep both the warning and the folder, loading keeps only its value, and ready or
    // missing show the figures in full.
    const Case cases[] = {
        {DodiSourceState::unreadable,
         {"Codex", "Logs unavailable", "Read .codex/sessions", "Waiting for token count"},
         {"Codex", "Logs unavailable", "Read .codex/sessions", window}},
        {DodiSourceState::partial,
         {"Codex", "Partial log", "Read .codex/sessions", "Waiting for token count"},
         {"Codex", "Partial log", "Read .codex/sessions", window}},
        {DodiSourceState::loading,
         {"Codex", "Reading…", "Use Codex to record a limit", "Waiting for token count"},
         {"Codex", "Reading…", used, window}},
        {DodiSourceState::ready,
         {"Codex", "No limit logged", "Use Codex to record a limit", "Waiting for token count"},
         {"Codex", "58% left", used, window}},
        {DodiSourceState::missing,
         {"Codex", "No limit logged", "Use Codex to record a limit", "Waiting for token count"},
         {"Codex", "58% left", used, window}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows(codexSnapshot(c.state, std::nullopt), english)[1], c.without) << toString(c.state);
        EXPECT_EQ(rows(codexSnapshot(c.state, usage), english)[1], c.with) << toString(c.state);
    }
    auto snapshot = codexSnapshot(DodiSourceState::ready, usage);
    // The reset moment itself already counts as expired, and one second earlier the old figure
    // still holds. A change from "at or after" to "after" would break the first of these two
    // checks.
    snapshot.at = resetTime;
    EXPECT_EQ(rows(snapshot, english)[1].value, "Awaiting update");
    snapshot.at = resetTime - 1;
    EXPECT_EQ(rows(snapshot, english)[1].value, "58% left");
    // Without a reset time the figure is still shown, and only the reset part says Unavailable.
    // Percentages are rounded to three decimals: 12.34567 gives 12.346, and 100 - 12.34567 =
    // 87.65433 gives 87.654.
    snapshot.codex->resetsAt.reset();
    snapshot.codex->usedPercent = 12.34567;
    EXPECT_EQ(rows(snapshot, english)[1],
              (Row{"Codex", "87.654% left", "12.346% used · 87.654% left", "300 min · reset Unavailable"}));
}

TEST(DodiPresentation, OnlyLogsThatCouldNotBeReadWholeNeedAttention) {
    const DodiSourceState states[] = {DodiSourceState::ready, DodiSourceState::missing, DodiSourceState::unreadable,
                                      DodiSourceState::loading, DodiSourceState::partial};
    for (const auto state : states) {
        // Missing logs and a read in progress are normal conditions, so they must not raise the
        // flag. The result has to be the same with and without figures, which the inner loop
        // checks for both rows.
        const bool expected = state == DodiSourceState::unreadable || state == DodiSourceState::partial;
        for (const bool figures : {false, true}) {
            auto snapshot = claudeSnapshot(37.5, resetTime, state);
            snapshot.claude.hasLogs = figures;
            snapshot.codexSource = state;
            if (figures) snapshot.codex = DodiCodexUsage{42, 300, resetTime, std::nullopt, presentedAt};
            const auto both = rows(snapshot, english);
            EXPECT_EQ(both[0].needsAttention(), expected) << toString(state) << figures;
            EXPECT_EQ(both[1].needsAttention(), expected) << toString(state) << figures;
        }
    }
    EXPECT_FALSE(rows(std::nullopt, english)[0].needsAttention());
    EXPECT_FALSE(rows(std::nullopt, english)[1].needsAttention());
}

TEST(DodiPresentation, CountsAndNumbers) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // Below 10 units one decimal is kept and a zero decimal is dropped; from 10 units on there is
    // none, so 12'345'678 is 12M. Ties go to the even digit: 1'250 is 1.25k and becomes 1.2k.
    // 9'999'999 is still under 10M, but rounds up to 10.0 and prints as 10M.
    for (const Case c :
         {Case{999, "999"}, Case{1'000, "1k"}, Case{1'500, "1.5k"}, Case{-1'500, "-1.5k"}, Case{15'000, "15k"},
          Case{1'234'567, "1.2M"}, Case{12'345'678, "12M"}, Case{3'000'000'000, "3B"}, Case{1'250, "1.2k"},
          Case{1'350, "1.4k"}, Case{0, "0"}, Case{9'999'999, "10M"}}) {
        EXPECT_EQ(count(c.value, "en_US"), c.text) << c.value;
    }
    EXPECT_EQ(count(1'500, "de_DE"), "1,5k");
    // Digits are not grouped in thousands. The next two values are exact in binary, so they are
    // true ties: 2.5 goes to 2 and 0.125 to 0.12, written with a comma in German.
    EXPECT_EQ(number(1234567.891, 1, "en_US"), "1234567.9");
    EXPECT_EQ(number(2.5, 0, "en_US"), "2");
    EXPECT_EQ(number(0.125, 2, "de_DE"), "0,12");
}

TEST(DodiPresentation, ResetTexts) {
    EXPECT_EQ(reset(std::nullopt, english), "Unavailable");
    EXPECT_EQ(shortReset(std::nullopt, english), "Unavailable");
    const std::string english5 = reset(resetTime, english);
    // Only parts of the text are searched for, so the rest may follow the locale data. 14:00 UTC
    // must read 2:00 in English, 15:00 in Berlin in winter (+1) and 19:30 in Kolkata (+5:30).
    EXPECT_NE(english5.find("Jan"), std::string::npos) << english5;
    EXPECT_NE(english5.find("2:00"), std::string::npos) << english5;
    const std::string german = reset(resetTime, Formatting{"de_DE", "Europe/Berlin"});
    EXPECT_NE(german.find("15:00"), std::string::npos) << german;
    EXPECT_NE(shortReset(resetTime, Formatting{"de_DE", "Asia/Kolkata"}).find("19:30"), std::string::npos);
}
