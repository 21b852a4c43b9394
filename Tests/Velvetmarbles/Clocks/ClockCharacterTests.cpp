/*
 * Runs a ClockCharacter against in-memory settings, a manual scheduler and fake screens, and
 * checks its rows, minute ticks, stored clocks and attached panel. Choices made in the panel go
 * through the character to the settings, while changes from outside come back as notifications or
 * as a problem reported by the settings store. A rig has to call make() before show(), and the
 * panel opens only once the character is shown. The notification centre is shared by the whole
 * process, so a post reaches whatever is listening at that moment.
 */
#include "Characters/ManifestCharacterController.hpp"
#include "Clocks/ClockCharacter.hpp"
#include "Clocks/WorldClockPanel.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/SystemTimeWatcher.hpp"

#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"
#include "TestPacks.hpp"
#include "TestSupport.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
using Strings = std::vector<std::string>;

namespace {

/// What the hint says, its lines read as one.
QString hintReads(const WorldClockPanelView& view) { return view.hintLabel()->text().replace(QChar('\n'), QChar(' ')); }

// Half a minute past the hour, so the first whole minute is 30 seconds away and a tick cannot be
// mistaken for the starting time. In UTC it is Monday evening, which is already Tuesday in
// Singapore.
const Date eightPM = TimeZone::utc().date(2026, 3, 2, 20, 0, 30);

/// Settings in memory that can play a file the user may not read, or one that could not be saved.
struct ClockHeldSettings : MemorySettingsStore {
    // Assigning this directly changes what the store answers without telling anyone, so the panel
    // finds out only when it asks again. Use hold() when listeners should hear of it.
    std::optional<SettingsProblem> held;
    std::optional<SettingsProblem> checkFile() override { return held; }
    std::optional<SettingsProblem> problem() const override { return held; }
    /// As the store does when a save fails or a later one succeeds.
    void hold(std::optional<SettingsProblem> next) {
        // The new value has to be in place before the notice goes out, because a listener that
        // calls problem() in response would otherwise read the old one.
        held = std::move(next);
        notifyProblem();
    }
};

// Everything a clock needs, declared so that the settings, scheduler, screens and pointer exist
// before the runtime built on them and are destroyed after the rig's own pointers to the runtime
// and the clock. The lambda passed in make() captures this rig, so a rig must stay where it was
// built.
struct ClockRig {
    ClockHeldSettings defaults;
    ManualScheduler scheduler{eightPM};
    FakeScreens screens;
    FakePointer pointer;
    TemporaryFolder folder;
    // Read through a lambda at each request, so a test can change it after make() and the clock
    // sees the new zone.
    TimeZone system = TimeZone::utc();
    std::shared_ptr<ManifestCharacterController> runtime;
    std::shared_ptr<ClockCharacter> clock;

    ClockRig() {
        auto pack = TestPack::make(folder / "packs", "clock", {CharacterManifest::Behaviour::idle});
        ManifestCharacterController::Environment environment{
            defaults, scheduler, scheduler, screens, pointer, [] { return false; }, folder / "Application Support"};
        runtime =
            std::make_shared<ManifestCharacterController>(Companion(pack->manifest(), pack), std::move(environment),
                                                          std::make_unique<RecordingPanelWindow>(false, 1));
    }
    // Builds a new clock over the same runtime and settings and hands it to the runtime as its
    // ability. Calling it a second time stands for another start of the program with the settings
    // left by the first.
    ClockCharacter& make() {
        clock = std::make_shared<ClockCharacter>(
            runtime, WorldClockStore(defaults, WorldClockStore::standardKey),
            ClockCharacter::Environment{scheduler, scheduler, screens, [this] { return system; }, "en_US"});
        runtime->setAbility(clock);
        return *clock;
    }
    void show() {
        runtime->prepareForActivation();
        runtime->activate();
    }
    // Reads through a fresh store over the same settings and key, so it shows what was written
    // rather than what the clock holds in memory.
    WorldClockState stored() { return WorldClockStore(defaults, WorldClockStore::standardKey).load(system); }
    // save() returns the problem, if there is one, so an empty result means success. A failed
    // ASSERT here leaves only this helper; the calling test carries on.
    void store(const WorldClockState& state) {
        ASSERT_FALSE(WorldClockStore(defaults, WorldClockStore::standardKey).save(state, system));
    }
};

// Joins each row into one "city|time|detail" string, so that a single comparison covers the order
// and the text of the whole list.
Strings names(const std::vector<ClockPanelRow>& rows) {
    Strings result;
    for (const auto& row : rows)
        result.push_back(row.city + "|" + row.time + "|" + row.detail);
    return result;
}

} // namespace

