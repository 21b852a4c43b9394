/*
 * Exercises how the application obtains and drives character abilities: an ID goes to the rig's
 * `makeAbility`, and the ability that comes back is examined through the shared interface, through
 * its concrete type and through the optional parts looked up with `abilityPart`. Callbacks are
 * followed the other way too, from an ability back into hooks that record their own names. The
 * last test sends quick-action notifications and watches which of them change an ability's state.
 */
#include "AppRig.hpp"

#include "App/CharacterAbility.hpp"
#include "Characters/Companion.hpp"
#include "Characters/ManifestCharacterAbility.hpp"
#include "Clocks/ClockCharacter.hpp"
#include "Dodi/DodiAbility.hpp"
#include "Dodi/DodiUsageContent.hpp"
#include "Intern/CustomerInternAbility.hpp"
#include "NowPlaying/ZeredoAbility.hpp"
#include "NowPlaying/ZeredoPlayerControls.hpp"
#include "Snake/SnakeAbility.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
using QuickActionRoute::Kind;

namespace {

/// Which of the application's hooks a fired callback reached.
struct HookCalls {
    std::vector<std::string> calls;
    // Each hook captures `this`, so the recorder has to outlive whatever holds the hooks, and a
    // copy of the recorder would not receive their calls. `playSound` drops its cue and records
    // only that a sound was asked for.
    AbilityHooks hooks() {
        AbilityHooks made;
        made.openSettings = [this] { calls.push_back("openSettings"); };
        made.openQuickActions = [this] { calls.push_back("openQuickActions"); };
        made.closeFromUser = [this] { calls.push_back("closeFromUser"); };
        made.closedByUser = [this] { calls.push_back("closedByUser"); };
        made.dismiss = [this] { calls.push_back("dismiss"); };
        made.playSound = [this](InterfaceSoundCue) { calls.push_back("playSound"); };
        return made;
    }
};

} // namespace

TEST(AbilitySeam, EachNamedIDMakesTheAbilityOfItsKindAndOtherIDsNone) {
    struct Case {
        const char* id;
        Kind kind;
        bool ownSurface;
        // `std::nullopt` expects no title at all, which is a different result from an empty one.
        std::optional<std::string> title;
        // The parts the application asks for beside the shared interface.
        bool playerControls;
        bool usageContent;
    };
    // The two part columns are compared as booleans, so a row fails both when an expected part is
    // missing and when an unexpected one turns up: the dancer must have player controls but no
    // usage content, the meter the reverse.
    const Case cases[] = {
        {CharacterID::calendarAssistant, Kind::calendarAssistant, true, "Talk / Type", false, false},
        {CharacterID::clock, Kind::clock, true, "World clocks", false, false},
        {CharacterID::dancer, Kind::dancer, true, std::nullopt, true, false},
        {CharacterID::meter, Kind::meter, false, std::nullopt, false, true},
        {CharacterID::devWatch, Kind::devWatch, true, "Dev watch", false, false},
        {CharacterID::ledger, Kind::ledger, true, std::nullopt, false, false},
        {CharacterID::snake, Kind::snake, false, "Play", false, false},
    };
    AppRig rig;
    for (const auto& [id, kind, ownSurface, title, playerControls, usageContent] : cases) {
        const auto ability = rig.neighbours.makeAbility(id, {});
        // An assertion rather than an expectation, because the lines below dereference the
        // pointer.
        ASSERT_NE(ability, nullptr) << id;
        EXPECT_EQ(ability->kind(), kind) << id;
        EXPECT_EQ(ability->hasOwnSurface(), ownSurface) << id;
        EXPECT_EQ(ability->quickPrimaryTitle(), title) << id;
        EXPECT_EQ(abilityPart<ZeredoPlayerControls>(ability.get()) != nullptr, playerControls) << id;
        EXPECT_EQ(abilityPart<DodiUsageContent>(ability.get()) != nullptr, usageContent) << id;
        // No stand-in opens a panel yet.
        EXPECT_FALSE(ability->panelOpen()) << id;
    }
    // Near spellings such as "clocky" and "Clock" must not match, and neither must named IDs that
    // have no ability here.
    for (const char* other :
         {"clocky", "Clock", CharacterID::focusLight, CharacterID::breathingGuide, CharacterID::personalIntern, ""})
        EXPECT_EQ(rig.neighbours.makeAbility(other, {}), nullptr) << other;
}

TEST(AbilitySeam, StandInsReachTheApplicationThroughTheHooksTheyWereGiven) {
    struct Case {
        const char* id;
        std::vector<std::string> settings;
        std::vector<std::string> close;
    };
    AppRig rig;
    for (const auto& [id, settings, close] : {Case{CharacterID::clock, {"openSettings"}, {"closedByUser"}},
                                              Case{CharacterID::calendarAssistant, {"openSettings"}, {"closedByUser"}},
                                              Case{CharacterID::dancer, {"openSettings"}, {"closeFromUser"}}}) {
        // Declared before the ability so that it is destroyed after it, since the hooks point back
        // into this recorder. A new one for each case keeps earlier calls out of the comparison.
        HookCalls calls;
        const auto ability = rig.neighbours.makeAbility(id, {});
        ability->connect(calls.hooks());
        // These stay empty if no cast below matches, and the assertion then stops the test before
        // an empty `std::function` is called, which would throw.
        std::function<void()> onSettings;
        std::function<void()> onClose;
        if (const auto* clock = dynamic_cast<ClockCharacter*>(ability.get())) {
            onSettings = clock->onSettings;
            onClose = clock->onUserClose;
        } else if (const auto* assistant = dynamic_cast<CustomerInternAbility*>(ability.get())) {
            onSettings = assistant->onSettings;
            onClose = assistant->onClose;
        } else if (const auto* dancer = dynamic_cast<ZeredoAbility*>(ability.get())) {
            onSettings = dancer->onSettings;
            onClose = dancer->onClose;
        }
        ASSERT_TRUE(onSettings && onClose) << id;
        onSettings();
        EXPECT_EQ(calls.calls, settings) << id;
        // Without this the second comparison would see both calls, for the clock {"openSettings",
        // "closedByUser"}.
        calls.calls.clear();
        onClose();
        EXPECT_EQ(calls.calls, close) << id;
    }
}

TEST(AbilitySeam, TheMeterFollowsItsQuickActionsAndTheGameIsReadyWhileTheyArePresented) {
    AppRig rig;
    const auto meterAbility = rig.neighbours.makeAbility(CharacterID::meter, {});
    auto& meter = static_cast<DodiAbility&>(*meterAbility);
    meter.quickActionsVisible(true);
    EXPECT_TRUE(meter.actionsVisible);
    EXPECT_TRUE(meter.panelOpen());
    // Ending the presentation is enough to close the panel; no `quickActionsVisible(false)` comes
    // first.
    meter.quickActionsPresented(false);
    EXPECT_FALSE(meter.panelOpen());

    const auto gameAbility = rig.neighbours.makeAbility(CharacterID::snake, {});
    auto& game = static_cast<SnakeAbility&>(*gameAbility);
    // Visibility alone leaves the game unready, unlike the meter, whose panel opens on this same
    // call; readiness follows `quickActionsPresented` in both directions.
    game.quickActionsVisible(true);
    EXPECT_FALSE(game.ready);
    game.quickActionsPresented(true);
    EXPECT_TRUE(game.ready);
    // The game's readiness is not a panel of its own: the pointer pass goes by the shared quick actions.
    EXPECT_FALSE(game.panelOpen());
    game.quickActionsPresented(false);
    EXPECT_FALSE(game.ready);
}
