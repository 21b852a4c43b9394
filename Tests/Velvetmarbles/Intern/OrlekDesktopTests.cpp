// The intern's sprite view and controller, offscreen, on fake screens, a manual clock and a recorded voice.
#include "Intern/OrlekController.hpp"

#include "FakePlatform.hpp"
#include "FakePointer.hpp"
#include "FakeReduceMotion.hpp"
#include "ManualScheduler.hpp"
#include "Orlek/Config.hpp"
#include "TestSupport.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

#include <cmath>

using namespace quillabode;
using namespace quillabode::testing;
using orlek::Pose;

namespace {

/// A picture on the 73 × 116 grid with one opaque pixel at (30, 50) from the top left, and a wider idle figure.
std::map<Pose, QImage> pictures() {
    QImage one(73, 116, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has uninitialised pixels, so it is cleared before the one pixel is
    // set. Stray opaque pixels would otherwise count as art in the hit tests.
    one.fill(Qt::transparent);
    one.setPixelColor(30, 50, QColor(20, 20, 20));
    QImage idle(73, 116, QImage::Format_ARGB32_Premultiplied);
    idle.fill(Qt::transparent);
    // The body fills columns 10 to 59 and rows 20 to 109. The hit test relies on this: (30, 50)
    // lies inside it and (5, 50) well outside.
    for (int y = 20; y < 110; ++y)
        for (int x = 10; x < 60; ++x)
            idle.setPixelColor(x, y, QColor(200, 100, 50));
    QImage wide = idle.copy();
    // One full row above the body's top row, 20, makes this pose both wider and taller than the
    // idle one while its lowest row stays the same.
    for (int x = 0; x < 73; ++x)
        wide.setPixelColor(x, 5, QColor(0, 0, 0));
    // Only these three poses get a picture. The tests also use brainy, think and idleBlink, which
    // therefore show what happens to a pose that has none.
    return {{Pose::idle, idle}, {Pose::talk, one}, {Pose::wave, wide}};
}

// Logs what is asked of it in order, as short strings. With immediate on, a line starts and ends
// before say returns; with it off, the test decides when each happens.
class RecordedVoice final : public OrlekVoice {
public:
    bool immediate = true;
    std::vector<std::string> calls;
    // Filled only by a say with immediate off, and replaced by the next such say. A test calls
    // started and then ended to play the line through.
    Started started;
    Ended ended;
    void say(const std::string& text, Started onStart, Ended onEnd) override {
        calls.push_back("say " + text);
        if (immediate) {
            onStart();
            onEnd(std::nullopt);
        } else {
            started = std::move(onStart);
            ended = std::move(onEnd);
        }
    }
    // Only the tick keeps its own name; other blips are all logged as "blip", so the log cannot
    // tell them apart.
    void blip(orlek::Blip blip) override { calls.push_back(blip == orlek::Blip::tick ? "tick" : "blip"); }
    void stop() override { calls.push_back("stop"); }
};

/// His window where the window system routes the clicks by the input shape of his drawn pixels, as on X11.
class ShapeRoutedPanel final : public QtPanelWindow {
public:
    ShapeRoutedPanel() : QtPanelWindow(Keys::refused) {}
    // Forces the branch for windows routed by shape, whatever window system the tests run under.
    bool routesClicksByRegion() const override { return true; }
};

// Everything one controller needs, with the controller declared last so that it is destroyed
// before the config, clock, screens and voice handed to it.
struct DesktopRig {
    TemporaryFolder home;
    MemorySettingsStore suite;
    // The last argument finds nothing for any name it is asked, so no setting of the machine that
    // runs the tests comes in through it.
    orlek::Config config{orlek::ConfigPaths::forHome(home.path()), suite, nullptr,
                         [](const std::string&) -> std::optional<std::string> { return std::nullopt; }};
    ManualScheduler scheduler;
    FakeScreens screens;
    FakePointer pointer;
    FakeReduceMotion reduceMotion;
    RecordedVoice voice;
    std::shared_ptr<const OrlekArt> art = OrlekArt::fromImages(pictures());
    bool shapeRouted = false;
    std::unique_ptr<OrlekController> controller;

    // A controller exists from the start, made with the defaults. A test that changes the suite,
    // the art or shapeRouted must call make() again for the change to reach a new controller.
    DesktopRig() { make(); }
    // Builds a new controller and then drops the old one, so a reference to the earlier view or
    // windows must not be used after it. The settings in the suite carry over, which is how a test
    // plays a later start.
    void make() {
        // The one manual clock fills both scheduler places, so a single advance moves everything
        // the controller has timed.
        OrlekController::Environment environment{config,
                                                 scheduler,
                                                 scheduler,
                                                 screens,
                                                 pointer,
                                                 reduceMotion,
                                                 voice,
                                                 art,
                                                 OrlekArt::font(22, resources()),
                                                 OrlekArt::font(18, resources()),
                                                 3};
        // Must be set before the environment is moved into the controller on the next line.
        if (shapeRouted) environment.makeSpritePanel = [] { return std::make_unique<ShapeRoutedPanel>(); };
        controller = std::make_unique<OrlekController>(std::move(environment));
    }
    static std::optional<std::filesystem::path> resources() {
        return std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources";
    }
    OrlekSpriteView& view() { return controller->spriteView(); }
    /// A point of the sprite view (y up) at the centre of art pixel (column, row from the top).
    Point artPixel(int column, int row) {
        // Rows count down from the top while the view's y goes up, hence the subtraction from
        // maxY; the added half reaches the pixel's centre. With an aligned rectangle of 73 by 116
        // at the origin, pixel (30, 50) is the point (30.5, 65.5).
        const Rect aligned = view().alignedArtRect();
        return Point{aligned.minX() + (column + 0.5) * aligned.width() / 73,
                     aligned.maxY() - (row + 0.5) * aligned.height() / 116};
    }
};

} // namespace

TEST(OrlekDesktop, AFreshInstallStandsSixtyFromTheRightAndTwentyAboveTheBottom) {
    DesktopRig rig;
    const Rect frame = rig.controller->sprite().frame();
    // The right edge is expected at 1380, and minY is the bottom edge because y counts up.
    EXPECT_NEAR(frame.maxX(), 1440 - 60, 0.5);
    EXPECT_NEAR(frame.minY(), 20, 0.5);
    EXPECT_NEAR(frame.height(), 300, 0.5);
    EXPECT_EQ(rig.controller->sprite().windowTitle(), "Intern Orlek companion");
    EXPECT_EQ(rig.controller->box().windowTitle(), "Intern Orlek conversation");
    EXPECT_EQ(rig.controller->badge().windowTitle(), "Intern Orlek power-up");
    // The box must be able to take the keyboard for its typing row, while the sprite refuses it,
    // and the badge lets the mouse through to what lies behind.
    EXPECT_TRUE(rig.controller->box().canBecomeKey());
    EXPECT_FALSE(rig.controller->sprite().canBecomeKey());
    EXPECT_TRUE(rig.controller->badge().ignoresMouseEvents());
}

TEST(OrlekDesktop, ADamagedStoredHeightIsClampedToTheGridsLimit) {
    DesktopRig rig;
    rig.suite.setNumber("x", 100);
    rig.suite.setNumber("y", 100);
    // The height is absurd on purpose. The constructor's controller never saw these three values;
    // the one made next reads them, and its limit follows from the height of the idle figure.
    rig.suite.setNumber("h", 1e7);
    rig.make();
    EXPECT_NEAR(rig.controller->sprite().frame().height(), orlek::largestSpriteHeight(rig.art->idleBounds().height()),
                0.5);
}

TEST(OrlekDesktop, TheSpriteTakesTheMouseOverItsArtAndOneArtPixelBeside) {
    DesktopRig rig;
    // The talk picture has a single opaque pixel, so the reach can be checked exactly: column 31
    // and row 49 are one pixel away and hit, column 32 and row 52 are two away and miss.
    rig.view().setPose(Pose::talk);
    EXPECT_TRUE(rig.view().hits(rig.artPixel(30, 50)));
    EXPECT_TRUE(rig.view().hits(rig.artPixel(31, 50)));
    EXPECT_TRUE(rig.view().hits(rig.artPixel(30, 49)));
    EXPECT_FALSE(rig.view().hits(rig.artPixel(32, 50)));
    EXPECT_FALSE(rig.view().hits(rig.artPixel(30, 52)));
    EXPECT_FALSE(rig.view().hits(Point{4, 4})) << "the margin never takes the mouse";
    // A pose without a picture is hit-tested with the idle one.
    rig.view().setPose(Pose::brainy);
    EXPECT_TRUE(rig.view().hits(rig.artPixel(30, 50)));
    EXPECT_FALSE(rig.view().hits(rig.artPixel(5, 50)));
    // With no pictures at all the whole view takes it.
    DesktopRig bare;
    // The rig has already built its controller with the usual pictures, so the empty art only
    // counts after make().
    bare.art = OrlekArt::fromImages({});
    bare.make();
    EXPECT_TRUE(bare.view().hits(Point{4, 4}));
}

TEST(OrlekDesktop, PlacementRectanglesDoNotMoveWithThePose) {
    DesktopRig rig;
    const Rect ground = rig.view().groundRect();
    const Rect attachment = rig.view().attachmentRect();
    // Three kinds of pose are tried: one far smaller than the idle figure, one larger, and one
    // with no picture. Window placement uses these rectangles, so he would jump at a pose change
    // if they followed the pose.
    for (Pose pose : {Pose::talk, Pose::wave, Pose::think}) {
        rig.view().setPose(pose);
        EXPECT_EQ(rig.view().groundRect(), ground);
        EXPECT_EQ(rig.view().attachmentRect(), attachment);
    }
    EXPECT_TRUE(attachment.minX() <= ground.minX() && attachment.maxX() >= ground.maxX() &&
                attachment.minY() <= ground.minY() && attachment.maxY() >= ground.maxY());
    // In art pixels the idle figure spans rows 20 to 109, which is 90 rows; with the wave's row 5
    // the poses together span 105.
    EXPECT_GT(attachment.height(), ground.height()) << "the wave pose reaches higher than the idle one";
}

TEST(OrlekDesktop, AssistiveTechnologiesSeeAButtonThatOpensHisQuickActions) {
    DesktopRig rig;
    OrlekSpriteView& view = rig.view();
    // The controller has set his click: a button named as his quick actions, pressed like one.
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->role(), QAccessible::Button);
    EXPECT_EQ(described->text(QAccessible::Name), QStringLiteral("Intern Orlek, assistant, open quick actions"));
    EXPECT_EQ(described->text(QAccessible::Help),
              QStringLiteral("Click for actions. Choose Talk to listen. Right-click to swap character. Drag to move; "
                             "scroll to resize."));
    QAccessibleActionInterface* actions = described->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    int clicks = 0;
    // Set after the accessible interface was fetched, so the press has to reach the handler the
    // controller holds at that moment, not one taken earlier.
    rig.controller->onClick = [&] { ++clicks; };
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);

    // Without a click to report he is only a picture.
    OrlekSpriteView bare(rig.art, rig.scheduler);
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(&bare);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    // An action interface is still handed out; it just names no action.
    EXPECT_TRUE(picture->actionInterface()->actionNames().isEmpty());
}

