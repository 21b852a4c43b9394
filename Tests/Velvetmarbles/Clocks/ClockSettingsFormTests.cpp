/*
 * Drives the clock settings page through its own widgets and compares what it shows with what
 * reaches the store. FormRig holds an in-memory store, a system zone fixed at UTC and a counter of
 * change notices. The usual order is seed(), which writes straight to the store, then make(),
 * which builds the page over it, then clicks or picks. Results are read back by loading the store
 * afresh, so a change that only reached the widgets doesn't pass for a saved one.
 */
#include "Clocks/ClockSettingsForm.hpp"
#include "Clocks/WorldClockCatalog.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsSwitch.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace quillabode;
using Strings = std::vector<std::string>;

namespace {

// The page's callbacks capture the rig and read system and failing at the time of the call, so a
// test can flip failing after make().
struct FormRig {
    MemorySettingsStore defaults;
    TimeZone system = TimeZone::utc();
    bool failing = false;
    int posts = 0;
    int observer;
    std::unique_ptr<ClockSettingsForm> form;

    // The observer is in place before seed() runs. Tests that seed and then count one post per
    // edit therefore also show that a plain save posts nothing.
    FormRig() {
        observer =
            NotificationCenter::standard().addObserver("Quillabode.ClockPreferencesChanged", [this] { ++posts; });
    }
    // The notification centre is shared by the whole process and its callback captures this rig,
    // so the observer must go before the rig does.
    ~FormRig() {
        form.reset();
        NotificationCenter::standard().removeObserver(observer);
    }
    WorldClockStore store() { return WorldClockStore(defaults, WorldClockStore::standardKey); }
    // save() returns an error or nothing, hence ASSERT_FALSE for success. A failed assertion here
    // leaves only seed(); the test itself runs on.
    void seed(Strings cities, Strings pins, std::optional<std::string> home = std::nullopt) {
        ASSERT_FALSE(
            store().save(WorldClockState(std::move(home), std::move(cities), std::move(pins), system), system));
    }
    // With failing set, the save callback returns its error before touching the store, so the
    // earlier contents stay as they were.
    ClockSettingsForm& make() {
        form = std::make_unique<ClockSettingsForm>(ClockSettingsForm::Environment{
            store(), [this] { return system; },
            [this](const WorldClockState& state, const TimeZone& zone) -> std::optional<std::string> {
                if (failing) return std::string("disk full");
                return store().save(state, zone);
            }});
        return *form;
    }
    Strings pickerTexts() {
        Strings result;
        for (int i = 0; i < form->homePicker()->count(); ++i)
            result.push_back(form->homePicker()->itemText(i).toStdString());
        return result;
    }
    std::vector<SettingsRow*> cityRows() {
        const auto rows = form->citiesGroup()->findChildren<SettingsRow*>(Qt::FindChildrenRecursively);
        return std::vector<SettingsRow*>(rows.begin(), rows.end());
    }
    SettingsRow* cityRow(const QString& name) {
        for (auto* row : cityRows())
            if (row->titleLabel()->text() == name) return row;
        return nullptr;
    }
    // The city must be listed, since its row is dereferenced. The home row has no switch and gives
    // null.
    SettingsSwitch* pin(const QString& name) { return cityRow(name)->findChild<SettingsSwitch*>(); }
    QPushButton* button(QWidget* in, const QString& accessibleName) {
        for (auto* button : in->findChildren<QPushButton*>())
            if (button->accessibleName() == accessibleName) return button;
        return nullptr;
    }
    // setCurrentIndex() doesn't emit activated(), which Qt keeps for a user's choice, so the
    // signal is sent by hand.
    void choose(const QString& home) {
        const int index = form->homePicker()->findText(home);
        ASSERT_GE(index, 0);
        form->homePicker()->setCurrentIndex(index);
        emit form->homePicker()->activated(index);
    }
};

} // namespace

