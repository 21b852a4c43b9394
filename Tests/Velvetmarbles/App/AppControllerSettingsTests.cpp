/*
 * Checks that choices made in the settings reach the focus light, the stored defaults and the
 * timer file, and that the controller pushes the resulting values back into the settings model.
 * Most tests call the model's callbacks or bindings directly; the two about the timer file open
 * the real window and use simulated mouse and keys. Two stores are involved: switches such as
 * sounds and mirroring live in the defaults, while the timer's lengths live in a JSON file. That
 * split is why an unreadable timer file disables the lengths but leaves the other switches usable.
 */
#include "AppRig.hpp"

#include "Audio/InterfaceAudio.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Focus/ZozedFocusMode.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Menus/MenuModel.hpp"
#include "Settings/CharacterSettingsForm.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/QtLibraryWindowController.hpp"
#include "Settings/SettingsDetail.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsNumber.hpp"
#include "Settings/SettingsRoot.hpp"
#include "Settings/SettingsStepper.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"
#include "Settings/SettingsWindow.hpp"
#include "Settings/ZozedFocusModeGroup.hpp"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

SettingsModel& model(AppRig& rig) { return rig.neighbours.library->model(); }

// A file that cannot be read or parsed gives an empty document, so the failure shows up in the
// caller's comparison.
Json timerDocument(const AppRig& rig) {
    std::error_code error;
    const auto text = readWholeFile(rig.timerFile(), error);
    if (!text) return Json();
    return parseJson(*text).value_or(Json());
}

/// The focus light's page of the real settings window, once it shows.
struct LightPage {
    // Borrowed from the window's widget tree, as are the pointers below, so a page is only good
    // while the window keeps this form. The tests build a new one after the window has had reason
    // to refresh.
    CharacterSettingsForm* form;
    // In the same order as the first four values of TimerSettings, with the Focus length at index
    // 0; the tests index by position.
    QList<SettingsNumber*> numbers;
    // Keyed by the title on show, so a renamed switch makes the at() lookups throw.
    std::map<QString, SettingsToggle*> toggles;

    explicit LightPage(AppRig& rig)
        : form(qobject_cast<CharacterSettingsForm*>(rig.neighbours.settingsWindow->root().detail()->form())) {
        // Thrown because GoogleTest's fatal assertions return from the function and so cannot be
        // used in a constructor.
        if (!form) throw std::runtime_error("the settings window does not show the focus light's page");
        numbers = form->findChildren<SettingsNumber*>();
        for (auto* toggle : form->findChildren<SettingsToggle*>())
            toggles[toggle->titleLabel()->text()] = toggle;
    }

    /// The note on show with this text, or null.
    SettingsNote* note(const QString& text) const {
        // Visibility is asked relative to the form, so a note counts as shown even if the window
        // around it is hidden, while one that is itself hidden does not.
        for (auto* note : form->findChildren<SettingsNote*>())
            if (note->text() == text && note->isVisibleTo(form)) return note;
        return nullptr;
    }
    std::vector<std::string> fields() const {
        std::vector<std::string> texts;
        for (auto* number : numbers)
            texts.push_back(number->field()->text().toStdString());
        return texts;
    }
};

/// Types into the Focus field as the user does: a click into it, then the keys where the keyboard is.
void typeFocusLength(const LightPage& page, const char* text) {
    // Keyboard focus means nothing until the window is active. A failure here returns from this
    // helper only; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.form->window()));
    auto* field = page.numbers.at(0)->field();
    QTest::mouseClick(field, Qt::LeftButton);
    // The keys go to whatever took the focus, not straight to the field. A disabled field refuses
    // the click's focus, so this shows what a user's typing would really do.
    QWidget* focused = QApplication::focusWidget();
    // With no focused widget the keys go to the window, since keyClick needs a target.
    if (!focused) focused = page.form->window();
    // Selects the old text so that the new digits replace it: typing 45 over 50 must give 45, not
    // 5045.
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, text);
    QTest::keyClick(focused, Qt::Key_Return);
}

} // namespace