TEST(OrlekDesktop, ThreePointsIsAClickAndMoreIsADragThatMovesTheWindow) {
    DesktopRig rig;
    std::vector<std::string> events;
    rig.controller->onClick = [&] { events.push_back("click"); };
    rig.controller->onGeometryChanged = [&] { events.push_back("moved"); };
    auto& view = rig.view();
    const Rect start = rig.controller->sprite().frame();
    view.pointer().press({500, 100});
    // The distance compared is the sum of both axes: 2 + 1 = 3 is still a click, while 2 + 1.5 =
    // 3.5 further down is a drag. The straight lines, about 2.24 and 2.5, are both under three and
    // would not tell the two apart.
    view.pointer().drag({502, 101});
    view.pointer().release();
    EXPECT_EQ(events, std::vector<std::string>{"click"});
    EXPECT_EQ(rig.controller->sprite().frame(), start);
    events.clear();
    view.pointer().press({500, 100});
    view.pointer().drag({502, 101.5});
    // The pointer is now 19.7 left of the press, which snapping to whole points turns into about
    // 20. Movement is measured from the press, not from the previous drag.
    view.pointer().drag({480.3, 90.2});
    view.pointer().release();
    // One report for each of the two drags and one for the release, with no click among them.
    EXPECT_EQ(events, (std::vector<std::string>{"moved", "moved", "moved"}));
    const Rect moved = rig.controller->sprite().frame();
    EXPECT_NEAR(moved.minX(), start.minX() - 20, 1);
    EXPECT_DOUBLE_EQ(moved.minX(), std::round(moved.minX())) << "snapped to whole points on a 1x screen";
    EXPECT_EQ(rig.suite.number("x"), moved.minX()) << "the place is kept";
}