// Without a stored home, the home row takes the system zone. That makes four rows from three
// seeded cities, with UTC first.
TEST(ClockSettingsForm, ListsHomeThenPinsThenTheRest) {
    FormRig rig;
    rig.seed({"Europe/Zurich", "Asia/Tokyo", "Europe/Paris"}, {"Europe/Paris"});
    auto& form = rig.make();
    EXPECT_EQ(rig.pickerTexts(), (Strings{"System time zone", "UTC", "Paris", "Tokyo", "Zurich"}));
    EXPECT_EQ(form.homePicker()->currentText(), QStringLiteral("System time zone"));
    const auto rows = rig.cityRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->titleLabel()->text(), QStringLiteral("UTC"));
    // The home row says so and offers nothing to change.
    EXPECT_EQ(qobject_cast<QLabel*>(rows[0]->content())->text(), QStringLiteral("Home"));
    EXPECT_FALSE(rows[0]->findChild<SettingsSwitch*>());
    EXPECT_FALSE(rows[0]->findChild<QPushButton*>());
    EXPECT_TRUE(rig.pin(QStringLiteral("Paris"))->isChecked());
    EXPECT_EQ(rig.pin(QStringLiteral("Paris"))->accessibleName(), QStringLiteral("Pin Paris"));
}

// Two pins are the limit. At the limit an unpinned row's switch is disabled while a pinned one
// stays enabled, so a place can be freed again.
TEST(ClockSettingsForm, TwoPinsDisableTheOtherSwitches) {
    FormRig rig;
    rig.seed({"Europe/Zurich", "Asia/Tokyo", "Europe/Paris"}, {"Europe/Paris"});
    rig.make();
    EXPECT_TRUE(rig.pin(QStringLiteral("Tokyo"))->isEnabled());
    rig.pin(QStringLiteral("Tokyo"))->click();
    // The new pin goes after the old one, although Tokyo precedes Paris in the city list.
    EXPECT_EQ(rig.store().load(rig.system).pinnedTimeZoneIdentifiers, (Strings{"Europe/Paris", "Asia/Tokyo"}));
    EXPECT_EQ(rig.posts, 1);
    // No event loop runs here, so deferred deletions are carried out by hand. Otherwise a lookup
    // by title could still find a row that is waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(rig.pin(QStringLiteral("Zurich"))->isEnabled());
    EXPECT_TRUE(rig.pin(QStringLiteral("Paris"))->isEnabled());
    rig.pin(QStringLiteral("Paris"))->click();
    EXPECT_TRUE(rig.pin(QStringLiteral("Zurich"))->isEnabled());
    rig.button(rig.cityRow(QStringLiteral("Zurich")), QStringLiteral("Remove Zurich"))->click();
    EXPECT_EQ(rig.store().load(rig.system).cityIdentifiers, (Strings{"Asia/Tokyo", "Europe/Paris"}));
    EXPECT_FALSE(rig.cityRow(QStringLiteral("Zurich")));
}

// A city is either home or pinned, not both: choosing Mumbai as home takes it out of the pins and
// leaves Tokyo alone there.
TEST(ClockSettingsForm, ChoosingAHome) {
    FormRig rig;
    rig.seed({"Asia/Tokyo", "Asia/Kolkata|Mumbai|Maharashtra, India"},
             {"Asia/Tokyo", "Asia/Kolkata|Mumbai|Maharashtra, India"});
    auto& form = rig.make();
    rig.choose(QStringLiteral("Mumbai"));
    auto stored = rig.store().load(rig.system);
    EXPECT_EQ(stored.homeTimeZoneIdentifier, "Asia/Kolkata|Mumbai|Maharashtra, India");
    EXPECT_EQ(stored.pinnedTimeZoneIdentifiers, (Strings{"Asia/Tokyo"}));
    EXPECT_EQ(form.homePicker()->currentText(), QStringLiteral("Mumbai"));
    EXPECT_EQ(rig.cityRows()[0]->titleLabel()->text(), QStringLiteral("Mumbai"));
    EXPECT_FALSE(rig.cityRows()[0]->findChild<SettingsSwitch*>());

    rig.choose(QStringLiteral("System time zone"));
    stored = rig.store().load(rig.system);
    // The system choice is stored as no identifier at all, not as the name of the current zone.
    EXPECT_FALSE(stored.homeTimeZoneIdentifier);
    EXPECT_EQ(rig.cityRows()[0]->titleLabel()->text(), QStringLiteral("UTC"));
}

