#include "FakeReduceMotion.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"

#include "Characters/Companion.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Characters/ZozedLight.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// A focus light on the real art in a recording panel at backing scale 2.
struct LightRig {
    ManualScheduler scheduler;
    FakeReduceMotion reduceMotion;
    RecordingPanelWindow panel{false, 2};
    PixelSpriteView view{scheduler, scheduler, reduceMotion, Companion::resourceFolder()};
    int clicks = 0;
    int moves = 0;
    std::vector<double> resizes;

    /// `artHeight` is the height of the whole canvas in points.
    explicit LightRig(double artHeight = 320) {
        const auto& grid = view.artwork().grid();
        const double width = std::ceil(artHeight * grid.canvas.width / grid.canvas.height) + 32;
        panel.setFrame(Rect(100, 100, width, artHeight + 32));
        view.resize(static_cast<int>(width), static_cast<int>(artHeight + 32));
        view.setWindow(&panel);
        view.show();
        panel.calls.clear();
        view.setRenderingScale(2);
        view.setOnClick([this] { ++clicks; });
        view.onMoved = [this] { ++moves; };
        view.onResize = [this](double change) { resizes.push_back(change); };
    }

    QImage render() const {
        QImage image(view.width() * 2, view.height() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.draw(painter);
        return image;
    }

    /// The pixel of the rendered image at a point of the view (y up).
    static QColor probe(const QImage& image, Point point, double viewHeight) {
        return image.pixelColor(static_cast<int>(point.x * 2), static_cast<int>((viewHeight - point.y) * 2));
    }

    Point lampCenter(ZozedLight::Lamp lamp) const { return ZozedLight::lensCenter(view.artRect(), lamp); }

    /// The view point of an art pixel's centre (column, row from the top).
    Point artPixel(int column, int row) const {
        const Rect art = view.artRect();
        const double u = view.unit();
        return {art.minX() + (column + 0.5) * u, art.maxY() - (row + 0.5) * u};
    }

    /// Sends a mouse event at a view point, with the pointer moved on the screen by (dx, dy) points
    /// (y up) from where it was pressed.
    void mouse(QEvent::Type type, Qt::MouseButton button, Point point, double dx = 0, double dy = 0) {
        const QPointF local(point.x + dx, view.height() - point.y - dy);
        const QPointF global = ScreenCoordinates::toQt(Point{500 + point.x + dx, 400 + point.y + dy});
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
};

/// The panel's moves among its recorded calls.
std::vector<std::string> frameCalls(const RecordingPanelWindow& panel) {
    std::vector<std::string> moves;
    for (const auto& call : panel.calls)
        if (call.rfind("setFrame ", 0) == 0) moves.push_back(call);
    return moves;
}

int channel(double value) { return static_cast<int>(std::lround(value * 255)); }

/// The screen blend of an opaque destination with a colour at an opacity, per channel.
int screened(double source, double opacity, int destination) {
    const double s = source * opacity;
    const double d = destination / 255.0;
    return channel(s + d - s * d);
}

bool artOpaque(const SpriteArtwork& artwork, int column, int row) {
    if (column < 0 || row < 0 || column >= artwork.width() || row >= artwork.height()) return false;
    return artwork.alpha()[static_cast<size_t>(row * artwork.width() + column)] > 20;
}

bool opaqueAround(const SpriteArtwork& artwork, int column, int row, int columns, int rows) {
    for (int y = row - rows; y <= row + rows; ++y)
        for (int x = column - columns; x <= column + columns; ++x)
            if (artOpaque(artwork, x, y)) return true;
    return false;
}

} // namespace

TEST(PixelSpriteView, LampCentreShowsTheStateColourScreenedOverTheArt) {
    LightRig rig;
    ASSERT_TRUE(rig.view.artwork().image()) << "the focus light's art did not load";
    const double h = rig.view.height();
    struct Case {
        TimerPhase phase;
        TimerStatus status;
        ZozedLight::Lamp lamp;
        int unlitLens; // a tutorial lens that lights another lamp, to see the art beneath
    };
    const Case cases[] = {
        {TimerPhase::focus, TimerStatus::idle, ZozedLight::Lamp::amber, 0},
        {TimerPhase::focus, TimerStatus::running, ZozedLight::Lamp::red, 1},
        {TimerPhase::shortBreak, TimerStatus::running, ZozedLight::Lamp::green, 0},
    };
    for (const auto& item : cases) {
        rig.view.updateTimer(item.phase, item.status);
        ASSERT_EQ(rig.view.light(), item.lamp);
        const Point center = rig.lampCenter(item.lamp);
        const QColor lit = LightRig::probe(rig.render(), center, h);
        rig.view.setTutorialLens(item.unlitLens);
        const QColor beneath = LightRig::probe(rig.render(), center, h);
        rig.view.setTutorialLens(std::nullopt);

        const auto color = ZozedLight::activeColor(item.lamp);
        const double strength = rig.view.lightStrength();
        EXPECT_DOUBLE_EQ(strength, 0.97);
        EXPECT_EQ(lit.alpha(), 255);
        EXPECT_NEAR(lit.red(), screened(color.red, strength, beneath.red()), 2);
        EXPECT_NEAR(lit.green(), screened(color.green, strength, beneath.green()), 2);
        EXPECT_NEAR(lit.blue(), screened(color.blue, strength, beneath.blue()), 2);
        EXPECT_NE(lit, beneath);
    }
}

TEST(PixelSpriteView, TutorialLensLightsItsLampWhateverTheTimer) {
    LightRig rig;
    rig.view.updateTimer(TimerPhase::focus, TimerStatus::running);
    rig.view.setTutorialLens(1);
    EXPECT_EQ(rig.view.light(), ZozedLight::Lamp::amber);
    const QImage image = rig.render();
    const QColor amber = LightRig::probe(image, rig.lampCenter(ZozedLight::Lamp::amber), rig.view.height());
    // Screened amber is warm: much more red than blue.
    EXPECT_GT(amber.red() - amber.blue(), 100);
}

TEST(PixelSpriteView, EachTutorialLensFrameDrawsItsOwnLampLitAndNoOther) {
    LightRig rig;
    ASSERT_TRUE(rig.view.artwork().image()) << "the focus light's art did not load";
    const ZozedLight::Lamp lamps[] = {ZozedLight::Lamp::red, ZozedLight::Lamp::amber, ZozedLight::Lamp::green};
    // The timer alone would light red.
    rig.view.updateTimer(TimerPhase::focus, TimerStatus::running);
    for (int frame = 0; frame < 3; ++frame) {
        rig.view.setTutorialLens(frame);
        const QImage image = rig.render();
        for (const auto lamp : lamps) {
            const QColor pixel = LightRig::probe(image, rig.lampCenter(lamp), rig.view.height());
            const auto color = ZozedLight::activeColor(lamp);
            const double distance =
                std::hypot(pixel.redF() - color.red, pixel.greenF() - color.green, pixel.blueF() - color.blue);
            if (lamp == lamps[frame])
                EXPECT_LT(distance, 0.2) << "frame " << frame << " leaves its lamp unlit";
            else
                EXPECT_GT(distance, 0.2) << "frame " << frame << " lights lamp " << static_cast<int>(lamp);
        }
    }
    rig.view.setTutorialLens(std::nullopt);
    EXPECT_EQ(rig.view.light(), ZozedLight::Lamp::red);
}

TEST(PixelSpriteView, BadgeDigitsAreDrawnInTheLampColour) {
    LightRig rig;
    rig.view.setBadge("88:88");
    const QImage image = rig.render();
    const Rect badge = ZozedLight::badgeRect(rig.view.artRect(), false).insetBy(2, 2);
    const auto amber = ZozedLight::activeColor(ZozedLight::Lamp::amber);
    int lit = 0;
    for (double x = badge.minX(); x < badge.maxX(); x += 0.5) {
        const QColor pixel = LightRig::probe(image, Point{x, badge.midY()}, rig.view.height());
        if (std::abs(pixel.red() - channel(amber.red)) <= 1 && std::abs(pixel.green() - channel(amber.green)) <= 1 &&
            std::abs(pixel.blue() - channel(amber.blue)) <= 1)
            ++lit;
    }
    EXPECT_GT(lit, 8);
    EXPECT_EQ(rig.view.badge(), "88:88");
}

TEST(PixelSpriteView, NothingIsDrawnOrHitWithoutArt) {
    ManualScheduler scheduler;
    FakeReduceMotion reduceMotion;
    PixelSpriteView view(scheduler, scheduler, reduceMotion, std::nullopt);
    view.resize(200, 300);
    QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.draw(painter);
    painter.end();
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
    // An invisible light must not swallow the clicks of the windows beneath it.
    EXPECT_FALSE(view.containsArt(Point{100, 150}));
}

TEST(PixelSpriteView, HitTestToleratesTwoPointsSidewaysOnly) {
    // At half a point per art pixel, 2 points are 4 art pixels: beyond the outline's one.
    LightRig rig(0.5 * 193);
    const auto& artwork = rig.view.artwork();
    ASSERT_TRUE(artwork.image());
    ASSERT_LT(rig.view.unit(), 0.6); // so 2 points span more than 3 art pixels

    std::optional<Point> sideways, above;
    for (int row = 0; row < artwork.height() && (!sideways || !above); ++row)
        for (int column = 0; column < artwork.width(); ++column) {
            if (!sideways && artOpaque(artwork, column - 3, row) && !opaqueAround(artwork, column, row, 1, 1))
                sideways = rig.artPixel(column, row);
            if (!above && artOpaque(artwork, column, row + 3) && !opaqueAround(artwork, column, row, 5, 1))
                above = rig.artPixel(column, row);
        }
    ASSERT_TRUE(sideways && above);
    EXPECT_TRUE(rig.view.containsArt(*sideways));
    EXPECT_FALSE(rig.view.containsArt(*above));

    // Mirrored, the same pixel of the art is found at the mirrored place.
    const Rect art = rig.view.artRect();
    rig.view.setMirrored(true);
    EXPECT_TRUE(rig.view.containsArt(Point{art.minX() + art.maxX() - sideways->x, sideways->y}));
    rig.view.setMirrored(false);

    // Outside the art rectangle nothing hits, even beside opaque edge pixels.
    EXPECT_FALSE(rig.view.containsArt(Point{art.minX() - 0.5, art.midY()}));
    EXPECT_FALSE(rig.view.containsArt(Point{art.midX(), art.maxY() + 0.5}));
    EXPECT_TRUE(rig.view.containsArt(rig.lampCenter(ZozedLight::Lamp::amber)));
}

TEST(PixelSpriteView, PanelTakesTheMouseWhereTheHitTestDoes) {
    LightRig rig;
    const auto map = rig.panel.inputRegion;
    ASSERT_TRUE(map) << "the panel got no input shape";
    ASSERT_EQ(map->width(), rig.view.width() * 2);
    ASSERT_EQ(map->height(), rig.view.height() * 2);
    const double h = rig.view.height();
    const auto takes = [&](const AlphaMap& shape, Point point) {
        return shape.opaque(static_cast<int>(point.x * 2), static_cast<int>((h - point.y) * 2));
    };

    // Over the art, beside it within the 2 points the hit test forgives, and not beyond.
    EXPECT_TRUE(takes(*map, rig.lampCenter(ZozedLight::Lamp::amber)));
    EXPECT_FALSE(takes(*map, Point{1, 1}));
    int agree = 0, total = 0;
    for (double y = 0.25; y < h; y += 1.5)
        for (double x = 0.25; x < rig.view.width(); x += 1.5) {
            ++total;
            if (takes(*map, Point{x, y}) == rig.view.containsArt(Point{x, y})) ++agree;
        }
    // They may differ only where a device pixel straddles the art's edge.
    EXPECT_GT(agree, total * 99 / 100) << agree << " of " << total;

    // Redrawing the same shape sends nothing; a press that squashes the art, or mirroring, sends a new shape.
    rig.view.updateInputRegion();
    EXPECT_TRUE(rig.panel.calls.empty());
    rig.mouse(QEvent::MouseButtonPress, Qt::LeftButton, rig.lampCenter(ZozedLight::Lamp::amber));
    EXPECT_EQ(rig.panel.calls, (std::vector<std::string>{"setInputRegion map"}));
    rig.scheduler.advance(0.2);
    rig.panel.calls.clear();
    rig.view.setMirrored(true);
    EXPECT_EQ(rig.panel.calls, (std::vector<std::string>{"setInputRegion map"}));
}

TEST(PixelSpriteView, HiddenViewGetsItsShapeOnceWhenItShows) {
    ManualScheduler scheduler;
    FakeReduceMotion reduceMotion;
    RecordingPanelWindow panel{false, 2};
    PixelSpriteView view{scheduler, scheduler, reduceMotion, Companion::resourceFolder()};
    view.setWindow(&panel);
    // Sized, mirrored and resized again while hidden, as a launch does before the first show: no shape yet.
    view.resize(200, 300);
    view.setMirrored(true);
    view.resize(240, 340);
    EXPECT_FALSE(panel.inputRegion);
    view.show();
    EXPECT_EQ(std::count(panel.calls.begin(), panel.calls.end(), "setInputRegion map"), 1);
    ASSERT_TRUE(panel.inputRegion);
    EXPECT_EQ(panel.inputRegion->width(), 240 * 2);
    // Hidden and shown again with nothing changed, the shape is not drawn again.
    view.hide();
    view.show();
    EXPECT_EQ(std::count(panel.calls.begin(), panel.calls.end(), "setInputRegion map"), 1);
}

TEST(PixelSpriteView, ClickWithoutMovement) {
    LightRig rig;
    const Point body = rig.lampCenter(ZozedLight::Lamp::amber);
    rig.mouse(QEvent::MouseButtonPress, Qt::LeftButton, body);
    EXPECT_EQ(rig.view.feedback().squash(), 1);
    rig.scheduler.advance(0.2);
    EXPECT_EQ(rig.view.feedback().squash(), 0);
    // Four points of movement are still a click.
    rig.mouse(QEvent::MouseMove, Qt::LeftButton, body, 3, -1);
    rig.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, body, 3, -1);
    EXPECT_EQ(rig.clicks, 1);
    EXPECT_EQ(rig.moves, 0);
    EXPECT_EQ(rig.view.feedback().squash(), 1); // squashed again at the release
    EXPECT_TRUE(frameCalls(rig.panel).empty());
}

