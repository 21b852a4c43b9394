/*
 * Exercises the view that draws the breathing character, without a real screen: the scheduler,
 * motion setting and panel window are test doubles. Input goes in through the pointer, scroll and
 * magnify calls, and comes out as callbacks, a moved window frame or requested size steps. Drawing
 * is checked in two ways, by the damage rectangles the view collects until they are taken, and by
 * painting it into an image and comparing pixels. View coordinates have y pointing up, while image
 * rows count down.
 */
#include "Breathing/VidaSpriteView.hpp"

#include "FakeReduceMotion.hpp"
#include "ManualScheduler.hpp"
#include "RecordingPanelWindow.hpp"
#include "TestSupport.hpp"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The environment variable wins over the source folder fixed at build time. It is tested for null
// first, since a path cannot be built from a null pointer.
std::filesystem::path resourceRoot() {
    const char* folder = std::getenv("QUILLABODE_RESOURCES");
    return folder != nullptr ? std::filesystem::path(folder)
                             : std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources";
}

// The view receives the other members by reference or pointer, so it is declared after them: it is
// built when they exist and destroyed before they are.
struct ViewRig {
    ManualScheduler scheduler;
    FakeReduceMotion motion;
    RecordingPanelWindow window{false, 2};
    VidaSpriteView view{scheduler, motion, resourceRoot()};
    int clicks = 0;
    int moves = 0;

    ViewRig() {
        window.setFrame(Rect(200, 100, 212, 298));
        view.resize(212, 298);
        view.setWindow(&window);
        view.setRenderingScale(2);
        view.setOnClick([this] { ++clicks; });
        view.onMoved = [this] { ++moves; };
    }

    // Two pixels per point, matching the rendering scale set above; the device pixel ratio lets
    // the view go on drawing in points. A new QImage holds uninitialised pixels, so without the
    // clear fill two pictures could differ where nothing was drawn.
    QImage picture() {
        QImage image(view.width() * 2, view.height() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.draw(painter);
        return image;
    }
};

} // namespace

TEST(VidaSpriteView, APressBecomesADragOnlyPastFourPoints) {
    ViewRig rig;
    rig.view.pointer().press({300, 300});
    // The distance counts as the sum of both axes: 3 + 1 = 4 is not yet past the limit, while 3 +
    // 2 = 5 below is. The straight line would be only about 3.6 there.
    rig.view.pointer().drag({303, 301});
    EXPECT_FALSE(rig.view.dragging());
    EXPECT_EQ(rig.moves, 0);
    EXPECT_EQ(rig.window.frame().origin, (Point{200, 100}));
    rig.view.pointer().drag({303, 302});
    EXPECT_TRUE(rig.view.dragging());
    // The whole way from the press is applied, including the points spent on reaching the limit:
    // 200 + 3 and 100 + 2.
    EXPECT_EQ(rig.window.frame().origin, (Point{203, 102}));
    // On a 2× screen the origin moves in half points.
    rig.view.pointer().drag({310.3, 302.8});
    // 200 + 10.3 = 210.3 goes to 210.5, and 100 + 2.8 = 102.8 goes to 103. The offset is taken
    // from the press, so rounding does not add up from one drag to the next.
    EXPECT_EQ(rig.window.frame().origin, (Point{210.5, 103}));
    EXPECT_EQ(rig.moves, 2);
    rig.view.pointer().release();
    // The release reports a last move after the two drags, and a press that became a drag does not
    // count as a click.
    EXPECT_EQ(rig.moves, 3);
    EXPECT_EQ(rig.clicks, 0);
    EXPECT_FALSE(rig.view.dragOrigin());

    rig.view.pointer().press({300, 300});
    rig.view.pointer().release();
    EXPECT_EQ(rig.clicks, 1);
}

TEST(VidaSpriteView, WithoutAClickItIsAPictureThatCannotBeDragged) {
    ViewRig rig;
    EXPECT_TRUE(rig.view.isAccessibilityButton());
    EXPECT_EQ(rig.view.accessibilityLabel(), "Vida, breathing companion, open quick actions");
    EXPECT_EQ(rig.view.accessibilityHelp(), "Click for actions. Drag to move. Scroll or pinch to resize.");
    // Removing the handler takes away the button role, the help text and dragging together. The
    // 50-point pull below is far past the limit and still leaves the window in place.
    rig.view.setOnClick(nullptr);
    EXPECT_FALSE(rig.view.isAccessibilityButton());
    EXPECT_EQ(rig.view.accessibilityLabel(), "Vida breathing character");
    EXPECT_TRUE(rig.view.accessibilityHelp().isEmpty());
    EXPECT_FALSE(rig.view.accessibilityPerformPress());
    rig.view.pointer().press({300, 300});
    rig.view.pointer().drag({350, 350});
    EXPECT_FALSE(rig.view.dragging());
    EXPECT_EQ(rig.window.frame().origin, (Point{200, 100}));
}

TEST(VidaSpriteView, ScrollAndPinchAskForSizeSteps) {
    ViewRig rig;
    std::vector<double> asked;
    rig.view.onResize = [&](double change) { asked.push_back(change); };
    // The flag selects the scale: 10 with true asks for 4, and 1 with false asks for 5. The pinch
    // of 0.1 asks for 22.
    rig.view.scroll(10, true);
    rig.view.scroll(1, false);
    rig.view.magnify(0.1);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_DOUBLE_EQ(asked[0], 4);
    EXPECT_DOUBLE_EQ(asked[1], 5);
    EXPECT_DOUBLE_EQ(asked[2], 22);
}

