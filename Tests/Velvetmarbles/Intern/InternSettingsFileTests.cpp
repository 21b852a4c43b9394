// The intern's own settings file in his page of the settings window. There but unreadable: the page says why,
// takes no change and writes nothing over the file. Once the file reads again, shown again or brought forward, the
// page says that the next start reads it and still takes no change, since this run holds his defaults; the next
// start shows the user's own settings and takes changes into the file. A save of his that fails is said on the
// page at once. The application's own settings file, unreadable, leaves his page usable: it writes only his.
#include "Intern/InternSettingsForm.hpp"
#include "Intern/OrlekInternRuntime.hpp"

#include "Characters/Companion.hpp"
#include "Focus/ZozedFocusModeSettings.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Settings/QtLibraryWindowController.hpp"
#include "Settings/SettingsCharacter.hpp"
#include "Settings/SettingsDetail.hpp"
#include "Settings/SettingsRoot.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"
#include "Settings/SettingsWindow.hpp"

#include "FakeHotKeys.hpp"
#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "FakeReduceMotion.hpp"
#include "ManualScheduler.hpp"
#include "ScopedVariable.hpp"
#include "TestSupport.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// The user's own settings of the intern, as his file holds them.
const Json usersSuite =
    Json{{"calendar", "personal"}, {"model", "opus"}, {"effort", "high"}, {"muted", true}, {"migrated", true}};

/// The intern made over his settings file in a home of its own, and the settings window with his page.
struct InternPageRig {
    TemporaryFolder home;
    ScopedVariable configHome{"XDG_CONFIG_HOME", (home / "config").string()};
    std::filesystem::path file = OrlekInternRuntime::settingsFile();
    std::filesystem::path parked = file.parent_path() / "parked.json";
    ManualScheduler scheduler{Date{789276600}};
    std::unique_ptr<JsonSettingsStore> suite;
    std::unique_ptr<orlek::Config> config;
    FakeScreens screens;
    FakePointer pointer;
    FakeReduceMotion reduceMotion;
    FakeHotKeys hotKeys;
    std::unique_ptr<OrlekInternRuntime> runtime;
    std::shared_ptr<InternSettingsModel> page = std::make_shared<InternSettingsModel>();
    const CompanionCatalog catalog;
    MemorySettingsStore memoryDefaults;
    /// The application's own settings, for the window.
    SettingsStore* defaults = &memoryDefaults;
    std::unique_ptr<QtLibraryWindowController> library;

    /// His file holds the user's settings.
    InternPageRig() { writeText(file, encodeJson(usersSuite, JsonStyle::prettySorted)); }
    ~InternPageRig() { stop(); }

    /// Quits and starts again over the same home.
    void startAgain() {
        stop();
        start();
    }

