/*
 * Checks what happens to a character that the remote configuration switches off: a placeholder
 * picture takes its place, its own actions are disabled and a notice explains why. A change
 * reaches the runtimes when a test edits the control's configuration and then calls onChange(),
 * which pauses or resumes the character and schedules the notice again. The notice shows only
 * while nothing blocks it and the user has not closed it, so tests clear the log just before the
 * step they are judging.
 */
#include "AppRig.hpp"

#include "Menus/MenuAction.hpp"
#include "Remote/ControlledRuntime.hpp"

#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// Throws when the title is missing, so a test fails with the name and not on a null pointer. The
// reference leads into the menu, so when a temporary menu is passed it may be used only within the
// same statement.
const MenuItem& itemTitled(const MenuModel& menu, const std::string& title) {
    const MenuItem* found = menu.find(title);
    if (!found) throw std::runtime_error("no menu item " + title);
    return *found;
}

/// Zozed and Vida on screen, Vida switched off by the configuration from the start.
struct RestingVida {
    AppRig rig;
    AppController* controller = nullptr;

    // The switch is set before launching, so Vida's own runtime is not started first and then
    // stopped.
    RestingVida() {
        rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida"});
        rig.defaults.setString("collection.activeCharacter", "zozed");
        rig.neighbours.initialConfig.characters["vida"] = {false, "Vida is resting today."};
        controller = &rig.launch();
    }
};

} // namespace

TEST(AppControllerControlState, ASwitchedOffCharacterRestsInItsPlace) {
    RestingVida fixture;
    auto& rig = fixture.rig;
    auto& controller = *fixture.controller;
    EXPECT_EQ(controller.host()->onScreen().ids(), (std::vector<std::string>{"zozed", "vida"}));
    const auto* placeholder = rig.neighbours.placeholders.at("vida");
    EXPECT_TRUE(placeholder->visible);
    // Her panel still holds her position although it is not shown, and the placeholder takes its
    // frame from there.
    EXPECT_EQ(placeholder->shownAt, rig.neighbours.vida->panel().frame());
    EXPECT_FALSE(rig.neighbours.vida->shown()); // her own runtime never came up
    EXPECT_TRUE(controller.controlledRuntimes().at("vida")->paused());

    // Her menu offers none of her own actions; everything else stays.
    const MenuModel menu = controller.menu("vida");
    // Her actions stay listed but disabled, while hiding, resizing and the settings remain usable
    // for a resting character.
    for (const auto& action : itemTitled(menu, "Character actions").submenu)
        EXPECT_FALSE(action.enabled) << action.title;
    for (const auto& title : {"Quick actions", "Hide Vida", "Settings…", "Smaller"})
        EXPECT_TRUE(itemTitled(menu, title).enabled) << title;
    EXPECT_TRUE(itemTitled(controller.menu("zozed"), "Character actions").submenu.front().enabled);

    // A click on the picture shows her notice beside her.
    rig.neighbours.bubble->hide();
    rig.log.clear();
    rig.neighbours.placeholders.at("vida")->onClick();
    EXPECT_EQ(controller.host()->activeID(), "vida");
    EXPECT_TRUE(rig.log.contains("bubble.show:Vida is resting today.")) << rig.log.text();
    EXPECT_FALSE(rig.log.contains("onboarding.send:1")); // no quick actions
    const Rect bubble = rig.neighbours.bubble->panel().frame();
    const Rect vida = rig.neighbours.vida->panel().frame();
    // The bubble may stand on either side of her and may overlap her frame by up to 16 points.
    EXPECT_TRUE(bubble.maxX() <= vida.minX() + 16 || bubble.minX() >= vida.maxX() - 16) << toString(bubble);
    // Placed once and directly in the right spot; a second setFrame would mean that it was moved
    // after appearing.
    EXPECT_TRUE(rig.log.startingWith("panel:bubble.setFrame").size() == 1u);
}

