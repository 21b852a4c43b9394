/*
 * Feeds hand-made Qt events to a ManifestSpriteView and checks what comes out: clicks, moves of
 * the window, requests for another height, dropped texts, the drawn art and the accessible button.
 * ViewRig joins the view to a recording window and collects its callbacks. Two coordinate systems
 * meet here: Qt counts y downwards, the window's frame and the art's layout count it upwards, and
 * the rig's helpers convert between them.
 */
#include "Characters/ManifestSpriteView.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"
#include "TestPacks.hpp"
#include "TestSupport.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;
using Behaviour = CharacterManifest::Behaviour;

namespace {

// The window is declared before the view, which keeps a pointer to it: members are destroyed in
// reverse order, so the view goes first. The callbacks capture this, so a rig must not be moved.
struct ViewRig {
    ManualScheduler scheduler;
    TemporaryFolder folder;
    RecordingPanelWindow window{false, 1};
    std::unique_ptr<ManifestSpriteView> view;
    int clicks = 0;
    int moves = 0;
    std::vector<double> resizes;
    std::vector<std::string> drops;

    explicit ViewRig(double scale = 1) {
        window.backingScale = scale;
        view = std::make_unique<ManifestSpriteView>(
            TestPack::make(folder / "packs", "viewer", {Behaviour::idle, Behaviour::blink}), scheduler);
        const auto layout = view->layout();
        view->resize(static_cast<int>(layout.size.width), static_cast<int>(layout.size.height));
        // The window gets the very size of the view, so that a widget point plus the frame's
        // corner gives the right global point. The origin (100, 100) is the base of the positions
        // expected in the drag tests.
        window.setFrame(Rect(100, 100, layout.size.width, layout.size.height));
        view->setWindow(&window);
        view->onClick = [this] { ++clicks; };
        view->onMoved = [this] { ++moves; };
        view->onResize = [this](double delta) { resizes.push_back(delta); };
    }

    /// Straight to the view: the application's own delivery would round global positions to whole pixels.
    void deliver(QEvent* event) { static_cast<QObject*>(view.get())->event(event); }

