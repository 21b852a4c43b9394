#include "Intern/StandInInternRuntime.hpp"

#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/QtPanelWindow.hpp"
#include "Remote/RestingArtView.hpp"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// A 10 by 20 figure in a 14 by 24 picture with a clear margin of 2 pixels.
RestingArt figure() {
    RGBAImage picture(14, 24);
    for (int y = 2; y < 22; ++y)
        for (int x = 2; x < 12; ++x)
            picture.setPixel(x, y, RGBAPixel::premultiplied(40, 90, 160, 255));
    return RestingArt(picture);
}

// The settings, screens and pointer come before the runtime because it is built from them. They
// are destroyed after it.
struct Intern {
    MemorySettingsStore defaults;
    FakeScreens screens;
    FakePointer pointer;
    std::unique_ptr<StandInInternRuntime> runtime;
    std::vector<std::string> events;

    Intern() { make(); }

    // Also called in the middle of a test to start afresh on the same settings. The new runtime is
    // built before the assignment destroys the old one, so a test shuts down or deactivates the
    // old one first when it has been active. The callbacks belong to the runtime and have to be
    // set again.
    void make() {
        runtime = std::make_unique<StandInInternRuntime>(figure(), "intern-orlek", "Intern Orlek", defaults, screens,
                                                         pointer);
        runtime->onClick = [this] { events.push_back("click"); };
        runtime->onMenu = [this](Point) { events.push_back("menu"); };
        runtime->onMoved = [this] { events.push_back("moved"); };
        runtime->onResize = [this](double change) { events.push_back("resize " + std::to_string(int(change))); };
    }

    /// A mouse event at a point of the art, as a fraction of its width and height from its top left.
    void mouse(QEvent::Type type, double fx, double fy, Qt::MouseButton button, Qt::MouseButtons buttons,
               QPointF shift = {}) {
        RestingArtView& view = runtime->art();
        const Rect art = runtime->artwork();
        const double height = runtime->panel().frame().height();
        // The artwork rectangle counts up from the panel's bottom, so its top is turned round for
        // the widget. With a panel 352 high and art from 16 to 336, the top is at 352 - 336 = 16,
        // and the middle of the figure at (96, 176). The shift is in widget points, so a negative
        // y goes up.
        const QPointF at = QPointF(art.minX() + art.width() * fx, height - art.maxY() + art.height() * fy) + shift;
        QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
};

// Edges that touch count as inside.
bool inside(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}

} // namespace

TEST(StandInIntern, StandsOnTheDesktopInItsIdleArtAtTheChosenHeight) {
    Intern intern;
    auto& runtime = *intern.runtime;
    EXPECT_FALSE(runtime.panel().isVisible());
    runtime.activate();
    EXPECT_TRUE(runtime.panel().isVisible());
    EXPECT_EQ(runtime.desktopWindow(), &runtime.panel());
    EXPECT_EQ(runtime.panel().windowTitle(), QStringLiteral("Intern Orlek companion"));
    // The default height, 320 points of visible art: 16 points per art pixel, cropped to the figure.
    EXPECT_EQ(runtime.artwork(), Rect(16, 16, 160, 320));
    EXPECT_EQ(runtime.bubbleArtworkFrame(), runtime.artwork());
    // The art of 160 by 320 with a margin of 16 on all four sides.
    EXPECT_EQ(runtime.panel().frame().size, (Size{192, 352}));
    // Inside the screen's visible frame.
    EXPECT_TRUE(inside(Rect(0, 0, 1440, 875), runtime.panel().frame())) << toString(runtime.panel().frame());

    // A new height keeps its feet where they stand; a crisp one spans whole pixels.
    const Rect before = runtime.panel().frame();
    // The figure is 20 pixels high, and 205 would make 10.25 points of each. Without the flag it
    // drops to 10 whole points, so 200; with it, further down, the height is exactly 205.
    runtime.setVisibleHeight(205, false);
    EXPECT_EQ(runtime.artwork().height(), 200);
    const Rect after = runtime.panel().frame();
    EXPECT_DOUBLE_EQ(after.minY(), before.minY());
    // The old centre was at 16 + 80 from the panel's left edge. The panel gets narrower, so its
    // left edge has to move for the centre to stay.
    EXPECT_DOUBLE_EQ(after.minX() + runtime.artwork().midX(), before.minX() + 16 + 80);
    runtime.setVisibleHeight(205, true);
    EXPECT_DOUBLE_EQ(runtime.artwork().height(), 205);

    runtime.deactivate();
    EXPECT_FALSE(runtime.panel().isVisible());
}

