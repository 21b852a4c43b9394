/*
 * Runs the whole settings window through its controller, from the sidebar down to single forms,
 * over a store in memory or a JSON file in a temporary folder. WindowRig's make() builds the
 * controller with actions that record themselves; a test then presents a page, acts on it with
 * mouse or keyboard, and compares widgets, stored keys and recorded calls. A change goes from a
 * control into the model, out through a callback, and back to the widgets when the model
 * publishes. Forms belong to the page on show, so a pointer to one must not be used after the page
 * has changed.
 */
#include "ManualScheduler.hpp"
#include "SettingsTestSupport.hpp"
#include "TestSupport.hpp"

#include "Focus/ZozedFocusModeSettings.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Settings/AboutSettingsForm.hpp"
#include "Settings/CharacterSettingsForm.hpp"
#include "Settings/GeneralSettingsForm.hpp"
#include "Settings/QtLibraryWindowController.hpp"
#include "Settings/RecorderButton.hpp"
#include "Settings/SettingsDetail.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsNumber.hpp"
#include "Settings/SettingsPersistence.hpp"
#include "Settings/SettingsRoot.hpp"
#include "Settings/SettingsSizeSlider.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"
#include "Settings/SettingsWindow.hpp"
#include "Settings/WyleSettingsForm.hpp"
#include "Settings/ZozedFocusModeGroup.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The version, the website and the forms are handed over inside make(), so a test that needs other
// values sets them first. The controller is declared after the store, the catalogue and the
// control system it works on, and so is destroyed before them.
struct WindowRig {
    MemorySettingsStore defaults;
    SettingsCatalog catalog;
    FakeControlSystem control;
    // Borrowed: the controller owns the item. The pointer is null before make() and valid only as
    // long as the library lives.
    FakeLoginItem* login = nullptr;
    std::vector<std::string> calls;
    std::optional<std::string> version = "1.2.3";
    std::string website = "https://quillabode.example/";
    std::unique_ptr<QtLibraryWindowController> library;
    std::map<std::string, std::function<QWidget*()>> forms;
    TemporaryFolder folder;
    /// The answer of the last address opened, as the desktop gives it later.
    std::function<void(bool)> opening;

    /// The window over the rig's settings in memory, or over the given store.
    QtLibraryWindowController& make(SettingsStore* store = nullptr) {
        // A store passed in is used by reference and must outlive the rig, which is why the tests
        // declare it before the rig.
        SettingsStore& settings = store ? *store : defaults;
        auto item = std::make_unique<FakeLoginItem>();
        // The plain pointer has to be taken now, because item is empty once it has been moved into
        // the environment below.
        login = item.get();
        auto commands = std::make_shared<FocusModeCommands>(folder / "commands", folder / "bundled");
        library = std::make_unique<QtLibraryWindowController>(
            QtLibraryWindowController::Environment{settings, catalog, catalog.listed(), &control, std::move(item),
                                                   std::make_unique<ZozedFocusModeSettings>(settings, commands),
                                                   [this](const std::string& url, std::function<void(bool)> done) {
                                                       // The answer is kept, not given, so a test decides
                                                       // when the desktop replies and with what. A second
                                                       // request before the reply would replace the first
                                                       // one's callback.
                                                       calls.push_back("open:" + url);
                                                       opening = std::move(done);
                                                   },
                                                   [this] { calls.push_back("feedback"); }, version, std::nullopt,
                                                   website, "support@quillabode.example", [] { return true; }, forms});
        // The model's callbacks are set once the controller exists, so what the model does during
        // construction is not recorded.
        auto& model = library->model();
        model.onUse = [this](const std::string& id) { calls.push_back("use:" + id); };
        model.onSizeEditing = [this](bool editing) {
            calls.push_back(std::string("sizeEditing:") + (editing ? "1" : "0"));
        };
        // The cast cuts the fraction off, so a height of 412.9 is recorded as "size:412".
        model.onSize = [this](double height) { calls.push_back("size:" + std::to_string(static_cast<int>(height))); };
        model.onTutorial = [this] { calls.push_back("tutorial"); };
        model.onPreview = [this] { calls.push_back("preview"); };
        model.onMeterInspected = [this](bool inspected) {
            calls.push_back(std::string("inspected:") + (inspected ? "1" : "0"));
        };
        library->onFocusModeChanged = [this] { calls.push_back("focusModeChanged"); };
        return *library;
    }

    SettingsRoot& root() { return library->root(); }
    SettingsDetail& detail() { return *root().detail(); }
    // Gives null when the page on show has a form of another type, so the tests can use it to
    // check which form was chosen.
    template <typename Form> Form* form() { return qobject_cast<Form*>(detail().form()); }
    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

std::vector<std::string> listTexts(QListWidget* list) {
    std::vector<std::string> texts;
    for (int row = 0; row < list->count(); ++row) {
        auto* item = list->item(row);
        // Rows that carry a widget of their own show their name in that widget, so the text is
        // read from its first label. Plain rows give the item's text.
        if (auto* widget = list->itemWidget(item)) {
            texts.push_back(widget->findChildren<QLabel*>().at(0)->text().toStdString());
        } else {
            texts.push_back(item->text().toStdString());
        }
    }
    return texts;
}

/// What a user acts on in a settings page.
bool settingsControl(const QWidget& widget) {
    // The casts name Qt's base classes, so any subclass counts too, while labels and plain
    // containers do not.
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QAbstractSlider*>(&widget) ||
           qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
           qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QPlainTextEdit*>(&widget) ||
           qobject_cast<const QTextEdit*>(&widget);
}

} // namespace

TEST(SettingsWindow, IsTitledSizedAndOpensOnTheRequestedPage) {
    WindowRig rig;
    auto& library = rig.make();
    auto& window = library.window();
    EXPECT_EQ(window.windowTitle(), "Quillabode Settings");
    EXPECT_EQ(window.minimumSize(), QSize(780, 480));
    EXPECT_EQ(window.maximumSize(), QSize(780, 1000));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected height is worked out from the real screen, so the test holds on small test
    // displays as well.
    EXPECT_EQ(window.size(), QSize(780, SettingsWindow::openingHeight(available.height())));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Building the controller makes the window but does not show it; that is left to present().
    EXPECT_FALSE(library.isVisible());

    library.present("zozed");
    EXPECT_TRUE(library.isVisible());
    EXPECT_EQ(rig.detail().pane(), SettingsPane::character("zozed"));
    EXPECT_EQ(rig.detail().titleLabel()->text(), "Zozed");
    EXPECT_EQ(rig.form<CharacterSettingsForm>()->kind(), CharacterSettingsForm::Kind::zozed);
    // The sidebar must follow a page that was asked for from outside, not only its own clicks.
    EXPECT_EQ(rig.root().list()->currentItem(), rig.root().item(SettingsPane::character("zozed")));

    library.model().setSelection(SettingsPane::wyle());
    // Without a page named, present() keeps the one already selected instead of going back to a
    // first page.
    library.present(std::nullopt);
    EXPECT_EQ(rig.detail().pane(), SettingsPane::wyle());
    EXPECT_EQ(rig.defaults.string(SettingsPersistence::paneKey), "wyle");
    library.present("clock");
    EXPECT_EQ(rig.defaults.string(SettingsPersistence::paneKey), "clock");
    // The width never changes; the height stays within its bounds.
    window.resize(900, 2000);
    // Qt holds a resize within the minimum and maximum size, so 900 by 2000 ends up as 780 by
    // 1000.
    EXPECT_EQ(window.size(), QSize(780, 1000));
}

