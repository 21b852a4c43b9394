/*
 * The ledger controller is driven through its own methods, its panel's widgets and posted settings
 * notifications, over a temporary folder and a clock that moves only when told to. `LedgerRig`
 * stands in for the app around it and collects sounds, copied text and export requests. Most
 * checks compare two views of the state: the ledger the controller holds in memory, and
 * `stored()`, which loads the file afresh. A test that needs an existing or damaged file writes it
 * first and then calls `make()`, which builds a new controller as a launch would.
 */
#include "Characters/DialogueButton.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Ledger/VerivuController.hpp"
#include "Ledger/VerivuPanel.hpp"
#include "Ledger/VerivuRow.hpp"
#include "Ledger/VerivuTextEdit.hpp"

#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"
#include "TestPacks.hpp"
#include "TestSupport.hpp"

#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
using Behaviour = CharacterManifest::Behaviour;

namespace {

const TimeZone utcZone = TimeZone::utc();
/// 2026-12-14 12:00 UTC.
const Date midday = Date::fromUnix(1797249600);
// Seconds. UTC has no clock changes, so `midday` plus or minus whole days stays at 12:00 on the
// day meant.
constexpr double day = 86400;

/// A ledger character over a test pack with the ledger's poses, a manual clock and a ledger file of its own.
struct LedgerRig {
    // Declaration order matters: the controllers are handed the services above them, and `ledger`,
    // declared last, is destroyed first. The callbacks capture `this`, so a rig must stay where it
    // was built.
    MemorySettingsStore defaults;
    ManualScheduler scheduler{midday};
    FakeScreens screens;
    FakePointer pointer;
    TemporaryFolder folder;
    NotificationCenter notifications;
    bool reduceMotion = false;
    std::vector<std::string> copied;
    std::optional<std::filesystem::path> exportTo;
    int exportAsks = 0;
    std::vector<InterfaceSoundCue> sounds;
    std::shared_ptr<ManifestCharacterController> character;
    std::unique_ptr<VerivuController> ledger;

    // The list decides which poses the pack has art for. Passing only idle and blink gives a
    // character that cannot write, nod or stamp.
    explicit LedgerRig(std::vector<std::string> poses = {"idle", "blink", "write-1", "write-2", "nod", "stamp"}) {
        const auto pack = TestPack::make(folder / "packs", "verivu", {Behaviour::idle, Behaviour::blink}, poses);
        // One scheduler fills both places here and in `make()`, so a single `advance()` moves the
        // time and the timers of the character and the ledger together.
        ManifestCharacterController::Environment environment{defaults,
                                                             scheduler,
                                                             scheduler,
                                                             screens,
                                                             pointer,
                                                             [this] { return reduceMotion; },
                                                             folder / "Application Support"};
        character = std::make_shared<ManifestCharacterController>(
            Companion(pack->manifest(), pack), std::move(environment), std::make_unique<RecordingPanelWindow>(true, 1));
        character->panel().setFrame(Rect(600, 100, 152, 225));
        make();
    }
    void make() {
        // The old controller goes first. Assigning alone would build the new one while the old
        // still lived, with both on the same file, character and notifications.
        ledger.reset();
        VerivuController::Environment environment{scheduler,
                                                  scheduler,
                                                  screens,
                                                  notifications,
                                                  folder / "Application Support",
                                                  [this] { return reduceMotion; }};
        // A fixed zone keeps the day boundaries the same on every machine; noon UTC is already
        // another date in some zones.
        environment.timeZone = [] { return TimeZone::utc(); };
        environment.copyText = [this](const std::string& text) { copied.push_back(text); };
        // An empty `exportTo` plays the user cancelling the file dialog; the counter shows that
        // the dialog was asked for even then.
        environment.chooseExportFile = [this](const std::string& proposed) {
            ++exportAsks;
            EXPECT_EQ(proposed, "Verivu ledger.md");
            return exportTo;
        };
        ledger = std::make_unique<VerivuController>(character, std::move(environment));
        // Has to be set again for each new controller, which is why it is done here and not in the
        // constructor.
        ledger->onSound = [this](InterfaceSoundCue cue) { sounds.push_back(cue); };
    }
    std::filesystem::path file() const { return VerivuController::ledgerURL(folder / "Application Support"); }
    // Uses a store of its own, so it shows what has reached the file and not what the controller
    // remembers. Rolling to a new day follows the manual clock.
    VerivuLedger stored() const { return VerivuStore(file()).load(scheduler.now(), utcZone); }
    // Empty means the character is in its own pose and the ledger asks for none.
    std::optional<std::string> pose() const { return ledger->artworkPose(); }
    // Looked up at each call because `make()` replaces the controller. A reference kept from
    // before `make()` must not be used after it.
    VerivuPanelView& view() { return *ledger->panel().view; }
    // Searches today first, then history, and returns the first match, so texts within a test
    // should differ. An unknown text records a failure and yields a random id that matches no
    // item, which lets the test run on without a crash.
    UUID idOf(const std::string& text) const {
        for (const auto& item : ledger->ledger().today())
            if (item.text == text) return item.id;
        for (const auto& item : ledger->ledger().history())
            if (item.text == text) return item.id;
        ADD_FAILURE() << "no item " << text;
        return UUID::random();
    }
};

} // namespace