// Quarter hours become fractions and other minutes a clock figure: 19800 s is 5 h 30 min, "5½",
// while 4800 s is 1 h 20 min, "1:20". Seconds below a minute drop out, so 30 gives "0 hrs". Only
// exactly one hour takes the singular. INT64_MIN has no positive counterpart in 64 bits, so for it
// the test asks just for some text.
TEST(ClockCharacter, RelativeTexts) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Same time"},         {3600, "1 hr ahead"},  {-7200, "2 hrs behind"}, {19800, "5½ hrs ahead"},
        {20700, "5¾ hrs ahead"},  {1800, "½ hrs ahead"}, {-900, "¼ hrs behind"},  {4800, "1:20 hrs ahead"},
        {1200, "0:20 hrs ahead"}, {30, "0 hrs ahead"},   {-3600, "1 hr behind"},  {7200, "2 hrs ahead"},
        {INT64_MIN, nullptr},
    };
    for (const auto& [seconds, text] : cases) {
        if (text == nullptr) {
            EXPECT_FALSE(ClockCharacter::relativeText(seconds).empty());
            continue;
        }
        EXPECT_EQ(ClockCharacter::relativeText(seconds), text) << seconds;
    }
}

TEST(ClockCharacter, AFirstStartPinsTheDefaultFacesAndSavesThem) {
    ClockRig rig;
    // The default faces depend on the system zone: at UTC+5:30 they are London and Tokyo, while
    // the tests that stay on UTC get New York and Singapore.
    rig.system = *TimeZone::fixed(19800);
    rig.make();
    const auto stored = rig.stored();
    EXPECT_EQ(stored.pinnedTimeZoneIdentifiers, (Strings{"Europe/London", "Asia/Tokyo"}));
    EXPECT_TRUE(stored.defaultFacesApplied);
    // A second start finds them and changes nothing.
    const auto bytes = rig.defaults.data(WorldClockStore::standardKey);
    rig.clock.reset();
    rig.make();
    EXPECT_EQ(rig.defaults.data(WorldClockStore::standardKey), bytes);
}

TEST(ClockCharacter, PanelRowsShowTheFacesWithHomeFirst) {
    ClockRig rig;
    auto& clock = rig.make();
    // From 20:00 UTC, five hours back is 3 PM on the same day, and eight hours on is 4 AM on the
    // next, so only Singapore's detail carries a date. The character before AM and PM is a narrow
    // no-break space.
    EXPECT_EQ(names(clock.panelRows()),
              (Strings{"UTC|8:00\u202FPM|Home · this computer", "New York|3:00\u202FPM|5 hrs behind",
                       "Singapore|4:00\u202FAM|Tue, Mar 3 · 8 hrs ahead"}));
    EXPECT_TRUE(clock.panelRows()[0].isHome);
    EXPECT_EQ(clock.accessibilityValue(),
              "World clocks, UTC 8:00\u202FPM, New York 3:00\u202FPM, Singapore 4:00\u202FAM");

    // Changes the stored clocks without going through the character, which picks them up on the
    // notification. The stored identifier names its own city, so the row says Mumbai, not Kolkata:
    // 20:00 plus 5:30 is 1:30 AM. "this computer" goes, as home is no longer the system zone.
    auto state = rig.stored();
    state.setHome("Asia/Kolkata|Mumbai|Maharashtra, India", rig.system);
    rig.store(state);
    NotificationCenter::standard().post("Quillabode.ClockPreferencesChanged");
    EXPECT_EQ(names(clock.panelRows())[0], "Mumbai|1:30\u202FAM|Home");
}