TEST(SettingsWindow, Opens560TallAndALongerPageScrollsToEveryControl) {
    // 560 tall where the screen has room; a small screen caps it, never below the minimum.
    const std::pair<int, int> cases[] = {{900, 560}, {600, 560}, {590, 550}, {500, 480}, {3000, 560}};
    // The pairs fit "40 less than the available height, at most 560, at least 480": 590 gives 550,
    // 600 gives 560, and 500 would give 460 but is raised to 480.
    for (const auto& [available, opening] : cases)
        EXPECT_EQ(SettingsWindow::openingHeight(available), opening) << available;

    WindowRig rig;
    auto& library = rig.make();
    library.present("zozed");
    // Fixed to the height for a screen 900 tall, so that the scrolling checked below does not
    // depend on the machine's own screen.
    library.window().resize(SettingsWindow::width, SettingsWindow::openingHeight(900));
    std::vector<SettingsPane> panes{SettingsPane::general(), SettingsPane::wyle(), SettingsPane::about()};
    for (const auto& character : rig.catalog.listed())
        panes.push_back(SettingsPane::character(character.id));
    std::set<std::string> scrolling;
    for (const auto& pane : panes) {
        library.model().setSelection(pane);
        // The new page must be laid out before its scroll range and the positions of its controls
        // can be read.
        QApplication::processEvents();
        auto& detail = rig.detail();
        // A maximum above 0 means that the page is taller than the viewport.
        if (detail.verticalScrollBar()->maximum() > 0) scrolling.insert(pane.rawValue());
        int controls = 0;
        for (QWidget* control : detail.widget()->findChildren<QWidget*>()) {
            // isVisibleTo() asks whether the control would show together with its page. Controls
            // the form has hidden are passed over, while those merely scrolled out of view are
            // still checked.
            if (!settingsControl(*control) || !control->isVisibleTo(detail.widget())) continue;
            ++controls;
            // Scrolled to as the scroll bar or the keyboard does it: the whole control comes into view.
            detail.ensureWidgetVisible(control, 0, 0);
            // The control's rectangle in viewport coordinates: it must lie wholly inside, so a
            // control that is cut off at an edge fails.
            const QRect shown(control->mapTo(detail.viewport(), QPoint()), control->size());
            EXPECT_TRUE(detail.viewport()->rect().contains(shown))
                << pane.rawValue() << ": " << control->metaObject()->className() << " at " << shown.y() << " in "
                << detail.viewport()->height();
        }
        // A page on which no control was found would otherwise pass without having checked
        // anything.
        EXPECT_GT(controls, 0) << pane.rawValue();
    }
    // The focus light's page is the longest: it scrolls.
    EXPECT_TRUE(scrolling.contains("zozed"));
}

TEST(SettingsWindow, MaximisedItMayFillTheWorkAreaAndBackToNormalItsWidthIsFixedAgain) {
    // A bare window without a controller is enough here, since the size limits are the window's
    // own work.
    SettingsWindow window;
    int minimizedCalls = 0;
    window.minimizedChanged = [&](bool) { ++minimizedCalls; };
    window.show();
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        window.setWindowState(state);
        // The upper limit has to go before the window can fill the screen; the minimum stays in
        // force.
        EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << state;
        EXPECT_EQ(window.minimumSize(), QSize(SettingsWindow::width, SettingsWindow::minimumHeight)) << state;
        // The limits come back with the normal size, not before it.
        window.setWindowState(Qt::WindowNoState);
        // The limits return a little after the state does, so the test waits for them, for at most
        // 60 seconds.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window.maximumSize() == QSize(SettingsWindow::width, SettingsWindow::maximumHeight); }, 60000))
            << state;
        EXPECT_EQ(window.size().width(), SettingsWindow::width) << state;
        window.resize(1200, 2000);
        EXPECT_EQ(window.size(), QSize(SettingsWindow::width, SettingsWindow::maximumHeight)) << state;
    }
    // Two states, each entered and left, make four state changes, and the callback ran for every
    // one of them.
    EXPECT_EQ(minimizedCalls, 4);
}

TEST(SettingsWindow, EscapeClosesItThroughTheClosePath) {
    WindowRig rig;
    auto& library = rig.make();
    library.present("general");
    auto* recorder = rig.form<GeneralSettingsForm>()->recorder();
    // While it records, the recorder takes the keys. That is why the first Escape ends the
    // recording and leaves the window open.
    recorder->record();
    QTest::keyClick(recorder, Qt::Key_Escape); // the recorder takes this one itself
    EXPECT_TRUE(library.isVisible());
    EXPECT_FALSE(recorder->recording());
    recorder->record();
    // Closed in the middle of a recording, the window must end it, or the recorder would go on
    // waiting for a key out of sight.
    library.window().close();
    EXPECT_FALSE(library.isVisible());
    EXPECT_FALSE(recorder->recording());
    // Closing also reports that size editing has ended, although no drag was under way, and
    // reports last that the meter is no longer inspected.
    EXPECT_TRUE(rig.called("sizeEditing:0"));
    EXPECT_EQ(rig.calls.back(), "inspected:0");

    library.present(std::nullopt);
    // With no recorder in the way, the same key pressed in the sidebar closes the window.
    QTest::keyClick(rig.root().list(), Qt::Key_Escape);
    EXPECT_FALSE(library.isVisible());
}

namespace {

/// The controls of the page on show that take a click, by their text (or accessible name, or class).
std::set<std::string> usableControls(SettingsDetail& detail) {
    // A set, so two controls with the same name, or two unnamed ones of the same class, count
    // once. The tests compare it with the expected names whatever the order of the widgets.
    std::set<std::string> usable;
    for (const QWidget* widget : detail.page()->findChildren<QWidget*>()) {
        // isEnabled() is also false under a disabled ancestor, so a control greyed through its row
        // or page is left out.
        if (!settingsControl(*widget) || !widget->isEnabled() || !widget->isVisibleTo(detail.page())) continue;
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        std::string name = button ? button->text().toStdString() : std::string();
        if (name.empty()) name = widget->accessibleName().toStdString();
        usable.insert(name.empty() ? widget->metaObject()->className() : name);
    }
    return usable;
}

/// The usable controls of the page on show that change a setting: all but the preview of the interface sound, the
/// login entry, which is the desktop's file, and the tutorial, which writes nothing the user set.
std::set<std::string> usableWriting(SettingsDetail& detail) {
    auto usable = usableControls(detail);
    // Erasing a name that is absent does nothing, so the function also serves pages without these
    // controls.
    usable.erase("Try sound");
    usable.erase("Launch at login");
    usable.erase("Show tutorial again");
    return usable;
}

/// The number of controls of the page on show, usable or not.
int controlCount(SettingsDetail& detail) {
    // Tells a page whose controls are greyed from one that has none: the tests ask for more than
    // three here before they expect an empty set of usable ones.
    int count = 0;
    for (const QWidget* widget : detail.page()->findChildren<QWidget*>())
        if (settingsControl(*widget) && widget->isVisibleTo(detail.page())) ++count;
    return count;
}

} // namespace