TEST(StandInIntern, ClicksRightClicksAndDragsReachTheApplication) {
    Intern intern;
    intern.runtime->activate();
    intern.mouse(QEvent::MouseButtonPress, 0.5, 0.5, Qt::LeftButton, Qt::LeftButton);
    intern.mouse(QEvent::MouseButtonRelease, 0.5, 0.5, Qt::LeftButton, Qt::NoButton);
    intern.mouse(QEvent::MouseButtonPress, 0.5, 0.5, Qt::RightButton, Qt::RightButton);
    // The release adds nothing: one right click gives one menu.
    intern.mouse(QEvent::MouseButtonRelease, 0.5, 0.5, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(intern.events, (std::vector<std::string>{"click", "menu"}));

    // Dragged 30 points right and 20 up: the panel follows, and its place is kept across a restart.
    intern.events.clear();
    const Rect start = intern.runtime->panel().frame();
    intern.mouse(QEvent::MouseButtonPress, 0.5, 0.5, Qt::LeftButton, Qt::LeftButton);
    // Up is negative in the widget and positive on the screen, so -20 here becomes +20 in the
    // frame checked below.
    intern.mouse(QEvent::MouseMove, 0.5, 0.5, Qt::NoButton, Qt::LeftButton, QPointF(30, -20));
    EXPECT_TRUE(intern.runtime->isDragging());
    intern.mouse(QEvent::MouseButtonRelease, 0.5, 0.5, Qt::LeftButton, Qt::NoButton, QPointF(30, -20));
    EXPECT_FALSE(intern.runtime->isDragging());
    const Rect moved = intern.runtime->panel().frame();
    EXPECT_EQ(moved.origin, (Point{start.minX() + 30, start.minY() + 20}));
    // How many moves are reported is left open; there has to be at least one, and it has to be the
    // last event.
    ASSERT_FALSE(intern.events.empty());
    EXPECT_EQ(intern.events.back(), "moved");
    EXPECT_EQ(std::count(intern.events.begin(), intern.events.end(), "click"), 0);

    // Shut down before a new runtime is made on the same settings, which must then bring the panel
    // back to the same frame.
    intern.runtime->shutdown();
    intern.make();
    intern.runtime->activate();
    EXPECT_EQ(intern.runtime->panel().frame(), moved);
}

TEST(StandInIntern, ADamagedOrOffScreenPlaceIsKeptOnTheScreen) {
    Intern intern;
    // A proper frame far off the screen, text that isn't a frame, and one with a number that isn't
    // finite. All three must end inside the visible area of 1440 by 875.
    for (const char* stored : {"{{5000, 4000}, {192, 352}}", "not a frame", "{{nan, 0}, {1, 1}}"}) {
        intern.defaults.setString("dedazud.intern-orlek.frame", stored);
        // The fixture made its first runtime before this text was stored, so a new one is made
        // that finds it from the start.
        intern.make();
        intern.runtime->activate();
        EXPECT_TRUE(inside(Rect(0, 0, 1440, 875), intern.runtime->panel().frame()))
            << stored << " " << toString(intern.runtime->panel().frame());
        intern.runtime->deactivate();
    }
}

TEST(StandInIntern, WithoutItsPictureItStillStandsButTakesNoClicks) {
    MemorySettingsStore defaults;
    FakeScreens screens;
    FakePointer pointer;
    // Built by hand, because the fixture's make() gives its runtime a picture.
    StandInInternRuntime runtime(RestingArt(), "intern-orlek", "Intern Orlek", defaults, screens, pointer);
    int clicks = 0;
    runtime.onClick = [&] { ++clicks; };
    runtime.activate();
    RestingArtView& view = runtime.art();
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(20, 20), view.mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    EXPECT_EQ(clicks, 0);
    runtime.shutdown();
}