TEST(PixelSpriteView, DragMovesThePanelInWholeDevicePixels) {
    LightRig rig;
    const Point body = rig.lampCenter(ZozedLight::Lamp::amber);
    rig.mouse(QEvent::MouseButtonPress, Qt::LeftButton, body);
    rig.mouse(QEvent::MouseMove, Qt::LeftButton, body, 3, 2); // five points: a drag
    EXPECT_TRUE(rig.view.dragging());
    EXPECT_EQ(rig.view.feedback().lift(), 2);
    EXPECT_EQ(rig.panel.frame().origin, (Point{103, 102}));
    rig.mouse(QEvent::MouseMove, Qt::LeftButton, body, 10, -7);
    EXPECT_EQ(rig.panel.frame().origin, (Point{110, 93}));
    ASSERT_EQ(frameCalls(rig.panel).size(), 2u);
    for (const auto& call : frameCalls(rig.panel)) {
        // Every place is on the panel's device pixels (half points at scale 2).
        const auto origin = rectFromString(call.substr(std::string("setFrame ").size()))->origin;
        EXPECT_DOUBLE_EQ(origin.x * 2, std::round(origin.x * 2)) << call;
        EXPECT_DOUBLE_EQ(origin.y * 2, std::round(origin.y * 2)) << call;
    }
    rig.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, body, 10, -7);
    EXPECT_EQ(rig.moves, 3); // each drag event and once more at the drop
    EXPECT_EQ(rig.clicks, 0);
    EXPECT_FALSE(rig.view.dragging());
    EXPECT_FALSE(rig.view.initialOrigin());
}