TEST(SettingsWindow, SettingsThatCouldNotBeReadAtStartTakeNoChangeUntilTheNextStart) {
    // Mended while the user is elsewhere: the window shown again, or brought forward again, finds the file
    // readable, yet the run holds what it made on the defaults, so the file is left to the next start.
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "shown again" : "brought forward");
        // The store outlives the window, as in the application.
        TemporaryFolder home;
        ManualScheduler scheduler;
        const auto file = home / "config" / "defaults.json";
        // A folder stands where the file should be, which makes reading fail with "Is a
        // directory". It must be there before the store is built, since the failure at the start
        // is what locks the settings.
        std::filesystem::create_directories(file / "inside");
        JsonSettingsStore store(file, scheduler);
        WindowRig rig;
        auto& library = rig.make(&store);
        library.present("general");
        auto* problem = rig.root().problem();
        EXPECT_TRUE(problem->isVisibleTo(&library.window()));
        EXPECT_EQ(problem->text(), QStringLiteral("Can\u2019t read the settings file: Is a directory. Nothing here can "
                                                  "be changed until it can be read and Quillabode is started again."));
        EXPECT_TRUE(rig.detail().settingsLocked());
        // Shows that the empty set below comes from greyed controls and not from an empty page.
        EXPECT_GT(controlCount(rig.detail()), 3);
        EXPECT_EQ(usableWriting(rig.detail()), std::set<std::string>{});
        // The sidebar still shows every page, each as it stands, and the page scrolls.
        rig.root().list()->setCurrentRow(0);
        EXPECT_TRUE(rig.root().list()->isEnabled());
        EXPECT_TRUE(rig.detail().isEnabled());
        // The unreadable thing on disk must be left as it was found, neither replaced nor cleared.
        EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));

        // Used in the second round only: another window takes the activation, so that presenting
        // the settings is a real return to them.
        QWidget elsewhere;
        if (hidden) {
            library.orderOut();
        } else {
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        }
        // The obstacle goes and a valid file takes its place, holding a value that would show if
        // it were loaded.
        std::filesystem::remove_all(file);
        const std::string theirs = R"({"collection.interfaceSounds": false})";
        writeText(file, theirs);
        library.present("general");
        ASSERT_TRUE(QTest::qWaitForWindowActive(&library.window()));
        // The problem stays on show with another text: the file can be read now, but this run did
        // not start from it.
        EXPECT_TRUE(problem->isVisibleTo(&library.window()));
        EXPECT_EQ(problem->text(),
                  QStringLiteral("Quillabode could not read the settings file when it started; quit and start it again "
                                 "to use and change your settings. Nothing here can be changed until then."));
        EXPECT_EQ(usableWriting(rig.detail()), std::set<std::string>{});
        // The value now in the file has not been taken into the store.
        EXPECT_FALSE(store.contains("collection.interfaceSounds"));
        // What the window and the run set in memory never reaches the file.
        store.setBool("collection.interfaceSounds", true);
        // Even an explicit flush must not write. The comparison below is with the whole text of
        // the file, so a rewrite with other formatting would fail as well.
        store.flush();
        EXPECT_EQ(readText(file), theirs);
    }
}

TEST(SettingsWindow, WhileTheSettingsTakeNoChangeOnlyWhatWritesThemIsGreyedOnEveryPage) {
    TemporaryFolder home;
    ManualScheduler scheduler;
    const auto file = home / "config" / "defaults.json";
    // The same obstacle as in the test before: a folder in the file's place makes the store start
    // out locked.
    std::filesystem::create_directories(file / "inside");
    JsonSettingsStore store(file, scheduler);
    WindowRig rig;
    auto& library = rig.make(&store);
    library.present("zozed");
    ASSERT_NE(rig.detail().useButton(), nullptr);
    // Putting a character on the desktop is greyed along with the page's own settings.
    EXPECT_FALSE(rig.detail().useButton()->isEnabled());
    EXPECT_GT(controlCount(rig.detail()), 3);
    EXPECT_EQ(usableControls(rig.detail()), std::set<std::string>{});

    // Built only now, the About page reaches out as usual; its switch stays greyed.
    library.model().setSelection(SettingsPane::about());
    auto* about = rig.form<AboutSettingsForm>();
    ASSERT_NE(about, nullptr);
    // What stays usable here leads out of the window: feedback, the update check, the website and
    // the support address.
    EXPECT_EQ(usableControls(rig.detail()),
              (std::set<std::string>{"Send feedback…", "Check for updates…", "quillabode.example ↗",
                                     about->supportLink()->text().toStdString()}));
    EXPECT_FALSE(about->automaticToggle()->control()->isEnabled());
    // The version row is no control: it reads as usual.
    EXPECT_TRUE(about->versionLabel()->isEnabled());
    int checks = 0;
    library.model().onCheckUpdates = [&] { ++checks; };
    // Showing the pages has recorded calls of its own, which would spoil the exact comparison
    // below.
    rig.calls.clear();
    QTest::mouseClick(about->websiteLink(), Qt::LeftButton);
    QTest::mouseClick(about->feedbackButton(), Qt::LeftButton);
    QTest::mouseClick(about->checkButton(), Qt::LeftButton);
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"open:https://quillabode.example/", "feedback"}));
    EXPECT_EQ(checks, 1);

    // The form's own rule turns its switch on again when updates can be checked: it stays greyed all the same.
    library.model().automaticUpdatesAvailable = !library.model().automaticUpdatesAvailable.get();
    // The line above inverts the flag, so whichever value it began with, at least one of the two
    // assignments is a real change that ends in true and runs the form's rule.
    library.model().automaticUpdatesAvailable = true;
    // Lets work that was put off to the event loop run before the switch is checked again.
    QCoreApplication::processEvents();
    EXPECT_FALSE(about->automaticToggle()->control()->isEnabled());

    library.model().setSelection(SettingsPane::general());
    EXPECT_GT(controlCount(rig.detail()), 3);
    EXPECT_EQ(usableWriting(rig.detail()), std::set<std::string>{});
    // Launch at login writes the desktop's login entry, no setting: it stays usable, with its row. So does the
    // tutorial, always.
    auto* general = rig.form<GeneralSettingsForm>();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(usableControls(rig.detail()),
              (std::set<std::string>{"Try sound", "Launch at login", "Show tutorial again"}));
    EXPECT_TRUE(general->loginToggle()->isEnabled());
    QTest::mouseClick(general->loginToggle()->control(), Qt::LeftButton);
    // The request reached the login item even though the settings are locked.
    EXPECT_EQ(rig.login->calls, std::vector<std::string>{"register"});
    EXPECT_TRUE(general->loginToggle()->control()->isChecked());
    EXPECT_TRUE(general->tutorialButton()->isEnabled());
    QTest::mouseClick(general->tutorialButton(), Qt::LeftButton);
    EXPECT_EQ(rig.calls.back(), "tutorial");
    // None of the clicks above led to a write over the unreadable path.
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
}

