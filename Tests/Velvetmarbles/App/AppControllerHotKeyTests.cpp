/*
 * Checks the two global hot keys: the one that shows or hides the collection, which the user can
 * record anew, and the quick add for the ledger. The rig's hot-key double can refuse combinations,
 * press a held one or deliver an identity directly, and it logs each registration and release.
 * Shortcuts are recorded through the settings model, and the tests compare what is registered,
 * what is stored and what the settings page shows. Whatever is to be refused or preset at launch
 * has to be set on the rig before launch().
 */
#include "AppRig.hpp"

#include "Settings/DesktopShortcut.hpp"
#include "Settings/SettingsModel.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The control bit 0x1000 and the option bit 0x0800 together. In decimal this is 6144, the form in
// which it appears in the log entries below.
constexpr std::uint32_t controlOption = 0x1800;
// These are key codes and not characters, so they do not follow the alphabet.
constexpr std::uint32_t keyS = 1, keyD = 2, keyK = 40, keyN = 45;
// The signature half of a hot key's identity. The number beside it tells the keys apart: 1 is the
// collection's shortcut and 2 the quick add.
constexpr std::uint32_t zuvu = fourCharacterCode("ZUVU");
const std::string unavailable = "Shortcut unavailable. Record another.";

/// The three stored keys of the shortcut, as they are in the preferences.
std::vector<std::optional<Json>> storedShortcut(const SettingsStore& defaults) {
    // An absent key gives nullopt, so a shortcut that was never stored differs from one stored
    // with the standard values.
    return {defaults.value(DesktopShortcut::keyKey), defaults.value(DesktopShortcut::modifiersKey),
            defaults.value(DesktopShortcut::labelKey)};
}

// Used after launch() in these tests, since the settings library is reached through the rig's
// neighbours.
SettingsModel& model(AppRig& rig) { return rig.neighbours.library->model(); }

// Takes the way of the settings page and returns whether the shortcut was accepted.
bool record(AppRig& rig, std::uint32_t key, std::uint32_t modifiers, const std::string& label) {
    return model(rig).onShortcut(key, modifiers, label);
}

} // namespace

// With empty preferences exactly one key is registered, with the standard combination and identity
// 1.
TEST(AppControllerHotKey, LaunchRegistersTheStandardShortcut) {
    AppRig rig;
    rig.launch();
    ASSERT_EQ(rig.hotKeys.active.size(), 1u);
    EXPECT_EQ(rig.hotKeys.active[0].keyCode, keyS);
    EXPECT_EQ(rig.hotKeys.active[0].modifiers, controlOption);
    EXPECT_EQ(rig.hotKeys.active[0].identity, (HotKeyIdentity{zuvu, 1}));
    EXPECT_FALSE(model(rig).shortcutError);
    EXPECT_EQ(model(rig).shortcutLabel, "⌃⌥S");
    // Nothing is stored for the standard shortcut.
    EXPECT_FALSE(rig.defaults.contains(DesktopShortcut::keyKey));
}

TEST(AppControllerHotKey, LaunchRegistersTheRecordedShortcut) {
    AppRig rig;
    // Stored before the launch, which has to prefer it to the standard combination. 0x900 is
    // option 0x800 and command 0x100.
    DesktopShortcut::store(rig.defaults, keyK, 0x900, "⌥⌘K");
    rig.launch();
    EXPECT_TRUE(rig.hotKeys.holds(keyK, 0x900));
    EXPECT_EQ(model(rig).shortcutLabel, "⌥⌘K");
}

// The same press hides the collection and then shows it again, so the handler has to go by the
// present visibility.
TEST(AppControllerHotKey, TheShortcutTogglesTheCollection) {
    AppRig rig;
    auto& controller = rig.launch();
    ASSERT_TRUE(controller.host()->isVisible());
    EXPECT_TRUE(rig.hotKeys.press(keyS, controlOption));
    EXPECT_FALSE(controller.host()->isVisible());
    EXPECT_TRUE(rig.log.contains("panel:zozed.orderOut"));
    rig.hotKeys.press(keyS, controlOption);
    EXPECT_TRUE(controller.host()->isVisible());
}