TEST(VerivuController, AnEmptyLineOrDropChangesNothing) {
    LedgerRig rig;
    rig.ledger->add("   ");
    rig.ledger->add("");
    // Neither building the controller nor a blank line on an unchanged day creates the file. A
    // blank line after midnight is different: it begins the new day and saves.
    EXPECT_FALSE(std::filesystem::exists(rig.file()));
    EXPECT_FALSE(rig.pose());
    EXPECT_TRUE(rig.sounds.empty());
    rig.scheduler.advance(1);
    EXPECT_FALSE(rig.pose());
}

TEST(VerivuController, AddingSavesShowsWritesAndSounds) {
    LedgerRig rig;
    rig.ledger->add("call the bank");
    EXPECT_EQ(rig.stored().today().size(), 1u);
    EXPECT_EQ(rig.view().rows().size(), 1u);
    EXPECT_EQ(rig.sounds, std::vector<InterfaceSoundCue>{InterfaceSoundCue::start});
    // The spoken value and the status are both the ledger's tooltip, so the two cannot say
    // different things.
    EXPECT_EQ(rig.ledger->accessibilityValue(), rig.ledger->ledger().tooltip());
    EXPECT_EQ(rig.ledger->statusOverride(), rig.ledger->ledger().tooltip());
    // Four write poses 0.18 s apart; the character is back in its own pose 0.74 s after the start.
    rig.scheduler.advance(0);
    // Writing is read after a turn of the scheduler, `advance(0)`, whereas nod and stamp are read
    // straight after `toggle()`.
    EXPECT_EQ(rig.pose(), "write-1");
    rig.scheduler.advance(0.18);
    EXPECT_EQ(rig.pose(), "write-2");
    rig.scheduler.advance(0.18);
    EXPECT_EQ(rig.pose(), "write-1");
    rig.scheduler.advance(0.18);
    EXPECT_EQ(rig.pose(), "write-2");
    // The clock stands at 0.54 s after three steps of 0.18. This step takes it to 0.73, just
    // before the end at 0.74, and the next to 0.75, just after it.
    rig.scheduler.advance(0.19);
    EXPECT_EQ(rig.pose(), "write-2");
    rig.scheduler.advance(0.02);
    EXPECT_FALSE(rig.pose());
}

TEST(VerivuController, DroppedTextBecomesAnItem) {
    LedgerRig rig;
    rig.character->view();
    // The leading "- " makes the line a note and is taken off the text, so the item appears under
    // `notes()` and not among the open tasks.
    rig.ledger->add("- from a drop");
    ASSERT_EQ(rig.ledger->ledger().notes().size(), 1u);
    EXPECT_EQ(rig.ledger->ledger().notes().front().text, "from a drop");
}