TEST(OrlekDesktop, WhereHisPixelsRouteTheClicksHeTakesThemAfterADragAndWhileHeSpeaks) {
    for (const bool shapeRouted : {true, false}) {
        SCOPED_TRACE(shapeRouted ? "routed by his shape" : "routed by the pointer");
        DesktopRig rig;
        rig.shapeRouted = shapeRouted;
        rig.make();
        rig.controller->activate();
        auto& view = rig.view();
        auto& sprite = rig.controller->sprite();
        // Dragged past the screen's right edge and let go with the pointer off his art: he snaps back inside.
        rig.pointer.position = Point{5, 5};
        view.pointer().press({500, 100});
        // The pointer goes 400 to the right while his right edge starts at 1380, so the window
        // would end at 1780, far outside the screen.
        view.pointer().drag({900, 100});
        view.pointer().release();
        rig.scheduler.advance(1);
        ASSERT_LE(sprite.frame().maxX(), 1440);
        // Routed by the pointer, his window must ignore the mouse while the pointer is off his
        // art, or it would block what lies behind. Routed by shape, the window system already lets
        // those clicks past, and ignoring the mouse would lose the clicks on him too.
        EXPECT_EQ(sprite.ignoresMouseEvents(), !shapeRouted);
        // He speaks and bobs with the pointer elsewhere.
        rig.voice.immediate = false;
        rig.controller->show("A line he speaks for a while", std::string("A line"), DialogView::Mode::text, Pose::talk,
                             nullptr);
        rig.voice.started();
        // Stops at the first tick that raises him, so the check below is made while his shape is
        // moved; the limit of ten keeps a missing bob from looping for ever.
        for (int tick = 0; tick < 10 && view.bob() == 0; ++tick)
            rig.scheduler.advance(orlek::Animation::tickSeconds);
        ASSERT_GT(view.bob(), 0);
        EXPECT_EQ(sprite.ignoresMouseEvents(), !shapeRouted);
    }
}