TEST(VidaSpriteView, ASmallBreathChangeRedrawsOnlyTheMouthBox) {
    ViewRig rig;
    rig.view.setResting(false);
    // Setting up the view and this first breath cause damage of their own, which is taken and
    // dropped so that the checks below see only later changes.
    rig.view.setExpansion(0.5);
    (void)rig.view.takeDamage();
    // A change of 0.00005 is too small to redraw for, while 0.5002 is far enough from the breath
    // last drawn.
    rig.view.setExpansion(0.50005);
    EXPECT_TRUE(rig.view.takeDamage().empty());
    rig.view.setExpansion(0.5002);
    const auto damage = rig.view.takeDamage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage.front(), rig.view.mouthDamageRect());
    // The box is small against the view and holds the whole mouth at its widest.
    const Rect mouth = rig.view.mouthDamageRect();
    // The view covers 212 × 298 = 63176 square points, so the box has to stay below about 3159.
    EXPECT_LT(mouth.width() * mouth.height(), 0.05 * rig.view.width() * rig.view.height());
    rig.view.setEyeFrame(VidaEyeFrame::closed);
    EXPECT_EQ(rig.view.takeDamage(), std::vector<Rect>{rig.view.eyeDamageRect()});
    // Whole points.
    for (const Rect& r : {rig.view.mouthDamageRect(), rig.view.eyeDamageRect()}) {
        EXPECT_EQ(r.minX(), std::floor(r.minX()));
        EXPECT_EQ(r.height(), std::floor(r.height()));
    }
}

TEST(VidaSpriteView, TheMouthOpensOnlyWhileBreathingAndStaysInsideItsBox) {
    ViewRig rig;
    const QImage restingEmpty = rig.picture();
    rig.view.setResting(false);
    const QImage openEmpty = rig.picture();
    EXPECT_EQ(restingEmpty, openEmpty); // no breath: the closed mouth either way
    rig.view.setResting(true);
    rig.view.setExpansion(1);
    const QImage restingFull = rig.picture();
    rig.view.setResting(false);
    const QImage open = rig.picture();
    // Both pictures have a full breath and differ only in resting, so it is resting that keeps the
    // mouth closed.
    EXPECT_NE(open, restingFull);
    EXPECT_NE(open, openEmpty);
    // Every changed pixel lies in the mouth box (y down in the image).
    const Rect box = rig.view.mouthDamageRect();
    for (int y = 0; y < open.height(); ++y)
        for (int x = 0; x < open.width(); ++x)
            if (open.pixel(x, y) != openEmpty.pixel(x, y)) {
                const double px = x / 2.0;
                // Turns an image row into a height in the view: row 0 is at 298 and row 595 at
                // 0.5.
                const double py = rig.view.height() - y / 2.0;
                // An ASSERT ends the test at the first stray pixel, where an EXPECT could report
                // thousands.
                ASSERT_TRUE(px >= box.minX() && px <= box.maxX() && py >= box.minY() && py <= box.maxY())
                    << x << "," << y;
            }
}

TEST(VidaSpriteView, OnlyOpaqueArtTakesTheMouse) {
    ViewRig rig;
    const Rect art = rig.view.attachmentRect();
    EXPECT_TRUE(rig.view.containsArt(Point{art.midX(), art.minY() + art.height() * 0.5}));
    EXPECT_FALSE(rig.view.containsArt(Point{5, 5}));
    // This point is inside the art's rectangle, at its top left corner, but the drawing is clear
    // there. The hit test therefore has to look at the art itself and not just at its bounds.
    EXPECT_FALSE(rig.view.containsArt(Point{art.minX() + 1, art.maxY() - 1}));
    // The panel gets the drawing's shape once she shows, not while hidden.
    EXPECT_FALSE(rig.window.inputRegion);
    rig.view.show();
    ASSERT_TRUE(rig.window.inputRegion);
}

TEST(VidaSpriteView, EachEyeFrameDrawsItsOwnImage) {
    ViewRig rig;
    rig.view.setEyeFrame(VidaEyeFrame::open);
    const QImage open = rig.picture();
    rig.view.setEyeFrame(VidaEyeFrame::halfClosed);
    const QImage half = rig.picture();
    rig.view.setEyeFrame(VidaEyeFrame::closed);
    const QImage closed = rig.picture();
    EXPECT_NE(open, half);
    EXPECT_NE(half, closed);
    // The third pair is compared as well, because two differences in a row do not rule out that
    // the first and last are equal.
    EXPECT_NE(open, closed);
    // Without the eye images the closed-eyes art stands in.
    ManualScheduler scheduler;
    FakeReduceMotion motion;
    TemporaryFolder folder;
    const auto only = folder.path();
    // Only this one picture is copied, so the view finds no image for half-closed eyes in its
    // folder.
    std::filesystem::copy_file(resourceRoot() / "vida-breathing.png", only / "vida-breathing.png",
                               std::filesystem::copy_options::overwrite_existing);
    VidaSpriteView bare(scheduler, motion, only);
    bare.resize(212, 298);
    bare.setRenderingScale(2);
    bare.setEyeFrame(VidaEyeFrame::halfClosed);
    // 212 × 298 points at two pixels each. Size and format match the rig's picture, so the
    // comparison at the end depends on the pixels alone.
    QImage image(424, 596, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter, and with it all drawing, before the image is compared.
        QPainter painter(&image);
        bare.draw(painter);
    }
    EXPECT_EQ(image, closed);
}