// A refusal at launch leaves the application running with an error on the settings page.
TEST(AppControllerHotKey, RefusedAtLaunchRunsWithoutItUntilRecordedAgain) {
    AppRig rig;
    rig.hotKeys.refused.insert({keyS, controlOption});
    rig.launch();
    EXPECT_TRUE(rig.hotKeys.active.empty());
    EXPECT_EQ(model(rig).shortcutError, unavailable);
    // With no hot key in force, recording the same combination tries a fresh registration.
    rig.hotKeys.refused.clear();
    EXPECT_TRUE(record(rig, keyS, controlOption, "⌃⌥S"));
    EXPECT_TRUE(rig.hotKeys.holds(keyS, controlOption));
    // Here the combination is stored even though it equals the standard one, because it was
    // recorded as a new registration.
    EXPECT_EQ(rig.defaults.integer(DesktopShortcut::keyKey), 1);
    EXPECT_EQ(rig.defaults.integer(DesktopShortcut::modifiersKey), 0x1800);
}

TEST(AppControllerHotKey, WithoutGlobalShortcutsOnThisDesktopTheLogSaysSo) {
    AppRig rig;
    rig.hotKeys.unavailable = true;
    rig.hotKeys.refuseAll = true;
    // The capture has to begin before the launch, which is when the message is written.
    LogCapture captured;
    rig.launch();
    EXPECT_EQ(model(rig).shortcutError, unavailable);
    EXPECT_TRUE(captured.contains("Global shortcuts are not available on this desktop"));
}

// A limited scope is information and not a failure: the page shows it while the error stays empty.
TEST(AppControllerHotKey, TheSettingsPageSaysWhereTheKeyWorksWhenThatIsLessThanEverywhere) {
    AppRig everywhere;
    everywhere.launch();
    EXPECT_EQ(model(everywhere).shortcutScope.get(), std::nullopt);

    AppRig focused;
    focused.hotKeys.scope = "only while focused";
    focused.launch();
    EXPECT_EQ(model(focused).shortcutScope.get(), std::optional<std::string>("only while focused"));
    EXPECT_EQ(model(focused).shortcutError.get(), std::nullopt);
}

// Every row must fail before the hot keys are touched, which leaves the standard shortcut in force
// and the preferences empty.
TEST(AppControllerHotKey, InvalidShortcutsAreRefusedBeforeAnyRegistration) {
    struct Case {
        std::uint32_t key;
        std::uint32_t modifiers;
        std::string label;
        const char* why;
    };
    // 32 characters is the longest label accepted; one row adds a single character to it.
    const std::string label32(32, 'x');
    // Each row breaks one rule. For example, 0x1C00 is the valid 0x1800 plus the extra bit 0x400,
    // and 128 is one more than the highest seven-bit code.
    const std::vector<Case> cases = {
        {53, controlOption, "⌃⌥⎋", "Escape"},
        {48, controlOption, "⌃⌥⇥", "Tab"},
        {keyK, 0x200, "⇧K", "Shift alone"},
        {keyK, 0, "K", "no modifier"},
        {128, controlOption, "⌃⌥?", "no such key"},
        {keyK, 0x1C00, "⌃⌥K", "the caps-lock bit"},
        {keyK, controlOption, label32 + "x", "a label of 33 characters"},
        {keyK, controlOption, "   ", "a blank label"},
    };
    for (const auto& entry : cases) {
        AppRig rig;
        rig.launch();
        // Counted after the launch, which registers a key itself, so any increase comes from the
        // attempt.
        const int registrations = rig.hotKeys.registerCalls;
        EXPECT_FALSE(record(rig, entry.key, entry.modifiers, entry.label)) << entry.why;
        EXPECT_EQ(rig.hotKeys.registerCalls, registrations) << entry.why;
        // An empty store serves as the measure: all three values have to be absent.
        EXPECT_EQ(storedShortcut(rig.defaults), storedShortcut(MemorySettingsStore())) << entry.why;
        EXPECT_TRUE(rig.hotKeys.holds(keyS, controlOption)) << entry.why;
    }
    AppRig rig;
    rig.launch();
    // The other side of the limit: the same key with exactly 32 characters is accepted.
    EXPECT_TRUE(record(rig, keyK, controlOption, label32)) << "32 characters are enough";
}

// The order keeps the user from ever being without a shortcut: if the new grab failed, the old one
// would still be held.
TEST(AppControllerHotKey, ANewShortcutReplacesTheOldOneAndIsStored) {
    AppRig rig;
    auto& controller = rig.launch();
    rig.log.clear();
    EXPECT_TRUE(record(rig, keyD, controlOption, "⌃⌥D"));
    // Registered before the old one is released.
    EXPECT_TRUE(rig.log.containsInOrder({"hotkeys.register:2/6144/1", "hotkeys.unregister:1/6144/1"}))
        << rig.log.text();
    EXPECT_FALSE(rig.hotKeys.holds(keyS, controlOption));
    EXPECT_EQ(storedShortcut(rig.defaults), (std::vector<std::optional<Json>>{Json(2), Json(0x1800), Json("⌃⌥D")}));
    EXPECT_EQ(model(rig).shortcutLabel, "⌃⌥D");
    rig.hotKeys.press(keyD, controlOption);
    EXPECT_FALSE(controller.host()->isVisible());
}

