/*
 * Drives a SettingsModel over a store in memory, a fake control system and a fake login item, and
 * checks what it stores, publishes and reports. A ModelRig owns these parts: a test may seed the
 * store, then calls make(), which builds the model and hooks its callbacks to one list of strings.
 * Changes then go in through bindings and setters, and the test compares the fields, the stored
 * keys and that list. The stored pane is read while the model is built, so seeding has to come
 * before make().
 */
#include "SettingsTestSupport.hpp"

#include "Settings/SettingsModel.hpp"
#include "Settings/SettingsPersistence.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The model is declared after the store, the catalogue and the two fakes it works on, so it is
// destroyed before them. The callbacks capture the rig's address, so a rig must stay where it was
// made once make() has run.
struct ModelRig {
    MemorySettingsStore defaults;
    SettingsCatalog catalog;
    FakeControlSystem control;
    FakeLoginItem login;
    std::unique_ptr<SettingsModel> model;
    std::vector<std::string> calls;

    // Builds the model first and hooks the callbacks afterwards, so nothing done during
    // construction lands in calls. A second call would replace the model and leave references from
    // the first one dangling.
    SettingsModel& make() {
        model = std::make_unique<SettingsModel>(defaults, catalog, &control, &login);
        model->onZozed = [this](const TimerSettings& timer, bool sounds, bool reduced) {
            // The entry reads focus, short break, long break and the count before a long break,
            // then auto or manual, then two digits for sounds and reduced motion. The defaults
            // with focus set to 120 give "zozed:120,5,15,4,auto:10".
            calls.push_back("zozed:" + std::to_string(timer.focusMinutes) + "," +
                            std::to_string(timer.shortBreakMinutes) + "," + std::to_string(timer.longBreakMinutes) +
                            "," + std::to_string(timer.longBreakEvery) + "," +
                            (timer.startRestsAutomatically ? "auto" : "manual") + ":" + (sounds ? "1" : "0") +
                            (reduced ? "1" : "0"));
        };
        model->onMirror = [this](bool mirrored) { calls.push_back(std::string("mirror:") + (mirrored ? "1" : "0")); };
        model->onMeterInspected = [this](bool inspected) {
            calls.push_back(std::string("inspected:") + (inspected ? "1" : "0"));
        };
        return *model;
    }
};

} // namespace

TEST(SettingsModel, StartsWithTheDefaultsAndRestoresThePane) {
    ModelRig rig;
    rig.defaults.setString("collection.shortcutKey", "1"); // a text is not a stored key
    auto& model = rig.make();
    EXPECT_EQ(model.active.get(), "zozed");
    EXPECT_EQ(model.onScreen.get(), (std::set<std::string>{"zozed"}));
    // The catalogue does contain zavo, so its absence here is the model's own filtering.
    EXPECT_FALSE(model.available->contains("zavo"));
    EXPECT_TRUE(model.available->contains("wisp"));
    EXPECT_EQ(model.timer.get(), TimerSettings{});
    EXPECT_DOUBLE_EQ(model.height.get(), 320);
    EXPECT_DOUBLE_EQ(model.volume.get(), 0.4);
    // The two escapes are the Control and Option signs, followed by S. This is the default label,
    // shown because the text stored above was not accepted as a key.
    EXPECT_EQ(model.shortcutLabel.get(), "\u2303\u2325S");
    EXPECT_EQ(model.loginStatus.get(), LoginItemStatus::notRegistered);
    EXPECT_EQ(model.selection(), SettingsPane::character("zozed"));
    // The store held no pane before, so building the model writes the chosen pane back at once.
    EXPECT_EQ(rig.defaults.string(SettingsPersistence::paneKey), "zozed");
}

TEST(SettingsModel, AStoredPaneOfAnUnknownCharacterIsReplacedAtOnce) {
    ModelRig rig;
    rig.defaults.setString(SettingsPersistence::paneKey, "gone");
    rig.defaults.setInteger(SettingsPersistence::versionKey, 2);
    EXPECT_EQ(rig.make().selection(), SettingsPane::character("zozed"));
    EXPECT_EQ(rig.defaults.string(SettingsPersistence::paneKey), "zozed");
    // A fresh rig is needed, because the first one's store has already been corrected to "zozed".
    ModelRig about;
    about.defaults.setString(SettingsPersistence::paneKey, "zavo");
    about.defaults.setInteger(SettingsPersistence::versionKey, 2);
    // Zavo has no page even in a build that has Zavo.
    EXPECT_EQ(about.make().selection(), SettingsPane::character("zozed"));
}

