#include "AppRig.hpp"

#include "Audio/InterfaceAudio.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Settings/LibraryWindowController.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

SettingsModel& model(AppRig& rig) { return rig.neighbours.library->model(); }

Json timerDocument(const AppRig& rig) {
    std::error_code error;
    const auto text = readWholeFile(rig.timerFile(), error);
    if (!text) return Json();
    return parseJson(*text).value_or(Json());
}

} // namespace

TEST(AppControllerSettings, OpeningTheWindowPushesTheFocusLightsPreferences) {
    AppRig rig;
    rig.defaults.setBool("dedazud.zozed.sounds", false);
    rig.defaults.setBool("dedazud.zozed.mirrored", true);
    rig.defaults.setNumber("dedazud.zozed.desktopHeight", 410);
    rig.defaults.setBool(InterfaceAudio::enabledKey, false);
    rig.arguments.push_back("--library");
    rig.launch();
    auto& settings = model(rig);
    EXPECT_FALSE(settings.sounds.get());
    EXPECT_TRUE(settings.mirrored.get());
    EXPECT_FALSE(settings.reducedMotion.get());
    EXPECT_DOUBLE_EQ(settings.height.get(), 410);
    EXPECT_FALSE(settings.interfaceSounds.get());
    EXPECT_TRUE(rig.log.contains("library.present:zozed"));

    // A compact arrangement sizes everyone alike.
    rig.defaults.setNumber("collection.arrangeCompactHeight", 180);
    settings.height = 0;
    rig.neighbours.library->model().onUse("zozed");
    EXPECT_DOUBLE_EQ(settings.height.get(), 180);
}

TEST(AppControllerSettings, AFocusLengthFromTheFormReachesTheTimerAndItsFileAtOnce) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& settings = model(rig);
    settings.zozedNumber(0).set(40);
    EXPECT_EQ(controller.spriteView().badge(), "40:00");
    EXPECT_EQ(controller.focusLight().timerSession().timer.settings().focusMinutes, 40);
    // An idle timer takes the new length as its time left.
    EXPECT_DOUBLE_EQ(controller.focusLight().timerSession().timer.remainingSeconds(), 40 * 60);
    EXPECT_EQ(timerDocument(rig)["settings"]["focusMinutes"], 40);
    EXPECT_EQ(settings.timer->focusMinutes, 40);

    settings.zozedBool(&SettingsModel::sounds).set(false);
    EXPECT_FALSE(controller.focusLight().sounds());
    EXPECT_EQ(rig.defaults.boolean("dedazud.zozed.sounds"), false);
    settings.zozedBool(&SettingsModel::reducedMotion).set(true);
    EXPECT_TRUE(controller.focusLight().reducedMotion());
    EXPECT_EQ(rig.defaults.boolean("dedazud.zozed.reducedMotion"), true);
}

TEST(AppControllerSettings, MirroringIsStoredAndRedrawnOnlyWhenItChanges) {
    AppRig rig;
    auto& controller = rig.launch();
    auto& settings = model(rig);
    settings.zozedBool(&SettingsModel::mirrored).set(true);
    EXPECT_TRUE(controller.focusLight().mirrored());
    EXPECT_EQ(rig.defaults.boolean("dedazud.zozed.mirrored"), true);
    EXPECT_TRUE(controller.spriteView().mirrored());
    settings.onMirror(true);
    EXPECT_TRUE(controller.spriteView().mirrored());
    settings.onMirror(false);
    EXPECT_FALSE(controller.spriteView().mirrored());
    EXPECT_EQ(rig.defaults.boolean("dedazud.zozed.mirrored"), false);
}

TEST(AppControllerSettings, InterfaceSoundsAndVolumeAreStoredAndPushedBack) {
    AppRig rig;
    rig.launch();
    auto& settings = model(rig);
    settings.onSounds(false);
    EXPECT_EQ(rig.defaults.boolean(InterfaceAudio::enabledKey), false);
    EXPECT_FALSE(settings.interfaceSounds.get());
    settings.onVolume(1.7);
    EXPECT_EQ(rig.defaults.number(InterfaceAudio::volumeKey), 1.0);
    EXPECT_DOUBLE_EQ(settings.volume.get(), 1.0);
    settings.onSounds(true);
    EXPECT_TRUE(settings.interfaceSounds.get());
}

