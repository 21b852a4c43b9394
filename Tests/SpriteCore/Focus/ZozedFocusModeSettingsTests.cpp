/*
 * Exercises the settings group that turns the focus link on and offers to install its two
 * commands. Checks and installs deliver their answers through the poster, so a test sees a new
 * installed state only after running the posted actions, and the number given to waitAndRun is a
 * running total for the fixture. The switch itself lives in the settings store, which some tests
 * write directly to avoid the check that setEnabled starts.
 */
#include "Focus/ZozedFocusModeSettings.hpp"

#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/SettingsStore.hpp"

#include "FocusLinkSupport.hpp"
#include "PostedActions.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

const std::string onName(FocusModeLink::onShortcut), offName(FocusModeLink::offShortcut);

// Holds the settings object together with what it refers to. The two counters tell apart a change
// of the switch from a change in what is known about the commands.
struct SettingsFixture {
    FocusCommandsHome home;
    // Makes gsettings use a key file instead of the desktop's own settings database while the
    // fixture lives.
    ScopedVariable backend{"GSETTINGS_BACKEND", "keyfile"};
    MemorySettingsStore defaults;
    PostedActions main;
    std::unique_ptr<ZozedFocusModeSettings> settings;
    int changes = 0;
    int stateChanges = 0;

    SettingsFixture() {
        settings = std::make_unique<ZozedFocusModeSettings>(
            defaults,
            std::make_shared<FocusModeCommands>(FocusModeCommands::defaultFolder(),
                                                std::filesystem::path(QUILLABODE_SOURCE_DIR) /
                                                    "Resources/focus-shortcuts"),
            main.poster());
        // The callbacks capture the fixture's address, so a fixture has to stay where it was
        // built.
        settings->onChanged = [this] { ++changes; };
        settings->onStateChanged = [this] { ++stateChanges; };
    }
    // The settings object goes first, since it holds references to the store and calls back into
    // the counters.
    ~SettingsFixture() { settings.reset(); }
};

} // namespace

TEST(ZozedFocusModeSettings, TextsOfTheGroup) {
    EXPECT_EQ(ZozedFocusModeSettings::groupTitle, "While focusing");
    EXPECT_EQ(ZozedFocusModeSettings::switchTitle, "Do Not Disturb");
    EXPECT_EQ(ZozedFocusModeSettings::switchNote, "Turns off again when focus ends");
    EXPECT_EQ(ZozedFocusModeSettings::installTitle, "Needs two scripts");
    EXPECT_EQ(ZozedFocusModeSettings::installButton, "Add scripts");
    EXPECT_EQ(ZozedFocusMode::changed, "ZozedFocusModeChanged");
}

TEST(ZozedFocusModeSettings, SwitchingOnStoresAnnouncesAndChecks) {
    SettingsFixture f;
    EXPECT_FALSE(f.settings->enabled());
    f.settings->setEnabled(true);
    EXPECT_EQ(f.defaults.boolean(ZozedFocusMode::enabledKey), true);
    EXPECT_EQ(f.changes, 1);
    // An empty optional means not known yet. The install row stays hidden in that state, so it
    // does not flash up before the first answer.
    EXPECT_EQ(f.settings->installed(), std::nullopt) << "known once the check comes back";
    EXPECT_FALSE(f.settings->showsInstallRow());
    ASSERT_TRUE(f.main.waitAndRun(1));
    EXPECT_EQ(f.settings->installed(), false);
    EXPECT_TRUE(f.settings->showsInstallRow());
    EXPECT_EQ(f.stateChanges, 1);

    f.settings->setEnabled(false);
    EXPECT_EQ(f.defaults.boolean(ZozedFocusMode::enabledKey), false);
    EXPECT_EQ(f.changes, 2);
    EXPECT_FALSE(f.settings->showsInstallRow()) << "the row shows only while the switch is on";
    f.settings->appeared();
    f.settings->applicationBecameActive();
    f.settings.reset();
    // The one post is the check from switching on; neither appearing nor becoming active added
    // another.
    EXPECT_EQ(f.main.postedCount(), 1u) << "no checks while switched off";
}

TEST(ZozedFocusModeSettings, AddShortcutsInstallsTheDefaultsAndHidesTheRow) {
    SettingsFixture f;
    f.settings->setEnabled(true);
    ASSERT_TRUE(f.main.waitAndRun(1));
    ASSERT_TRUE(f.settings->showsInstallRow());
    f.settings->addShortcuts();
    // Two in total: the check from switching on, then the install.
    ASSERT_TRUE(f.main.waitAndRun(2));
    EXPECT_EQ(f.settings->installed(), true);
    EXPECT_FALSE(f.settings->showsInstallRow());
    EXPECT_EQ(f.settings->installError(), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(f.home.folder / onName));
    EXPECT_TRUE(std::filesystem::exists(f.home.folder / offName));
}

TEST(ZozedFocusModeSettings, AFailedInstallShowsWhyUntilTheCommandsAreThere) {
    SettingsFixture f;
    // Written straight to the store, so no check is posted and the install below is the first
    // result.
    f.defaults.setBool(ZozedFocusMode::enabledKey, true);
    {
        // With PATH pointing at a folder without programs, the install finds no tool to switch
        // notifications with. The wait stays inside the scope, so the install is over before PATH
        // is restored.
        ScopedVariable path("PATH", (f.home.home.path() / "empty").string());
        f.settings->addShortcuts();
        ASSERT_TRUE(f.main.waitAndRun(1));
    }
    EXPECT_EQ(f.settings->installed(), false);
    EXPECT_TRUE(f.settings->showsInstallRow());
    EXPECT_EQ(f.settings->installError(),
              std::optional<std::string>("Found neither dunst nor GNOME notification settings to switch."));

    // The user adds commands of their own and comes back to the application.
    f.home.command(onName);
    f.home.command(offName);
    // Becoming active checks again. Finding both commands also clears the error from the earlier
    // install.
    f.settings->applicationBecameActive();
    ASSERT_TRUE(f.main.waitAndRun(2));
    EXPECT_EQ(f.settings->installed(), true);
    EXPECT_EQ(f.settings->installError(), std::nullopt);
}

// Both answers arrive, but a newer request makes the older answer stale. Applying both would
// notify twice and could briefly show the install row.
TEST(ZozedFocusModeSettings, OnlyTheNewestCheckCounts) {
    SettingsFixture f;
    f.defaults.setBool(ZozedFocusMode::enabledKey, true);
    f.settings->appeared();     // would find nothing
    f.settings->addShortcuts(); // installs
    ASSERT_TRUE(f.main.waitAndRun(2));
    EXPECT_EQ(f.settings->installed(), true);
    EXPECT_EQ(f.stateChanges, 1) << "the overtaken answer was dropped";
}