TEST(AppControllerHotKey, AFailedNewGrabKeepsTheOldOneAndStoresNothing) {
    AppRig rig;
    auto& controller = rig.launch();
    // With D in force, S is free again and can be refused as a new combination.
    ASSERT_TRUE(record(rig, keyD, controlOption, "⌃⌥D"));
    const auto before = storedShortcut(rig.defaults);
    rig.hotKeys.refused.insert({keyS, controlOption});
    rig.log.clear();

    EXPECT_FALSE(record(rig, keyS, controlOption, "⌃⌥S"));
    EXPECT_TRUE(rig.log.contains("hotkeys.refused:1/6144/1"));
    // No release may appear in the log, not even one followed by a new registration, since the old
    // key could be lost in between.
    EXPECT_TRUE(rig.log.startingWith("hotkeys.unregister").empty());
    EXPECT_EQ(storedShortcut(rig.defaults), before);
    EXPECT_EQ(model(rig).shortcutLabel, "⌃⌥D");
    // The old shortcut still works.
    rig.hotKeys.press(keyD, controlOption);
    EXPECT_FALSE(controller.host()->isVisible());
}

// The combination is already held, so registering it again would be needless. Only the label is
// written, and key and modifiers stay absent because the standard ones still apply.
TEST(AppControllerHotKey, TheSameCombinationWithANewLabelOnlyStoresTheLabel) {
    AppRig rig;
    rig.launch();
    const int registrations = rig.hotKeys.registerCalls;
    // Stored exactly as passed.
    EXPECT_TRUE(record(rig, keyS, controlOption, " ⌃⌥s "));
    EXPECT_EQ(rig.hotKeys.registerCalls, registrations);
    EXPECT_EQ(storedShortcut(rig.defaults),
              (std::vector<std::optional<Json>>{std::nullopt, std::nullopt, Json(" ⌃⌥s ")}));
    EXPECT_EQ(model(rig).shortcutLabel, " ⌃⌥s ");
    EXPECT_TRUE(rig.hotKeys.holds(keyS, controlOption));
}

// Bypasses the key codes and delivers identities directly, to show that the signature is checked
// first and the id second.
TEST(AppControllerHotKey, PressedKeysByIdentity) {
    AppRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "verivu"});
    rig.defaults.setString("collection.activeCharacter", "zozed");
    auto& controller = rig.launch();
    ASSERT_TRUE(controller.host()->isVisible());

    // Another signature is not ours.
    rig.hotKeys.deliver({fourCharacterCode("TUTR"), 1});
    EXPECT_TRUE(controller.host()->isVisible());

    // Any id but the quick add's toggles the collection.
    rig.hotKeys.deliver({zuvu, 7});
    // An unknown id such as 7 acts like 1, so the visibility changes here and changes back with
    // the next delivery.
    EXPECT_FALSE(controller.host()->isVisible());
    rig.hotKeys.deliver({zuvu, 1});
    EXPECT_TRUE(controller.host()->isVisible());

    // The quick add focuses the ledger and shows the collection.
    rig.hotKeys.deliver({zuvu, 2});
    EXPECT_EQ(controller.host()->activeID(), "verivu");
    EXPECT_TRUE(controller.host()->isVisible());
}

// The ledger is not on screen, so its id must neither move the focus nor fall through to the
// toggle, which would hide the collection.
TEST(AppControllerHotKey, QuickAddWithoutTheLedgerOnScreenDoesNothing) {
    AppRig rig;
    auto& controller = rig.launch();
    rig.hotKeys.deliver({zuvu, 2});
    EXPECT_EQ(controller.host()->activeID(), "zozed");
    EXPECT_TRUE(controller.host()->isVisible());
}

