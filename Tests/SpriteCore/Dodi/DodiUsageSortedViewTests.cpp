#include "Dodi/DodiUsageSortedView.hpp"
#include "Dodi/DodiUsageState.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

using namespace quillabode;

namespace {

using Merged = DodiUsageSortedView::Merged;

DodiUsageState::UsageRecord record(double at, std::int64_t input, std::int64_t output) {
    return {Date{at}, {input, output, 1000, 1000}};
}

} // namespace

// The view follows the state by its changes; whatever happened in between, it must hold what a view built
// afresh from the state would.
TEST(DodiUsageSortedView, FollowsRecordsThatChangeGoAndComeBack) {
    DodiUsageState state;
    DodiUsageSortedView view;
    const auto a = DodiUsageState::recordKey("message:a");
    const auto b = DodiUsageState::recordKey("message:b");
    const auto c = DodiUsageState::recordKey("message:c");
    // Two entries with the same time and tokens: taking one out must leave the other.
    state.addRecord(a, "/p", record(100, 1, 2));
    state.addRecord(b, "/q", record(100, 1, 2));
    state.addRecord(c, "/q", record(50, 5, 5));
    view.update(state);
    EXPECT_EQ(view.records(), (std::vector<Merged>{{Date{50}, 10}, {Date{100}, 3}, {Date{100}, 3}}));

    // An entry merged across files: the earliest time, the largest counts; cache tokens never count.
    state.addRecord(c, "/p", record(40, 2, 9));
    view.update(state);
    EXPECT_EQ(view.records(), (std::vector<Merged>{{Date{40}, 14}, {Date{100}, 3}, {Date{100}, 3}}));

    // A key that goes and comes back before the next update is counted once.
    state.forget({"/p"});
    state.addRecord(a, "/r", record(100, 1, 3));
    view.update(state);
    EXPECT_EQ(view.records(), (std::vector<Merged>{{Date{50}, 10}, {Date{100}, 3}, {Date{100}, 4}}));

    state.prune(Date{60}, TimeZone::utc());
    view.update(state);
    EXPECT_EQ(view.records(), (std::vector<Merged>{{Date{100}, 3}, {Date{100}, 4}}));
    state.forget({"/q", "/r"});
    view.update(state);
    EXPECT_TRUE(view.records().empty());
}

// A first reading changes thousands of entries: the view takes them all at once, and follows the changes one
// by one again afterwards. Either way it holds what the entries merged afresh give.
TEST(DodiUsageSortedView, TakesAFirstReadingWholeAndFollowsAfterwards) {
    DodiUsageState state;
    DodiUsageSortedView view;
    const auto expected = [&] {
        std::vector<Merged> values;
        for (const auto& [key, slot] : state.slots())
            values.push_back(slot.merged());
        std::sort(values.begin(), values.end());
        return values;
    };
    for (int i = 0; i < 6000; ++i)
        state.addRecord(DodiUsageState::recordKey("message:" + std::to_string(i)), i % 2 ? "/p" : "/q",
                        record(i % 97, i, 1));
    view.update(state);
    ASSERT_EQ(view.records().size(), 6000U);
    EXPECT_EQ(view.records(), expected());

    state.addRecord(DodiUsageState::recordKey("message:1"), "/q", record(0.5, 7000, 7000));
    state.forget({"/p"});
    state.addRecord(DodiUsageState::recordKey("message:new"), "/r", record(3, 1, 1));
    state.prune(Date{10}, TimeZone::utc());
    view.update(state);
    EXPECT_EQ(view.records(), expected());
}

TEST(DodiUsageSortedView, TokensSaturate) {
    DodiUsageState state;
    DodiUsageSortedView view;
    state.addRecord(DodiUsageState::recordKey("message:a"), "/p",
                    record(1, std::numeric_limits<std::int64_t>::max(), 1));
    view.update(state);
    ASSERT_EQ(view.records().size(), 1U);
    EXPECT_EQ(view.records()[0].tokens, std::numeric_limits<std::int64_t>::max());
}

TEST(DodiUsageState, HoursCountTheFilesThatHoldThem) {
    DodiUsageState state;
    state.addHour("/a", 3600);
    state.addHour("/a", 3600);
    state.addHour("/b", 3600);
    state.addHour("/a", 7200);
    EXPECT_EQ(state.hourCounts(), (std::map<std::int64_t, int>{{3600, 2}, {7200, 1}}));
    // Folding a record adds its file's hour once.
    state.addRecord(DodiUsageState::recordKey("message:m"), "/b", {Date::fromUnix(7300), {1, 1, 0, 0}});
    state.prune(Date::fromUnix(8000), TimeZone::utc());
    EXPECT_EQ(state.recordCount(), 0U);
    EXPECT_EQ(state.historicalHours("/b"), (std::set<std::int64_t>{3600, 7200}));
    EXPECT_EQ(state.hourCounts(), (std::map<std::int64_t, int>{{3600, 2}, {7200, 2}}));
    state.forget({"/a"});
    EXPECT_EQ(state.hourCounts(), (std::map<std::int64_t, int>{{3600, 1}, {7200, 1}}));
    EXPECT_TRUE(state.historicalHours("/a").empty());
}
