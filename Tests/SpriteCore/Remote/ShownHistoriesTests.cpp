/*
 * Checks which news item or launch announcement is picked for showing, and how the ones already
 * shown are remembered. The tests build a RemoteConfig in memory, put a history object over a
 * MemorySettingsStore and ask next for a pick, which is empty when nothing fits. next only
 * chooses; the caller reports back through markShown, which writes the id to the store. The store
 * therefore carries the memory from one history object to another, while the limit of one launch
 * announcement a run lives in the LaunchHistory object itself.
 */
#include "Foundation/SettingsStore.hpp"
#include "Remote/LaunchHistory.hpp"
#include "Remote/NewsHistory.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

// The default minimum "1" is reached by the readable versions used below, so the version holds an
// item back only where a test passes a higher minimum or an unreadable version.
RemoteConfig::News news(std::string id, std::string character, std::string minApp = "1") {
    return {std::move(id), std::move(character), "Text", std::move(minApp)};
}

RemoteConfig::Launch launch(std::string id, std::string character, std::string minApp = "1") {
    return {std::move(id), std::move(character), "Headline", "Line", "https://host/wyle/x", std::move(minApp)};
}

} // namespace

TEST(NewsHistory, ShowsTheFirstUnseenItemThatOurVersionReaches) {
    RemoteConfig config;
    // Version 2.0 passes over b, which needs 3.0, and lands on c. Version 3 gets b, so "3" has to
    // count as reaching "3.0".
    config.news = {news("a", "clock"), news("b", "zozed", "3.0"), news("c", "zozed"), news("d", "zozed")};
    struct Case {
        const char* name;
        std::vector<std::string> shown;
        std::string character;
        std::string version;
        bool onScreen;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"document order, skipping a higher minimum", {}, "zozed", "2.0", true, "c"},
        {"the higher minimum reached", {}, "zozed", "3", true, "b"},
        {"after c was shown", {"c"}, "zozed", "2.0", true, "d"},
        {"all shown", {"c", "d"}, "zozed", "2.0", true, std::nullopt},
        {"not on screen", {}, "zozed", "2.0", false, std::nullopt},
        {"our version unreadable", {}, "zozed", "2.0-dev", true, std::nullopt},
        {"ids compare exactly", {}, "Zozed", "2.0", true, std::nullopt},
        {"another character", {}, "clock", "1", true, "a"},
    };
    for (const auto& c : cases) {
        MemorySettingsStore defaults;
        // The key is left out when nothing was shown, so those rows also cover a store that has no
        // list yet.
        if (!c.shown.empty()) defaults.setStringArray("news", c.shown);
        const NewsHistory history(defaults, "news");
        const auto item = history.next(config, c.character, c.version, c.onScreen);
        // Turning the pick into an optional id lets one expectation cover both a found item and
        // none.
        EXPECT_EQ(item ? std::optional(item->id) : std::nullopt, c.expected) << c.name;
    }
}

TEST(NewsHistory, MarkingKeepsASortedListWithoutRepeats) {
    MemorySettingsStore defaults;
    // A value of the wrong type under the key must not stop the marking. It counts as an empty
    // list and is replaced by the first write.
    defaults.setString("news", "not a list");
    NewsHistory history(defaults, "news");
    for (const char* id : {"b", "a", "b"})
        history.markShown(id);
    // The ids went in as b, a, b. The second b adds nothing, and a is sorted in front of it.
    EXPECT_EQ(defaults.stringArray("news"), (std::vector<std::string>{"a", "b"}));
    // Code-point order: upper case before lower case.
    history.markShown("Z");
    EXPECT_EQ(defaults.stringArray("news"), (std::vector<std::string>{"Z", "a", "b"}));
}