TEST(PixelSpriteView, WithoutAClickCallbackThePictureCannotBePressedOrDragged) {
    LightRig rig;
    rig.view.setOnClick(nullptr);
    const Point body = rig.lampCenter(ZozedLight::Lamp::amber);
    rig.mouse(QEvent::MouseButtonPress, Qt::LeftButton, body);
    rig.mouse(QEvent::MouseMove, Qt::LeftButton, body, 20, 20);
    rig.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, body, 20, 20);
    EXPECT_EQ(rig.view.feedback().squash(), 0);
    EXPECT_EQ(rig.moves, 0);
    EXPECT_TRUE(rig.panel.calls.empty());
}

TEST(PixelSpriteView, ScrollAndPinchAskForResizes) {
    LightRig rig;
    const QPointF at(rig.view.width() / 2.0, rig.view.height() / 2.0);
    QWheelEvent notch(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&rig.view, &notch);
    QWheelEvent trackpad(at, at, QPoint(0, 10), QPoint(0, 10), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    QApplication::sendEvent(&rig.view, &trackpad);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at, at, 0.25,
                              QPointF(), 0);
    QApplication::sendEvent(&rig.view, &pinch);
    EXPECT_EQ(rig.resizes, (std::vector<double>{8, 8, 40}));
}

TEST(PixelSpriteView, LightTimerRunsOnlyWhileTheLightAnimates) {
    LightRig rig;
    // Idle and not animating: no timer at all.
    EXPECT_EQ(rig.scheduler.activeCount(), 0);
    rig.view.setMotionEnabled(true);
    EXPECT_EQ(rig.scheduler.activeCount(), 0);

    // Starting turns the light from amber to red: a 0.6-second blink at 30 frames a second.
    rig.view.updateTimer(TimerPhase::focus, TimerStatus::running);
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 1);
    rig.scheduler.advance(0.2);
    EXPECT_TRUE(rig.view.lightTimerRunning());
    rig.scheduler.advance(0.45);
    EXPECT_FALSE(rig.view.lightTimerRunning());
    EXPECT_EQ(rig.scheduler.activeCount(), 0);
    EXPECT_DOUBLE_EQ(rig.view.lightStrength(), 0.97);

    // Completion: a 0.3-second dip that wins over a blink, then quiet again.
    rig.view.flashCompletion();
    rig.scheduler.advance(0.2);
    EXPECT_DOUBLE_EQ(rig.view.lightStrength(), 0.18);
    rig.scheduler.advance(0.15);
    EXPECT_EQ(rig.scheduler.activeCount(), 0);

    // Paused: the pulse runs from 0.68 until the status changes.
    rig.view.updateTimer(TimerPhase::focus, TimerStatus::paused);
    EXPECT_NEAR(rig.view.lightStrength(), 0.68, 1e-9);
    rig.scheduler.advance(0.5);
    EXPECT_NEAR(rig.view.lightStrength(), 0.82, 0.02);
    rig.scheduler.advance(5);
    EXPECT_TRUE(rig.view.lightTimerRunning());
    rig.view.updateTimer(TimerPhase::focus, TimerStatus::idle);
    EXPECT_EQ(rig.scheduler.activeCount(), 0);

    // Hidden: nothing animates.
    rig.view.updateTimer(TimerPhase::focus, TimerStatus::paused);
    rig.view.setMotionEnabled(false);
    EXPECT_EQ(rig.scheduler.activeCount(), 0);
}