TEST(SettingsModel, ChoosingAPaneSavesItAndPublishes) {
    ModelRig rig;
    auto& model = rig.make();
    int published = 0;
    const auto subscription = model.observe([&] { ++published; });
    model.setSelection(SettingsPane::about());
    EXPECT_EQ(rig.defaults.string(SettingsPersistence::paneKey), "about");
    EXPECT_EQ(published, 1);
    // Clearing the selection still publishes but leaves the stored key alone, so the last real
    // page is what remains to be restored.
    model.setSelection(std::nullopt);
    EXPECT_EQ(rig.defaults.string(SettingsPersistence::paneKey), "about");
    EXPECT_EQ(published, 2);
}

TEST(SettingsModel, FocusNumbersKeepOnlyWholeValuesInRange) {
    ModelRig rig;
    auto& model = rig.make();
    auto focus = model.zozedNumber(0);
    // The list tries both sides of 1 to 120, a fraction, NaN and infinity. NaN compares false with
    // everything, so a check that only asks "too small or too large" would let it through.
    for (const double refused :
         {0.0, 121.0, 25.5, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        focus.set(refused);
    EXPECT_EQ(model.timer->focusMinutes, 25);
    // A refused value must not be reported either, not merely left out of the timer.
    EXPECT_TRUE(rig.calls.empty());
    focus.set(120);
    EXPECT_EQ(model.timer->focusMinutes, 120);
    EXPECT_DOUBLE_EQ(focus.get(), 120);
    // Six refusals and one accepted value leave exactly one report.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"zozed:120,5,15,4,auto:10"}));

    // Each number has its own maximum.
    const struct {
        int index;
        double top;
    } table[] = {{1, 60}, {2, 120}, {3, 12}};
    for (const auto& row : table) {
        auto number = model.zozedNumber(row.index);
        // One past the maximum is refused and the earlier value stays: for index 1, setting 61
        // leaves the default 5.
        number.set(row.top + 1);
        EXPECT_NE(number.get(), row.top + 1) << row.index;
        number.set(row.top);
        EXPECT_DOUBLE_EQ(number.get(), row.top) << row.index;
        number.set(1);
        EXPECT_DOUBLE_EQ(number.get(), 1) << row.index;
    }
    // The loop's last pass left this number at 1, so a refused 2.5 has to read back as 1.
    model.zozedNumber(3).set(2.5);
    EXPECT_EQ(model.timer->longBreakEvery, 1);
}

TEST(SettingsModel, ALengthChangedDuringASessionWaitsForTheNextCycle) {
    ModelRig rig;
    auto& model = rig.make();
    // Puts the model into a running focus phase, the state in which a changed length has to wait.
    model.updateTimer("24:00", TimerPhase::focus, TimerStatus::running);
    model.zozedNumber(1).set(7);
    EXPECT_TRUE(model.pendingCycle.get());
    // Reports of the same phase keep it.
    model.updateTimer("23:59", TimerPhase::focus, TimerStatus::paused);
    model.updateTimer("23:59", TimerPhase::focus, TimerStatus::running);
    EXPECT_TRUE(model.pendingCycle.get());
    // A new phase ends it.
    model.updateTimer("07:00", TimerPhase::shortBreak, TimerStatus::running);
    // Status changes within the focus phase kept the mark; the move from focus to shortBreak is
    // what clears it.
    EXPECT_FALSE(model.pendingCycle.get());
    model.zozedNumber(1).set(8);
    EXPECT_TRUE(model.pendingCycle.get());
    // The phase stays shortBreak here, so it is the idle status alone that clears the mark.
    model.updateTimer("08:00", TimerPhase::shortBreak, TimerStatus::idle);
    EXPECT_FALSE(model.pendingCycle.get());
    // A change while idle does not wait.
    model.zozedNumber(1).set(9);
    EXPECT_FALSE(model.pendingCycle.get());
    // Switching automatic rests never touches it.
    model.updateTimer("", TimerPhase::shortBreak, TimerStatus::paused);
    // The mark is set by hand, so that the test can tell "left alone" from "set again by the
    // switch".
    model.pendingCycle = true;
    model.zozedRestsAutomatically().set(false);
    EXPECT_TRUE(model.pendingCycle.get());
    EXPECT_FALSE(model.timer->startRestsAutomatically);
    // The 9 is the short break set while idle, and "manual" shows that the switch itself was
    // reported.
    EXPECT_EQ(rig.calls.back(), "zozed:25,9,15,4,manual:10");
}

TEST(SettingsModel, MirrorReportsToItsOwnActionAndTheOtherSwitchesToTheFocusLight) {
    ModelRig rig;
    auto& model = rig.make();
    // The binding is chosen by pointer to member, so one function serves the three switches.
    // Mirroring goes out through onMirror, while sounds and reduced motion go out through onZozed.
    model.zozedBool(&SettingsModel::mirrored).set(true);
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"mirror:1"}));
    EXPECT_TRUE(model.mirrored.get());
    model.zozedBool(&SettingsModel::sounds).set(false);
    model.zozedBool(&SettingsModel::reducedMotion).set(true);
    // The last two digits are sounds and reduced motion: turning sounds off gives "00", and then
    // reducing motion gives "01".
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"mirror:1", "zozed:25,5,15,4,auto:00", "zozed:25,5,15,4,auto:01"}));
}

