#include "AppRig.hpp"

#include "App/TrayMenus.hpp"
#include "Remote/ControlBubble.hpp"
#include "Settings/OnboardingController.hpp"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// The tray and menus on their own, over the rig's tray and tutorial fakes. The tray's menu holds one item
/// whose title counts how often the menu was made.
struct TrayRig {
    AppRig app;
    AppEnvironment env = app.environment();
    std::unique_ptr<ControlBubble> bubble = app.neighbours.makeControlBubble();
    std::unique_ptr<OnboardingController> onboarding = app.neighbours.makeOnboarding();
    int made = 0;
    std::vector<std::string> asked;
    std::unique_ptr<TrayMenus> tray;

    TrayRig() {
        tray = std::make_unique<TrayMenus>(TrayMenus::Context{
            env,
            *bubble,
            *onboarding,
            [this] {
                ++made;
                MenuItem item;
                item.title = "Made " + std::to_string(made);
                item.action = "hideAll";
                return MenuModel{"", {item}};
            },
            [this](const MenuItem& item) { asked.push_back("perform:" + item.action); },
            [this] { asked.push_back("reopen"); },
            [this] {
                asked.push_back("refreshMenu");
                tray->refresh();
            },
            [this] { asked.push_back("dismissQuickActions"); },
            [] { return std::string("zozed"); },
            [] { return std::optional<std::string>(); },
        });
    }

    QMenu& trayMenu() { return *app.statusBar.item->menu(); }
    std::string firstTitle() {
        return trayMenu().actions().isEmpty() ? "" : trayMenu().actions()[0]->text().toStdString();
    }
};

} // namespace

TEST(TrayMenus, BeforeLaunchThereIsNoIconAndMenusStayEmpty) {
    TrayRig rig;
    rig.tray->refresh();
    EXPECT_EQ(rig.tray->statusItem(), nullptr);
    EXPECT_EQ(rig.made, 0);
    MenuItem item;
    item.title = "Hide";
    EXPECT_TRUE(rig.tray->contextMenu(MenuModel{"", {item}})->actions().isEmpty());
    rig.tray->popUp(MenuModel{"", {item}}, Point{10, 10}); // nothing to show it with
}

TEST(TrayMenus, AnOpenMenuIsRefilledOnlyOnceTheLastOpenMenuHasClosed) {
    TrayRig rig;
    rig.tray->create();
    rig.tray->refresh();
    EXPECT_EQ(rig.firstTitle(), "Made 1");

    // Opening the tray's menu fills it afresh, then counts it as open.
    emit rig.trayMenu().aboutToShow();
    EXPECT_EQ(rig.firstTitle(), "Made 2");
    EXPECT_TRUE(rig.tray->menuOpen());
    EXPECT_NE(std::find(rig.asked.begin(), rig.asked.end(), "dismissQuickActions"), rig.asked.end());
    rig.tray->refresh();
    EXPECT_EQ(rig.firstTitle(), "Made 2");

    // A context menu opens before the tray's one has closed: nothing is refilled until both have.
    MenuItem item;
    item.title = "Hide";
    const auto context = rig.tray->contextMenu(MenuModel{"", {item}});
    emit context->aboutToShow();
    emit rig.trayMenu().aboutToHide();
    rig.app.scheduler.runPosted();
    EXPECT_TRUE(rig.tray->menuOpen());
    EXPECT_EQ(rig.firstTitle(), "Made 2");

    emit context->aboutToHide();
    EXPECT_EQ(rig.firstTitle(), "Made 2"); // one turn later, in case another menu opens at once
    rig.app.scheduler.runPosted();
    EXPECT_FALSE(rig.tray->menuOpen());
    EXPECT_EQ(rig.firstTitle(), "Made 3");
}

TEST(TrayMenus, TheIconAndTheMenuReachTheApplication) {
    TrayRig rig;
    rig.tray->create();
    rig.tray->refresh();
    rig.app.statusBar.item->onActivated();
    rig.trayMenu().actions()[0]->trigger();
    EXPECT_EQ(rig.asked, (std::vector<std::string>{"reopen", "perform:hideAll"}));

    // Once the menus are gone, the icon's callback does nothing.
    const auto activated = rig.app.statusBar.item->onActivated;
    rig.tray.reset();
    rig.asked.clear();
    activated();
    EXPECT_TRUE(rig.asked.empty());
}