TEST(OrlekDesktop, WheelAndPinchBecomeResizeFactors) {
    DesktopRig rig;
    std::vector<double> heights;
    // This handler only records and resizes nothing, so the three factors are all measured against
    // the same ground height.
    rig.controller->onResize = [&](double height) { heights.push_back(height); };
    const double ground = rig.view().groundRect().height();
    // With the flag true, ten units give the same factor, 1.04, as one unit with it false. For a
    // ground height of 200 the three calls would ask for 208, 208 and 180.
    rig.view().scroll(10, true);
    rig.view().scroll(1, false);
    rig.view().magnify(-0.1);
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_NEAR(heights[0] / ground, 1.04, 1e-9);
    EXPECT_NEAR(heights[1] / ground, 1.04, 1e-9);
    EXPECT_NEAR(heights[2] / ground, 0.9, 1e-9);
}

TEST(OrlekDesktop, AResizeKeepsTheFeetAndSavesOnlyTheFinalStep) {
    DesktopRig rig;
    // In the middle of the screen, where nothing clamps the larger sprite.
    rig.suite.setNumber("x", 500);
    rig.suite.setNumber("y", 200);
    rig.make();
    int reports = 0;
    rig.controller->onGeometryChanged = [&] { ++reports; };
    const Rect before = rig.controller->sprite().frame();
    const Rect ground = rig.view().groundRect();
    // His feet are the middle of the ground's lower edge, moved from view to screen coordinates by
    // the window's origin. They are the fixed point of a resize.
    const Point feet{before.minX() + ground.midX(), before.minY() + ground.minY()};
    // The flag marks a step of a resize still going on: the size changes, but nobody is told and
    // no height is stored until a step comes with false.
    rig.controller->setVisibleHeight(400, true);
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(rig.suite.number("h"));
    rig.controller->setVisibleHeight(420, false);
    EXPECT_EQ(reports, 1);
    const Rect after = rig.controller->sprite().frame();
    // What is stored is the height of the whole window, not the visible height that was asked for.
    EXPECT_EQ(rig.suite.number("h"), after.height());
    const Rect newGround = rig.view().groundRect();
    EXPECT_NEAR(after.minX() + newGround.midX(), feet.x, 1);
    EXPECT_NEAR(after.minY() + newGround.minY(), feet.y, 1);
}