TEST(VerivuController, TickingNodsThenStampsAndUntickingIsQuiet) {
    LedgerRig rig;
    rig.ledger->add("a");
    rig.ledger->add("b");
    // Lets the 0.74 s of writing run out, so the poses read below can only come from the ticks.
    rig.scheduler.advance(1);
    rig.sounds.clear();
    // One task remains open after this tick, which gives the short answer: a nod of 0.7 s, checked
    // at 0.69 and 0.71, and the start sound.
    rig.ledger->toggle(rig.idOf("a"));
    EXPECT_EQ(rig.pose(), "nod");
    EXPECT_EQ(rig.sounds.back(), InterfaceSoundCue::start);
    rig.scheduler.advance(0.69);
    EXPECT_EQ(rig.pose(), "nod");
    rig.scheduler.advance(0.02);
    EXPECT_FALSE(rig.pose());

    // This was the last open task, so the answer is the stamp, with the complete sound. It lasts
    // 1.4 s, checked at 1.39 and 1.41.
    rig.ledger->toggle(rig.idOf("b"));
    EXPECT_EQ(rig.pose(), "stamp");
    EXPECT_EQ(rig.sounds.back(), InterfaceSoundCue::complete);
    rig.scheduler.advance(1.39);
    EXPECT_EQ(rig.pose(), "stamp");
    rig.scheduler.advance(0.02);
    EXPECT_FALSE(rig.pose());
    EXPECT_TRUE(rig.stored().allDone());

    rig.sounds.clear();
    rig.ledger->toggle(rig.idOf("b"));
    EXPECT_FALSE(rig.pose());
    EXPECT_TRUE(rig.sounds.empty());
    EXPECT_EQ(rig.stored().openCount(), 1u);
}

TEST(VerivuController, ReduceMotionKeepsTheSoundsButNoPose) {
    LedgerRig rig;
    // Takes effect although the controllers already exist, because they ask through a callback
    // instead of keeping a copy.
    rig.reduceMotion = true;
    rig.ledger->add("a");
    rig.scheduler.advance(0);
    EXPECT_FALSE(rig.pose());
    rig.ledger->toggle(rig.idOf("a"));
    EXPECT_FALSE(rig.pose());
    // The only task is also the last open one, so its tick gives the complete sound. Sounds do not
    // depend on a pose being shown.
    EXPECT_EQ(rig.sounds, (std::vector<InterfaceSoundCue>{InterfaceSoundCue::start, InterfaceSoundCue::complete}));
    EXPECT_TRUE(rig.ledger->ledger().allDone());
}

TEST(VerivuController, APackWithoutThePoseStaysInItsOwn) {
    LedgerRig rig({"idle", "blink"});
    rig.ledger->add("a");
    rig.scheduler.advance(0);
    EXPECT_FALSE(rig.pose());
    rig.ledger->toggle(rig.idOf("a"));
    EXPECT_FALSE(rig.pose());
    EXPECT_EQ(rig.sounds.back(), InterfaceSoundCue::complete);
}

TEST(VerivuController, OneLevelOfUndo) {
    LedgerRig rig;
    rig.ledger->add("a");
    rig.ledger->add("b");
    rig.ledger->add("c");
    rig.ledger->remove(rig.idOf("a"));
    EXPECT_EQ(rig.view().toastText(), "Deleted");
    // `isVisibleTo` asks whether the button would show if the panel did. The panel is never opened
    // here, so `isVisible` would be false whatever the button's state.
    EXPECT_TRUE(rig.view().undoButton->isVisibleTo(&rig.view()));
    // The second deletion replaces the first as the one step that can be undone. The first
    // `undo()` brings back "c", the second finds nothing to do, and "a" stays deleted.
    rig.ledger->remove(rig.idOf("c"));
    rig.ledger->undo();
    rig.ledger->undo();
    std::vector<std::string> texts;
    // Held in a local so that the ledger outlives the loop over its items.
    const auto stored = rig.stored();
    for (const auto& item : stored.today())
        texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"b", "c"}));
}

TEST(VerivuController, EditAndMoveSave) {
    LedgerRig rig;
    rig.ledger->add("a");
    rig.ledger->add("b");
    // A step of -1 moves the task up one place.
    rig.ledger->move(rig.idOf("b"), -1);
    // Editing follows the same "- " rule as adding: the task turns into a note, which leaves "b"
    // as the only open task.
    rig.ledger->edit(rig.idOf("a"), "- now a note");
    const auto stored = rig.stored();
    ASSERT_EQ(stored.openTasks().size(), 1u);
    EXPECT_EQ(stored.openTasks().front().text, "b");
    ASSERT_EQ(stored.notes().size(), 1u);
    EXPECT_EQ(stored.notes().front().text, "now a note");
}

TEST(VerivuController, CopyPutsTodaysMarkdownOnTheClipboard) {
    LedgerRig rig;
    rig.ledger->add("call the bank");
    // `click()` runs the button's handler even while the panel is hidden.
    rig.view().copy->click();
    ASSERT_EQ(rig.copied.size(), 1u);
    EXPECT_EQ(rig.copied.front(), rig.ledger->ledger().markdown());
    EXPECT_EQ(rig.view().toastText(), "Copied today as Markdown");
    EXPECT_FALSE(rig.view().undoButton->isVisibleTo(&rig.view()));
}