TEST(ClockCharacter, TicksOnEveryWholeMinuteWhileShown) {
    ClockRig rig;
    auto& clock = rig.make();
    EXPECT_FALSE(clock.minuteTickPending());
    rig.show();
    ASSERT_TRUE(clock.minuteTickPending());
    EXPECT_EQ(clock.liveDate(), eightPM);
    // The tick is due 30 seconds after the start, at 20:01:00. Stopping half a second short shows
    // that the date does not move early.
    rig.scheduler.advance(29.5);
    EXPECT_EQ(clock.liveDate(), eightPM);
    rig.scheduler.advance(0.5);
    EXPECT_EQ(clock.liveDate(), eightPM + 30);
    rig.scheduler.advance(60);
    EXPECT_EQ(clock.liveDate(), eightPM + 90);
    EXPECT_TRUE(clock.minuteTickPending());
    rig.runtime->deactivate();
    EXPECT_FALSE(clock.minuteTickPending());
    // Two more minutes would bring two ticks if deactivating had left the timer running.
    rig.scheduler.advance(120);
    EXPECT_EQ(clock.liveDate(), eightPM + 90);
}

TEST(ClockCharacter, ASystemClockOrZoneChangeRedrawsAtOnce) {
    ClockRig rig;
    auto& clock = rig.make();
    rig.show();
    // The wall clock jumps to 01:00:40, and the notification alone has to bring the new date,
    // without waiting for a tick.
    rig.scheduler.setWallClock(eightPM + 3600 * 5 + 10);
    NotificationCenter::standard().post(SystemTimeWatcher::clockChangedNotification);
    EXPECT_EQ(clock.liveDate(), eightPM + 3600 * 5 + 10);
    // The next tick is at the next whole minute of the new time, 20 seconds on.
    rig.scheduler.advance(50.5);
    // The 50.5 seconds cover the new tick at 20 and also the 30 that were left to the tick set
    // before the jump. Had that one still fired, the date would read 40 seconds past the five
    // hours instead of 30.
    EXPECT_NEAR(clock.liveDate().secondsSinceReferenceDate, (eightPM + 3600 * 5 + 30).secondsSinceReferenceDate, 1e-3);

    rig.system = *TimeZone::named("America/New_York");
    NotificationCenter::standard().post(SystemTimeWatcher::timeZoneChangedNotification);
    EXPECT_EQ(clock.panelRows()[0].city, "New York");
    // New York was a pin; it is home now, and the stored clocks say so.
    EXPECT_EQ(rig.stored().pinnedTimeZoneIdentifiers, (Strings{"Asia/Singapore"}));
}

TEST(ClockCharacter, ThePanelOpensBesideTheTowerOnlyWhileShown) {
    ClockRig rig;
    auto& clock = rig.make();
    // The character is not active yet, so the request to open is dropped rather than kept for
    // later: the panel appears only after a second call.
    clock.present();
    EXPECT_FALSE(clock.panelVisible());
    rig.show();
    rig.runtime->panel().setFrame(Rect(600, 100, 200, 300));
    clock.present();
    ASSERT_TRUE(clock.panelVisible());
    EXPECT_EQ(clock.attachmentWindows().size(), 1u);
    EXPECT_EQ(clock.panel().frame().size, Size(300, 262));
    EXPECT_EQ(clock.panel().clockView->rows().size(), 3u);
    clock.dismiss();
    EXPECT_FALSE(clock.panelVisible());
    EXPECT_TRUE(clock.attachmentWindows().empty());

    // A small screen gives a smaller panel.
    rig.screens.list = {{Rect(0, 0, 250, 200), Rect(0, 0, 250, 200), 1}};
    // The tower lies wholly outside the small screen, and the panel was dismissed above, yet its
    // frame is still worked out: 16 points less than the screen each way, 250 to 234 and 200 to
    // 184.
    rig.runtime->panel().setFrame(Rect(-100, -100, 50, 50));
    clock.updateAttachment();
    EXPECT_EQ(clock.panel().frame().size, Size(234, 184));
}

TEST(ClockCharacter, ReplacingAFaceFromThePanelStoresItAndRelists) {
    ClockRig rig;
    auto& clock = rig.make();
    rig.show();
    rig.runtime->panel().setFrame(Rect(600, 100, 200, 300));
    clock.present();
    auto& view = *clock.panel().clockView;
    view.beginEditing("America/New_York");
    view.searchField()->setText(QStringLiteral("mumb"));
    ASSERT_FALSE(view.results().empty());
    EXPECT_EQ(view.results()[0].name, "Mumbai");
    // Return takes the first result, so the check of results()[0] above decides which city is
    // stored.
    ASSERT_TRUE(view.handleWindowKey(Qt::Key_Return, Qt::NoModifier, false, false));
    // The new city takes the place of the old one instead of going to the end. Home is row 0, so
    // the first pin is row 1.
    EXPECT_EQ(rig.stored().pinnedTimeZoneIdentifiers,
              (Strings{"Asia/Kolkata|Mumbai|Maharashtra, India", "Asia/Singapore"}));
    EXPECT_EQ(view.rows()[1].city, "Mumbai");
    EXPECT_EQ(view.rows()[1].detail, "Tue, Mar 3 · 5½ hrs ahead");
}

