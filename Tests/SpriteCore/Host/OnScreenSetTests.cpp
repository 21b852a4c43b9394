/*
 * Checks two pieces of desktop placement: the short ordered list of character ids on screen, and
 * the rectangle given to a newcomer beside its neighbour. The list tests go from construction
 * through add, remove and swap to restoring, saving and JSON, and the same clean-up (no empty ids,
 * no repeats, at most three) shows in construction, restoring and decoding. The rectangle tests
 * pass plain numbers to one function and share no state with the list.
 */
#include "Host/DesktopNeighbours.hpp"
#include "Host/OnScreenSet.hpp"

#include "Foundation/SettingsStore.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

using Ids = std::vector<std::string>;

TEST(OnScreenSet, NormalisesEmptiesRepeatsAndLength) {
    // The empty text and the second "zozed" go first, then the cut to three falls on what is left,
    // so "zavo" keeps its place and only "clock" is lost.
    EXPECT_EQ(OnScreenSet({"zozed", "", "vida", "zozed", "zavo", "clock"}).ids(), (Ids{"zozed", "vida", "zavo"}));
    EXPECT_TRUE(OnScreenSet(Ids{}).isEmpty());
    EXPECT_EQ(OnScreenSet({"", "", "a"}).ids(), Ids{"a"});
}

TEST(OnScreenSet, AddRefusesFullDuplicateAndEmpty) {
    OnScreenSet set({"a", "b", "c"});
    EXPECT_TRUE(set.isFull());
    // A full set refuses the newcomer rather than pushing out an older id, so the contents must be
    // unchanged afterwards.
    EXPECT_FALSE(set.add("d"));
    EXPECT_EQ(set.ids(), (Ids{"a", "b", "c"}));

    OnScreenSet small({"a"});
    EXPECT_FALSE(small.add("a"));
    EXPECT_FALSE(small.add(""));
    EXPECT_TRUE(small.add("b"));
    EXPECT_EQ(small.ids(), (Ids{"a", "b"}));
    EXPECT_FALSE(small.isFull());
}

TEST(OnScreenSet, RemoveKeepsTheOrderOfTheOthers) {
    OnScreenSet set({"a", "b", "c"});
    EXPECT_TRUE(set.remove("b"));
    EXPECT_EQ(set.ids(), (Ids{"a", "c"}));
    EXPECT_FALSE(set.remove("b"));
}

TEST(OnScreenSet, SwapRules) {
    struct Case {
        std::string oldID, newID;
        bool result;
        Ids after;
    };
    // Each case starts again from zozed, vida. A refused swap must leave both ids and their order
    // alone, which is why the expected list is checked as well as the result.
    const Case cases[] = {
        {"vida", "vida", true, {"zozed", "vida"}},   // same id: true, no change
        {"vida", "zozed", false, {"zozed", "vida"}}, // new id already elsewhere
        {"clock", "dodi", false, {"zozed", "vida"}}, // old id absent
        {"vida", "", false, {"zozed", "vida"}},      // empty new id
        {"zozed", "clock", true, {"clock", "vida"}}, // replaced in place
    };
    for (const auto& item : cases) {
        OnScreenSet set({"zozed", "vida"});
        EXPECT_EQ(set.swap(item.oldID, item.newID), item.result) << item.oldID << "->" << item.newID;
        EXPECT_EQ(set.ids(), item.after) << item.oldID << "->" << item.newID;
    }
}