// The quick add key is held only while the ledger is on a visible desktop, so it is followed
// through hiding, showing and swapping.
TEST(AppControllerHotKey, TheQuickAddKeyFollowsTheLedgerOnTheVisibleDesktop) {
    AppRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "verivu"});
    auto& controller = rig.launch();
    EXPECT_TRUE(rig.hotKeys.holds(keyN, controlOption));
    // The flag records whether the key could be registered, which is a different thing from
    // whether it is held right now.
    EXPECT_EQ(rig.defaults.boolean("dedazud.verivu.captureShortcutOK"), true);

    // Hidden with the shortcut: released; shown again: registered again.
    rig.hotKeys.press(keyS, controlOption);
    EXPECT_FALSE(rig.hotKeys.holds(keyN, controlOption));
    rig.hotKeys.press(keyS, controlOption);
    EXPECT_TRUE(rig.hotKeys.holds(keyN, controlOption));
    EXPECT_TRUE(rig.hotKeys.press(keyN, controlOption));
    EXPECT_EQ(controller.host()->activeID(), "verivu");

    // A refresh while registered neither registers again nor writes the flag again.
    int writes = 0;
    // The comparison adds 1 for the watched key and 0 for others, so the observer counts writes
    // even when the value stays the same.
    rig.defaults.addObserver([&](const std::string& key) { writes += key == "dedazud.verivu.captureShortcutOK"; });
    const int registrations = rig.hotKeys.registerCalls;
    rig.neighbours.library->model().onUse("zozed");
    EXPECT_EQ(rig.hotKeys.registerCalls, registrations);
    EXPECT_EQ(writes, 0);

    // Swapped out for another character: released at the next refresh.
    rig.neighbours.library->model().onUse("verivu");
    rig.neighbours.library->model().onUse("clock");
    EXPECT_FALSE(controller.host()->onScreen().contains("verivu"));
    EXPECT_FALSE(rig.hotKeys.holds(keyN, controlOption));
    // Releasing the key is not a failure to get it, so the flag keeps its last result.
    EXPECT_EQ(rig.defaults.boolean("dedazud.verivu.captureShortcutOK"), true);
}

// A refused quick add key is stored as false, and the refusal is not final.
TEST(AppControllerHotKey, QuickAddKeyHeldElsewhereIsRecordedAsUnavailable) {
    AppRig rig;
    rig.hotKeys.refused.insert({keyN, controlOption});
    rig.defaults.setStringArray("collection.onScreen", {"verivu"});
    rig.launch();
    EXPECT_FALSE(rig.hotKeys.holds(keyN, controlOption));
    EXPECT_EQ(rig.defaults.boolean("dedazud.verivu.captureShortcutOK"), false);
    // Every later refresh tries again.
    rig.hotKeys.refused.clear();
    // Choosing the character that is already active still causes a refresh, and with it another
    // attempt.
    rig.neighbours.library->model().onUse("verivu");
    EXPECT_TRUE(rig.hotKeys.holds(keyN, controlOption));
    EXPECT_EQ(rig.defaults.boolean("dedazud.verivu.captureShortcutOK"), true);
}

// A ledger listed on screen but switched off by the configuration gets no key. The flag stays
// absent too, because no attempt was made that could succeed or fail.
TEST(AppControllerHotKey, NoQuickAddKeyForALedgerSwitchedOff) {
    AppRig rig;
    rig.neighbours.initialConfig.characters["verivu"] = RemoteConfig::Switch{false, std::nullopt};
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "verivu"});
    rig.launch();
    EXPECT_FALSE(rig.hotKeys.holds(keyN, controlOption));
    EXPECT_FALSE(rig.defaults.contains("dedazud.verivu.captureShortcutOK"));
}

// Quitting has to give up both the registration and the handler, since an event may already be on
// its way when the key is released.
TEST(AppControllerHotKey, QuittingReleasesTheShortcutAndItsHandler) {
    AppRig rig;
    auto& controller = rig.launch();
    controller.applicationWillTerminate();
    EXPECT_FALSE(rig.hotKeys.holds(keyS, controlOption));
    // A press that was on its way finds no handler: the characters stay put away.
    rig.log.clear();
    // Delivers the identity without a held key, as a late event would. The toggle would bring the
    // characters back, so they have to stay hidden and the log empty.
    rig.hotKeys.deliver({zuvu, 1});
    EXPECT_FALSE(controller.host()->isVisible());
    EXPECT_TRUE(rig.log.entries().empty()) << rig.log.text();
}

// Here the controller is destroyed without being told to quit first, and a late press must still
// find nothing to call.
TEST(AppControllerHotKey, APressAfterTheControllerIsGoneDoesNothing) {
    AppRig rig;
    rig.launch();
    rig.controller.reset();
    // Clears what the teardown logged, so that any entry after the press is the press's own.
    rig.log.clear();
    rig.hotKeys.deliver({zuvu, 1});
    EXPECT_TRUE(rig.log.entries().empty()) << rig.log.text();
}