TEST(ClockCharacter, NoFaceIsReplacedWhileTheSettingsCannotBeReadAndThePanelSaysWhy) {
    ClockRig rig;
    auto& clock = rig.make();
    rig.show();
    const auto before = rig.stored();
    rig.defaults.held = SettingsProblem{SettingsProblem::Kind::unreadable, "Permission denied"};
    rig.runtime->panel().setFrame(Rect(600, 100, 200, 300));
    clock.present();
    auto& view = *clock.panel().clockView;
    EXPECT_EQ(hintReads(view), QStringLiteral("Can\u2019t read the settings: Permission denied"));
    // The label has to be as tall as its wrapped text needs at this width, or the end of the
    // message would be cut off.
    EXPECT_GE(view.hintLabel()->height(), view.hintLabel()->heightForWidth(view.hintLabel()->width()));
    // With the variable set, the test also saves a picture of the panel; the checks do not depend
    // on it.
    if (const char* folder = std::getenv("QUILLABODE_TEST_SHOTS"))
        clock.panel().grab().save(QString::fromLocal8Bit(folder) + "/clock-settings-unreadable.png");
    view.beginEditing("America/New_York");
    view.searchField()->setText(QStringLiteral("mumb"));
    ASSERT_FALSE(view.results().empty());
    ASSERT_TRUE(view.handleWindowKey(Qt::Key_Return, Qt::NoModifier, false, false));
    EXPECT_EQ(rig.stored(), before);
    EXPECT_EQ(view.rows()[1].city, "New York");
    EXPECT_EQ(hintReads(view), QStringLiteral("Can\u2019t read the settings: Permission denied"));
    // A save made directly through another store fails as well, so the refusal does not depend on
    // the panel.
    EXPECT_TRUE(WorldClockStore(rig.defaults, WorldClockStore::standardKey).save(before, rig.system).has_value());

    // Readable again: the same choice goes through.
    rig.defaults.held.reset();
    // The problem was cleared without a notice, so it is this call, on a panel that was not
    // dismissed, that refreshes the hint.
    clock.present();
    EXPECT_EQ(view.hintLabel()->text(), QStringLiteral("Choose a city to change it"));
    view.beginEditing("America/New_York");
    view.searchField()->setText(QStringLiteral("mumb"));
    ASSERT_TRUE(view.handleWindowKey(Qt::Key_Return, Qt::NoModifier, false, false));
    EXPECT_EQ(view.rows()[1].city, "Mumbai");
}

