/*
 * Checks the text form of the usage cache in both directions, without touching a file. Decoding is
 * all or nothing: a valid cache is damaged in one place at a time and must then be refused as a
 * whole. Encoding is checked by building a state, writing it and comparing what the decoder reads
 * back, with values chosen to be hard to carry through JSON.
 */
#include "DodiLogFixtures.hpp"

#include "Dodi/DodiUsageCacheFormat.hpp"
#include "Foundation/Json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The record key used in the valid cache. At namespace scope the lambdas below can use it without
// a capture.
const std::string formatKeyText = cachedKeyText();

} // namespace

TEST(DodiUsageCacheFormat, OneBadValueAnywhereRejectsTheWholeText) {
    // The undamaged cache must decode first, or the refusals below would prove nothing.
    ASSERT_TRUE(DodiUsageCacheFormat::decode(validUsageCache().dump()));
    // Several values sit just past a limit: versions 1 and 3 around 2, a percentage of 101, and a
    // window of 0 minutes. Others have the wrong kind, such as the count 1.5, or leave out a
    // required field.
    const std::vector<std::pair<std::string, std::function<void(Json&)>>> damage = {
        {"version 1", [](Json& c) { c["version"] = 1; }},
        {"version 3", [](Json& c) { c["version"] = 3; }},
        {"negative cacheRead",
         [](Json& c) { c["records"][formatKeyText]["/logs/a.jsonl"]["counts"]["cacheRead"] = -1; }},
        {"record before 1970", [](Json& c) { c["records"][formatKeyText]["/logs/a.jsonl"]["at"] = -978307201.0; }},
        {"record after 9999", [](Json& c) { c["records"][formatKeyText]["/logs/a.jsonl"]["at"] = 2.6e11; }},
        {"fractional count", [](Json& c) { c["records"][formatKeyText]["/logs/a.jsonl"]["counts"]["input"] = 1.5; }},
        {"no historicalHours", [](Json& c) { c.erase("historicalHours"); }},
        {"negative hour", [](Json& c) { c["historicalHours"]["/logs/a.jsonl"] = {-1}; }},
        {"codex over 100", [](Json& c) { c["codex"]["usedPercent"] = 101; }},
        {"codex window 0", [](Json& c) { c["codex"]["windowMinutes"] = 0; }},
        {"codex observed before 1970", [](Json& c) { c["codex"]["observedAt"] = -1e10; }},
        {"codex reset after 9999", [](Json& c) { c["codex"]["resetsAt"] = 1e12; }},
        {"cursor without partial", [](Json& c) { c["cursors"]["/logs/a.jsonl"].erase("partial"); }},
        {"negative offset", [](Json& c) { c["cursors"]["/logs/a.jsonl"]["offset"] = -1; }},
        {"upper-case key",
         [](Json& c) {
             // The valid entry stays in place and a copy is added under the upper-case key, so the
             // refusal can come only from the spelling of that key.
             std::string upper = formatKeyText;
             std::transform(upper.begin(), upper.end(), upper.begin(), [](char ch) { return std::toupper(ch); });
             c["records"][upper] = c["records"][formatKeyText];
         }},
    };
    for (const auto& [name, change] : damage) {
        // A fresh cache for each case keeps the damage of one from hiding the next.
        Json cache = validUsageCache();
        change(cache);
        EXPECT_FALSE(DodiUsageCacheFormat::decode(cache.dump())) << name;
    }
    // The first text is not JSON at all; the second parses well but is an array where an object is
    // needed.
    EXPECT_FALSE(DodiUsageCacheFormat::decode("{not json"));
    EXPECT_FALSE(DodiUsageCacheFormat::decode("[]"));
}

// The writer is written by hand, the reader is not: what one writes the other must read back as it was.
TEST(DodiUsageCacheFormat, WhatIsWrittenReadsBackAsTheSameState) {
    DodiUsageState state;
    DodiUsageState::Cursor cursor;
    cursor.identity = "1:2:3.0";
    // Reading has reached byte 25, but the last complete line ended at byte 10. The two differ on
    // purpose, so that the check after decoding shows which one was written.
    cursor.offset = 25;
    cursor.committedOffset = 10;
    cursor.partial = true;
    state.addCursor("/logs/a.jsonl", cursor);
    const auto key = DodiUsageState::recordKey("message:a");
    // A quote, a backslash, a line feed and a two-byte UTF-8 letter: the writer has to escape the
    // first three and keep the letter intact.
    const std::string odd = "/logs/\"quoted\"\\\n\xC3\xA9.jsonl";
    state.addRecord(key, "/logs/a.jsonl", {Date{1000.5}, {1, 2, 3, 4}});
    // The largest 64-bit count would change if it passed through a double, which holds 53 bits
    // exactly. The date 0.1 has no exact binary form, so enough digits must be written to get the
    // same double back.
    state.addRecord(key, odd, {Date{0.1}, {std::numeric_limits<std::int64_t>::max(), 0, 0, 0}});
    // The hours go in out of order and are compared below as an ordered set.
    state.addHour("/logs/a.jsonl", 7200);
    state.addHour("/logs/a.jsonl", 3600);
    state.setCodex(DodiCodexUsage{7.5, 300, Date{2000}, std::string("plus"), Date{1500}}, "/logs/c.jsonl");

    const auto text = DodiUsageCacheFormat::encode(state);
    ASSERT_TRUE(text);
    // The line feed in the path must have been escaped, and the text itself is written on a single
    // line.
    EXPECT_EQ(text->find('\n'), std::string::npos);
    const auto contents = DodiUsageCacheFormat::decode(*text);
    ASSERT_TRUE(contents);

    ASSERT_EQ(contents->cursors.size(), 1U);
    const auto& read = contents->cursors.at("/logs/a.jsonl");
    EXPECT_EQ(read.identity, "1:2:3.0");
    // A cursor resumes at the start of its line in progress.
    EXPECT_EQ(read.offset, 10U);
    EXPECT_EQ(read.committedOffset, 10U);
    EXPECT_TRUE(read.partial);
    EXPECT_EQ(read.id, (DodiUsageLogDiscovery::FileIdentity{1, 2, 3}));

    ASSERT_EQ(contents->records.size(), 2U);
    // Both records share one key and differ by path, so each is looked up by its path and no order
    // is assumed.
    for (const auto& record : contents->records) {
        EXPECT_EQ(record.key, key);
        EXPECT_EQ(state.records(key).at(record.path), record.record) << record.path;
    }
    ASSERT_EQ(contents->historicalHours.size(), 1U);
    EXPECT_EQ(contents->historicalHours[0].first, "/logs/a.jsonl");
    EXPECT_EQ(contents->historicalHours[0].second, (std::set<std::int64_t>{3600, 7200}));
    EXPECT_EQ(contents->codex, state.lastCodex());
    EXPECT_EQ(contents->codexPath, "/logs/c.jsonl");
}

TEST(DodiUsageCacheFormat, AStateWithADateThatCannotBeWrittenGivesNoText) {
    DodiUsageState state;
    // JSON has no way to write infinity. One such date makes encode return nothing, rather than a
    // text that the decoder would refuse later.
    state.addRecord(DodiUsageState::recordKey("message:a"), "/logs/a.jsonl",
                    {Date{std::numeric_limits<double>::infinity()}, {1, 2, 3, 4}});
    EXPECT_FALSE(DodiUsageCacheFormat::encode(state));
}
