/*
 * Checks the launch announcement panel by showing it, changing what it is fed and reading the real
 * widgets back: texts, focus, palettes, heights and drawn pixels. The rig passes a launch, a
 * character entry, the room flag and a reduce-motion question into show(), and the time of the
 * confetti comes from a scheduler that the tests move by hand. Show() answers whether there was
 * anything to announce, so most tests assert it before they look at the panel. Clicks and key
 * events are delivered synchronously, so a callback has run by the time the next line checks its
 * effect.
 */
#include "Characters/DedazuDtyle.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Remote/QtLaunchMoment.hpp"

#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

// The order of the members matters: the panel takes the scheduler and the folder's path in its
// initializer, so both must be declared before it. They are also destroyed after it.
struct LaunchRig {
    ManualScheduler time;
    TemporaryFolder folder;
    QtLaunchMoment moment{time, time, folder.path()};
    CharacterEntry clock{"clock", "Clock", true};
    RemoteConfig::Launch launch{"l1", "clock", "Meet the clock", "It keeps time.", "https://host/wyle/clock", "1"};

    LaunchRig() {
        // A real picture file has to exist, because show() refuses an entry whose preview is
        // absent or can't be loaded. Its size of 32 by 48 and its dark green colour let a test
        // tell the preview from other artwork.
        QImage picture(32, 48, QImage::Format_ARGB32);
        picture.fill(Qt::darkGreen);
        const auto path = folder / "clock.png";
        picture.save(QString::fromStdString(path.string()));
        clock.preview = path.string();
    }
    // Takes the panel down while the scheduler and the folder still exist, also when an assertion
    // has left the test early.
    ~LaunchRig() { moment.orderOut(); }
    // The reduce-motion answer is captured by value, so it stays the same for the whole showing. A
    // test that has to change it halfway calls moment.show() itself with a lambda that captures by
    // reference.
    bool show(bool canBring = true, bool reduce = false) {
        return moment.show(launch, clock, canBring, [reduce] { return reduce; });
    }
};

} // namespace

TEST(LaunchMoment, WithoutAPictureNothingIsShown) {
    LaunchRig rig;
    // Two ways to have no picture: no path at all, and a path with no file behind it. Both must
    // give the same refusal.
    for (const std::optional<std::string>& preview :
         {std::optional<std::string>(), std::optional<std::string>("/nonexistent.png")}) {
        rig.clock.preview = preview;
        EXPECT_FALSE(rig.show());
        EXPECT_FALSE(rig.moment.isVisible());
    }
}

TEST(LaunchMoment, BuiltInCharactersArePicturedByTheirPixelArtwork) {
    LaunchRig rig;
    // The artwork resource at 8 image pixels per art pixel: 64 × 96 becomes 8 × 12 crisp pixels, unlike the
    // 32 × 48 preview.
    QImage artwork(64, 96, QImage::Format_ARGB32);
    // Red here against the preview's dark green, so the colour of one pixel tells which of the two
    // images was chosen.
    artwork.fill(Qt::red);
    // The file goes into the folder that the panel was given at construction, so the resource name
    // "cat" finds it. Nothing is saved for "robot", which makes that row the missing-artwork case.
    ASSERT_TRUE(artwork.save(QString::fromStdString((rig.folder / "cat.png").string())));
    const struct {
        const char* what;
        bool hasPack;
        std::optional<std::string> resource;
        QSize expected;
    } cases[] = {
        {"built-in with its artwork", false, "cat", QSize(8, 12)},
        {"built-in whose artwork is missing", false, "robot", QSize(32, 48)},
        {"built-in without an artwork name", false, std::nullopt, QSize(32, 48)},
        {"pack character", true, "cat", QSize(32, 48)},
    };
    // The same panel is shown again for each row without being hidden, so a picture left over from
    // the row before would fail the size check.
    for (const auto& row : cases) {
        rig.clock.hasPack = row.hasPack;
        rig.clock.artwork = row.resource;
        ASSERT_TRUE(rig.show()) << row.what;
        EXPECT_EQ(rig.moment.art().image.size(), row.expected) << row.what;
        // The expected size also picks the expected colour: 8 by 12 means the artwork, anything
        // else the preview.
        const QColor expectedColour = row.expected == QSize(8, 12) ? QColor(Qt::red) : QColor(Qt::darkGreen);
        EXPECT_EQ(rig.moment.art().image.pixelColor(0, 0).rgb(), expectedColour.rgb()) << row.what;
    }

    // Drawn enlarged without smoothing: the middle of the picture is the artwork's own colour.
    rig.clock.hasPack = false;
    rig.clock.artwork = "cat";
    // Motion is reduced here so that no confetti can cover the middle pixel that is read below.
    ASSERT_TRUE(rig.show(true, true));
    const QImage shot = rig.moment.art().grab().toImage();
    // An exact match works because the artwork is one flat colour and the sampled point lies well
    // inside it.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2).rgb(), QColor(Qt::red).rgb());

    // The preview still decides whether there is an announcement at all.
    rig.clock.preview = "/nonexistent.png";
    EXPECT_FALSE(rig.show());
}