TEST(SettingsWindow, ASaveThatFailsIsSaidInTheWindowUntilASaveSucceeds) {
    namespace fs = std::filesystem;
    TemporaryFolder home;
    ManualScheduler scheduler;
    const auto folder = home / "config";
    const auto file = folder / "defaults.json";
    // An empty JSON object reads well, so this run starts unlocked and the failure below concerns
    // saving alone.
    writeText(file, "{}");
    JsonSettingsStore store(file, scheduler);
    WindowRig rig;
    auto& library = rig.make(&store);
    // As the application keeps the switch's value.
    library.model().onSounds = [&](bool enabled) { store.setBool("collection.interfaceSounds", enabled); };
    library.present("general");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&library.window()));
    auto* problem = rig.root().problem();
    EXPECT_FALSE(problem->isVisibleTo(&library.window()));

    // The settings folder can no longer take a file (a file in its place fails even for root).
    fs::rename(folder, home / "parked");
    // A plain file now bears the folder's name, so any path below it fails with "Not a directory".
    writeText(folder, "not a folder");
    auto* general = rig.form<GeneralSettingsForm>();
    ASSERT_NE(general, nullptr);
    auto* sounds = general->soundsToggle()->control();
    // The starting value is read and not assumed. The end of the test expects its opposite in the
    // file.
    const bool before = sounds->isChecked();
    QTest::mouseClick(sounds, Qt::LeftButton);
    ASSERT_NE(sounds->isChecked(), before);
    EXPECT_FALSE(problem->isVisibleTo(&library.window())); // saved a moment later
    // Time moves only when the test says so: the save waits in the scheduler, and running it is
    // what brings the failure to light.
    scheduler.advance(2);
    EXPECT_TRUE(problem->isVisibleTo(&library.window()));
    EXPECT_EQ(problem->text(), QStringLiteral("Can\u2019t save defaults.json: Not a directory. Your changes are kept "
                                              "while Quillabode runs and saved as soon as the file can be written."));
    // Nothing is refused: the change is kept, and the page takes more.
    EXPECT_FALSE(rig.detail().settingsLocked());
    EXPECT_TRUE(sounds->isEnabled());
    // Keeps a picture of the message for a person to look at, only when the variable is set.
    if (const char* shots = std::getenv("QUILLABODE_TEST_SHOTS"))
        library.window().grab().save(QString::fromLocal8Bit(shots) + "/settings-save-failed.png");

    // Mended while the user is elsewhere; brought back, the window saves what waited.
    QWidget elsewhere;
    // The settings window has to lose the activation first, because coming back to it is what sets
    // off the new attempt.
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    fs::remove(folder);
    // The parked folder still holds the file with "{}", so the value found below can only come
    // from the repeated save.
    fs::rename(home / "parked", folder);
    library.present("general");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&library.window()));
    EXPECT_FALSE(problem->isVisibleTo(&library.window()));
    // Read back from the disk and not from the store, which had the new value all along.
    const auto saved = parseJson(readText(file));
    ASSERT_TRUE(saved);
    EXPECT_EQ(json_read::boolean(saved->value("collection.interfaceSounds", Json())), !before);
}

TEST(SettingsSidebar, ListsEveryCharacterButZavoAndSwitchesPages) {
    WindowRig rig;
    auto& library = rig.make();
    library.present("zozed");
    auto* list = rig.root().list();
    // The list is General and Wyle, a heading, then the catalogue's order without Zavo. The
    // heading is a row too, so the first character is row 3.
    EXPECT_EQ(listTexts(list), (std::vector<std::string>{"General", "Wyle", "Characters", "Zozed", "Vida",
                                                         "Ziruru Vira", "Dodi", "Zozuz", "Zeredo", "Wisp"}));
    EXPECT_EQ(rig.root().parentWidget()->width(), 780);
    // The "Characters" heading reads against the list at 4.5 : 1 at least.
    const QColor heading = list->item(2)->foreground().color();
    EXPECT_GE(SettingsStyle::contrastRatio(heading, list->palette().color(QPalette::Base)), 4.5);
    // The heading is legible but still set apart from the names by a colour of its own.
    EXPECT_NE(heading, list->palette().color(QPalette::Text));
    EXPECT_EQ(list->parentWidget()->width(), 200);

    // Changing the current row has the effect of a user's choice: the model's selection and the
    // page follow.
    list->setCurrentItem(list->item(0));
    EXPECT_EQ(library.model().selection(), SettingsPane::general());
    ASSERT_NE(rig.form<GeneralSettingsForm>(), nullptr);
    EXPECT_EQ(rig.detail().titleLabel()->text(), "General");

    // About: the button is highlighted and no list row is selected.
    QTest::mouseClick(rig.root().aboutButton(), Qt::LeftButton);
    EXPECT_EQ(library.model().selection(), SettingsPane::about());
    EXPECT_TRUE(rig.root().aboutButton()->isChecked());
    EXPECT_TRUE(list->selectedItems().isEmpty());
    ASSERT_NE(rig.form<AboutSettingsForm>(), nullptr);
    EXPECT_EQ(rig.defaults.string(SettingsPersistence::paneKey), "about");

    // Choosing a row again must take the highlight off the About button, as the two together show
    // a single choice.
    list->setCurrentItem(rig.root().item(SettingsPane::character("wisp")));
    EXPECT_FALSE(rig.root().aboutButton()->isChecked());
    EXPECT_EQ(rig.detail().titleLabel()->text(), "Wisp");
}

TEST(SettingsSidebar, AboutStaysChosenWhenTheListTakesTheKeyboardBack) {
    WindowRig rig;
    auto& library = rig.make();
    library.present("zozed");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&library.window()));
    QTest::mouseClick(rig.root().aboutButton(), Qt::LeftButton);
    auto* list = rig.root().list();
    // The list has the keyboard although the button was clicked. Qt's item views make a row
    // current when they gain the focus without one, and that must not be taken for a choice of
    // page.
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(library.model().selection(), SettingsPane::about());
    EXPECT_TRUE(list->selectedItems().isEmpty());
    ASSERT_NE(rig.form<AboutSettingsForm>(), nullptr);
    // The keyboard goes on from the list.
    QTest::keyClick(list, Qt::Key_Home);
    // Home goes to the first row, and that counts as a choice by the user, unlike the mere return
    // of the focus.
    EXPECT_EQ(library.model().selection(), SettingsPane::general());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(library.model().selection(), SettingsPane::wyle());
}

TEST(SettingsSidebar, MarksTheCharactersOnTheDesktopAndOffersTheOthers) {
    WindowRig rig;
    auto& library = rig.make();
    // The arguments are the active character, those on the desktop and those that can be brought
    // out. The dot and the "Active" label follow the second, the offer of a button needs the
    // third.
    library.setActive("zozed", {"zozed"}, {"zozed", "vida", "clock", "dodi", "devwatch", "zeredo", "wisp"});
    library.present("vida");
    EXPECT_TRUE(rig.root().showsActiveDot("zozed"));
    EXPECT_FALSE(rig.root().showsActiveDot("vida"));
    // isHidden() reads the widget's own flag, so the answer does not depend on whether the window
    // around it is on show.
    EXPECT_TRUE(rig.detail().activeLabel()->isHidden());
    ASSERT_FALSE(rig.detail().useButton()->isHidden());
    QTest::mouseClick(rig.detail().useButton(), Qt::LeftButton);
    // The click only sends a request; label, button and dot change once setActive() below brings
    // the new state.
    EXPECT_EQ(rig.calls.back(), "use:vida");
    // The controller puts Vida on the desktop and pushes the new state.
    library.setActive("vida", {"vida"}, {"zozed", "vida", "clock", "dodi", "devwatch", "zeredo", "wisp"});
    EXPECT_FALSE(rig.detail().activeLabel()->isHidden());
    EXPECT_EQ(rig.detail().activeLabel()->text(), QString::fromUtf8("✓ Active"));
    EXPECT_TRUE(rig.detail().useButton()->isHidden());
    EXPECT_TRUE(rig.root().showsActiveDot("vida"));
    EXPECT_FALSE(rig.root().showsActiveDot("zozed"));
}