TEST(VerivuController, KeepDaysSettings) {
    LedgerRig rig;
    // Finished items on days 3 and 20 days back, then today.
    {
        // The ledger is built in the past and moved forward. The item finished 20 days back goes
        // into history at the roll to 3 days back; the second one follows once the controller has
        // brought the saved ledger to today.
        VerivuLedger seeded(midday - 20 * day, utcZone);
        auto old = seeded.add("twenty days", midday - 20 * day, utcZone);
        seeded.setDone(old->id, true, midday - 20 * day);
        seeded.rollIfNeeded(midday - 3 * day, utcZone);
        auto recent = seeded.add("three days", midday - 3 * day, utcZone);
        seeded.setDone(recent->id, true, midday - 3 * day);
        // Nullopt means that finished items are kept without limit. The settings page expresses
        // the same with 0.
        seeded.setKeepDays(std::nullopt);
        VerivuStore(rig.file()).save(seeded);
    }
    rig.make();
    ASSERT_EQ(rig.ledger->ledger().history().size(), 2u);
    rig.notifications.post(VerivuController::settingsChanged, Json{{"keepDays", 0}});
    EXPECT_EQ(rig.ledger->ledger().keepDays(), std::nullopt);
    EXPECT_EQ(rig.stored().history().size(), 2u);
    // Lowering the limit trims at once and saves: 20 days is beyond 7 and goes, 3 days is within
    // it and stays.
    rig.notifications.post(VerivuController::settingsChanged, Json{{"keepDays", 7}});
    EXPECT_EQ(rig.ledger->ledger().keepDays(), 7);
    ASSERT_EQ(rig.stored().history().size(), 1u);
    EXPECT_EQ(rig.stored().history().front().text, "three days");
    // A count that is not a whole non-negative number is ignored; the ledger is still saved.
    rig.notifications.post(VerivuController::settingsChanged, Json{{"keepDays", -5}});
    rig.notifications.post(VerivuController::settingsChanged, Json{{"keepDays", 2.5}});
    EXPECT_EQ(rig.ledger->ledger().keepDays(), 7);
    EXPECT_EQ(rig.stored().history().size(), 1u);

    rig.notifications.post(VerivuController::settingsChanged, Json{{"carryOver", false}});
    EXPECT_FALSE(rig.stored().carryOver());
    // Erase takes today's items as well as the history.
    rig.notifications.post(VerivuController::settingsChanged, Json{{"action", "erase"}});
    EXPECT_TRUE(rig.stored().history().empty());
    EXPECT_TRUE(rig.stored().today().empty());
}

TEST(VerivuController, ExportCancelWritesNothingConfirmWritesEveryDay) {
    LedgerRig rig;
    {
        // Gives one finished item on each of 12 and 13 December. Each roll closes the day before
        // it, so the order of add, finish and roll must be kept.
        VerivuLedger seeded(midday - 2 * day, utcZone);
        const auto first = seeded.add("two days ago", midday - 2 * day, utcZone);
        seeded.setDone(first->id, true, midday - 2 * day);
        seeded.rollIfNeeded(midday - day, utcZone);
        const auto second = seeded.add("yesterday", midday - day, utcZone);
        seeded.setDone(second->id, true, midday - day);
        VerivuStore(rig.file()).save(seeded);
    }
    rig.make();
    rig.ledger->add("today");
    const auto target = rig.folder / "out" / "Verivu ledger.md";
    std::filesystem::create_directories(target.parent_path());

    const auto before = std::filesystem::last_write_time(rig.file());
    // `exportTo` is still empty, so this is the cancelled dialog. The write time may only stay or
    // move on, which allows for the ledger itself being saved while the notification is handled.
    rig.notifications.post(VerivuController::settingsChanged, Json{{"action", "export"}});
    EXPECT_EQ(rig.exportAsks, 1);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_GE(std::filesystem::last_write_time(rig.file()), before);

    rig.exportTo = target;
    rig.notifications.post(VerivuController::settingsChanged, Json{{"action", "export"}});
    const auto& ledger = rig.ledger->ledger();
    ASSERT_EQ(ledger.historyDays().size(), 2u);
    // Newest day first, today included, with a blank line between days: the 14th, the 13th, then
    // the 12th.
    EXPECT_EQ(readText(target), ledger.markdown("2026-12-14") + "\n\n" + ledger.markdown("2026-12-13") + "\n\n" +
                                    ledger.markdown("2026-12-12"));
}