TEST(AppControllerControlState, ThePlaceholderIsHandedTheWholeCanvasNotTheOpaqueArt) {
    RestingVida fixture;
    auto& rig = fixture.rig;
    auto& controller = *fixture.controller;
    // The picture is a whole canvas: it finds its opaque part in it itself and must not shrink it twice.
    rig.neighbours.vida->canvas = Rect(16, 16, 176, 296);
    // A changed canvas reaches the placeholder through syncArt(), which is called by hand here.
    controller.controlledRuntimes().at("vida")->syncArt();
    EXPECT_EQ(rig.neighbours.placeholders.at("vida")->shownArtwork, Rect(16, 16, 176, 296));
    const auto light = controller.controlledRuntimes().at("zozed")->geometry();
    EXPECT_EQ(light.artwork, controller.focusLight().gridRect());
}

TEST(AppControllerControlState, ThePlaceholderIsDraggedRightClickedAndResized) {
    RestingVida fixture;
    auto& rig = fixture.rig;
    auto* placeholder = rig.neighbours.placeholders.at("vida");
    const Rect before = rig.neighbours.vida->panel().frame();
    // The callback passes the distance moved, not a new position. Her real panel is shifted by it
    // and the placeholder is then put on the panel's frame.
    placeholder->onMoved(Point{30, -10});
    const Rect after = rig.neighbours.vida->panel().frame();
    EXPECT_EQ(after, before.offsetBy(30, -10));
    EXPECT_EQ(placeholder->shownAt, after); // the picture follows

    // The resize callback passes a change as well: 300 + 12 = 312 is what gets stored.
    rig.defaults.setNumber("dedazud.vida.desktopHeight", 300);
    placeholder->onResize(12);
    EXPECT_EQ(rig.defaults.number("dedazud.vida.desktopHeight"), 312);
    EXPECT_EQ(fixture.controller->host()->activeID(), "vida");

    // A right click opens her context menu.
    placeholder->onMenu(Point{200, 300});
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Vida · "));
    menu->hide();
    // Qt carries out deferred deletions from its event loop, which is not running here, so any
    // that are pending are flushed by hand before the rig goes away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AppControllerControlState, SwitchingOffAndOnWhileOnScreen) {
    AppRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "clock"});
    auto& controller = rig.launch();
    rig.log.clear();
    rig.neighbours.control->configuration.characters["clock"] = {false, std::nullopt};
    rig.neighbours.control->onChange();
    // The real character is deactivated before the picture appears, so the two are not both live
    // in the same place.
    EXPECT_TRUE(rig.log.containsInOrder({"pack:clock.deactivate", "placeholder:clock.show"})) << rig.log.text();
    EXPECT_EQ(rig.neighbours.placeholders.at("clock")->shownAt, rig.neighbours.packs.at("clock")->panel().frame());
    EXPECT_FALSE(itemTitled(controller.menu("clock"), "Character actions").submenu.front().enabled);

    rig.log.clear();
    rig.neighbours.control->configuration.characters["clock"] = {true, std::nullopt};
    rig.neighbours.control->onChange();
    EXPECT_FALSE(rig.neighbours.placeholders.at("clock")->visible);
    // Coming back goes through prepare and then activate, as the runtime had been shut down and
    // not merely covered.
    EXPECT_TRUE(rig.log.containsInOrder({"pack:clock.prepare", "pack:clock.activate"}));
    EXPECT_TRUE(itemTitled(controller.menu("clock"), "Character actions").submenu.front().enabled);
}

TEST(AppControllerControlState, SwitchedOffWhileHiddenOnlyChangesTheFlag) {
    AppRig rig;
    auto& controller = rig.launch();
    rig.log.clear();
    rig.neighbours.control->configuration.characters["vida"] = {false, std::nullopt};
    rig.neighbours.control->onChange();
    EXPECT_TRUE(controller.controlledRuntimes().at("vida")->paused());
    // The flag changes but no picture may appear, since Vida is not on the desktop.
    EXPECT_FALSE(rig.log.contains("placeholder:vida.show"));
    // Brought out later, she rests from the start.
    auto bring = MenuItem::command("Bring", "bringCharacter");
    // Names the character to bring out; the command itself is the same for all of them.
    bring.representedID = "vida";
    controller.perform(bring);
    EXPECT_TRUE(rig.log.contains("placeholder:vida.show"));
    EXPECT_FALSE(rig.neighbours.vida->shown());
}