TEST(LaunchMoment, ShowsTheLaunchWithItsButtons) {
    LaunchRig rig;
    ASSERT_TRUE(rig.show());
    EXPECT_TRUE(rig.moment.isVisible());
    EXPECT_EQ(rig.moment.panel().windowTitle(), QStringLiteral("Meet the clock"));
    EXPECT_EQ(rig.moment.headline().text(), QStringLiteral("Meet the clock"));
    EXPECT_EQ(rig.moment.line().text(), QStringLiteral("It keeps time."));
    EXPECT_EQ(rig.moment.primary().text(), QStringLiteral("Bring Clock out"));
    EXPECT_TRUE(rig.moment.primary().isEnabled());
    // The default button is the one that Enter presses in a dialog.
    EXPECT_TRUE(rig.moment.primary().isDefault());
    EXPECT_TRUE(rig.moment.spaceHint().isHidden());
    EXPECT_EQ(rig.moment.page().accessibleName(), QStringLiteral("See Clock\u2019s page"));
    // focusWidget() names the child that holds the focus within this window, so the check doesn't
    // depend on the window being active on the desktop.
    EXPECT_EQ(rig.moment.panel().focusWidget(), &rig.moment.primary());
    EXPECT_EQ(rig.moment.panel().width(), 420);

    // No room: the big button is off, with the hint under the buttons and as its tooltip.
    rig.moment.updateActions(false);
    EXPECT_FALSE(rig.moment.primary().isEnabled());
    EXPECT_EQ(rig.moment.primary().toolTip(), QStringLiteral("Hide a character to make room."));
    EXPECT_FALSE(rig.moment.spaceHint().isHidden());
    ASSERT_TRUE(rig.show(false));
    // A disabled button can't take the focus, so with no room it goes to the button for later.
    EXPECT_EQ(rig.moment.panel().focusWidget(), &rig.moment.later());
}

TEST(LaunchMoment, IsDrawnInTheAnnouncementsNamedColours) {
    LaunchRig rig;
    // Without room, so the hint shows; without confetti, so the picture's corner shows the ground.
    ASSERT_TRUE(rig.show(false, true));
    // Turns colour parts between 0 and 1 into the packed 8-bit form that QImage::pixel() and
    // QColor::rgb() return, so the comparisons below are exact.
    const auto rgb = [](const Color& colour) { return QColor::fromRgbF(colour.red, colour.green, colour.blue).rgb(); };
    EXPECT_EQ(rig.moment.panel().palette().color(QPalette::Window).rgb(), rgb(DedazuDtyle::cream));
    const struct {
        const char* what;
        QLabel& label;
        Color colour;
    } texts[] = {
        {"headline", rig.moment.headline(), DedazuDtyle::ink},
        {"line", rig.moment.line(), DedazuDtyle::ink},
        {"hint", rig.moment.spaceHint(), DedazuDtyle::muted},
    };
    for (const auto& text : texts)
        EXPECT_EQ(text.label.palette().color(QPalette::WindowText).rgb(), rgb(text.colour)) << text.what;

    // As drawn: the ground is cream, and each text's full strokes are its colour.
    const QImage shot = rig.moment.panel().grab().toImage();
    EXPECT_EQ(shot.pixel(4, 4), rgb(DedazuDtyle::cream));
    for (const auto& text : texts) {
        // geometry() is relative to the label's parent, so this crop fits as long as the labels
        // sit directly in the panel and one image pixel stands for one point.
        const QImage drawn = shot.copy(text.label.geometry());
        // The smoothed edges of letters are blends with the ground and don't count. One pixel of
        // the pure text colour is enough to prove the colour was used.
        int strokes = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                strokes += drawn.pixel(x, y) == rgb(text.colour);
        EXPECT_GT(strokes, 0) << text.what;
    }
}

