/*
 * Checks the upgrade of stored settings to version 2, the choice of the settings pane to reopen,
 * and the SettingsPane value that stands for a pane. migrate changes the store in place and uses
 * the stored version to tell whether there is work to do. pane takes the saved text and answers
 * with the text of a pane that can be shown. SettingsPane turns such text into a kind with an
 * optional character id, and rawValue turns it back.
 */
#include "Settings/SettingsPane.hpp"
#include "Settings/SettingsPersistence.hpp"

#include "Foundation/SettingsStore.hpp"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace quillabode;

TEST(SettingsPersistence, MigrationTable) {
    // before and after are whole documents, so a key that is lost or added by mistake fails the
    // row as well.
    struct Case {
        const char* name;
        const char* before;
        const char* after;
    };
    // Below version 2 a pane that is missing or not a text becomes the focused character, or zozed
    // without one. The tutorial flag is added only when a character was focused and no flag is
    // stored, so vida alone yields pane vida and a true flag, while a stored false survives. From
    // version 2 on nothing is written: the row with vida gets no pane, and version 3 is not
    // lowered to 2.
    const Case cases[] = {
        {"fresh installation", R"({})", R"({"collection.settingsPane.v2":"zozed","collection.settingsVersion":2})"},
        {"earlier focused character counts as tutorial seen", R"({"collection.activeCharacter":"vida"})",
         R"({"collection.activeCharacter":"vida","collection.settingsPane.v2":"vida",
             "collection.settingsVersion":2,"collection.tutorialCompleted.v1":true})"},
        {"a stored false tutorial flag stays false",
         R"({"collection.activeCharacter":"vida","collection.tutorialCompleted.v1":false})",
         R"({"collection.activeCharacter":"vida","collection.settingsPane.v2":"vida",
             "collection.settingsVersion":2,"collection.tutorialCompleted.v1":false})"},
        {"a present pane stays", R"({"collection.settingsPane.v2":"about","collection.settingsVersion":1})",
         R"({"collection.settingsPane.v2":"about","collection.settingsVersion":2})"},
        {"a pane that is not a text is replaced", R"({"collection.settingsPane.v2":7})",
         R"({"collection.settingsPane.v2":"zozed","collection.settingsVersion":2})"},
        {"a focused id that is not a text is no focused character", R"({"collection.activeCharacter":3})",
         R"({"collection.activeCharacter":3,"collection.settingsPane.v2":"zozed","collection.settingsVersion":2})"},
        {"version 2 touches nothing", R"({"collection.settingsVersion":2,"collection.activeCharacter":"vida"})",
         R"({"collection.settingsVersion":2,"collection.activeCharacter":"vida"})"},
        {"version 3 touches nothing", R"({"collection.settingsVersion":3})", R"({"collection.settingsVersion":3})"},
        {"a version that is not a number reads as 0", R"({"collection.settingsVersion":"2"})",
         R"({"collection.settingsPane.v2":"zozed","collection.settingsVersion":2})"},
    };
    for (const auto& item : cases) {
        // The store starts from the row's document, and the second migrate call works on the
        // result of the first.
        MemorySettingsStore defaults(Json::parse(item.before));
        SettingsPersistence::migrate(defaults);
        EXPECT_EQ(defaults.document(), Json::parse(item.after)) << item.name;
        // A second run changes nothing.
        SettingsPersistence::migrate(defaults);
        EXPECT_EQ(defaults.document(), Json::parse(item.after)) << item.name;
    }
}

TEST(SettingsPersistence, MigratedVersionIsAnInteger) {
    MemorySettingsStore defaults;
    SettingsPersistence::migrate(defaults);
    EXPECT_EQ(defaults.integer("collection.settingsVersion"), 2);
    // The table above cannot show this, because 2 and 2.0 are equal when JSON numbers are
    // compared.
    EXPECT_TRUE(defaults.value("collection.settingsVersion")->is_number_integer());
}

TEST(SettingsPersistence, PaneToRestore) {
    using SettingsPersistence::pane;
    // The arguments are the saved pane, the fallback and the ids of the characters that can be
    // shown. The fixed names about, general and wyle are restored even when that set is empty.
    EXPECT_EQ(pane("about", "zozed", {}), "about");
    EXPECT_EQ(pane("general", "zozed", {}), "general");
    EXPECT_EQ(pane("wyle", "zozed", {}), "wyle");
    EXPECT_EQ(pane("clock", "zozed", {"clock"}), "clock");
    // A saved character outside the set gives the fallback, so the window does not reopen on a
    // character that cannot be shown. An absent or empty saved text ends the same way.
    EXPECT_EQ(pane("clock", "zozed", {"vida"}), "zozed");
    EXPECT_EQ(pane(std::nullopt, "zozed", {"clock"}), "zozed");
    EXPECT_EQ(pane("", "zozed", {"clock"}), "zozed");
}

TEST(SettingsPane, FromSelection) {
    // No selection means the general pane, but an empty text does not: it is a character pane with
    // an empty id.
    EXPECT_EQ(SettingsPane(std::nullopt), SettingsPane::general());
    EXPECT_EQ(SettingsPane("general"), SettingsPane::general());
    EXPECT_EQ(SettingsPane("wyle"), SettingsPane::wyle());
    EXPECT_EQ(SettingsPane("about"), SettingsPane::about());
    const SettingsPane empty("");
    EXPECT_EQ(empty.kind(), SettingsPane::Kind::character);
    EXPECT_EQ(empty.characterID(), "");
    EXPECT_EQ(SettingsPane("dodi").characterID(), "dodi");
    // The fixed panes have no id at all, which differs from the empty id above.
    EXPECT_EQ(SettingsPane("about").characterID(), std::nullopt);
}

TEST(SettingsPane, RawValuesRoundTrip) {
    // Text that comes from rawValue has to lead back to the same pane, for fixed names and
    // character ids alike.
    for (const char* raw : {"general", "wyle", "about", "zozed", "intern-orlek"})
        EXPECT_EQ(SettingsPane(raw).rawValue(), raw);
}

TEST(SettingsPane, EqualityAndHashing) {
    EXPECT_EQ(SettingsPane::character("dodi"), SettingsPane("dodi"));
    EXPECT_NE(SettingsPane::character("dodi"), SettingsPane::character("clock"));
    EXPECT_NE(SettingsPane::character("dodi"), SettingsPane::general());
    // A character whose id is "general" cannot exist: the fixed names win.
    EXPECT_NE(SettingsPane::character("general"), SettingsPane::general());
    // The two ways of writing dodi are equal and must hash alike, so four entries leave three in
    // the set.
    std::unordered_set<SettingsPane> panes{SettingsPane::general(), SettingsPane::character("dodi"),
                                           SettingsPane("dodi"), SettingsPane::about()};
    EXPECT_EQ(panes.size(), 3u);
}