TEST(AppControllerControlState, WhatHoldsANoticeBack) {
    struct Case {
        std::string name;
        std::function<void(AppRig&, AppController&)> arrange;
    };
    // Each case adds one obstacle to a situation in which the notice would otherwise appear. The
    // first adds none and proves that the notice is really due.
    const std::vector<Case> cases{
        {"nothing", [](AppRig&, AppController&) {}},
        {"a menu is open", [](AppRig& rig, AppController&) { rig.statusBar.item->menu()->popup(QPoint(5, 5)); }},
        {"the settings window", [](AppRig& rig, AppController&) { rig.neighbours.library->visible = true; }},
        {"the application is hidden", [](AppRig& rig, AppController&) { rig.application.hidden = true; }},
        {"the tutorial's install prompt",
         [](AppRig& rig, AppController&) { rig.neighbours.onboarding->installPrompt = true; }},
        {"the characters are hidden",
         [](AppRig&, AppController& controller) { controller.perform(MenuItem::command("Hide", "hideAll")); }},
        {"the tutorial is on a step",
         [](AppRig& rig, AppController&) { rig.neighbours.onboarding->tutorial = TutorialState(true); }},
        {"her breathing session runs",
         [](AppRig& rig, AppController&) { rig.neighbours.vida->sound.sessionRunning = true; }},
    };
    for (const auto& test : cases) {
        AppRig rig;
        // Vida alone, switched off: her notice is due.
        rig.defaults.setStringArray("collection.onScreen", {"vida"});
        rig.neighbours.initialConfig.characters["vida"] = {false, "Resting."};
        auto& controller = rig.launch();
        // Only hides the bubble from the launch. onDismiss() is not called, so the notice does not
        // count as closed and is still due.
        rig.neighbours.bubble->hide();
        test.arrange(rig, controller);
        rig.log.clear();
        // Applying a configuration ends by scheduling the notice.
        rig.neighbours.control->onChange();
        // The expected result hangs on the case name "nothing", so renaming that case would turn
        // its expectation round.
        EXPECT_EQ(rig.log.contains("bubble.show:Resting."), test.name == "nothing") << test.name;
        // The popup belongs to the running application, so it is closed before the next case,
        // which expects no open menu.
        rig.statusBar.item->menu()->hide();
    }
}

TEST(AppControllerControlState, ANoticeClosedStaysClosedUntilTheConfigurationIsAppliedAgain) {
    AppRig rig;
    rig.neighbours.initialConfig.characters["zozed"] = {false, "Resting."};
    auto& controller = rig.launch();
    ASSERT_TRUE(rig.log.contains("bubble.show:Resting."));
    rig.neighbours.bubble->hide();
    // Hiding the bubble is not enough to mark the notice as closed; this callback does that.
    rig.neighbours.bubble->onDismiss();
    rig.log.clear();
    // Hiding and showing the characters is a moment when the notice could return, and the
    // dismissal has to outlast it.
    controller.perform(MenuItem::command("Hide", "toggleVisible"));
    controller.perform(MenuItem::command("Show", "toggleVisible"));
    EXPECT_FALSE(rig.log.contains("bubble.show:Resting."));
    rig.neighbours.control->onChange();
    EXPECT_TRUE(rig.log.contains("bubble.show:Resting."));
}

TEST(AppControllerControlState, ANoticeWaitsUntilClosedAndAgainOnceItsTextChanges) {
    AppRig rig;
    rig.neighbours.initialConfig.characters["zozed"] = {false, "Resting."};
    auto& controller = rig.launch();
    auto& notices = controller.notices();
    EXPECT_EQ(notices.notice(), "Resting.");
    EXPECT_TRUE(notices.waiting());
    rig.neighbours.bubble->hide();
    rig.neighbours.bubble->onDismiss();
    EXPECT_FALSE(notices.waiting());
    rig.neighbours.control->configuration.characters["zozed"] = {false, "Back soon."};
    // No onChange() is needed: waiting() compares the current configuration with the text that was
    // closed, so "Back soon." counts as unread at once.
    EXPECT_TRUE(notices.waiting()) << "another text is another notice";
    rig.neighbours.control->configuration.characters["zozed"] = {true, std::nullopt};
    // Switched on again, the character has no notice at all, so there is nothing left to wait for.
    EXPECT_FALSE(notices.waiting());
    EXPECT_EQ(notices.notice(), std::nullopt);
}