TEST(LaunchHistory, AnnouncesOnlyWhenEveryConditionHolds) {
    RemoteConfig config;
    config.minApp = "1.0";
    config.characters["off"] = {false, std::nullopt};
    // The first five launches are each held back for a different reason: character switched off,
    // hidden, not installed, minimum 9 too high, already shown. That makes l-cat the first to pass
    // at version 2.0. At version 9 l-late passes too and wins because it stands earlier.
    config.launches = {launch("l-off", "off"),       launch("l-hidden", "zavo"), launch("l-absent", "nobody"),
                       launch("l-late", "cat", "9"), launch("l-shown", "clock"), launch("l-cat", "cat")};
    const std::set<std::string> installed{"off", "zavo", "cat", "clock"};
    const std::set<std::string> hidden{"zavo", "intern-orlek"};
    struct Case {
        const char* name;
        double elapsed = 4.0;
        bool onboarding = false;
        bool panelOpen = false;
        std::string version = "2.0";
        std::string minApp = "1.0";
        std::set<std::string> installed;
        std::optional<std::string> expected;
    };
    // The delay is inclusive: 4.0 passes and 3.9 does not. NaN has its own row because comparisons
    // with it are false, so a bare "elapsed < delay" test would let it through.
    const std::vector<Case> cases = {
        {"at the delay", 4.0, false, false, "2.0", "1.0", installed, "l-cat"},
        {"before the delay", 3.9, false, false, "2.0", "1.0", installed, std::nullopt},
        {"elapsed not finite", NAN, false, false, "2.0", "1.0", installed, std::nullopt},
        {"during the tutorial", 10, true, false, "2.0", "1.0", installed, std::nullopt},
        {"a panel open", 10, false, true, "2.0", "1.0", installed, std::nullopt},
        {"our version unreadable", 10, false, false, "dev", "1.0", installed, std::nullopt},
        {"an update required", 10, false, false, "2.0", "2.1", installed, std::nullopt},
        {"an unreadable minimum does not block", 10, false, false, "2.0", "x", installed, "l-cat"},
        {"the later launch's minimum reached", 10, false, false, "9", "1.0", installed, "l-late"},
        {"nothing installed", 10, false, false, "2.0", "1.0", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        MemorySettingsStore defaults;
        defaults.setStringArray(LaunchHistory::persistenceKey, {"l-shown"});
        const LaunchHistory history(defaults);
        auto document = config;
        // Only the copy gets the row's minimum, so the shared config stays the same for the next
        // row.
        document.minApp = c.minApp;
        const auto found = history.next(document, c.installed, hidden, c.version, c.elapsed, c.onboarding, c.panelOpen);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.expected) << c.name;
    }
}

TEST(LaunchHistory, OneAnnouncementARunAndNeverTheSameOneAgain) {
    RemoteConfig config;
    // Both launches fit the same installed character, so only the shown list and the run limit can
    // tell them apart.
    config.launches = {launch("first", "cat"), launch("second", "cat")};
    MemorySettingsStore defaults;
    {
        // The block ends this history's life as one run of the app would, while the store outside
        // it lives on.
        LaunchHistory history(defaults);
        const auto found = history.next(config, {"cat"}, {}, "1", 5, false, false);
        // The assertion ends the test here when nothing is found, since reading the id of an empty
        // optional is undefined.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, "first");
        history.markShown(found->id);
        EXPECT_TRUE(history.hasShownThisRun());
        // "second" is still unseen at this point, so the empty answer comes from the run limit and
        // not from the stored list.
        EXPECT_FALSE(history.next(config, {"cat"}, {}, "1", 5, false, false));
    }
    // The next run announces the other one.
    const LaunchHistory restarted(defaults);
    const auto found = restarted.next(config, {"cat"}, {}, "1", 5, false, false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "second");
    // "second" was returned but not marked, so the list still holds only "first". Asking for a
    // pick writes nothing.
    EXPECT_EQ(defaults.stringArray(LaunchHistory::persistenceKey), (std::vector<std::string>{"first"}));
}