TEST(PixelSpriteView, ReduceMotionKeepsTheLightSteady) {
    LightRig rig;
    rig.view.setMotionEnabled(true);
    rig.reduceMotion.set(true);
    rig.view.updateTimer(TimerPhase::focus, TimerStatus::running);
    EXPECT_FALSE(rig.view.transitionStarted());
    rig.view.flashCompletion();
    EXPECT_FALSE(rig.view.completionStarted());
    rig.view.updateTimer(TimerPhase::focus, TimerStatus::paused);
    rig.scheduler.advance(0.5);
    EXPECT_DOUBLE_EQ(rig.view.lightStrength(), 0.68);
    EXPECT_EQ(rig.scheduler.activeCount(), 0);

    // Turning the desktop's setting off lets the pulse run; the light's own preference stops it again.
    rig.reduceMotion.set(false);
    EXPECT_TRUE(rig.view.lightTimerRunning());
    rig.view.setReducedMotion(true);
    EXPECT_FALSE(rig.view.lightTimerRunning());
}

TEST(PixelSpriteView, DesktopSettingChangeEndsAPress) {
    LightRig rig;
    rig.mouse(QEvent::MouseButtonPress, Qt::LeftButton, rig.lampCenter(ZozedLight::Lamp::amber));
    EXPECT_EQ(rig.view.feedback().squash(), 1);
    rig.reduceMotion.set(true);
    EXPECT_EQ(rig.view.feedback().squash(), 0);
}

