/*
 * Feeds hand-made Qt mouse and wheel events straight to a SpritePointer and checks which of them
 * it takes and what it passes on. A hit test splits the view into art and empty space, and the
 * callbacks record clicks, menu presses and scroll requests. Presses also reach the feedback
 * object, whose squash value shows whether the art reacted.
 */
#include "Characters/PixelCharacterFeedback.hpp"
#include "Characters/SpritePointer.hpp"

#include "ManualScheduler.hpp"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// A 100-point view whose left half is art.
struct PointerRig {
    // Declaration order matters: feedback is built from the scheduler, and pointer from the view
    // and the feedback, so those have to come first.
    ManualScheduler scheduler;
    QWidget view;
    PixelCharacterFeedback feedback{scheduler};
    SpritePointer pointer{view, &feedback};
    int clicks = 0;
    int menus = 0;
    std::vector<std::pair<double, bool>> scrolls;

    PointerRig() {
        view.resize(100, 100);
        pointer.hits = [](Point point) { return point.x < 50; };
        pointer.onClick = [this] { ++clicks; };
        pointer.onRightPress = [this](const QPointF&) { ++menus; };
        pointer.onScroll = [this](double delta, bool precise) { scrolls.emplace_back(delta, precise); };
    }

    /// Whether the view took the event.
    bool mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        // Qt reports the buttons still down after the event, so a press includes its own button
        // and a release of the sole button has none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, at, button, held, Qt::NoModifier);
        // handle() returns true even for a press beside the art, so the answer lies in the
        // accepted flag. A new QEvent starts out accepted; false therefore means the pointer
        // ignored it.
        EXPECT_TRUE(pointer.handle(event));
        return event.isAccepted();
    }
};

} // namespace

TEST(SpritePointer, APressBesideTheArtIsLeftToTheWindowsBelow) {
    PointerRig rig;
    EXPECT_FALSE(rig.mouse(QEvent::MouseButtonPress, QPointF(80, 50), Qt::LeftButton));
    EXPECT_FALSE(rig.mouse(QEvent::MouseButtonPress, QPointF(80, 50), Qt::RightButton));
    EXPECT_FALSE(rig.pointer.dragOrigin);
    EXPECT_EQ(rig.menus, 0);
    EXPECT_EQ(rig.feedback.squash(), 0);

    EXPECT_TRUE(rig.mouse(QEvent::MouseButtonPress, QPointF(20, 50), Qt::RightButton));
    EXPECT_EQ(rig.menus, 1);
    EXPECT_TRUE(rig.mouse(QEvent::MouseButtonPress, QPointF(20, 50), Qt::LeftButton));
    EXPECT_TRUE(rig.pointer.dragOrigin);
    EXPECT_EQ(rig.feedback.squash(), 1);
}

TEST(SpritePointer, AReleaseIsAClickOnlyAfterAPressOnTheArt) {
    PointerRig rig;
    // Neither a release without a press nor a press at x 80 released at x 20 counts, since both
    // halves have to land on the art.
    rig.mouse(QEvent::MouseButtonRelease, QPointF(20, 50));
    rig.mouse(QEvent::MouseButtonPress, QPointF(80, 50));
    rig.mouse(QEvent::MouseButtonRelease, QPointF(20, 50));
    EXPECT_EQ(rig.clicks, 0);
    EXPECT_EQ(rig.feedback.squash(), 0);

    rig.mouse(QEvent::MouseButtonPress, QPointF(20, 50));
    rig.mouse(QEvent::MouseButtonRelease, QPointF(20, 50));
    EXPECT_EQ(rig.clicks, 1);
    EXPECT_FALSE(rig.pointer.dragOrigin);
}

TEST(SpritePointer, AWheelTurnAsksOnlyForItsVerticalPart) {
    struct Case {
        QPoint pixels;
        QPoint angle;
        std::optional<std::pair<double, bool>> asked;
    };
    // Pixels win when both deltas are given: the first case asks for 10, not 30 / 120 = 0.25.
    // Without pixels, -240 / 120 gives -2 notches.
    const Case cases[] = {
        {QPoint(0, 10), QPoint(0, 30), std::pair{10.0, true}}, // a trackpad, in pixels
        {QPoint(), QPoint(0, -240), std::pair{-2.0, false}},   // a wheel, in notches of 120
        {QPoint(), QPoint(120, 0), std::nullopt},              // sideways: no size change
        {QPoint(7, 0), QPoint(21, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        PointerRig rig;
        QWheelEvent wheel(QPointF(20, 50), QPointF(20, 50), c.pixels, c.angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        EXPECT_TRUE(rig.pointer.handle(wheel));
        if (c.asked)
            EXPECT_EQ(rig.scrolls, std::vector{*c.asked}) << c.angle.y();
        else
            EXPECT_TRUE(rig.scrolls.empty()) << c.angle.x();
    }
}