    void start() {
        suite = std::make_unique<JsonSettingsStore>(file, scheduler);
        config = std::make_unique<orlek::Config>(orlek::ConfigPaths::forHome(home.path()), *suite, nullptr,
                                                 [](const std::string&) { return std::optional<std::string>(); });
        runtime = std::make_unique<OrlekInternRuntime>(OrlekInternRuntime::Environment{
            *config, scheduler, scheduler, screens, pointer, reduceMotion, hotKeys, nullptr,
            std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources", false});
        page->runtime = runtime.get();
        runtime->addObserver([weak = std::weak_ptr<InternSettingsModel>(page)] {
            if (const auto shared = weak.lock()) shared->refresh();
        });
        page->refresh();
        std::map<std::string, std::function<QWidget*()>> forms;
        forms["intern-orlek"] = [this] {
            page->refresh();
            return new InternSettingsForm(page);
        };
        library = std::make_unique<QtLibraryWindowController>(QtLibraryWindowController::Environment{
            .defaults = *defaults,
            .catalog = catalog,
            .characters = SettingsCharacter::listed(catalog, Companion::allCases()),
            .openURL = [](const std::string&, std::function<void(bool)>) {},
            .sendFeedback = [] {},
            .reduceMotion = [] { return false; },
            .characterForms = forms,
        });
    }
    void stop() {
        library.reset();
        runtime.reset();
        config.reset();
        suite.reset();
    }

    /// His page as the window shows it now.
    InternSettingsForm* form() {
        for (auto* widget : library->window().findChildren<QWidget*>())
            if (auto* each = dynamic_cast<InternSettingsForm*>(widget); each && each->isVisible()) return each;
        return nullptr;
    }
    /// The page once it shows what he holds (a change made the page anew after the event that led to it); none
    /// when it does not come to show it.
    InternSettingsForm* formWhen(const std::function<bool(InternSettingsForm&)>& shown) {
        InternSettingsForm* found = nullptr;
        const bool came = QTest::qWaitFor(
            [&] {
                found = form();
                return found && shown(*found);
            },
            30000);
        return came ? found : nullptr;
    }
    /// What the file holds, or nothing while it is no file.
    std::optional<Json> fileContents() const {
        if (!std::filesystem::is_regular_file(file)) return std::nullopt;
        return parseJson(readText(file));
    }
};

/// His file there but unreadable: a folder in its place. The user's file waits beside it.
struct UnreadableSuiteRig : InternPageRig {
    UnreadableSuiteRig() {
        std::filesystem::rename(file, parked);
        std::filesystem::create_directories(file / "inside");
        start();
    }
};

const QString unreadableLine =
    QStringLiteral("Can\u2019t read com.orlekzevrin.velvetmarbles.intern.json: Is a directory");
const QString nextStartLine = QStringLiteral("His settings file could not be read when Quillabode started; quit and "
                                             "start it again to use and change his settings.");

} // namespace

TEST(InternSettingsFile, HisPageSaysHisFileCannotBeReadAndTakesNoChangeUntilTheNextStartReadsIt) {
    enum class Back { shown, forward };
    for (const auto back : {Back::shown, Back::forward}) {
        SCOPED_TRACE(back == Back::shown ? "shown again" : "brought forward");
        UnreadableSuiteRig rig;
        rig.library->present("intern-orlek");
        auto& window = rig.library->window();
        ASSERT_TRUE(window.isVisible());
        InternSettingsForm* form = rig.formWhen([](InternSettingsForm& page) { return page.fileNote(); });
        ASSERT_NE(form, nullptr);
        ASSERT_NE(form->fileNote(), nullptr);
        EXPECT_EQ(form->fileNote()->text(), unreadableLine);
        EXPECT_EQ(form->fileNote()->toolTip(), QString::fromStdString(rig.file.string()));
        EXPECT_TRUE(form->fileNote()->wordWrap());
        EXPECT_EQ(form->layout()->indexOf(form->fileNote()), 0) << "said above the settings it holds";
        // What would be written into the file takes no change, nor does the sign-in, which would be for the
        // account his defaults name.
        EXPECT_FALSE(form->accountPicker()->isEnabled());
        EXPECT_FALSE(form->voiceToggle()->control()->isEnabled());
        EXPECT_FALSE(form->modelPicker()->isEnabled());
        EXPECT_FALSE(form->effortPicker()->isEnabled());
        EXPECT_FALSE(form->emailButton()->isEnabled());
        rig.page->connectEmail();
        EXPECT_FALSE(rig.runtime->isConnectingEmail());
        EXPECT_EQ(rig.runtime->connectionMessage(), "") << "no sign-in was tried";
        // His defaults, not the user's settings, are what he runs on meanwhile.
        EXPECT_EQ(form->accountPicker()->currentText(), "Work");

        // Changes that reach him by other ways are refused; nothing is written over the file.
        for (const char* action : {"usePersonal", "pickModel:haiku", "pickEffort:max", "toggleMute", "normalBrain"})
            rig.runtime->perform(action);
        rig.page->setVoice(false);
        EXPECT_EQ(rig.runtime->account(), "work");
        EXPECT_EQ(rig.runtime->model(), "sonnet");
        EXPECT_EQ(rig.runtime->effort(), "low");
        EXPECT_FALSE(rig.runtime->muted());
        rig.scheduler.advance(5);
        rig.suite->flush();
        EXPECT_TRUE(std::filesystem::is_directory(rig.file / "inside"));
        EXPECT_EQ(rig.page->settingsProblem, unreadableLine.toStdString());

        // The user mends the file and comes back to the window.
        std::filesystem::remove_all(rig.file);
        std::filesystem::rename(rig.parked, rig.file);
        switch (back) {
        case Back::shown:
            window.close();
            ASSERT_FALSE(window.isVisible());
            rig.library->present("intern-orlek");
            break;
        case Back::forward: {
            QWidget elsewhere;
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            break;
        }
        }
        // The run holds his defaults: the page says the next start reads the file, and still takes no change.
        form = rig.formWhen(
            [](InternSettingsForm& page) { return page.fileNote() && page.fileNote()->text() == nextStartLine; });
        ASSERT_NE(form, nullptr);
        for (QWidget* control :
             std::initializer_list<QWidget*>{form->accountPicker(), form->emailButton(), form->voiceToggle()->control(),
                                             form->modelPicker(), form->effortPicker()})
            EXPECT_FALSE(control->isEnabled());
        for (const char* action : {"usePersonal", "pickModel:haiku", "pickEffort:max", "toggleMute", "normalBrain"})
            rig.runtime->perform(action);
        rig.page->setEffort("max");
        rig.scheduler.advance(5);
        rig.suite->flush();
        EXPECT_EQ(readText(rig.file), encodeJson(usersSuite, JsonStyle::prettySorted))
            << "the file as the user left it";
        window.close();

        // The next start reads it: the page shows the user's own settings, and a change joins them in the file.
        rig.startAgain();
        rig.library->present("intern-orlek");
        form = rig.formWhen([](InternSettingsForm& page) { return !page.fileNote(); });
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(rig.page->settingsProblem, "");
        EXPECT_EQ(form->accountPicker()->currentText(), "Personal");
        EXPECT_EQ(form->modelPicker()->currentText(), "Opus");
        EXPECT_EQ(form->effortPicker()->currentText(), "High");
        EXPECT_FALSE(form->voiceToggle()->control()->isChecked());
        for (QWidget* control :
             std::initializer_list<QWidget*>{form->accountPicker(), form->emailButton(), form->voiceToggle()->control(),
                                             form->modelPicker(), form->effortPicker()})
            EXPECT_TRUE(control->isEnabled());
        rig.page->setEffort("max");
        rig.suite->flush();
        Json expected = usersSuite;
        expected["effort"] = "max";
        EXPECT_EQ(rig.fileContents(), expected);
        rig.library->window().close();
    }
}

TEST(InternSettingsFile, ASaveOfHisThatFailsIsSaidOnHisPageAtOnceAndTheChangeIsSavedOnceItCan) {
    namespace fs = std::filesystem;
    InternPageRig rig;
    rig.start();
    rig.library->present("intern-orlek");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.library->window()));
    InternSettingsForm* form = rig.formWhen([](InternSettingsForm& page) { return !page.fileNote(); });
    ASSERT_NE(form, nullptr);
    ASSERT_FALSE(form->voiceToggle()->control()->isChecked());

    // The settings folder can no longer take a file (a file in its place fails even for root).
    const fs::path folder = rig.file.parent_path();
    fs::rename(folder, rig.home / "parked-folder");
    writeText(folder, "not a folder");
    QTest::mouseClick(form->voiceToggle()->control(), Qt::LeftButton);
    EXPECT_FALSE(rig.runtime->muted());
    // Saved a moment after the change: the failure is said then, with the window left as it was.
    rig.scheduler.advance(2);
    const QString unsaved = QStringLiteral("Can\u2019t save com.orlekzevrin.velvetmarbles.intern.json: Not a "
                                           "directory. His changes are kept while Quillabode runs and saved as soon "
                                           "as the file can be written.");
    form =
        rig.formWhen([&](InternSettingsForm& page) { return page.fileNote() && page.fileNote()->text() == unsaved; });
    ASSERT_NE(form, nullptr) << "his page does not say the save failed";
    // Nothing is refused meanwhile: the change is kept and the page takes more.
    EXPECT_TRUE(form->voiceToggle()->control()->isEnabled());
    EXPECT_TRUE(form->voiceToggle()->control()->isChecked());
    EXPECT_TRUE(form->effortPicker()->isEnabled());

    // Mended; the next change saves what waited, and the line goes.
    fs::remove(folder);
    fs::rename(rig.home / "parked-folder", folder);
    rig.page->setEffort("max");
    rig.scheduler.advance(2);
    form = rig.formWhen([](InternSettingsForm& page) { return !page.fileNote(); });
    ASSERT_NE(form, nullptr) << "the line stayed after a save that succeeded";
    Json expected = usersSuite;
    expected["muted"] = false;
    expected["effort"] = "max";
    EXPECT_EQ(rig.fileContents(), expected);
    rig.library->window().close();
}