TEST(VerivuController, AFailedExportSaysSo) {
    LedgerRig rig;
    rig.ledger->add("x");
    // A path below a regular file cannot be created, so the export fails whatever rights the user
    // running the test has.
    writeText(rig.folder / "blocker", "a file, not a folder");
    rig.exportTo = rig.folder / "blocker" / "Verivu ledger.md";
    rig.notifications.post(VerivuController::settingsChanged, Json{{"action", "export"}});
    EXPECT_EQ(rig.view().toastText().toStdString(), VerivuController::exportFailure);
}

TEST(VerivuController, AFailedSaveIsLoggedOncePerRunOfFailures) {
    LedgerRig rig;
    // The ledger's folder is a file: every save fails until it is gone.
    std::filesystem::create_directories(rig.file().parent_path().parent_path());
    writeText(rig.file().parent_path(), "in the way");
    LogCapture log;
    rig.ledger->add("a");
    rig.ledger->add("b");
    // Counts by the fixed beginning of the message, since the rest depends on the system's error
    // text.
    const auto failures = [&] {
        int count = 0;
        for (const auto& line : log.lines())
            if (line.find("Verivu could not save its ledger: ") != std::string::npos) ++count;
        return count;
    };
    EXPECT_EQ(failures(), 1);
    // A failed save loses nothing in memory: both items are there for the next attempt.
    EXPECT_EQ(rig.ledger->ledger().today().size(), 2u);
    // The panel and Verivu's status say so while it lasts.
    const QString problem = rig.view().problem();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Can\u2019t save ledger.json: "))) << problem.toStdString();
    EXPECT_EQ(rig.view().sub->text(), problem);
    EXPECT_EQ(rig.ledger->statusOverride(), problem.toStdString());
    // The day timer tries again: the changes kept in memory are written once the file can be.
    rig.ledger->activate();
    std::filesystem::remove(rig.file().parent_path());
    // One minute is enough for the day timer that `activate()` started. No add or other action
    // comes between the file becoming writable and the save.
    rig.scheduler.advance(60);
    EXPECT_EQ(rig.stored().today().size(), 2u);
    EXPECT_TRUE(rig.view().problem().isEmpty());
    EXPECT_EQ(rig.ledger->statusOverride(), rig.ledger->ledger().tooltip());
    rig.ledger->add("c");
    EXPECT_EQ(rig.stored().today().size(), 3u);
    // The save of "c" succeeded and ended the first run of failures. A folder in the file's place
    // makes "d" fail, which starts a second run and so a second log line: two lines for the failed
    // adds a, b and d.
    std::filesystem::remove(rig.file());
    writeText(rig.file() / "x", "a folder in the way of the file");
    rig.ledger->add("d");
    EXPECT_EQ(failures(), 2);
}

namespace {

/// The toast line shows this text whole, in one or two lines inside the panel's paper, with no button over it;
/// Copy and Settings stay.
void expectNoticeFits(VerivuPanelView& view, const QString& text) {
    EXPECT_TRUE(view.toast->isVisibleTo(&view));
    EXPECT_EQ(view.toastText(), text);
    // A wrapped notice has a line break where the text has a space, so joining the lines with
    // spaces must give the text back.
    EXPECT_EQ(view.toast->text().split(QChar('\n')).join(QChar(' ')), text);
    const QRect line = view.toast->geometry();
    // `QRect::right()` is the last column inside the rectangle, one less than its edge. A margin
    // of 20 points in a panel 340 wide therefore means at most 319.
    EXPECT_LE(line.right(), view.width() - 21);
    EXPECT_TRUE(view.copy->isVisibleTo(&view));
    EXPECT_TRUE(view.settings->isVisibleTo(&view));
    // Only visible buttons count: a hidden one keeps its old geometry and may well lie under the
    // toast.
    for (const QWidget* button : {static_cast<QWidget*>(view.copy), static_cast<QWidget*>(view.settings),
                                  static_cast<QWidget*>(view.earlier), static_cast<QWidget*>(view.undoButton)})
        EXPECT_FALSE(button->isVisibleTo(&view) && button->geometry().intersects(line));
}

} // namespace