TEST(OrlekDesktop, ATickRedrawsOnlyWhatChanged) {
    DesktopRig rig;
    rig.controller->activate();
    auto& view = rig.view();
    const int before = view.redraws();
    // Nothing blinks in the first three seconds, and the hidden box is never redrawn.
    rig.scheduler.advance(2.9);
    EXPECT_EQ(view.redraws(), before);
    EXPECT_EQ(rig.controller->dialogRedraws(), 0);
    int ticks = 0;
    while (view.pose() != Pose::idleBlink && ticks++ < 10)
        rig.scheduler.advance(orlek::Animation::tickSeconds);
    EXPECT_EQ(view.pose(), Pose::idleBlink);
    // Shutting his eyes costs exactly one redraw, although many ticks have passed since the count
    // was taken.
    EXPECT_EQ(view.redraws(), before + 1);
    rig.scheduler.advance(orlek::Animation::tickSeconds);
    EXPECT_EQ(view.pose(), Pose::idle) << "a blink lasts one tick";
    // Later blinks redraw his picture, but his shape only the first time each pose shows.
    const int shapes = view.shapesDrawn();
    const int redrawn = view.redraws();
    rig.scheduler.advance(20);
    // Even at the longest gap three blinks fit into 20 s, each drawn twice, shut and open again,
    // so four more redraws is a low bar.
    EXPECT_GE(view.redraws(), redrawn + 4) << "he blinks every 2.5 to 5.5 s";
    EXPECT_EQ(view.shapesDrawn(), shapes);
    // Reduce motion: no blinks at all.
    rig.reduceMotion.set(true);
    // Taken after the switch, so a redraw caused by the change itself does not count.
    const int resting = view.redraws();
    rig.scheduler.advance(30);
    EXPECT_EQ(view.redraws(), resting);
    rig.controller->deactivate();
    EXPECT_FALSE(rig.controller->sprite().isVisible());
    // Once he is put away, no precise timer may go on running.
    EXPECT_EQ(rig.scheduler.activePreciseCount(), 0);
}

TEST(OrlekDesktop, ALineOfThreePagesTypesOutAtFortyFiveCharactersASecondWithItsArrow) {
    DesktopRig rig;
    rig.controller->activate();
    rig.voice.immediate = false;
    int continued = 0;
    std::string text;
    // Twenty lines at seven to a page give pages of 7, 7 and 6, and the box takes the height of a
    // full page.
    for (int i = 0; i < 20; ++i)
        text += "word" + std::to_string(i) + " is here and there\n";
    rig.controller->show(text, std::string("Hello"), DialogView::Mode::text, Pose::talk, [&] { ++continued; });
    auto& dialog = rig.controller->dialog();
    ASSERT_EQ(dialog.state().pages.size(), 3u);
    EXPECT_TRUE(rig.controller->box().isVisible());
    EXPECT_EQ(rig.controller->box().frame().height(), orlek::boxHeight(7));
    // Nothing types until the voice begins.
    rig.scheduler.advance(1);
    EXPECT_EQ(dialog.state().revealed, 0);
    rig.voice.started();
    // The tiny extra keeps rounding from leaving the last tick just beyond the second, which would
    // show fewer than 45 characters.
    rig.scheduler.advance(1.0 + 1e-6);
    EXPECT_EQ(dialog.state().revealed, 45);
    rig.scheduler.advance(20);
    EXPECT_TRUE(dialog.state().pageComplete());
    EXPECT_TRUE(dialog.state().showArrow);
    EXPECT_TRUE(dialog.advanceButton().isVisible());
    // A page turn ticks over the voice without stopping it.
    rig.controller->advance();
    EXPECT_EQ(dialog.state().page, 1);
    EXPECT_EQ(rig.voice.calls, (std::vector<std::string>{"say Hello", "tick"}));
    rig.controller->advance(); // reveals the page at once
    EXPECT_TRUE(dialog.state().pageComplete());
    rig.controller->advance();
    rig.scheduler.advance(20);
    EXPECT_EQ(dialog.state().page, 2);
    // Going on needs both the last page typed out and the voice ended. The page is done here, so
    // the end of the voice below is what sets it off.
    EXPECT_EQ(continued, 0) << "the voice has not ended";
    rig.voice.ended(std::nullopt);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(rig.view().pose(), Pose::idle);
}