TEST(ClockCharacter, ThePanelSaysWhatKeepsAReplacedClockFromBeingSaved) {
    struct Case {
        const char* name;
        SettingsProblem problem;
        QString said;
        bool replaced;
    };
    // The two kinds differ in what happens to the choice. With readAtNextStart it is refused, and
    // the panel gives an instruction of its own in place of the message. With unsaved the clocks
    // in memory still change, and the message is shown as it stands.
    const std::vector<Case> cases = {
        {"read at the next start",
         {SettingsProblem::Kind::readAtNextStart, "the settings file could not be read when Quillabode started"},
         QStringLiteral("Quit and start Quillabode again to change the clocks"),
         false},
        {"not saved",
         {SettingsProblem::Kind::unsaved, "Can\u2019t save defaults.json: Permission denied"},
         QStringLiteral("Can\u2019t save defaults.json: Permission denied"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockRig rig;
        auto& clock = rig.make();
        rig.show();
        const auto before = rig.stored();
        rig.runtime->panel().setFrame(Rect(600, 100, 200, 300));
        clock.present();
        auto& view = *clock.panel().clockView;
        EXPECT_EQ(view.hintLabel()->text(), QStringLiteral("Choose a city to change it"));
        // Heard as the store finds it, a moment after the change: the panel says it without being opened again.
        rig.defaults.hold(c.problem);
        EXPECT_EQ(hintReads(view), c.said);
        view.beginEditing("America/New_York");
        view.searchField()->setText(QStringLiteral("mumb"));
        ASSERT_FALSE(view.results().empty());
        ASSERT_TRUE(view.handleWindowKey(Qt::Key_Return, Qt::NoModifier, false, false));
        EXPECT_EQ(view.rows()[1].city, c.replaced ? "Mumbai" : "New York");
        EXPECT_EQ(rig.stored() != before, c.replaced);
        EXPECT_EQ(hintReads(view), c.said);
        if (!c.replaced) continue;
        rig.defaults.hold(std::nullopt); // a later save succeeded
        EXPECT_EQ(view.hintLabel()->text(), QStringLiteral("Choose a city to change it"));
    }
}

TEST(ClockCharacter, ThePanelIsALineTallerWhileItsHintTakesTwoAndKeepsItsTop) {
    ClockRig rig;
    auto& clock = rig.make();
    rig.show();
    rig.runtime->panel().setFrame(Rect(600, 100, 200, 300));
    clock.present();
    WorldClockPanel& panel = clock.panel();
    WorldClockPanelView& view = *panel.clockView;
    ASSERT_EQ(panel.frame().size, Size(300, 262));
    // In these coordinates y grows upwards, so maxY is the top edge. Keeping it while the height
    // goes from 262 to 278 means the panel grows downwards by the 16 points of a second hint line.
    const double top = panel.frame().maxY();
    const auto placed = [&](double height) {
        EXPECT_EQ(panel.frame().size, Size(300, height));
        EXPECT_EQ(panel.frame().maxY(), top);
        EXPECT_EQ(view.height(), height);
    };
    // Where the hint draws its text, clear of every row.
    const auto hintClearOfTheRows = [&] {
        // Measures the wrapped text itself, not the label, and moves it by the label's position so
        // that it can be compared with the rows' geometry. Being taller than one line spacing
        // proves that the text really wrapped.
        const QLabel& hint = *view.hintLabel();
        const QRect text =
            hint.fontMetrics()
                .boundingRect(hint.contentsRect(), static_cast<int>(hint.alignment()) | Qt::TextWordWrap, hint.text())
                .translated(hint.pos());
        EXPECT_GT(text.height(), hint.fontMetrics().lineSpacing());
        for (const ClockRowView* row : view.rowViews())
            EXPECT_FALSE(text.intersects(row->geometry()));
    };

    // A save that failed a moment after a change: said in two lines, on a line the panel gains below its rows.
    rig.defaults.hold(
        SettingsProblem{SettingsProblem::Kind::unsaved, "Can\u2019t save defaults.json: Permission denied"});
    placed(278);
    EXPECT_EQ(view.hintLabel()->height(), 32);
    hintClearOfTheRows();
    // Replacing the last city: the search's hint takes one line, and the panel keeps its height while the problem
    // stands; the city chosen, the problem is said again in two.
    view.beginEditing(view.rows().back().id);
    placed(278);
    // The hint and the panel are sized separately here: the label shrinks to one line while the
    // panel stays at 278, so it does not jump during the search.
    EXPECT_EQ(view.hintLabel()->height(), 16);
    view.searchField()->setText(QStringLiteral("mumb"));
    ASSERT_TRUE(view.handleWindowKey(Qt::Key_Return, Qt::NoModifier, false, false));
    EXPECT_EQ(view.rows().back().city, "Mumbai");
    placed(278);
    hintClearOfTheRows();
    if (const char* folder = std::getenv("QUILLABODE_TEST_SHOTS"))
        panel.grab().save(QString::fromLocal8Bit(folder) + "/clock-unsaved-two-lines.png");

    // A later save went through: the usual hint in its one line, and the panel as it was.
    rig.defaults.hold(std::nullopt);
    placed(262);
    EXPECT_EQ(view.hintLabel()->text(), QStringLiteral("Choose a city to change it"));
    EXPECT_EQ(view.hintLabel()->height(), 16);
}

TEST(ClockCharacter, CloseRunsTheUserCloseOnlyForAVisiblePanel) {
    ClockRig rig;
    auto& clock = rig.make();
    int closes = 0;
    clock.onUserClose = [&] { ++closes; };
    // Calls the view's close handler while the panel has never been opened. The user's callback
    // must stay silent then; once the panel is visible, the same call runs it once and hides the
    // panel.
    clock.panel().clockView->onClose();
    EXPECT_EQ(closes, 0);
    rig.show();
    rig.runtime->panel().setFrame(Rect(600, 100, 200, 300));
    clock.present();
    clock.panel().clockView->onClose();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(clock.panelVisible());
}