TEST(ClockSettingsForm, SearchOffersAtMostFiveCitiesNotYetListed) {
    FormRig rig;
    rig.seed({"Asia/Tokyo"}, {});
    auto& form = rig.make();
    EXPECT_TRUE(form.resultsArea()->isHidden());
    // A single space counts as a query here and fills the list to its limit of five; only an empty
    // field hides the area.
    form.searchField()->setText(QStringLiteral(" "));
    ASSERT_EQ(form.results().size(), 5u);
    EXPECT_FALSE(form.resultsArea()->isHidden());
    EXPECT_EQ(form.resultsArea()->findChildren<QPushButton*>().size(), 5u);

    // Every place "kyiv" finds is listed already. A listed row no longer stands for its zone's own city,
    // so that city is found in the next round.
    auto listed = rig.store().load(rig.system);
    for (int round = 0; round < 3; ++round) {
        const std::set<std::string> known(listed.cityIdentifiers.begin(), listed.cityIdentifiers.end());
        for (const auto& city : WorldClockCatalog::builtIn().search("kyiv", known))
            listed.addCity(city.identifier, rig.system);
    }
    ASSERT_FALSE(rig.store().save(listed, rig.system));
    // The save above went round the page, so the change is announced the way the page's own edits
    // are.
    NotificationCenter::standard().post("Quillabode.ClockPreferencesChanged");
    form.searchField()->setText(QStringLiteral("kyiv"));
    EXPECT_TRUE(form.results().empty());
    const auto notes = form.resultsArea()->findChildren<SettingsNote*>();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->text(), QStringLiteral("No match. Try a country or time zone."));

    form.searchField()->setText(QStringLiteral("mumb"));
    ASSERT_FALSE(form.results().empty());
    EXPECT_EQ(form.results()[0].name, "Mumbai");
    // Adding a city also ends the search: the field is emptied, the results are hidden and the new
    // row starts unpinned.
    rig.button(form.resultsArea(), QStringLiteral("Add Mumbai"))->click();
    EXPECT_TRUE(form.searchField()->text().isEmpty());
    EXPECT_TRUE(form.resultsArea()->isHidden());
    ASSERT_TRUE(rig.cityRow(QStringLiteral("Mumbai")));
    EXPECT_FALSE(rig.pin(QStringLiteral("Mumbai"))->isChecked());
}

TEST(ClockSettingsForm, AFailedStoreSaysSoAndTellsNoOne) {
    FormRig rig;
    rig.seed({"Asia/Tokyo", "Europe/Paris"}, {});
    auto& form = rig.make();
    rig.failing = true;
    rig.pin(QStringLiteral("Tokyo"))->click();
    EXPECT_EQ(rig.posts, 0);
    EXPECT_EQ(form.saveError(), QStringLiteral("Couldn\u2019t save clocks. Try again."));
    // The page keeps the edit that couldn't be saved, so the switch stays on while the store has
    // no pins.
    EXPECT_TRUE(rig.pin(QStringLiteral("Tokyo"))->isChecked());
    EXPECT_TRUE(rig.store().load(rig.system).pinnedTimeZoneIdentifiers.empty());
    rig.failing = false;
    rig.pin(QStringLiteral("Paris"))->click();
    EXPECT_EQ(rig.posts, 1);
    EXPECT_FALSE(form.saveError());
    // The next successful save carries both edits, the failed Tokyo and the new Paris, and clears
    // the error.
    EXPECT_EQ(rig.store().load(rig.system).pinnedTimeZoneIdentifiers, (Strings{"Asia/Tokyo", "Europe/Paris"}));
}

// An edit must start from what the store holds now. Written from the page's older copy, the pins
// would go back to Tokyo and Paris.
TEST(ClockSettingsForm, AFaceReplacedElsewhereSurvivesThePagesNextEdit) {
    FormRig rig;
    rig.seed({"Asia/Tokyo", "Europe/Paris", "Europe/Zurich"}, {"Asia/Tokyo", "Europe/Paris"});
    rig.make();
    // The tower's panel puts Seoul on Tokyo's face and stores it without telling the page.
    auto state = rig.store().load(rig.system);
    ASSERT_TRUE(state.replaceFace("Asia/Tokyo", "Asia/Seoul", rig.system));
    ASSERT_FALSE(rig.store().save(state, rig.system));
    rig.button(rig.cityRow(QStringLiteral("Zurich")), QStringLiteral("Remove Zurich"))->click();
    const auto stored = rig.store().load(rig.system);
    EXPECT_EQ(stored.pinnedTimeZoneIdentifiers, (Strings{"Asia/Seoul", "Europe/Paris"}));
    // Seoul took Tokyo's place among the pins, but in the city list Tokyo is dropped and Seoul
    // stands at the end.
    EXPECT_EQ(stored.cityIdentifiers, (Strings{"Europe/Paris", "Asia/Seoul"}));
}