TEST(LaunchMoment, LongCopyGrowsThePanelUpToItsCaps) {
    LaunchRig rig;
    ASSERT_TRUE(rig.show());
    // The height with the short texts, kept for the comparison at the end of the test.
    const int oneLine = rig.moment.panel().height();
    // Adds 1000 characters to both texts, enough to push both labels to their height limits.
    for (int i = 0; i < 200; ++i) {
        rig.launch.headline += " word";
        rig.launch.line += " word";
    }
    ASSERT_TRUE(rig.show());
    EXPECT_EQ(rig.moment.line().height(), 100);
    EXPECT_EQ(rig.moment.headline().height(), 120);
    // 112 below the line, 12 between line and headline, 16 up to the picture of 224, 8 above it.
    EXPECT_EQ(rig.moment.panel().height(), 112 + 100 + 12 + 120 + 16 + 224 + 8);
    // The capped total is 592 points. This check makes sure that the panel really grew, and didn't
    // have that height from the start.
    EXPECT_GT(rig.moment.panel().height(), oneLine);
}

TEST(LaunchMoment, TheConfettiRunsTwoSecondsUnlessMotionIsReduced) {
    LaunchRig rig;
    ASSERT_TRUE(rig.show());
    EXPECT_TRUE(rig.moment.confettiRunning());
    // An empty optional doesn't equal 0.0, so this also proves that a time is set as soon as the
    // panel shows.
    EXPECT_EQ(rig.moment.art().confettiTime, 0.0);
    rig.time.advance(1.0);
    ASSERT_TRUE(rig.moment.art().confettiTime);
    // The time moves on frame by frame and may lag a little behind the clock, hence the tolerance.
    EXPECT_NEAR(*rig.moment.art().confettiTime, 1.0, 0.05);
    // Together with the first second this makes 2.1, just past the two-second run. The time must
    // then be empty again, and not stand at its last value.
    rig.time.advance(1.1);
    EXPECT_FALSE(rig.moment.confettiRunning());
    EXPECT_FALSE(rig.moment.art().confettiTime);

    ASSERT_TRUE(rig.show(true, true));
    EXPECT_FALSE(rig.moment.confettiRunning());
    EXPECT_FALSE(rig.moment.art().confettiTime);

    // Reduce Motion switched on during the burst ends it at the next frame.
    bool reduce = false;
    // The lambda reads the variable by reference, so the panel sees the new answer when it asks
    // again during the burst.
    ASSERT_TRUE(rig.moment.show(rig.launch, rig.clock, true, [&reduce] { return reduce; }));
    rig.time.advance(0.5);
    EXPECT_TRUE(rig.moment.confettiRunning());
    reduce = true;
    // A short step that still has to contain a frame, since the question is asked again at a
    // frame. The clock stands at about 0.55 seconds into the burst, so the time limit can't be
    // what ended it.
    rig.time.advance(0.05);
    EXPECT_FALSE(rig.moment.confettiRunning());
}