TEST(VerivuController, AnUnreadableLedgerIsSaidOnceInThePanelWithWhereItWasKept) {
    LedgerRig rig;
    // As at a launch that finds the file damaged.
    writeText(rig.file(), "{\"today\": [ oops");
    rig.make();
    const auto aside = rig.file().parent_path() / "ledger.json.corrupt";
    ASSERT_TRUE(std::filesystem::exists(aside));
    // The damaged file has already been moved aside, but the notice waits until the panel is
    // presented, where it can be seen.
    EXPECT_FALSE(rig.view().toast->isVisibleTo(&rig.view()));

    rig.ledger->present();
    ASSERT_TRUE(rig.ledger->panelVisible());
    expectNoticeFits(rig.view(), QStringLiteral("Unreadable ledger kept as ledger.json.corrupt"));
    EXPECT_EQ(rig.view().toast->toolTip().toStdString(), aside.string());
    // With the variable set, a picture of the panel is saved in that folder; without it nothing is
    // written.
    if (const char* folder = std::getenv("QUILLABODE_TEST_SHOTS"))
        rig.ledger->panel().grab().save(QString::fromLocal8Bit(folder) + "/ledger-kept-aside.png");
    // It stays long enough to be read, then the bar is as before.
    rig.scheduler.advance(VerivuPanelView::noticeSeconds - 1);
    EXPECT_TRUE(rig.view().toast->isVisibleTo(&rig.view()));
    rig.scheduler.advance(1);
    EXPECT_FALSE(rig.view().toast->isVisibleTo(&rig.view()));
    EXPECT_TRUE(rig.view().settings->isVisibleTo(&rig.view()));
    EXPECT_TRUE(rig.view().copy->isVisibleTo(&rig.view()));
    // Once.
    rig.ledger->closePanel();
    rig.ledger->present();
    EXPECT_FALSE(rig.view().toast->isVisibleTo(&rig.view()));

    // Another file in the ledger's place while the panel is open: the next save keeps it aside and says so at
    // once, the name shortened at its end to fit.
    writeText(rig.file(), "not a ledger");
    // The name ledger.json.corrupt is taken by the first damaged file, so this one gets a further
    // suffix after a dot. The first is not overwritten.
    rig.ledger->add("call the bank");
    ASSERT_TRUE(rig.view().toast->isVisibleTo(&rig.view()));
    const QString shown = rig.view().toastText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Unreadable ledger kept as ledger.json.corrupt.")))
        << shown.toStdString();
    EXPECT_TRUE(rig.view().toast->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(rig.view().copy->isVisibleTo(&rig.view()));
    EXPECT_TRUE(rig.view().settings->isVisibleTo(&rig.view()));
    EXPECT_TRUE(rig.view().toast->toolTip().startsWith(QString::fromStdString(aside.string() + ".")));
    // The tooltip holds the complete path, although the line shows it shortened. Reading that path
    // gives the exact text that was in the way.
    EXPECT_EQ(readText(rig.view().toast->toolTip().toStdString()), "not a ledger");
    if (const char* folder = std::getenv("QUILLABODE_TEST_SHOTS"))
        rig.ledger->panel().grab().save(QString::fromLocal8Bit(folder) + "/ledger-kept-aside-again.png");
}

TEST(VerivuController, ALedgerFileThatCannotBeReadIsHeldUntilItReadsAndTheTypedLineWaitsInTheField) {
    LedgerRig rig;
    // The user's ledger, with a folder in its place for now: the file is there, but cannot be read.
    VerivuLedger theirs(midday, utcZone);
    for (const char* text : {"one", "two", "three"})
        theirs.add(text, midday, utcZone);
    const auto parked = rig.folder / "parked.json";
    // The user's real ledger waits under another name until it is moved back further down.
    writeText(parked, VerivuStore::encode(theirs));
    std::filesystem::create_directories(rig.file());
    // A marker inside the folder: if the controller replaced or emptied the folder, this file
    // would be gone.
    writeText(rig.file() / "inside", "not the ledger's");
    LogCapture log;
    rig.make();
    rig.ledger->activate();
    rig.ledger->present();
    ASSERT_TRUE(rig.ledger->panelVisible());
    const std::string problem = "Can\u2019t read ledger.json: Is a directory";
    EXPECT_EQ(rig.ledger->fileProblem(), problem);
    EXPECT_EQ(rig.view().sub->text().toStdString(), problem);
    EXPECT_EQ(rig.view().sub->toolTip().toStdString(), rig.file().string());
    EXPECT_EQ(rig.ledger->statusOverride(), problem);
    EXPECT_TRUE(log.contains("Verivu could not read its ledger"));

    // Typed where the keyboard is and Return: nothing is added or written, the line stays in the field.
    auto* field = rig.view().field;
    field->setFocus(Qt::OtherFocusReason);
    field->setText(QStringLiteral("buy milk"));
    // A line that cannot be stored is left in the field, so the user need not type it again.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("buy milk"));
    EXPECT_TRUE(rig.ledger->ledger().today().empty());
    EXPECT_TRUE(rig.sounds.empty());
    // A drop, Copy and the settings page's actions are refused too; the folder is as it was.
    rig.ledger->add("dropped");
    rig.ledger->copyDay();
    EXPECT_TRUE(rig.copied.empty());
    rig.notifications.post(VerivuController::settingsChanged, Json{{"action", "erase"}});
    rig.notifications.post(VerivuController::settingsChanged, Json{{"keepDays", 7}});
    // Leaving, returning and presenting are further occasions to read the file. With the folder
    // still in the way, each must leave it untouched.
    rig.ledger->deactivate();
    rig.ledger->activate();
    rig.ledger->present();
    EXPECT_EQ(readText(rig.file() / "inside"), "not the ledger's");
    // The ledger's folder holds one entry, the blocking folder itself, so no copy was set aside
    // and no new ledger was written next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.file().parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    // The file is back: the next Return reads it first, and the line joins the user's tasks.
    std::filesystem::remove_all(rig.file());
    std::filesystem::rename(parked, rig.file());
    field->setFocus(Qt::OtherFocusReason);
    // The field still holds "buy milk". Return reads the three tasks first and then adds the line,
    // which makes four; adding before reading would have put one task in place of the user's
    // three.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(rig.ledger->fileProblem());
    const auto stored = rig.stored();
    ASSERT_EQ(stored.openCount(), 4);
    // Still 30, not the 7 posted while the file could not be read: a refused setting is dropped,
    // not kept for later. The refused erase did not come through either.
    EXPECT_EQ(stored.keepDays(), 30);
    EXPECT_EQ(rig.view().sub->text(), QStringLiteral("Today · 4 open"));
    EXPECT_EQ(rig.ledger->statusOverride(), stored.tooltip());
}

TEST(VerivuController, AnUnreadableLedgerIsReadOnceItCanBeWithoutAnyAction) {
    LedgerRig rig;
    VerivuLedger theirs(midday, utcZone);
    theirs.add("one", midday, utcZone);
    // Left empty on purpose, because `remove()` below deletes a folder only when there is nothing
    // in it.
    std::filesystem::create_directories(rig.file());
    rig.make();
    rig.ledger->activate();
    EXPECT_TRUE(rig.ledger->fileProblem());
    std::filesystem::remove(rig.file());
    writeText(rig.file(), VerivuStore::encode(theirs));
    // The minute timer alone finds the file again, without a line being added or the panel opened.
    rig.scheduler.advance(60);
    EXPECT_FALSE(rig.ledger->fileProblem());
    EXPECT_EQ(rig.ledger->ledger().openCount(), 1);
    EXPECT_EQ(rig.ledger->statusOverride(), theirs.tooltip());
}

TEST(VerivuController, WelcomeBackAfterAGapButNotAfterAnOrdinaryNight) {
    LedgerRig rig;
    rig.ledger->activate();
    rig.ledger->add("a");
    rig.ledger->add("b");
    rig.ledger->add("c");
    // The day timer sees this midnight, so the ledger goes from the 14th to the 15th with no gap
    // and no greeting.
    rig.scheduler.advance(day);
    EXPECT_EQ(rig.ledger->ledger().currentDay(), "2026-12-15");
    EXPECT_FALSE(rig.view().toast->isVisibleTo(&rig.view()));

    rig.ledger->deactivate();
    // Without the timer the ledger stays on the 15th for three days. `activate()` then jumps to
    // the 18th, carries the three open tasks along and greets the user.
    rig.scheduler.advance(3 * day);
    rig.ledger->activate();
    EXPECT_EQ(rig.ledger->ledger().currentDay(), "2026-12-18");
    EXPECT_TRUE(rig.view().toast->isVisibleTo(&rig.view()));
    EXPECT_EQ(rig.view().toastText(), "Welcome back. 3 still open.");
    EXPECT_EQ(rig.stored().currentDay(), "2026-12-18");
}

TEST(VerivuController, AnEmptyReturnAfterMidnightBeginsTheNewDay) {
    LedgerRig rig;
    rig.ledger->add("a");
    rig.ledger->deactivate(); // no day timer
    rig.scheduler.advance(2 * day);
    // Adds nothing, yet brings the day from the 14th to the 16th and saves it. The skipped day
    // makes this a gap, hence the greeting.
    rig.ledger->add("");
    EXPECT_EQ(rig.ledger->ledger().currentDay(), "2026-12-16");
    EXPECT_EQ(rig.stored().currentDay(), "2026-12-16");
    EXPECT_EQ(rig.view().toastText(), "Welcome back. 1 still open.");
}

TEST(VerivuController, DeactivationCommitsARowEditThenSaves) {
    LedgerRig rig;
    rig.ledger->activate();
    rig.ledger->add("draft");
    auto* row = rig.view().rows().front();
    row->beginEditing();
    row->editor()->setPlainText("final");
    // The open edit has to be committed before the save and before the panel closes; otherwise the
    // file would still say "draft".
    rig.ledger->deactivate();
    EXPECT_FALSE(rig.ledger->panelVisible());
    EXPECT_FALSE(rig.ledger->active());
    EXPECT_EQ(rig.stored().today().front().text, "final");
}

TEST(VerivuController, TheBadgeCountsOpenTasks) {
    LedgerRig rig;
    // Draws into a clear image and returns the smallest rectangle around the pixels that are not
    // fully transparent. An empty rectangle means nothing was drawn. The painter must end before
    // the image is read.
    const auto lit = [&] {
        QImage image(140, 172, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        rig.ledger->draw(painter, QRectF(0, 0, 140, 172), 1);
        painter.end();
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) box = box.united(QRect(x, y, 1, 1));
        return box;
    };
    EXPECT_TRUE(lit().isEmpty());
    rig.ledger->add("one");
    // "1" in the 25 × 11 badge at (88, 126): 3 × 5 pixels of 2 points, centred.
    EXPECT_EQ(lit(), QRect(98, 127, 6, 10));
    for (int i = 0; i < 9; ++i)
        rig.ledger->add("more " + std::to_string(i));
    EXPECT_EQ(rig.ledger->ledger().countLabel(), "9+");
    // Ten open tasks are past the single digit. The label is seven pixel columns of 2 points wide,
    // as two characters of three columns with one between them make.
    EXPECT_EQ(lit().width(), 7 * 2);
}

TEST(VerivuController, ThePanelStandsBesideTheArt) {
    LedgerRig rig;
    rig.ledger->refresh();
    ASSERT_TRUE(rig.ledger->anchor());
    const Rect frame = rig.ledger->panel().frame();
    EXPECT_EQ(frame.width(), 340);
    EXPECT_EQ(frame.height(), rig.view().preferredHeight());
    const Rect character = rig.character->panel().frame();
    // `visible` is measured from the character panel's own corner, so the panel's position is
    // added. The ledger must lie wholly to one side of the art itself; overlap with the clear
    // margin around it is allowed.
    EXPECT_TRUE(frame.maxX() <= character.minX() + rig.character->layout().visible.minX() ||
                frame.minX() >= character.minX() + rig.character->layout().visible.maxX());
    rig.ledger->takeKeyboard();
    EXPECT_TRUE(rig.ledger->panelVisible());
    EXPECT_EQ(rig.ledger->attachmentWindows().size(), 1u);
    // Asks the panel for its own focus widget, which is known even when the window system has not
    // made the window active.
    EXPECT_EQ(rig.ledger->panel().focusWidget(), rig.view().field);

    // No screen holds the character and there is no main screen: nowhere to stand.
    rig.screens.list.clear();
    EXPECT_FALSE(rig.ledger->anchor());
    rig.ledger->closePanel();
    EXPECT_TRUE(rig.ledger->attachmentWindows().empty());
}

TEST(VerivuController, ItemTextIsShownLiterally) {
    LedgerRig rig;
    rig.ledger->add("<b>x</b><img src=/etc/hostname>");
    rig.ledger->panel().show();
    auto* row = rig.view().rows().front();
    EXPECT_EQ(row->label()->textFormat(), Qt::PlainText);
    // The label may break the text over lines to fit, so the breaks are taken out before looking
    // for the tags.
    EXPECT_TRUE(row->label()->text().remove('\n').contains("<b>x</b>"));
}