TEST(AppControllerSettings, TheDoNotDisturbSwitchIsAnnouncedAndTheTutorialCanStartAgain) {
    AppRig rig;
    rig.launch();
    int announced = 0;
    rig.notifications.addObserver(std::string(ZozedFocusMode::changed), [&] { ++announced; });
    ASSERT_TRUE(rig.neighbours.library->onFocusModeChanged);
    rig.neighbours.library->onFocusModeChanged();
    EXPECT_EQ(announced, 1);
    rig.log.clear();
    rig.neighbours.library->visible = true;
    model(rig).onTutorial();
    EXPECT_TRUE(rig.log.contains("onboarding.begin:0"));
}

TEST(AppControllerSettings, OpeningTheWindowEndsThePersonalInternsConversationOnlyWhenItIsFocused) {
    AppRig rig;
    auto& controller = rig.launch();
    ASSERT_NE(rig.neighbours.intern, nullptr);
    const auto openSettings = [&] { controller.perform(MenuItem::command("Settings\u2026", "openLibrary")); };
    rig.log.clear();
    openSettings();
    EXPECT_FALSE(rig.log.contains("intern.pause"));
    model(rig).onUse("intern-orlek");
    ASSERT_EQ(controller.active(), "intern-orlek");
    rig.log.clear();
    openSettings();
    EXPECT_TRUE(rig.log.contains("intern.pause"));
}

TEST(AppControllerSettings, UseFromTheCollectionPutsTheChosenCharacterInTheFocusedOnesPlace) {
    AppRig rig;
    auto& controller = rig.launch();
    ASSERT_EQ(controller.active(), "zozed");
    rig.log.clear();
    model(rig).onUse("vida");
    EXPECT_EQ(controller.active(), "vida");
    // The window hears of the new focused character and of who is on the desktop now.
    EXPECT_TRUE(rig.log.contains("library.setActive:vida:vida")) << rig.log.text();
}

TEST(AppControllerSettings, ACheckForUpdatesThatOpensNothingSaysSoWhereItWasAsked) {
    AppRig rig;
    rig.neighbours.updaterInfo = std::nullopt;
    rig.neighbours.updaterOrigin = "https://quillabode.example";
    auto& controller = rig.launch();
    auto& settings = model(rig);

    settings.onCheckUpdates();
    EXPECT_TRUE(rig.log.contains("workspace.open:https://quillabode.example/"));
    EXPECT_EQ(settings.updateError.get(), std::nullopt);

    // No browser: a line under the About pane's button, and a notice beside the character from the menu.
    rig.workspace.opens = false;
    settings.onCheckUpdates();
    EXPECT_EQ(settings.updateError.get(), "No web browser could open the update page.");
    rig.log.clear();
    controller.perform(MenuItem::command("Check for updates\u2026", "checkForUpdates"));
    EXPECT_TRUE(rig.log.contains("bubble.show:No web browser could open the update page.:transient")) << rig.log.text();

    // One that works again clears the line.
    rig.workspace.opens = true;
    settings.onCheckUpdates();
    EXPECT_EQ(settings.updateError.get(), std::nullopt);
}

TEST(AppControllerSettings, AutomaticChecksAreOfferedOnlyWhereAnUpdateFrameworkCanRun) {
    {
        AppRig rig;
        rig.launch();
        EXPECT_TRUE(model(rig).automaticUpdatesAvailable.get());
    }
    AppRig rig;
    rig.neighbours.updaterInfo = std::nullopt;
    rig.launch();
    EXPECT_FALSE(model(rig).automaticUpdatesAvailable.get());
}

TEST(AppControllerSettings, TrySoundWithoutASoundDeviceSaysSo) {
    AppRig rig;
    rig.launch();
    auto& settings = model(rig);
    settings.onPreview();
    EXPECT_EQ(settings.previewError.get(), std::nullopt);
    rig.neighbours.audioOutput().setAvailable(false);
    settings.onPreview();
    EXPECT_EQ(settings.previewError.get(), "No sound device is available.");
    rig.neighbours.audioOutput().setAvailable(true);
    settings.onPreview();
    EXPECT_EQ(settings.previewError.get(), std::nullopt);
}