TEST(LaunchMoment, EachWayOutClosesThePanel) {
    LaunchRig rig;
    int pages = 0;
    bool primaryAnswer = false;
    rig.moment.onPage = [&] { ++pages; };
    // The answer decides whether the panel closes: false leaves it up, true takes it down. It is
    // read at the click, so changing the variable is enough.
    rig.moment.onPrimary = [&] { return primaryAnswer; };

    ASSERT_TRUE(rig.show());
    rig.moment.primary().click();
    EXPECT_TRUE(rig.moment.isVisible()); // the controller said no
    primaryAnswer = true;
    rig.moment.primary().click();
    EXPECT_FALSE(rig.moment.isVisible());
    // Closing must also end the burst, which at this point still has its full two seconds to go.
    EXPECT_FALSE(rig.moment.confettiRunning());

    ASSERT_TRUE(rig.show());
    rig.moment.page().click();
    EXPECT_EQ(pages, 1);
    EXPECT_FALSE(rig.moment.isVisible());

    ASSERT_TRUE(rig.show());
    rig.moment.later().click();
    EXPECT_FALSE(rig.moment.isVisible());

    ASSERT_TRUE(rig.show());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the panel, so the test needs no keyboard focus.
    QApplication::sendEvent(&rig.moment.panel(), &escape);
    EXPECT_FALSE(rig.moment.isVisible());
    EXPECT_FALSE(rig.moment.confettiRunning());
}

TEST(LaunchMoment, ANoteBringsThePanelBackUntilTheNextShow) {
    LaunchRig rig;
    // The note is shown from inside the click's own callback, the way a failure that is known at
    // once would arrive.
    rig.moment.onPage = [&] { rig.moment.showNote("No web browser could open the page."); };
    ASSERT_TRUE(rig.show(false));
    ASSERT_FALSE(rig.moment.spaceHint().isHidden());
    // An opener that fails at once: the link closed the panel first, and the note puts it back up.
    rig.moment.page().click();
    EXPECT_TRUE(rig.moment.isVisible());
    EXPECT_FALSE(rig.moment.note().isHidden());
    EXPECT_EQ(rig.moment.note().text(), QStringLiteral("No web browser could open the page."));
    EXPECT_TRUE(rig.moment.spaceHint().isHidden()) << "the note takes the hint's line";
    // Without a note this call would bring the hint up, as an earlier test shows. The note has to
    // keep its place when the room changes.
    rig.moment.updateActions(false);
    EXPECT_TRUE(rig.moment.spaceHint().isHidden());

    // A new showing starts clean: the note is gone and the hint has its line back.
    ASSERT_TRUE(rig.show(false));
    EXPECT_TRUE(rig.moment.note().isHidden());
    EXPECT_FALSE(rig.moment.spaceHint().isHidden());
}

TEST(LaunchMoment, TooltipsShowTheConfigurationsWordsAsPlainText) {
    LaunchRig rig;
    // Qt draws a tooltip that looks like markup as rich text, so words from the configuration have
    // to be escaped before they become one.
    rig.launch.headline = "<b>Meet</b> the clock";
    rig.launch.line = "It keeps <i>time</i> & <a href=\"x\">more</a>";
    rig.moment.onPage = [&] { rig.moment.showNote("<font color=red>No browser</font>"); };
    ASSERT_TRUE(rig.show());
    rig.moment.page().click();
    // Reads the tooltip as HTML, as Qt would, and returns what a person would see. Unescaped, the
    // headline would come out as "Meet the clock"; escaped, its tags survive as visible
    // characters.
    const auto shown = [](const QLabel& label) {
        QTextDocument document;
        document.setHtml(label.toolTip());
        return document.toPlainText();
    };
    EXPECT_EQ(shown(rig.moment.headline()), QStringLiteral("<b>Meet</b> the clock"));
    EXPECT_EQ(shown(rig.moment.line()), QStringLiteral("It keeps <i>time</i> & <a href=\"x\">more</a>"));
    EXPECT_EQ(shown(rig.moment.note()), QStringLiteral("<font color=red>No browser</font>"));
}