TEST(SettingsSidebar, TheMetersPageIsInspectedOnlyWhileShownAndSwitchedOn) {
    WindowRig rig;
    auto& library = rig.make();
    library.present("dodi");
    EXPECT_EQ(rig.calls.back(), "inspected:1");
    rig.root().list()->setCurrentItem(rig.root().list()->item(0));
    EXPECT_EQ(rig.calls.back(), "inspected:0");
    // The configuration is changed behind the model's back, and presenting the page again is what
    // makes it look anew.
    rig.control.config_.characters["dodi"].enabled = false;
    library.present("dodi");
    // The page is on show, yet the meter is switched off, so it is not reported as inspected.
    EXPECT_EQ(rig.calls.back(), "inspected:0");
}

TEST(SettingsDetail, CapitalisesFixedPanesAndShowsUnknownPagesWithTheAboutForm) {
    EXPECT_EQ(SettingsDetail::capitalized("general"), "General");
    // The rest of the word is lowered as well, not only its first letter raised, and each word is
    // treated by itself.
    EXPECT_EQ(SettingsDetail::capitalized("wYLE"), "Wyle");
    EXPECT_EQ(SettingsDetail::capitalized("old friend"), "Old Friend");
    WindowRig rig;
    auto& library = rig.make();
    // No such character is in the catalogue: the title is made from the id and the form falls back
    // to the About page's.
    library.model().setSelection(SettingsPane::character("old friend"));
    EXPECT_EQ(rig.detail().titleLabel()->text(), "Old Friend");
    EXPECT_NE(rig.form<AboutSettingsForm>(), nullptr);
}

TEST(CharacterSettingsForm, ChoosesTheFormByExactId) {
    EXPECT_EQ(CharacterSettingsForm::kind("zozed"), CharacterSettingsForm::Kind::zozed);
    // The comparison is exact, so a capital letter is enough to lose the special form and get the
    // plain role page.
    EXPECT_EQ(CharacterSettingsForm::kind("Zozed"), CharacterSettingsForm::Kind::role);
    for (const char* own : {"vida", "intern", "intern-orlek", "dodi", "snake", "verivu", "clock"})
        EXPECT_EQ(CharacterSettingsForm::kind(own), CharacterSettingsForm::Kind::ownForm) << own;
    EXPECT_EQ(CharacterSettingsForm::kind("zeredo"), CharacterSettingsForm::Kind::zeredo);
    EXPECT_EQ(CharacterSettingsForm::kind("devwatch"), CharacterSettingsForm::Kind::devwatch);
    EXPECT_EQ(CharacterSettingsForm::kind("wisp"), CharacterSettingsForm::Kind::role);

    WindowRig rig;
    auto& library = rig.make();
    library.present("wisp");
    auto notes = rig.form<CharacterSettingsForm>()->findChildren<SettingsNote*>();
    ASSERT_EQ(notes.size(), 1);
    // The text comes from the list of characters given to the window, not from the form.
    EXPECT_EQ(notes[0]->text(), "The Wisp role");

    library.present("devwatch");
    auto* devwatch = rig.form<CharacterSettingsForm>();
    // This page only explains: it has labels to read and nothing to switch.
    EXPECT_TRUE(devwatch->findChildren<SettingsSwitch*>().isEmpty());
    QStringList texts;
    for (auto* label : devwatch->findChildren<QLabel*>())
        texts << label->text();
    for (const char* text : {"Dev watch", "Listening ports", "Your processes", "CPU activity", "Sustained activity",
                             "Click Zozuz to inspect processes and Docker."})
        EXPECT_TRUE(texts.contains(text)) << text;

    library.present("zeredo");
    const auto dancerNotes = rig.form<CharacterSettingsForm>()->findChildren<SettingsNote*>();
    ASSERT_EQ(dancerNotes.size(), 2);
    // The motion setting it follows is this desktop's, named as a user finds it here.
    EXPECT_EQ(dancerNotes[1]->text(),
              "Follows the desktop's reduce animations setting. Dozes after five quiet minutes.");
    for (auto* note : dancerNotes)
        EXPECT_FALSE(note->text().contains("Reduce Motion")) << note->text().toStdString();
    library.present("clock");
    // "clock" expects a form of its own, and this rig registers none, so the page stays empty
    // instead of falling back to a role text.
    EXPECT_TRUE(rig.form<CharacterSettingsForm>()->findChildren<QWidget*>().isEmpty());
}

TEST(SettingsNote, IsAsTallAsItsLinesSoThePartsOfAPageStand20Apart) {
    WindowRig rig;
    const QString wordy =
        QStringLiteral("A note that takes several lines at the width of the detail column, ").repeated(4);
    // Set by the factory below when the page is built, and null until then.
    SettingsNote* longNote = nullptr;
    QLabel* after = nullptr;
    // A long note and a part after it, made for Vida's page as her own form would be.
    rig.forms["vida"] = [&] {
        auto* form = new QWidget();
        auto* layout = new QVBoxLayout(form);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(20);
        // The pointer is kept while the widget goes into the layout, so that the test can measure
        // it later.
        layout->addWidget(longNote = new SettingsNote(wordy));
        layout->addWidget(after = new QLabel(QStringLiteral("After the note")));
        return form;
    };
    auto& library = rig.make();
    library.present("zeredo");
    QApplication::processEvents();
    const auto dancer = rig.form<CharacterSettingsForm>()->findChildren<SettingsNote*>();
    ASSERT_EQ(dancer.size(), 2);
    for (const SettingsNote* note : dancer) {
        // A precondition: if the font made the note wider than the column, it would wrap, and
        // comparing its height with one line would prove nothing.
        ASSERT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->contentsRect().width())
            << "the column has room for the note on one line";
        EXPECT_EQ(note->height(), note->fontMetrics().height()) << note->text().toStdString();
    }
    // The gap runs from the bottom of the first note to the top of the second, so spare height
    // inside a note would show up here.
    EXPECT_EQ(dancer[1]->y() - (dancer[0]->y() + dancer[0]->height()), 20);

    // Wrapped, a note keeps every line it needs at whatever width the column gives it.
    library.present("vida");
    for (const int width : {SettingsWindow::width, SettingsWindow::width + 300}) {
        // The maximum must be raised before the resize, since the window is otherwise held at 780
        // and the second width, 1080, would never be reached.
        library.window().setMaximumWidth(width);
        library.window().resize(width, library.window().height());
        QApplication::processEvents();
        // The expected height is measured separately, by wrapping the same text at the label's
        // present inner width. The 10000 is just room enough for any number of lines.
        const QRect lines = longNote->fontMetrics().boundingRect(QRect(0, 0, longNote->contentsRect().width(), 10000),
                                                                 Qt::TextWordWrap, wordy);
        // Makes sure that the text does wrap at both widths, or the comparison would say nothing
        // about several lines.
        EXPECT_GE(lines.height(), 2 * longNote->fontMetrics().height()) << width;
        EXPECT_EQ(longNote->height(), lines.height()) << width;
        EXPECT_EQ(after->y() - (longNote->y() + longNote->height()), 20) << width;
    }
}

