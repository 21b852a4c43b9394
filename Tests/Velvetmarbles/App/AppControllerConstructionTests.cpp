/*
 * Checks what the app controller sets up when it is made but not yet launched, and some of the
 * values it answers with afterwards. The rig logs each object it hands out, so make() alone
 * reveals the order of construction, while launch() is used only where a focused character is
 * needed.
 */
#include "AppRig.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

TEST(AppControllerConstruction, MakesTheLongLivedObjectsInOrderAndShowsNothing) {
    AppRig rig;
    rig.make();
    // The whole log is compared, so an extra object, a missing one or a changed order fails, and
    // so would any entry for showing something.
    EXPECT_EQ(rig.log.entries(),
              (std::vector<std::string>{"make:interfaceAudio", "make:spritePanel", "make:spriteView", "make:control",
                                        "make:controlBubble", "make:launchMoment", "make:updater", "make:onboarding",
                                        "make:installMover", "make:focusMode", "make:vida", "make:intern"}));
    EXPECT_EQ(rig.controller->notices().launchedAt(), rig.scheduler.uptime());
    EXPECT_EQ(rig.controller->host(), nullptr);
    EXPECT_FALSE(rig.controller->focusLight().store().has_value());
    EXPECT_FALSE(rig.controller->notices().ready());
    // Nothing is scheduled and no default is written yet, so making a controller leaves no trace
    // until it is launched.
    EXPECT_EQ(rig.scheduler.activeCount(), 0);
    EXPECT_TRUE(rig.defaults.document().empty());
}

TEST(AppControllerConstruction, NoPersonalInternUnlessTheBuildIncludesIt) {
    AppRig rig;
    rig.characters.intern = false;
    rig.make();
    EXPECT_FALSE(rig.log.contains("make:intern"));
    EXPECT_EQ(rig.neighbours.intern, nullptr);
}

TEST(AppControllerConstruction, VersionFromTheInformationDictionary) {
    AppRig rig;
    EXPECT_EQ(rig.make().appVersion(), "1.2.3");
    AppRig bare;
    // A missing version and one of the wrong type, the number 2 below, both give the fallback
    // "0.4.0" instead of an error.
    bare.info = Json::object();
    EXPECT_EQ(bare.make().appVersion(), "0.4.0");
    AppRig wrong;
    wrong.info = Json{{"CFBundleShortVersionString", 2}};
    EXPECT_EQ(wrong.make().appVersion(), "0.4.0");
}

TEST(AppControllerConstruction, VisibleFrameUsesTheScreens) {
    AppRig rig;
    rig.screens.list = {{Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 780), 1},
                        {Rect(1000, 0, 1000, 800), Rect(1000, 0, 1000, 780), 2}};
    auto& controller = rig.make();
    // The rectangle runs from 900 to 1200, so 100 points lie on the first screen and 200 on the
    // second, and the second one's visible frame is returned.
    EXPECT_EQ(controller.visibleFrame(Rect(900, 100, 300, 200)), Rect(1000, 0, 1000, 780));
    // With no screens listed, the main screen is used, even for a rectangle that was never matched
    // to it.
    rig.screens.list.clear();
    rig.screens.main = ScreenDescription{Rect(0, 0, 640, 480), Rect(0, 0, 640, 460), 1};
    EXPECT_EQ(controller.visibleFrame(Rect(5, 5, 10, 10)), Rect(0, 0, 640, 460));
}

TEST(AppControllerConstruction, PreviousCharacterIsKeptPerActiveCharacter) {
    AppRig rig;
    rig.defaults.setStringArray("collection.onScreen", {"zozed", "vida"});
    rig.defaults.setString("collection.activeCharacter", "zozed");
    auto& controller = rig.launch();

    controller.setPreviousCharacter("clock"); // stored for Zozed, the focused character
    EXPECT_EQ(rig.defaults.string("dedazud.zozed.previousCharacter"), "clock");
    EXPECT_EQ(controller.previousCharacter(), "clock");

    // Vida focused now: she has no previous character of her own.
    rig.systemEvents.send(SystemEvent::didWake); // any later event leaves the focus alone
    rig.neighbours.vida->onOpenSettings();       // focuses Vida
    EXPECT_EQ(controller.active(), "vida");
    EXPECT_EQ(controller.previousCharacter(), std::nullopt);

    // The stored id is checked against the known characters when it is read, so a leftover name
    // gives no result.
    rig.defaults.setString("dedazud.vida.previousCharacter", "gone");
    EXPECT_EQ(controller.previousCharacter(), std::nullopt); // names no character

    // Clearing removes the key for the focused character alone; Zozed's entry stays.
    controller.setPreviousCharacter(std::nullopt);
    EXPECT_FALSE(rig.defaults.contains("dedazud.vida.previousCharacter"));
    EXPECT_EQ(rig.defaults.string("dedazud.zozed.previousCharacter"), "clock");
}