TEST(AppControllerSettings, OpeningTheWindowPushesTheFocusLightsPreferences) {
    AppRig rig;
    rig.defaults.setBool("dedazud.zozed.sounds", false);
    rig.defaults.setBool("dedazud.zozed.mirrored", true);
    rig.defaults.setNumber("dedazud.zozed.desktopHeight", 410);
    rig.defaults.setBool(InterfaceAudio::enabledKey, false);
    // This argument makes the launch itself open the settings window, so the values below arrive
    // without any further call.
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
    // Zeroed first, so that the 180 below can only come from a new push. It also wins over the 410
    // seeded for the light itself.
    settings.height = 0;
    // The light is already focused; using it again still refreshes the model.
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
    // Read from disk with no save step in between, which shows that setting the number wrote the
    // file.
    EXPECT_EQ(timerDocument(rig)["settings"]["focusMinutes"], 40);
    EXPECT_EQ(settings.timer->focusMinutes, 40);

    // The member pointer picks which setting the binding stands for; setting it reaches both the
    // running light and its stored preference.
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
    // Repeating the current value must leave the sprite mirrored; a handler that toggled would
    // turn it back here.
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
    // The volume is capped at 1, so 1.7 is stored as 1.0, and the capped value is what the model
    // gets back.
    EXPECT_EQ(rig.defaults.number(InterfaceAudio::volumeKey), 1.0);
    EXPECT_DOUBLE_EQ(settings.volume.get(), 1.0);
    settings.onSounds(true);
    EXPECT_TRUE(settings.interfaceSounds.get());
}

TEST(AppControllerSettings, TheDoNotDisturbSwitchIsAnnouncedAndTheTutorialCanStartAgain) {
    AppRig rig;
    rig.launch();
    int announced = 0;
    // Counts announcements, so that a single change heard twice would fail as well.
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
    // Goes through the menu command, the same way in as the user's.
    const auto openSettings = [&] { controller.perform(MenuItem::command("Settings\u2026", "openLibrary")); };
    rig.log.clear();
    openSettings();
    EXPECT_FALSE(rig.log.contains("intern.pause"));
    model(rig).onUse("intern-orlek");
    ASSERT_EQ(controller.active(), "intern-orlek");
    // Cleared again after the switch to the intern, so that the pause found below belongs to
    // opening the settings.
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
    // Without updater information the check falls back to opening the update page in a browser.
    rig.neighbours.updaterInfo = std::nullopt;
    rig.neighbours.updaterOrigin = "https://quillabode.example";
    auto& controller = rig.launch();
    auto& settings = model(rig);

    settings.onCheckUpdates();
    // The page opened is the origin with a slash added.
    EXPECT_TRUE(rig.log.contains("workspace.open:https://quillabode.example/"));
    EXPECT_EQ(settings.updateError.get(), std::nullopt);

    // No browser: a line under the About pane's button, and a notice beside the character from the menu.
    rig.workspace.opens = false;
    settings.onCheckUpdates();
    EXPECT_EQ(settings.updateError.get(), "No web browser could open the update page.");
    rig.log.clear();
    // The same failure asked for from the menu is told in a bubble, since the settings pane may
    // not be open there.
    controller.perform(MenuItem::command("Check for updates\u2026", "checkForUpdates"));
    EXPECT_TRUE(rig.log.contains("bubble.show:No web browser could open the update page.:transient")) << rig.log.text();

    // One that works again clears the line.
    rig.workspace.opens = true;
    settings.onCheckUpdates();
    EXPECT_EQ(settings.updateError.get(), std::nullopt);
}