TEST(PixelSpriteView, Accessibility) {
    LightRig rig;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&rig.view);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), "Zozed, focus light, open quick actions");
    EXPECT_EQ(element->text(QAccessible::Value), "Ready for focus, 25:00 remaining");
    rig.view.setStateDescription("Focus, 24:59 remaining");
    EXPECT_EQ(element->text(QAccessible::Value), "Focus, 24:59 remaining");
    EXPECT_TRUE(rig.view.accessibilityPerformPress());
    EXPECT_EQ(rig.clicks, 1);

    rig.view.setOnClick(nullptr);
    EXPECT_EQ(element->role(), QAccessible::Graphic);
    EXPECT_EQ(element->text(QAccessible::Name), "Zozed character");
    EXPECT_FALSE(rig.view.accessibilityPerformPress());

    // Another character has no value and draws its own art.
    rig.view.setCompanion(Companion::meditation());
    EXPECT_EQ(element->text(QAccessible::Value), "");
    EXPECT_EQ(rig.view.artwork().grid(), ArtPixelGrid::vida());
}

TEST(PixelSpriteView, RightPressOnTheArtAsksForTheMenuWhereThePointerIs) {
    LightRig rig;
    std::vector<Point> asked;
    rig.view.onMenu = [&](Point at) { asked.push_back(at); };
    const Point body = rig.lampCenter(ZozedLight::Lamp::amber);
    rig.mouse(QEvent::MouseButtonPress, Qt::RightButton, body);
    rig.mouse(QEvent::MouseButtonPress, Qt::RightButton, Point{1, 1}); // beside the art
    ASSERT_EQ(asked.size(), 1u);
    // Mouse events carry whole screen pixels.
    EXPECT_NEAR(asked[0].x, 500 + body.x, 1);
    EXPECT_NEAR(asked[0].y, 400 + body.y, 1);
    EXPECT_EQ(rig.clicks, 0);
}