TEST(InternSettingsFile, WhileOnlyTheApplicationsSettingsCannotBeReadHisPageTakesChangesIntoHisFile) {
    TemporaryFolder elsewhere;
    ManualScheduler scheduler;
    const auto appFile = elsewhere / "defaults.json";
    std::filesystem::create_directories(appFile / "inside");
    JsonSettingsStore appDefaults(appFile, scheduler);
    InternPageRig rig;
    rig.defaults = &appDefaults;
    rig.start();
    rig.library->present("intern-orlek");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.library->window()));
    ASSERT_TRUE(rig.library->root().detail()->settingsLocked()) << "the window takes the settings file as unreadable";
    InternSettingsForm* form = rig.formWhen([](InternSettingsForm& page) { return !page.fileNote(); });
    ASSERT_NE(form, nullptr);
    QCoreApplication::processEvents();
    for (QWidget* control :
         std::initializer_list<QWidget*>{form->accountPicker(), form->emailButton(), form->voiceToggle()->control(),
                                         form->modelPicker(), form->effortPicker()})
        EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
    for (auto* row : form->findChildren<SettingsRow*>())
        EXPECT_TRUE(row->isEnabled());

    QTest::mouseClick(form->voiceToggle()->control(), Qt::LeftButton);
    form = rig.formWhen([](InternSettingsForm& page) { return page.voiceToggle()->control()->isChecked(); });
    ASSERT_NE(form, nullptr);
    // Made anew, the page is still usable under the window's lock.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->modelPicker()->isEnabled());
    rig.suite->flush();
    Json expected = usersSuite;
    expected["muted"] = false;
    EXPECT_EQ(rig.fileContents(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(appFile / "inside"));
    rig.library->window().close();
}
