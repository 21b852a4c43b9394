/*
 * Drives the resting placeholder, its deferred form and the notice bubble by sending Qt events to
 * their widgets, or clicking their buttons, and recording the callbacks that come out. The fixture
 * writes callbacks as strings into one list, so a single comparison checks which ones came, in
 * what order and with what values. Widget positions count down from the top, while the offsets
 * reported to the owner count up. Timed hiding runs on a hand-moved scheduler.
 */
#include "Remote/QtControlBubble.hpp"
#include "Remote/QtRestingPlaceholder.hpp"

#include "ManualScheduler.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

/// A 4 by 4 picture whose left half is opaque.
RestingArt leftHalf() {
    // Pixels that aren't set stay clear. The empty right half is what the crop and the missed
    // click below depend on.
    RGBAImage picture(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            picture.setPixel(x, y, RGBAPixel::premultiplied(90, 60, 30, 255));
    return RestingArt(picture);
}

// The callbacks capture this, so a fixture has to stay where it was made and must not be copied.
struct Placeholder {
    QtRestingPlaceholder placeholder{leftHalf(), true, "Vida"};
    std::vector<std::string> events;

    Placeholder() {
        placeholder.onClick = [this] { events.push_back("click"); };
        placeholder.onMenu = [this](Point) { events.push_back("menu"); };
        placeholder.onMoved = [this](Point offset) { events.push_back("moved " + toString(offset)); };
        placeholder.onResize = [this](double change) { events.push_back("resize " + std::to_string(change)); };
        // The first rectangle is the panel on the screen, the second the picture's place inside
        // the panel. Four pixels across 128 points make 32 points each, so the opaque half covers
        // x from 16 to 80 and the clear half 80 to 144.
        placeholder.show(Rect(100, 100, 160, 160), Rect(16, 16, 128, 128));
    }

    // The first button is the one that changed, the second set is what is held after the event. A
    // press therefore has its button in both, a release only in the first and a move only in the
    // second.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        RestingArtView& view = placeholder.art();
        // The global position is worked out from the local one, so the two agree whichever of them
        // the view reads.
        QMouseEvent event(type, QPointF(at), view.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
};

} // namespace

TEST(RestingPlaceholder, StandsWhereTheCharacterStands) {
    Placeholder fixture;
    auto& placeholder = fixture.placeholder;
    EXPECT_TRUE(placeholder.panel().isVisible());
    EXPECT_EQ(placeholder.panel().frame(), Rect(100, 100, 160, 160));
    EXPECT_EQ(placeholder.art().geometry(), QRect(0, 0, 160, 160));
    // The crop (the left half) in the character's art rectangle.
    EXPECT_EQ(placeholder.art().artRect(), Rect(16, 16, 64, 128));
    EXPECT_EQ(placeholder.panel().windowTitle(), QStringLiteral("Vida companion"));
    EXPECT_EQ(placeholder.art().accessibleName(), QStringLiteral("Vida, resting, open message"));
    placeholder.orderOut();
    EXPECT_FALSE(placeholder.panel().isVisible());
}

TEST(RestingPlaceholder, ClicksOnThePictureOnly) {
    Placeholder fixture;
    // x = 40 lies on the opaque half, between 16 and 80.
    fixture.mouse(QEvent::MouseButtonPress, QPoint(40, 80), Qt::LeftButton, Qt::LeftButton);
    fixture.mouse(QEvent::MouseButtonRelease, QPoint(40, 80), Qt::LeftButton, Qt::NoButton);
    fixture.mouse(QEvent::MouseButtonPress, QPoint(120, 80), Qt::LeftButton, Qt::LeftButton); // clear pixels
    fixture.mouse(QEvent::MouseButtonRelease, QPoint(120, 80), Qt::LeftButton, Qt::NoButton);
    // The menu opens on the press; no release is sent for the right button.
    fixture.mouse(QEvent::MouseButtonPress, QPoint(40, 80), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(fixture.events, (std::vector<std::string>{"click", "menu"}));
}

TEST(RestingPlaceholder, DragsOnceThePointerHasTravelledFourPoints) {
    Placeholder fixture;
    fixture.mouse(QEvent::MouseButtonPress, QPoint(40, 80), Qt::LeftButton, Qt::LeftButton);
    fixture.mouse(QEvent::MouseMove, QPoint(42, 82), Qt::NoButton, Qt::LeftButton); // 4 points: not yet
    EXPECT_TRUE(fixture.events.empty());
    // Now 10 points right of the press. The first offset is {10, 0}, counted from the press and
    // not from the last move, so the distance travelled before the drag began isn't lost.
    fixture.mouse(QEvent::MouseMove, QPoint(50, 80), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(fixture.placeholder.art().dragging());
    fixture.mouse(QEvent::MouseMove, QPoint(50, 70), Qt::NoButton, Qt::LeftButton); // up on the screen
    // The release reports the offset since the last move, here {0, 0}, and must not count as a
    // click as well.
    fixture.mouse(QEvent::MouseButtonRelease, QPoint(50, 70), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(fixture.events, (std::vector<std::string>{"moved {10, 0}", "moved {0, 10}", "moved {0, 0}"})); // no click
    EXPECT_FALSE(fixture.placeholder.art().dragging());
}

TEST(RestingPlaceholder, TheWheelAsksForAnotherHeight) {
    Placeholder fixture;
    RestingArtView& view = fixture.placeholder.art();
    const QPointF at(40, 80);
    // An ordinary wheel: no pixel distance, and an angle of 120, which is one notch in Qt's units.
    // It asks for 5 more.
    QWheelEvent notch(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &notch);
    // A touchpad gives both distances. At the notch's rate the angle of -30 would ask for -1.25,
    // so the expected -4 shows that the pixel distance of -10 is what counts.
    QWheelEvent precise(at, view.mapToGlobal(at), QPoint(0, -10), QPoint(0, -30), Qt::NoButton, Qt::NoModifier,
                        Qt::ScrollUpdate, false);
    QApplication::sendEvent(&view, &precise);
    EXPECT_EQ(fixture.events, (std::vector<std::string>{"resize 5.000000", "resize -4.000000"}));
}

TEST(RestingPlaceholder, WithoutAPictureItTakesNoClicks) {
    QtRestingPlaceholder placeholder{RestingArt(), true, "Zozed"};
    int clicks = 0;
    placeholder.onClick = [&] { ++clicks; };
    // The point clicked below, 50 by 50, lies inside this art rectangle, which runs from 16 to 84.
    // The missing picture is therefore the reason for no click.
    placeholder.show(Rect(0, 0, 100, 100), Rect(16, 16, 68, 68));
    RestingArtView& view = placeholder.art();
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    EXPECT_EQ(clicks, 0);
}

TEST(RestingPlaceholder, ADeferredOneIsMadeAtItsFirstShowAndPassesItsClicksOn) {
    // Counts how often the factory runs: not before the first show, and not again after it.
    int makes = 0;
    DeferredRestingPlaceholder deferred([&]() -> std::unique_ptr<RestingPlaceholder> {
        ++makes;
        return std::make_unique<QtRestingPlaceholder>(leftHalf(), true, "Vida");
    });
    std::vector<std::string> events;
    deferred.onClick = [&] { events.push_back("click"); };
    // Calls that come before the first show must do without a placeholder and must not cause one
    // to be made.
    deferred.orderOut();
    deferred.updateMousePassthrough([] { return Point{0, 0}; });
    EXPECT_FALSE(deferred.dragging());
    EXPECT_FALSE(deferred.followsPointer());
    EXPECT_EQ(makes, 0);
    EXPECT_EQ(deferred.made(), nullptr);

    deferred.show(Rect(100, 100, 160, 160), Rect(16, 16, 128, 128));
    deferred.orderOut();
    // The second show moves the placeholder that exists already; the new x of 120 is checked on
    // its panel.
    deferred.show(Rect(120, 100, 160, 160), Rect(16, 16, 128, 128));
    EXPECT_EQ(makes, 1);
    // The deferred form knows its placeholder through the interface. The cast reaches the Qt panel
    // and art view behind it.
    auto* made = dynamic_cast<QtRestingPlaceholder*>(deferred.made());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->panel().frame(), Rect(120, 100, 160, 160));
    // A callback set after the first show reaches the owner too.
    deferred.onMenu = [&](Point) { events.push_back("menu"); };
    RestingArtView& view = made->art();
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // x = 30 is on the opaque half of the picture, as in the fixture's layout.
        QMouseEvent event(type, QPointF(30, 80), view.mapToGlobal(QPointF(30, 80)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    // Calls the inner callback directly. It has to look up the outer one at the moment of the
    // call, because that one was set after the inner placeholder had been made.
    made->onMenu(Point{1, 2});
    EXPECT_EQ(events, (std::vector<std::string>{"click", "menu"}));
}

TEST(RestingPlaceholder, ADeferredOneWhoseMakingFailsShowsNothing) {
    // A factory may return null. Showing, hiding and asking must then go on working, with nothing
    // made.
    DeferredRestingPlaceholder deferred([] { return std::unique_ptr<RestingPlaceholder>(); });
    deferred.show(Rect(0, 0, 100, 100), Rect(16, 16, 68, 68));
    deferred.orderOut();
    EXPECT_EQ(deferred.made(), nullptr);
    EXPECT_FALSE(deferred.followsPointer());
}

TEST(NoticeBubble, MakesNoWindowUntilANoticeShows) {
    quillabode::testing::ManualScheduler scheduler;
    // Counted before and compared afterwards, because other tests in the same process may have
    // windows of their own.
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    QtControlBubble bubble(scheduler);
    // Hidden, hidden again and asked about before any notice: still no window.
    EXPECT_FALSE(bubble.isVisible());
    bubble.hide();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    // After the text come two flags: whether the update button shows, and whether the notice goes
    // away by itself.
    bubble.show("Resting.", false, false);
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore + 1);
    EXPECT_EQ(bubble.text().text(), QStringLiteral("Resting."));
}

TEST(NoticeBubble, ShowsTheTextAsWrittenAndHidesATransientNotice) {
    quillabode::testing::ManualScheduler scheduler;
    QtControlBubble bubble(scheduler);
    int dismissed = 0;
    int updates = 0;
    bubble.onDismiss = [&] { ++dismissed; };
    bubble.onUpdate = [&] { ++updates; };
    bubble.show("<b>Resting</b> while we fix something.", false, true);
    EXPECT_TRUE(bubble.isVisible());
    // Plain text keeps a notice that contains tags from being drawn as markup.
    EXPECT_EQ(bubble.text().textFormat(), Qt::PlainText);
    EXPECT_EQ(bubble.text().text(), QStringLiteral("<b>Resting</b> while we fix something."));
    EXPECT_TRUE(bubble.updateButton().isHidden());
    scheduler.advance(9.9);
    EXPECT_TRUE(bubble.isVisible());
    // 9.9 and 0.2 make 10.1, so a transient notice stays for about 10 seconds.
    scheduler.advance(0.2);
    EXPECT_FALSE(bubble.isVisible());

    bubble.show("Please update Quillabode.", true, false);
    EXPECT_FALSE(bubble.updateButton().isHidden());
    // Pressing the update button reports the wish and leaves the notice up, as the later
    // visibility check shows.
    bubble.updateButton().click();
    EXPECT_EQ(updates, 1);
    scheduler.advance(20);
    EXPECT_TRUE(bubble.isVisible()); // not transient
    bubble.closeButton().click();
    EXPECT_FALSE(bubble.isVisible());
    // One dismissal, from the close button. The notice that ran out of time earlier in the test
    // was not reported as dismissed.
    EXPECT_EQ(dismissed, 1);
}

TEST(RestingPlaceholder, IsAButtonThatAssistiveTechnologiesCanPress) {
    Placeholder fixture;
    // Qt owns the interface it returns, so the test must not delete it.
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(&fixture.placeholder.art());
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->role(), QAccessible::Button);
    EXPECT_EQ(described->text(QAccessible::Name), QStringLiteral("Vida, resting, open message"));
    QAccessibleActionInterface* actions = described->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The press action has to end in the same onClick as a mouse click.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(fixture.events, std::vector<std::string>{"click"});
}