TEST(AppControllerSettings, AutomaticChecksAreOfferedOnlyWhereAnUpdateFrameworkCanRun) {
    {
        // The inner scope ends this rig before the next one is built, so the two launches never
        // overlap.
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
    // The device goes away after launch, so each preview has to look again rather than rely on
    // what was found at the start.
    rig.neighbours.audioOutput().setAvailable(false);
    settings.onPreview();
    EXPECT_EQ(settings.previewError.get(), "No sound device is available.");
    rig.neighbours.audioOutput().setAvailable(true);
    settings.onPreview();
    EXPECT_EQ(settings.previewError.get(), std::nullopt);
}

TEST(AppControllerSettings, TheFocusLightsPageSaysItsTimerFileCannotBeReadAndTakesNoLengthUntilItReads) {
    // The file reads again when the window is shown again or brought forward, or at the light's next command.
    enum class Back { shown, forward, command };
    // Each way back gets its own rig and files; the trace number in a failure is 0 for shown, 1
    // for forward and 2 for command.
    for (const auto back : {Back::shown, Back::forward, Back::command}) {
        SCOPED_TRACE(static_cast<int>(back));
        AppRig rig;
        // Has to be set before launch for the window to be the real one.
        rig.neighbours.realSettingsWindow = true;
        // The user's timer, with a folder in its place for now: there, but not readable.
        const auto file = rig.timerFile();
        const auto parked = file.parent_path() / "parked.json";
        // Every value here that the page shows as a number differs from the defaults 25, 5, 15 and
        // 4, so the fields reveal which timer is in use.
        FocusTimerStore(parked).save(FocusTimer(TimerSettings{50, 10, 20, 3, false}));
        // Creates a folder at the timer file's own path. The inner folder is a marker: as long as
        // it is there, nothing has replaced or cleared that path.
        std::filesystem::create_directories(file / "inside");
        auto& controller = rig.launch();
        const auto openSettings = [&] { controller.perform(MenuItem::command("Settings\u2026", "openLibrary")); };
        openSettings();
        auto& window = rig.neighbours.settingsWindow->window();
        ASSERT_TRUE(window.isVisible());

        LightPage page(rig);
        const QString problem = QStringLiteral("Can\u2019t read focus-timer.json: Is a directory");
        auto* note = page.note(problem);
        ASSERT_NE(note, nullptr);
        // The note comes first in the form, above the controls it explains.
        EXPECT_EQ(page.form->layout()->indexOf(note), 0);
        EXPECT_EQ(note->toolTip(), QString::fromStdString(file.string()));
        ASSERT_EQ(page.numbers.size(), 4);
        for (auto* number : page.numbers) {
            EXPECT_FALSE(number->field()->isEnabled()) << number->titleLabel()->text().toStdString();
            EXPECT_FALSE(number->stepper()->isEnabled()) << number->titleLabel()->text().toStdString();
        }
        EXPECT_FALSE(page.toggles.at("Start rests automatically")->control()->isEnabled());
        // What the settings keep, not the timer file, stays to hand.
        for (const char* title : {"Mirror", "Chime at end", "Reduce motion"})
            EXPECT_TRUE(page.toggles.at(title)->control()->isEnabled()) << title;
        EXPECT_TRUE(page.form->findChild<ZozedFocusModeGroup*>()->toggle()->control()->isEnabled());

        // A length typed or stepped reaches nothing; the user's timer waits in its file.
        typeFocusLength(page, "9");
        // Index 3 shows 4, so a step that got through would make it 5.
        QTest::mouseClick(page.numbers.at(3)->stepper()->upButton(), Qt::LeftButton);
        EXPECT_FALSE(page.numbers.at(0)->field()->hasFocus());
        EXPECT_EQ(page.fields(), (std::vector<std::string>{"25", "5", "15", "4"}));
        // The light runs on default settings meanwhile, and these must not be written over the
        // user's own.
        EXPECT_EQ(controller.focusLight().timerSession().timer.settings(), TimerSettings{});
        EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
        // The chime is the settings' own: it is taken.
        QTest::mouseClick(page.toggles.at("Chime at end")->control(), Qt::LeftButton);
        EXPECT_EQ(rig.defaults.boolean("dedazud.zozed.sounds"), false);
        EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));

        // The folder has to go first, as a file cannot be renamed onto a directory. Nothing tells
        // the app about the swap; one of the steps below has to make it read again.
        std::filesystem::remove_all(file);
        std::filesystem::rename(parked, file);
        switch (back) {
        case Back::shown:
            window.close();
            ASSERT_FALSE(window.isVisible());
            openSettings();
            break;
        case Back::forward: {
            // Another window has to take the activation first, or activating the settings window
            // again would be no change.
            QWidget elsewhere;
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
            // Still the defaults: the mended file is not picked up until the window comes forward.
            EXPECT_EQ(LightPage(rig).fields(), (std::vector<std::string>{"25", "5", "15", "4"}));
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            break;
        }
        case Back::command:
            // The command reads the file before it acts, so what starts running is the user's
            // timer and not the default one.
            controller.focusLight().primaryAction();
            EXPECT_EQ(controller.focusLight().timerSession().timer.status(), TimerStatus::running);
            break;
        }
        LightPage mended(rig);
        EXPECT_EQ(mended.note(problem), nullptr);
        EXPECT_FALSE(controller.focusLight().timerProblem());
        EXPECT_EQ(mended.fields(), (std::vector<std::string>{"50", "10", "20", "3"}));
        for (auto* number : mended.numbers)
            EXPECT_TRUE(number->field()->isEnabled()) << number->titleLabel()->text().toStdString();
        // Unchecked, as the fifth value saved in the parked file is false.
        auto* rests = mended.toggles.at("Start rests automatically")->control();
        EXPECT_TRUE(rests->isEnabled());
        EXPECT_FALSE(rests->isChecked());

        // A length typed now joins the user's own settings in the file.
        typeFocusLength(mended, "45");
        // Loaded through a separate store, so it shows what is on disk. Only 50 became 45; had the
        // defaults been saved instead, the rest would read 5, 15 and 4.
        const auto saved = FocusTimerStore(file).load(rig.scheduler.now()).settings();
        EXPECT_EQ(saved, (TimerSettings{45, 10, 20, 3, false}));
    }
}