    /// The widget point over the middle of the art.
    QPointF artCentre() const {
        const Rect art = view->layout().anchorRect();
        return QPointF(art.midX(), view->height() - art.midY());
    }
    /// Qt's global point for a widget point: the panel's frame in Qt coordinates plus the point.
    QPointF global(QPointF local) const {
        const QRectF frame = ScreenCoordinates::toQt(window.frame());
        return frame.topLeft() + local;
    }
    // Qt reports the buttons still held after the event, which is none for the release of a single
    // button.
    void mouse(QEvent::Type type, QPointF local, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent event(type, local, global(local), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        deliver(&event);
    }
    /// Presses at the art's centre, moves by (dx, dy) Qt pixels from the press (the window staying put), releases.
    void pressMoveRelease(double dx, double dy) {
        const QPointF start = artCentre();
        // Taken once before the press: the window moves during the drag, and global points worked
        // out from its new frame would add that movement a second time.
        const QRectF frame = ScreenCoordinates::toQt(window.frame());
        const QPointF globalStart = frame.topLeft() + start;
        QMouseEvent press(QEvent::MouseButtonPress, start, globalStart, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        deliver(&press);
        // A move names no button of its own, only the one held down. The local point stays the
        // same, so the movement can be read from the global one alone.
        QMouseEvent move(QEvent::MouseMove, start, globalStart + QPointF(dx, dy), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        deliver(&move);
        QMouseEvent release(QEvent::MouseButtonRelease, start, globalStart + QPointF(dx, dy), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        deliver(&release);
    }
    // The data stays with the caller, who deletes it after the drop.
    void drop(QMimeData* data) {
        QDropEvent event(artCentre(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        deliver(&event);
    }
};

} // namespace

TEST(ManifestSpriteView, FourPointsOfMovementStayAClick) {
    ViewRig rig;
    std::vector<int> squashes;
    rig.view->feedback().onChange = [&] { squashes.push_back(rig.view->feedback().squash()); };
    // By straight distance this is √10, about 3.16 points, which is within the limit of 4.
    rig.pressMoveRelease(3, -1);
    EXPECT_EQ(rig.clicks, 1);
    EXPECT_EQ(rig.moves, 0);
    // Two press squashes: at the press and again at the release.
    EXPECT_EQ(std::count(squashes.begin(), squashes.end(), 1), 2);
    EXPECT_FALSE(rig.view->pointer().dragOrigin);
    EXPECT_EQ(rig.window.frame().origin, (Point{100, 100}));
}

TEST(ManifestSpriteView, MoreThanFourPointsIsADragThatMovesTheWindow) {
    ViewRig rig;
    // √17 is about 4.12, just over the limit, though neither direction alone goes beyond 4.
    rig.pressMoveRelease(4, -1);
    EXPECT_EQ(rig.clicks, 0);
    EXPECT_EQ(rig.moves, 2); // during the drag and once more at its end
    // Qt's y grows downwards: one pixel up is one point up here.
    EXPECT_EQ(rig.window.frame().origin, (Point{104, 101}));
    EXPECT_FALSE(rig.view->pointer().dragging);
}

// At scale 2 a device pixel is half a point, so 110.3 goes to 110.5; at scale 1 the nearest whole
// point is 110.
TEST(ManifestSpriteView, DragsLandOnDevicePixels) {
    ViewRig twice(2);
    twice.pressMoveRelease(10.3, 0);
    EXPECT_EQ(twice.window.frame().origin.x, 110.5);
    ViewRig once(1);
    once.pressMoveRelease(10.3, 0);
    EXPECT_EQ(once.window.frame().origin.x, 110);
}

TEST(ManifestSpriteView, APressOnATransparentPixelIsNotTheViews) {
    ViewRig rig;
    rig.mouse(QEvent::MouseButtonPress, QPointF(3, 3));
    EXPECT_FALSE(rig.view->pointer().dragOrigin);
    // The release alone must not count as a click when its press was not taken.
    rig.mouse(QEvent::MouseButtonRelease, QPointF(3, 3));
    EXPECT_EQ(rig.clicks, 0);
    EXPECT_EQ(rig.view->feedback().squash(), 0);
    EXPECT_FALSE(rig.view->hitsArt(rig.view->viewPoint(QPointF(3, 3))));
    EXPECT_TRUE(rig.view->hitsArt(rig.view->viewPoint(rig.artCentre())));
}

// A wheel without pixel values is measured by its angle: 120 gives 5, and -240 gives -10. Where
// pixels are given they win: 10 of them ask for 4, while an angle of 10 would give about 0.42. A
// pinch of 0.1 asks for 22.
TEST(ManifestSpriteView, ScrollAndPinchAskForHeight) {
    ViewRig rig;
    const QPointF at = rig.artCentre();
    QWheelEvent line(at, rig.global(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    rig.deliver(&line);
    QWheelEvent precise(at, rig.global(at), QPoint(0, 10), QPoint(0, 10), Qt::NoButton, Qt::NoModifier,
                        Qt::ScrollUpdate, false);
    rig.deliver(&precise);
    QWheelEvent down(at, rig.global(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    rig.deliver(&down);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              rig.global(at), 0.1, QPointF());
    rig.deliver(&pinch);
    ASSERT_EQ(rig.resizes.size(), 4u);
    EXPECT_DOUBLE_EQ(rig.resizes[0], 5);
    EXPECT_DOUBLE_EQ(rig.resizes[1], 4);
    EXPECT_DOUBLE_EQ(rig.resizes[2], -10);
    EXPECT_NEAR(rig.resizes[3], 22, 1e-9);
}

TEST(ManifestSpriteView, DroppedFilesAndLinks) {
    ViewRig rig;
    rig.view->setOnDropText([&](const std::string& text) { rig.drops.push_back(text); });
    auto* files = new QMimeData;
    QList<QUrl> urls;
    // Five more than the ten that are passed on; the first ten are kept, in their order.
    for (int i = 0; i < 15; ++i)
        urls.push_back(QUrl::fromLocalFile(QString("/tmp/drop %1.txt").arg(i)));
    files->setUrls(urls);
    files->setText("ignored when there are links");
    rig.drop(files);
    ASSERT_EQ(rig.drops.size(), 10u);
    // A file gives its name and then its address, with the space encoded. The web link further
    // down has no name in front.
    EXPECT_EQ(rig.drops[0], "drop 0.txt file:///tmp/drop%200.txt");
    EXPECT_EQ(rig.drops[9], "drop 9.txt file:///tmp/drop%209.txt");
    delete files;

    rig.drops.clear();
    auto* link = new QMimeData;
    link->setUrls({QUrl("https://example.org/a b?q=1")});
    rig.drop(link);
    EXPECT_EQ(rig.drops, (std::vector<std::string>{"https://example.org/a%20b?q=1"}));
    delete link;
}

TEST(ManifestSpriteView, DroppedTextGivesItsLines) {
    ViewRig rig;
    rig.view->setOnDropText([&](const std::string& text) { rig.drops.push_back(text); });
    auto* two = new QMimeData;
    // The middle line holds nothing but a carriage return and counts as blank, so it is left out.
    two->setText("milk\n\r\neggs");
    rig.drop(two);
    EXPECT_EQ(rig.drops, (std::vector<std::string>{"milk", "eggs"}));
    delete two;

    rig.drops.clear();
    QString many;
    for (int i = 1; i <= 25; ++i)
        many += QString("line %1\n").arg(i);
    auto* lines = new QMimeData;
    lines->setText(many);
    rig.drop(lines);
    ASSERT_EQ(rig.drops.size(), 20u);
    EXPECT_EQ(rig.drops.back(), "line 20");
    delete lines;
}

TEST(ManifestSpriteView, WithoutADropCallbackADragIsRefusedAndNothingLifts) {
    ViewRig rig;
    auto* data = new QMimeData;
    data->setText("hello");
    QDragEnterEvent enter(rig.artCentre().toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so an accepted event could only be the view's doing.
    enter.setAccepted(false);
    rig.deliver(&enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(rig.view->feedback().lift(), 0);

    rig.view->setOnDropText([&](const std::string& text) { rig.drops.push_back(text); });
    // The same data once more; the callback set above is what makes the difference, and now the
    // figure lifts.
    QDragEnterEvent accepted(rig.artCentre().toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    rig.deliver(&accepted);
    EXPECT_TRUE(accepted.isAccepted());
    EXPECT_EQ(rig.view->feedback().lift(), 2);
    delete data;
}

TEST(ManifestSpriteView, APoseWithoutAnImageDrawsNothing) {
    ViewRig rig;
    const QImage drawn = rig.view->renderArt(1);
    const QPointF centre = rig.artCentre();
    // Shows first that this point lies on the art, so that the clear pixel below means something.
    EXPECT_GT(drawn.pixelColor(centre.toPoint()).alpha(), 200);
    // The view itself doesn't fall back to the resting pose. That choice is the controller's, and
    // here both the drawing and the hit test come out empty.
    rig.view->setPose("nonexistent");
    const QImage empty = rig.view->renderArt(1);
    EXPECT_EQ(empty.pixelColor(centre.toPoint()).alpha(), 0);
    EXPECT_FALSE(rig.view->hitsArt(rig.view->viewPoint(centre)));
}

TEST(ManifestSpriteView, IsAButtonForAccessibility) {
    ViewRig rig;
    rig.view->setAccessibilityValue("Ready");
    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(rig.view.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "Tester viewer, Testing role, open quick actions");
    EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(),
              "Click for actions. Drag to move. Scroll or pinch to resize.");
    EXPECT_EQ(accessible->text(QAccessible::Value).toStdString(), "Ready");
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Pressing through accessibility ends in the same onClick as a click of the mouse, without any
    // mouse event.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rig.clicks, 1);
}