TEST(SettingsModel, LaunchAtLoginKeepsTheFailureUntilALaterSuccess) {
    ModelRig rig;
    auto& model = rig.make();
    rig.login.failure = "Operation not permitted";
    model.setLogin(true);
    EXPECT_EQ(model.loginError.get(), "Operation not permitted");
    EXPECT_EQ(model.loginStatus.get(), LoginItemStatus::notRegistered);
    // Without a failure text the fake accepts the request, and that success has to clear the error
    // kept from the first try.
    rig.login.failure.reset();
    model.setLogin(true);
    EXPECT_EQ(model.loginError.get(), std::nullopt);
    EXPECT_EQ(model.loginStatus.get(), LoginItemStatus::enabled);
    model.setLogin(false);
    EXPECT_EQ(model.loginStatus.get(), LoginItemStatus::notRegistered);
    // The refused attempt counts too, since the fake records a request before it decides on the
    // answer.
    EXPECT_EQ(rig.login.calls, (std::vector<std::string>{"register", "register", "unregister"}));

    MemorySettingsStore defaults;
    SettingsCatalog catalog;
    // This model gets neither a control system nor a login item: its status is notFound, and
    // asking for launch at login yields an error text.
    SettingsModel without(defaults, catalog);
    EXPECT_EQ(without.loginStatus.get(), LoginItemStatus::notFound);
    without.setLogin(true);
    EXPECT_TRUE(without.loginError.get().has_value());
}

TEST(SettingsModel, TheMeterIsInspectedOnlyOnItsOwnVisiblePage) {
    ModelRig rig;
    auto& model = rig.make();
    model.setSelection(SettingsPane::character("dodi"));
    // Of the argument pairs tried here, (true, false) is the one that counts as inspected, and
    // then only if page, configuration and availability agree.
    EXPECT_TRUE(model.meterInspected(true, false));
    EXPECT_FALSE(model.meterInspected(false, false));
    EXPECT_FALSE(model.meterInspected(true, true));
    rig.control.config_.characters["dodi"].enabled = false;
    EXPECT_FALSE(model.meterInspected(true, false));
    // Emptying the configuration removes the switched-off entry, so the next refusal can come only
    // from "dodi" missing in the available set.
    rig.control.config_.characters.clear();
    model.available = std::set<std::string>{"zozed"};
    EXPECT_FALSE(model.meterInspected(true, false));
    // With availability restored, the selected page is the one condition left that can refuse.
    model.available = std::set<std::string>{"dodi"};
    model.setSelection(SettingsPane::general());
    EXPECT_FALSE(model.meterInspected(true, false));
    model.setSelection(SettingsPane::character("dodi"));
    model.updateInspection(true, false);
    EXPECT_EQ(rig.calls.back(), "inspected:1");
}

TEST(SettingsModel, PushedStatePublishesOnlyChanges) {
    ModelRig rig;
    auto& model = rig.make();
    int published = 0;
    const auto subscription = model.observe([&] { ++published; });
    model.setActive("vida", {"vida", "zozed"}, {"vida", "zozed"});
    EXPECT_EQ(model.active.get(), "vida");
    // The call changed the active character, the set on screen and the available set, one
    // publication each. Repeating it with equal values below adds none.
    EXPECT_EQ(published, 3);
    model.setActive("vida", {"vida", "zozed"}, {"vida", "zozed"});
    EXPECT_EQ(published, 3);
    model.refreshInterfaceSounds(false, 0.25, false);
    EXPECT_FALSE(model.interfaceSounds.get());
    EXPECT_DOUBLE_EQ(model.volume.get(), 0.25);
    EXPECT_FALSE(model.canPreview.get());
}