TEST(CharacterSettingsForm, ACharactersOwnFormIsMadeAfreshForItsPage) {
    WindowRig rig;
    int made = 0;
    rig.forms["vida"] = [&made] {
        ++made;
        return new QLabel(QStringLiteral("Breathing form"));
    };
    // A form for a character that has rows of its own here is not asked for.
    rig.forms["zeredo"] = [&made] {
        ++made;
        return new QLabel();
    };
    auto& library = rig.make();
    library.present("vida");
    auto* form = rig.form<CharacterSettingsForm>();
    ASSERT_NE(form, nullptr);
    const auto labels = form->findChildren<QLabel*>();
    // The form holds the widget the factory returned and adds no label of its own.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "Breathing form");
    library.present("zozed");
    library.present("vida");
    // Two visits with another page between them call the factory twice: the widget is not kept for
    // later.
    EXPECT_EQ(made, 2);
    library.present("zeredo");
    // The count stays at 2, so the factory registered for zeredo was never called.
    EXPECT_EQ(made, 2);
}

TEST(CharacterSettingsForm, TheFocusLightsPageEditsItsTimerThroughTheModel) {
    WindowRig rig;
    auto& library = rig.make();
    std::vector<TimerSettings> applied;
    // Keeps the timer from each report and ignores the two switches, so the size of the list tells
    // how many changes the model accepted.
    library.model().onZozed = [&](const TimerSettings& timer, bool, bool) { applied.push_back(timer); };
    library.present("zozed");
    library.window().activateWindow();
    auto* form = rig.form<CharacterSettingsForm>();
    auto numbers = form->findChildren<SettingsNumber*>();
    ASSERT_EQ(numbers.size(), 4);
    EXPECT_EQ(numbers[0]->titleLabel()->text(), "Focus");
    EXPECT_EQ(numbers[3]->unitLabel()->text(), "sessions");
    EXPECT_TRUE(form->pendingNote()->isHidden());

    // With a session running, a changed length has to wait, which is what brings up the note
    // checked below.
    library.model().updateTimer("25:00", TimerPhase::focus, TimerStatus::running);
    // The second row is the short break, as the value reported below confirms.
    auto* field = numbers[1]->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "7");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].shortBreakMinutes, 7);
    EXPECT_FALSE(form->pendingNote()->isHidden());
    EXPECT_EQ(form->pendingNote()->text(), "Changes apply next session");

    // Out of range: the model keeps its value and the field shows it again.
    field->setFocus();
    field->selectAll();
    // The short break allows at most 60, so 61 is the first value to be refused. No further report
    // follows, and the field goes back to 7.
    QTest::keyClicks(field, "61");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(field->text(), "7");

    // A new phase has begun, so nothing waits any longer and the note goes.
    library.model().updateTimer("05:00", TimerPhase::shortBreak, TimerStatus::running);
    EXPECT_TRUE(form->pendingNote()->isHidden());

    // The Do Not Disturb switch stores itself and is announced.
    auto* group = form->findChild<ZozedFocusModeGroup*>();
    ASSERT_NE(group, nullptr);
    QTest::mouseClick(group->toggle()->control(), Qt::LeftButton);
    // This setting goes straight into the store under its own key; the callback only tells others
    // that it changed.
    EXPECT_EQ(rig.defaults.boolean("zozed.focusMode.enabled"), true);
    EXPECT_TRUE(rig.called("focusModeChanged"));
}

TEST(WyleSettingsForm, MarksTheCharactersOnTheDesktopAndUseBringsAnotherOut) {
    WindowRig rig;
    auto& library = rig.make();
    // Wisp is left out of the last set, which makes it the one character that can be neither
    // active nor brought out.
    library.setActive("zozed", {"zozed"}, {"zozed", "vida", "clock", "dodi", "devwatch", "zeredo"});
    library.model().setSelection(SettingsPane::wyle());
    library.present(std::nullopt);
    auto* wyle = rig.form<WyleSettingsForm>();
    ASSERT_NE(wyle, nullptr);
    // The rows follow the catalogue and not the sets given to setActive(), which are sorted by
    // name.
    EXPECT_EQ(wyle->order(),
              (std::vector<std::string>{"zozed", "vida", "clock", "dodi", "devwatch", "zeredo", "wisp"}));
    // Held as a reference across the later setActive() call: the page stays the same, so its rows
    // are updated in place and not built again.
    const auto& rows = wyle->rows();
    EXPECT_FALSE(rows.at("zozed").active->isHidden());
    EXPECT_TRUE(rows.at("zozed").use->isHidden());
    EXPECT_TRUE(rows.at("vida").active->isHidden());
    // Wisp has no runtime in this run: neither.
    EXPECT_TRUE(rows.at("wisp").active->isHidden());
    EXPECT_TRUE(rows.at("wisp").use->isHidden());

    QTest::mouseClick(rows.at("clock").use, Qt::LeftButton);
    EXPECT_EQ(rig.calls.back(), "use:clock");
    library.setActive("clock", {"clock"}, {"zozed", "vida", "clock", "dodi", "devwatch", "zeredo"});
    EXPECT_FALSE(rows.at("clock").active->isHidden());
    // Zozed has left the desktop and is still available, so its row offers the button again.
    EXPECT_FALSE(rows.at("zozed").use->isHidden());
}

TEST(AboutSettingsForm, ShowsTheVersionAndReachesOutThroughItsActions) {
    // Without a version the text says "Development" and leaves no gap after the word.
    EXPECT_EQ(AboutSettingsForm::versionText(std::nullopt), "Version Development");
    WindowRig rig;
    auto& library = rig.make();
    bool automatic = true;
    int checks = 0;
    library.model().onAutomaticUpdates = [&](bool enabled) {
        // Checked inside the callback: the model must already hold the new value when the action
        // runs, so that a listener can read it there.
        EXPECT_EQ(library.model().automaticUpdates.get(), enabled);
        automatic = enabled;
    };
    library.model().onCheckUpdates = [&] { ++checks; };
    library.model().setSelection(SettingsPane::about());
    library.present(std::nullopt);
    auto* about = rig.form<AboutSettingsForm>();
    ASSERT_NE(about, nullptr);
    rig.calls.clear();
    EXPECT_EQ(about->versionLabel()->text(), "Version 1.2.3");
    // The link shows just the host of the address, without scheme or closing slash, while a click
    // opens the address in full.
    EXPECT_EQ(about->websiteLink()->text(), QString::fromUtf8("quillabode.example ↗"));
    QTest::mouseClick(about->websiteLink(), Qt::LeftButton);
    QTest::mouseClick(about->supportLink(), Qt::LeftButton);
    QTest::mouseClick(about->feedbackButton(), Qt::LeftButton);
    // The support link is opened as a mail address, so it gets the mailto: scheme in front and
    // goes the same way as the website.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"open:https://quillabode.example/",
                                                   "open:mailto:support@quillabode.example", "feedback"}));
    QTest::mouseClick(about->automaticToggle()->control(), Qt::LeftButton);
    EXPECT_FALSE(automatic);
    // The update wrapper's own answer wins.
    library.model().automaticUpdates = true;
    // The user's click had turned the switch off; a value set in the model afterwards moves it
    // back.
    EXPECT_TRUE(about->automaticToggle()->control()->isChecked());
    QTest::mouseClick(about->checkButton(), Qt::LeftButton);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(about->websiteLink()->isHidden());
    EXPECT_FALSE(about->supportLink()->isHidden());
    // A check that reached nothing says so under its button, until one works.
    EXPECT_TRUE(about->updateNote()->isHidden());
    library.model().updateError = std::string("No web browser could open the update page.");
    // The note follows the model's error text directly: a text shows it, and clearing the text
    // hides it again.
    EXPECT_FALSE(about->updateNote()->isHidden());
    EXPECT_EQ(about->updateNote()->text(), QStringLiteral("No web browser could open the update page."));
    library.model().updateError = std::nullopt;
    EXPECT_TRUE(about->updateNote()->isHidden());
    // Automatic checks are available here, so there is no reason to give beside their switch.
    EXPECT_TRUE(about->automaticNote()->isHidden());
}