TEST(OrlekDesktop, ClosingTheBoxMidLineSetsHimDownAndBlinksAfresh) {
    DesktopRig rig;
    rig.controller->activate();
    rig.voice.immediate = false;
    rig.controller->show("A line he speaks for a while", std::string("A line"), DialogView::Mode::text, Pose::talk,
                         nullptr);
    rig.voice.started();
    // Long past his first blink, and raised by the bob.
    rig.scheduler.advance(8);
    for (int tick = 0; tick < 10 && rig.view().bob() == 0; ++tick)
        rig.scheduler.advance(orlek::Animation::tickSeconds);
    ASSERT_GT(rig.view().bob(), 0);

    int regionChanges = 0;
    const auto kept = rig.view().onPointerRegionChanged;
    // The controller's own handler is wrapped, not replaced, so the clicks go on being routed
    // while the changes are counted.
    rig.view().onPointerRegionChanged = [&] {
        ++regionChanges;
        if (kept) kept();
    };
    const int redraws = rig.view().redraws();
    const double closedAt = rig.scheduler.uptime();
    rig.controller->closeBox();
    EXPECT_FALSE(rig.controller->box().isVisible());
    EXPECT_EQ(rig.view().pose(), Pose::idle);
    EXPECT_EQ(rig.view().bob(), 0);
    EXPECT_GT(rig.view().redraws(), redraws);
    EXPECT_GE(regionChanges, 1) << "his clickable shape came down with him";
    // The next blink is timed afresh from the closing. The old time passed long ago, during the 8
    // s he spoke, and would make him blink at once.
    EXPECT_GE(rig.controller->animation().nextBlink(), closedAt + 2.5);
    EXPECT_LE(rig.controller->animation().nextBlink(), closedAt + 5.5);

    // No blink at once for the time that passed while he spoke.
    rig.scheduler.advance(2.4);
    // At 2.4 s even the earliest new blink, due 2.5 s after the closing, has not come.
    EXPECT_EQ(rig.view().pose(), Pose::idle);
    bool blinked = false;
    for (int tick = 0; tick < 40 && !blinked; ++tick) {
        rig.scheduler.advance(orlek::Animation::tickSeconds);
        blinked = rig.view().pose() == Pose::idleBlink;
    }
    EXPECT_TRUE(blinked);
}

TEST(OrlekDesktop, TheBoxIsSizedForItsLinesAndTheTypingRowAndThinking) {
    DesktopRig rig;
    rig.controller->activate();
    // Three lines, the empty one included, take 119 points. The choice box adds 25 for the same
    // text, and the typing row adds 39 to the plain height, so the 25 are gone by then.
    rig.controller->show("a\n\nb", std::nullopt, DialogView::Mode::text, Pose::talk, nullptr);
    EXPECT_EQ(rig.controller->box().frame().height(), 119);
    rig.controller->show("a\n\nb", std::nullopt, DialogView::Mode::choice, Pose::talk, nullptr);
    EXPECT_EQ(rig.controller->box().frame().height(), 144);
    rig.controller->showInputRow();
    EXPECT_EQ(rig.controller->box().frame().height(), 119 + 39);
    EXPECT_TRUE(rig.controller->dialog().input().isVisible());
    rig.controller->thinking();
    // Thinking does not keep the height of the line and typing row before it.
    EXPECT_EQ(rig.controller->box().frame().height(), 94);
    EXPECT_EQ(rig.view().pose(), Pose::think);
    // Escape closes the box and tells the owner.
    int closed = 0;
    rig.controller->onUserClose = [&] { ++closed; };
    rig.controller->dialog().onEscape();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(rig.controller->box().isVisible());
}

TEST(OrlekDesktop, APoweredUpInternWearsHisBadgeUnderTheSprite) {
    DesktopRig rig;
    // Only the model is stored; the LOW on the badge is the effort he has when none was chosen.
    rig.suite.setString("model", "opus");
    rig.controller->activate();
    EXPECT_TRUE(rig.controller->badge().isVisible());
    EXPECT_EQ(rig.controller->badgeView().text(), "OPUS / LOW");
    const Rect sprite = rig.controller->sprite().frame();
    const Rect badge = rig.controller->badge().frame();
    EXPECT_NEAR(badge.midX(), sprite.midX(), 0.5);
    // The sprite stands 20 points above the bottom: the badge sits on its top edge.
    EXPECT_NEAR(badge.minY(), sprite.maxY() - 4, 0.5);
    EXPECT_EQ(rig.controller->attachmentWindows(), std::vector<PanelWindow*>{&rig.controller->badge()});
    rig.suite.remove("model");
    // The badge is refreshed by hand, as the setting was removed from the suite directly.
    rig.controller->updateBadge();
    EXPECT_FALSE(rig.controller->badge().isVisible());
}