TEST(OnScreenSet, RestoreTable) {
    using Saved = std::optional<Ids>;
    using Legacy = std::optional<std::string>;
    // The default for cases where availability should play no part. Rows testing availability pass
    // a smaller set.
    const std::set<std::string> everyone = {"zozed", "vida", "snake", "dodi", "clock", "verivu"};
    struct Case {
        const char* name;
        Saved saved;
        Legacy legacy;
        std::set<std::string> available;
        Ids expected;
    };
    // A saved list takes precedence over the legacy id even when it is empty or loses every id.
    // The fallback "zozed" then fills an empty result, but only if it is available itself;
    // otherwise the set stays empty.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, everyone, {"zozed"}},
        {"empty saved list ignores the legacy id", Ids{}, "vida", everyone, {"zozed"}},
        {"legacy id alone", std::nullopt, "vida", everyone, {"vida"}},
        {"legacy id unavailable", std::nullopt, "vida", {"zozed"}, {"zozed"}},
        {"legacy id and fallback unavailable", std::nullopt, "vida", {"clock"}, {}},
        {"saved list cut to three",
         Ids{"snake", "dodi", "clock", "verivu"},
         std::nullopt,
         everyone,
         {"snake", "dodi", "clock"}},
        {"unavailable ids dropped before the cut",
         Ids{"gone", "snake", "gone2", "dodi", "clock", "verivu"},
         std::nullopt,
         everyone,
         {"snake", "dodi", "clock"}},
        {"saved list losing every id", Ids{"gone"}, "vida", everyone, {"zozed"}},
        {"saved repeats", Ids{"vida", "vida", "zozed"}, std::nullopt, everyone, {"vida", "zozed"}},
    };
    for (const auto& item : cases)
        EXPECT_EQ(OnScreenSet::restore(item.saved, item.legacy, item.available, "zozed").ids(), item.expected)
            << item.name;
}

TEST(OnScreenSet, SavesAsAnArrayOfTexts) {
    MemorySettingsStore defaults;
    OnScreenSet({"zozed", "vida"}).save(defaults);
    EXPECT_EQ(defaults.stringArray("collection.onScreen"), (Ids{"zozed", "vida"}));
    // Reads the same key as raw JSON, so the stored shape is fixed too and not just what the typed
    // reader returns.
    EXPECT_EQ(defaults.value("collection.onScreen"), Json::parse(R"(["zozed","vida"])"));
}

TEST(OnScreenSet, EncodesAsABareArray) {
    const OnScreenSet set({"zozed", "vida"});
    EXPECT_EQ(encodeJson(set.encode(), JsonStyle::compact), R"(["zozed","vida"])");
    // Decoding cleans up like construction: a, "", a, b, c, d becomes a, b, c. A wrong shape, or
    // one element that is not text, rejects the whole value instead of being skipped.
    EXPECT_EQ(OnScreenSet::decode(Json::parse(R"(["a","","a","b","c","d"])"))->ids(), (Ids{"a", "b", "c"}));
    EXPECT_FALSE(OnScreenSet::decode(Json::parse(R"({"ids":["a"]})")).has_value());
    EXPECT_FALSE(OnScreenSet::decode(Json::parse(R"(["a",1])")).has_value());
    EXPECT_FALSE(OnScreenSet::decode(Json::parse(R"("a")")).has_value());
}

TEST(DesktopNeighbours, PlacesLeftWhenItFits) {
    const Rect visible(0, 0, 1440, 875);
    // The left edge is 600 - 24 - 200 = 376, which is inside the frame. The y stays 100 although
    // the heights differ, because the bottoms are aligned.
    EXPECT_EQ(DesktopNeighbours::frame({200, 300}, Rect(600, 100, 200, 250), visible, 24), Rect(376, 100, 200, 300));
}

// In the first case the left side would give 100 - 24 - 300 = -224, so the right side gives 100 +
// 600 + 24 = 724, and the clamp pulls that back to 1000 - 300 = 700. In the second, y 700 drops to
// 800 - 300 = 500.
TEST(DesktopNeighbours, GoesRightWithoutTestingItAndClampsBack) {
    const Rect visible(0, 0, 1000, 800);
    // No room on the left: the right side is taken even though it overhangs, then clamped back so that
    // the newcomer overlaps its neighbour.
    EXPECT_EQ(DesktopNeighbours::frame({300, 200}, Rect(100, 50, 600, 200), visible, 24), Rect(700, 50, 300, 200));
    // Bottoms level, but kept inside the visible frame at the top.
    EXPECT_EQ(DesktopNeighbours::frame({100, 300}, Rect(500, 700, 100, 80), visible, 10), Rect(390, 500, 100, 300));
    // Never below the visible frame.
    EXPECT_EQ(DesktopNeighbours::frame({100, 100}, Rect(500, -40, 100, 80), visible, 10), Rect(390, 0, 100, 100));
}