TEST(AboutSettingsForm, WithoutAnUpdateFrameworkAutomaticChecksAreNotOffered) {
    WindowRig rig;
    auto& library = rig.make();
    int writes = 0;
    library.model().onAutomaticUpdates = [&](bool) { ++writes; };
    library.model().automaticUpdates = true;
    // Set apart from the wish itself: the model goes on holding true for automatic checks while
    // they cannot be had.
    library.model().automaticUpdatesAvailable = false;
    library.model().setSelection(SettingsPane::about());
    library.present(std::nullopt);
    auto* about = rig.form<AboutSettingsForm>();
    ASSERT_NE(about, nullptr);
    // Off and out of reach, with the reason beside it; the stored wish is kept.
    EXPECT_FALSE(about->automaticToggle()->control()->isChecked());
    EXPECT_FALSE(about->automaticToggle()->control()->isEnabled());
    EXPECT_FALSE(about->automaticNote()->isHidden());
    EXPECT_EQ(about->automaticNote()->text(), QStringLiteral("Automatic checks are not available on this system."));
    QTest::mouseClick(about->automaticToggle()->control(), Qt::LeftButton);
    // The switch is disabled, so the click must not reach the callback.
    EXPECT_EQ(writes, 0);
    // The switch shows off, but the stored wish is still on and would count again if checks became
    // available.
    EXPECT_TRUE(library.model().automaticUpdates.get());
    // "Check for updates…" still works by hand.
    EXPECT_TRUE(about->checkButton()->isEnabled());
}

TEST(SettingsStyle, ContrastRatiosAndReadableShades) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: white over black
    // gives 1.05 / 0.05 = 21, and a colour over itself gives 1.
    EXPECT_NEAR(SettingsStyle::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(SettingsStyle::contrastRatio(Qt::white, Qt::white), 1.0, 0.01);
    // This grey has a luminance of about 0.181, so the ratio is 1.05 / 0.231, about 4.54, just
    // over the 4.5 asked for below.
    EXPECT_NEAR(SettingsStyle::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // Dark on light, light on dark, and a pair that starts with less contrast: the softened shade
    // must stay readable on each ground.
    for (const auto& [ink, ground] : {std::pair<QColor, QColor>{Qt::black, Qt::white},
                                      {Qt::white, QColor(0x30, 0x30, 0x30)},
                                      {QColor(0x50, 0x50, 0x50), QColor(0xee, 0xee, 0xee)}})
        EXPECT_GE(SettingsStyle::contrastRatio(SettingsStyle::readableSecondary(ink, ground), ground), 4.5);
}

TEST(GeneralSettingsForm, FormatsSizeAndVolumeAndEnablesThePreviewByItsRules) {
    // The fraction is cut off, not rounded, so 320.7 reads 320.
    EXPECT_EQ(GeneralSettingsForm::sizeLabel(320.7), "320 pt");
    EXPECT_EQ(GeneralSettingsForm::sizeLabel(140), "140 pt");
    EXPECT_EQ(GeneralSettingsForm::volumeLabel(0.4), "40%");
    // The same for the percentage: 0.455 is 45.5 % and reads 45%.
    EXPECT_EQ(GeneralSettingsForm::volumeLabel(0.455), "45%");
    EXPECT_EQ(GeneralSettingsForm::volumeLabel(0), "0%");
    // Each of the three refusals breaks one condition alone: sounds off, volume at zero, no
    // preview possible. The last line meets all of them.
    EXPECT_FALSE(GeneralSettingsForm::previewEnabled(false, 0.4, true));
    EXPECT_FALSE(GeneralSettingsForm::previewEnabled(true, 0, true));
    EXPECT_FALSE(GeneralSettingsForm::previewEnabled(true, 0.4, false));
    EXPECT_TRUE(GeneralSettingsForm::previewEnabled(true, 0.4, true));
}

TEST(GeneralSettingsForm, FiguresAreInTheApplicationFontWithItsDigitsOfEqualWidth) {
    WindowRig rig;
    auto& library = rig.make();
    library.present("general");
    auto* general = rig.form<GeneralSettingsForm>();
    ASSERT_NE(general, nullptr);
    // The rows' own figures, and the field of a numeric row (on the focus light's page).
    std::vector<std::pair<const char*, QFont>> figures{{"size", general->sizeText()->font()},
                                                       {"volume", general->volumeText()->font()}};
    // The fonts above were copied into the list, since going to another page does away with the
    // General form they came from.
    library.present("zozed");
    const auto numbers = rig.form<CharacterSettingsForm>()->findChildren<SettingsNumber*>();
    ASSERT_FALSE(numbers.isEmpty());
    figures.emplace_back("number field", numbers[0]->field()->font());
    for (const auto& [what, font] : figures) {
        // QFontInfo names the family actually used for drawing, so a font that was asked for but
        // silently replaced is noticed.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), QFontInfo(QApplication::font()).family().toStdString())
            << what;
        EXPECT_EQ(font.pixelSize(), 13) << what;
        EXPECT_EQ(font.weight(), QFont::Normal) << what;
    }
}

TEST(GeneralSettingsForm, FollowsTheModel) {
    WindowRig rig;
    auto& library = rig.make();
    library.present("general");
    auto* general = rig.form<GeneralSettingsForm>();
    ASSERT_NE(general, nullptr);
    auto& model = library.model();
    EXPECT_EQ(general->sizeRow()->titleLabel()->text(), "Zozed size");
    EXPECT_EQ(general->sizeText()->text(), "320 pt");
    EXPECT_EQ(general->volumeText()->text(), "40%");
    EXPECT_TRUE(general->previewButton()->isEnabled());
    EXPECT_TRUE(general->shortcutNote()->isHidden());

    model.setActive("vida", {"vida"}, {"vida"});
    // The row is named after the active character, so the title changes with it.
    EXPECT_EQ(general->sizeRow()->titleLabel()->text(), "Vida size");
    model.height = 412.9;
    EXPECT_EQ(general->sizeText()->text(), "412 pt");
    // Only the label drops the fraction; the slider keeps the exact height.
    EXPECT_DOUBLE_EQ(general->sizeSlider()->doubleValue(), 412.9);

    // Sounds are off, though a preview is possible and the volume is above zero. Slider and button
    // are therefore greyed, while the percentage still follows the new volume.
    model.refreshInterfaceSounds(false, 0.455, true);
    EXPECT_FALSE(general->volumeSlider()->isEnabled());
    EXPECT_FALSE(general->previewButton()->isEnabled());
    EXPECT_EQ(general->volumeText()->text(), "45%");

    EXPECT_TRUE(general->previewNote()->isHidden());
    model.previewError = std::string("No sound device is available.");
    // Each of these notes follows one optional text in the model: it shows when a text is set and
    // hides when the text is cleared.
    EXPECT_FALSE(general->previewNote()->isHidden());
    EXPECT_EQ(general->previewNote()->text(), "No sound device is available.");
    model.previewError = std::nullopt;
    EXPECT_TRUE(general->previewNote()->isHidden());

    model.shortcutError = std::string("Shortcut unavailable. Record another.");
    EXPECT_FALSE(general->shortcutNote()->isHidden());
    EXPECT_EQ(general->shortcutNote()->text(), "Shortcut unavailable. Record another.");

    EXPECT_TRUE(general->shortcutScopeNote()->isHidden());
    model.shortcutScope =
        std::string("In this Wayland session the key works only while a Quillabode window has the focus.");
    EXPECT_FALSE(general->shortcutScopeNote()->isHidden());
    EXPECT_EQ(general->shortcutScopeNote()->text(),
              "In this Wayland session the key works only while a Quillabode window has the focus.");
    model.shortcutScope = std::nullopt;
    EXPECT_TRUE(general->shortcutScopeNote()->isHidden());

    QTest::mouseClick(general->tutorialButton(), Qt::LeftButton);
    EXPECT_EQ(rig.calls.back(), "tutorial");
}

TEST(GeneralSettingsForm, TheSizeSliderPreviewsWhileDraggedAndCommitsOnRelease) {
    WindowRig rig;
    auto& library = rig.make();
    library.present("general");
    auto* slider = rig.form<GeneralSettingsForm>()->sizeSlider();
    // Opening the page has already recorded calls, and the order checked below has to start with
    // the press.
    rig.calls.clear();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(170, 12));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(170, 12));
    // At least three, since the number of sizes reported between begin and end is not fixed.
    ASSERT_GE(rig.calls.size(), 3u);
    EXPECT_EQ(rig.calls.front(), "sizeEditing:1");
    // Asks whether the entry begins with "size:". The colon matters, as "sizeEditing:" begins with
    // the same four letters.
    EXPECT_EQ(rig.calls[1].rfind("size:", 0), 0u);
    EXPECT_EQ(rig.calls.back(), "sizeEditing:0");
    EXPECT_GT(library.model().height.get(), 500);
    // The label must show the height the model holds after the release.
    EXPECT_EQ(rig.form<GeneralSettingsForm>()->sizeText()->text(),
              GeneralSettingsForm::sizeLabel(library.model().height.get()));
}