TEST(AppControllerSettings, TheFocusLightsPageSaysItsTimerFileCannotBeSavedAndKeepsTheLengthsMeanwhile) {
    AppRig rig;
    rig.neighbours.realSettingsWindow = true;
    const auto file = rig.timerFile();
    // Saved before launch and readable, so this time the timer starts from the user's values and
    // only a later save can fail.
    FocusTimerStore(file).save(FocusTimer(TimerSettings{50, 10, 20, 3, true}));
    auto& controller = rig.launch();
    controller.perform(MenuItem::command("Settings\u2026", "openLibrary"));
    LightPage page(rig);
    EXPECT_EQ(page.fields(), (std::vector<std::string>{"50", "10", "20", "3"}));

    // Read, then a folder in its place: the new length is the timer's, and the page says it is not saved.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "inside");
    typeFocusLength(page, "45");
    const QString problem = QStringLiteral("Can\u2019t save focus-timer.json: Is a directory");
    auto* note = page.note(problem);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->toolTip(), QString::fromStdString(file.string()));
    // A failed save does not undo the change: the timer keeps 45 in memory and the fields stay
    // usable, unlike after a failed read.
    EXPECT_EQ(controller.focusLight().timerSession().timer.settings().focusMinutes, 45);
    EXPECT_EQ(page.fields(), (std::vector<std::string>{"45", "10", "20", "3"}));
    EXPECT_TRUE(page.numbers.at(0)->field()->isEnabled());

    // The next change that saves ends the note; the file holds both.
    std::filesystem::remove_all(file);
    // Steps the second length from 10 to 11. The save writes the whole settings, so the 45 that
    // could not be saved earlier reaches the file along with it.
    QTest::mouseClick(page.numbers.at(1)->stepper()->upButton(), Qt::LeftButton);
    EXPECT_EQ(page.note(problem), nullptr);
    EXPECT_EQ(FocusTimerStore(file).load(rig.scheduler.now()).settings(), (TimerSettings{45, 11, 20, 3, true}));
}