TEST(GeneralSettingsForm, LaunchAtLoginFollowsTheStatusReadBack) {
    WindowRig rig;
    auto& library = rig.make();
    library.present("general");
    auto* general = rig.form<GeneralSettingsForm>();
    auto* toggle = general->loginToggle()->control();
    EXPECT_FALSE(toggle->isChecked());

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(rig.login->calls, std::vector<std::string>{"register"});
    // The switch shows the status read back from the login item, not simply the fact that it was
    // clicked.
    EXPECT_TRUE(toggle->isChecked());
    // An autostart entry needs nobody's approval: the page offers no approval step and no button that
    // would open nothing.
    for (const auto* button : general->findChildren<QPushButton*>())
        EXPECT_NE(button->text(), QStringLiteral("Open System Settings"));
    for (const auto* label : general->findChildren<QLabel*>())
        EXPECT_NE(label->text(), QStringLiteral("Approval needed"));
    // Plays a change made outside the application. The switch cannot know of it until
    // refreshLogin() asks again.
    rig.login->status_ = LoginItemStatus::notRegistered;
    library.model().refreshLogin();
    EXPECT_FALSE(toggle->isChecked()) << "the switch shows the entry as read back";
    rig.login->status_ = LoginItemStatus::enabled;
    library.model().refreshLogin();
    EXPECT_TRUE(toggle->isChecked());

    // The entry is enabled now, so this click asks to remove it. The refusal leaves it enabled,
    // and the switch has to return to on and show the reason.
    rig.login->failure = "No permission";
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isChecked()); // still registered
    EXPECT_FALSE(general->loginNote()->isHidden());
    EXPECT_EQ(general->loginNote()->text(), "No permission");
}

TEST(AboutSettingsForm, ALinkThatNothingCouldOpenSaysSoWhenTheDesktopAnswers) {
    WindowRig rig;
    auto& library = rig.make();
    library.model().setSelection(SettingsPane::about());
    library.present(std::nullopt);
    auto* about = rig.form<AboutSettingsForm>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->linkNote()->isHidden());

    // An empty note goes with a link that opened, a text with one that did not.
    struct Case {
        QPushButton* link;
        bool opened;
        QString note;
    };
    // Failures and successes alternate, so each success must also remove the note left by the
    // failure before it, even when the other link caused it.
    for (const Case& c : {Case{about->websiteLink(), false, QStringLiteral("No web browser could open the page.")},
                          Case{about->supportLink(), true, QString()},
                          Case{about->supportLink(), false, QStringLiteral("No mail program could open the address.")},
                          Case{about->websiteLink(), true, QString()}}) {
        QTest::mouseClick(c.link, Qt::LeftButton);
        ASSERT_TRUE(rig.opening);
        // The stored answer is emptied before it is called, so the check for it in the next round
        // can pass only if that click made a new request.
        std::exchange(rig.opening, nullptr)(c.opened);
        EXPECT_EQ(about->linkNote()->isHidden(), c.opened) << c.note.toStdString();
        EXPECT_EQ(about->linkNote()->text(), c.note);
    }

    // An answer that comes after the pane went away changes nothing.
    QTest::mouseClick(about->websiteLink(), Qt::LeftButton);
    ASSERT_TRUE(rig.opening);
    // Turns null by itself once the form is destroyed, which a plain pointer would not show.
    const QPointer<AboutSettingsForm> gone(about);
    library.model().setSelection(SettingsPane::general());
    // The form goes some time after the page has changed, so the test waits until it is really
    // gone before the answer comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 60000));
    // The late answer must not reach into the destroyed form. The callback is still held by the
    // rig and so can be called at this point.
    rig.opening(false);
}

TEST(AboutSettingsForm, APlaceholderAddressIsNotShownAsTheProductsPage) {
    WindowRig rig;
    // The top-level name "invalid" is reserved and never resolves. The address is set before
    // make(), which hands it to the window.
    rig.website = "https://quillabode.invalid/";
    auto& library = rig.make();
    library.model().setSelection(SettingsPane::about());
    library.present(std::nullopt);
    auto* about = rig.form<AboutSettingsForm>();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->websiteLink()->isVisibleTo(about));
    // The support link disappears as well, although its own address was not changed.
    EXPECT_FALSE(about->supportLink()->isVisibleTo(about));
    // Feedback and the update check do not depend on the website's address, so they stay.
    EXPECT_TRUE(about->feedbackButton()->isVisibleTo(about));
    EXPECT_TRUE(about->checkButton()->isVisibleTo(about));
}
