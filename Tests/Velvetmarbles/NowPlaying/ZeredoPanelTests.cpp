/*
 * Checks the now-playing panel through its widgets, with no media player behind it. Most tests
 * build a view, pass a track, an availability flag and a source name to update, and read back
 * labels, buttons and cover; the layout tests set the pointer fields and call layoutNow first. The
 * panel test replaces the callbacks with counters and drives the view by clicks and keys. Results
 * are read straight after each call, so update and layoutNow must finish their work before they
 * return.
 */
#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePainting.hpp"
#include "NowPlaying/ZeredoPanel.hpp"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace quillabode;

namespace {

NowPlayingTrack track(bool playing, std::optional<std::string> artwork = std::nullopt) {
    return NowPlayingTrack{"Song", "Band", "mpv", playing, std::move(artwork), std::nullopt};
}

// Encodes a plain red image in memory. The string holds binary data, zero bytes included, so it
// must be passed on by length and not as a C string.
std::string png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST(ZeredoPanelView, WithoutATrack) {
    ZeredoPanelView view;
    view.update(std::nullopt, true, "ignored");
    EXPECT_EQ(view.titleText(), QString::fromUtf8(ZeredoPanelView::noTrackText));
    // The label may break the text over two lines, so the break is turned back into a space before
    // comparing; titleText and the tip hold it unbroken.
    EXPECT_EQ(view.title->text().replace(QLatin1Char('\n'), QLatin1Char(' ')),
              QString::fromUtf8(ZeredoPanelView::noTrackText));
    EXPECT_EQ(view.title->toolTip(), QString::fromUtf8(ZeredoPanelView::noTrackText));
    EXPECT_TRUE(view.artist->text().isEmpty());
    EXPECT_TRUE(view.source->text().isEmpty());
    EXPECT_EQ(view.play->text(), "Play");
    EXPECT_EQ(view.play->symbol(), DialogueButton::Symbol::play);
    EXPECT_FALSE(view.hasArtwork());
    EXPECT_EQ(view.cover->accessibleDescription(), "No cover art");
    EXPECT_FALSE(view.cover->pixmap().isNull()) << "the note symbol";
}

TEST(ZeredoPanelView, MediaButtonsNeedTheHelperAndATrack) {
    struct Case {
        bool available;
        bool hasTrack;
        bool enabled;
    };
    for (const auto& test :
         {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}, Case{false, false, false}}) {
        ZeredoPanelView view;
        view.update(test.hasTrack ? std::optional(track(true)) : std::nullopt, test.available, "mpv");
        for (auto* button : {view.previous, view.play, view.next})
            EXPECT_EQ(button->isEnabled(), test.enabled) << test.available << test.hasTrack;
        EXPECT_TRUE(view.settings->isEnabled());
    }
}

TEST(ZeredoPanelView, PlayAndPauseFlip) {
    ZeredoPanelView view;
    view.update(track(true), true, "mpv");
    EXPECT_EQ(view.play->text(), "Pause");
    EXPECT_EQ(view.play->symbol(), DialogueButton::Symbol::pause);
    EXPECT_EQ(view.title->text(), "Song");
    EXPECT_EQ(view.artist->text(), "Band");
    EXPECT_EQ(view.source->text(), "mpv");
    view.update(track(false), true, "mpv");
    EXPECT_EQ(view.play->text(), "Play");
    EXPECT_EQ(view.play->symbol(), DialogueButton::Symbol::play);
    EXPECT_EQ(view.title->text(), "Song");
}

TEST(ZeredoPanelView, CoversAreDecodedOncePerArtwork) {
    ZeredoPanelView view;
    const std::string wide = png(400, 200);
    view.update(track(true, wide), true, "mpv");
    EXPECT_TRUE(view.hasArtwork());
    EXPECT_EQ(view.coverDecodes(), 1);
    // 400 by 200 shrinks by 160/400 = 0.4 on both sides, which gives 160 by 80.
    EXPECT_EQ(view.cover->property("thumbnailSize").toSize(), QSize(160, 80))
        << "at most 160 pixels on the longer side";
    view.update(track(false, wide), true, "mpv");
    EXPECT_EQ(view.coverDecodes(), 1) << "the same bytes are not decoded again";
    view.update(track(true, png(40, 30)), true, "mpv");
    EXPECT_EQ(view.coverDecodes(), 2);
    EXPECT_EQ(view.cover->property("thumbnailSize").toSize(), QSize(40, 30)) << "a small cover is not enlarged";
    // A failed decode counts too, and it has to drop the previous 40 by 30 cover rather than leave
    // it showing.
    view.update(track(true, "not an image"), true, "mpv");
    EXPECT_EQ(view.coverDecodes(), 3);
    EXPECT_FALSE(view.hasArtwork());
    EXPECT_EQ(view.cover->accessibleDescription(), "No cover art");
    view.update(std::nullopt, true, "");
    EXPECT_FALSE(view.hasArtwork());
}

TEST(ZeredoPanelView, ALongTitleShowsTwoLinesAndTheWholeTitleInItsTip) {
    ZeredoPanelView view;
    NowPlayingTrack long_ = track(true);
    long_.title = "A very long title that goes on and on for much longer than two lines of this narrow panel can hold";
    view.update(long_, true, "mpv");
    const QString shown = view.title->text();
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(view.title->toolTip(), QString::fromStdString(long_.title));
    // Text from a player is never markup.
    NowPlayingTrack marked = track(true);
    marked.title = "<b>bold</b>";
    view.update(marked, true, "mpv");
    EXPECT_EQ(view.title->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.title->text(), "<b>bold</b>");
    // Qt guesses a tool tip's format from its content, so a title that looks like markup is
    // escaped and wrapped as rich text; the ordinary title above is passed unchanged.
    EXPECT_EQ(view.title->toolTip(), "<qt>&lt;b&gt;bold&lt;/b&gt;</qt>");
}

TEST(ZeredoPanelView, LayoutFollowsThePointerSide) {
    ZeredoPanelView view;
    view.pointerOnLeft = false;
    view.layoutNow();
    const QRect right = view.heading->geometry();
    // Tops are written as 238 minus the distance from the bottom minus the height: 238 - 199 - 20
    // = 19 here, and 238 - 58 - 34 = 146 for Play.
    EXPECT_EQ(right, QRect(20, 238 - 199 - 20, 180, 20));
    EXPECT_EQ(view.play->geometry().topLeft(), QPoint(20 + 84, 238 - 58 - 34));
    view.pointerOnLeft = true;
    view.layoutNow();
    // With the pointer on the left the content moves 13 to the right, so x goes from 20 to 33.
    EXPECT_EQ(view.heading->geometry(), right.translated(13, 0));
    EXPECT_EQ(view.reveal->geometry(), QRect(33, 238 - 104 - 80, 268, 80)) << "the reveal button covers the track";
}

TEST(ZeredoPanelView, PointerStaysInsideTheBox) {
    const Rect box(4, 7, 300, 226);
    // The centre keeps 16 away from both ends of the box, whose edges are 7 and 7 + 226 = 233: 0
    // becomes 23, 500 becomes 217, and 116 lies between and stays.
    EXPECT_DOUBLE_EQ(ZeredoDrawing::pointerCentre(box, 0), 7 + 16);
    EXPECT_DOUBLE_EQ(ZeredoDrawing::pointerCentre(box, 500), 233 - 16);
    EXPECT_DOUBLE_EQ(ZeredoDrawing::pointerCentre(box, 116), 116);

    // Drawn: the pointer's ink tip lies outside the box on its side.
    ZeredoPanelView view;
    view.pointerOnLeft = true;
    // A request of 0 is held at 23, measured from the bottom. The image counts rows from the top,
    // so the tip is looked for at row 238 - 23 = 215.
    view.pointerY = 0;
    view.layoutNow();
    const QImage image = view.grab().toImage();
    const QColor ink = DialoguePainting::color(view.palette().ink);
    const auto isInk = [&](QColor pixel) {
        return std::abs(pixel.red() - ink.red()) <= 2 && std::abs(pixel.green() - ink.green()) <= 2 &&
               std::abs(pixel.blue() - ink.blue()) <= 2 && pixel.alpha() == 255;
    };
    // Column 8 is 9 pixels left of the box edge, which sits at 4 + 13 = 17 with the pointer on the
    // left.
    EXPECT_TRUE(isInk(image.pixelColor(17 - 9, 238 - 23)));
    EXPECT_FALSE(isInk(image.pixelColor(17 - 9, 238 - 60))) << "nothing beside the box away from the pointer";
}

TEST(ZeredoPanelView, KeysAndButtons) {
    ZeredoPanel panel;
    auto& view = *panel.controls;
    std::vector<NowPlayingService::Command> commands;
    int closes = 0, settings = 0, reveals = 0;
    view.onCommand = [&](NowPlayingService::Command command) { commands.push_back(command); };
    view.onClose = [&] { ++closes; };
    view.onSettings = [&] { ++settings; };
    view.onReveal = [&] { ++reveals; };
    // The media buttons are disabled until a track arrives, and click does nothing on a disabled
    // button, so the update has to come before the clicks.
    view.update(track(true), true, "mpv");
    view.previous->click();
    view.play->click();
    view.next->click();
    view.settings->click();
    view.reveal->click();
    view.close->click();
    EXPECT_EQ(commands, (std::vector{NowPlayingService::Command::previous, NowPlayingService::Command::toggle,
                                     NowPlayingService::Command::next}));
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(reveals, 1);
    EXPECT_EQ(closes, 1);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(closes, 2);

    // Tab goes Play, Next, Previous, Settings, close, Play.
    auto nextTab = [](QWidget* widget) {
        // The focus chain also links widgets that do not take Tab, so those are skipped. It is a
        // ring, so the walk ends at the latest back at its start.
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
        return widget;
    };
    std::vector<QWidget*> order{view.play};
    // Five steps must lead from Play back to Play, which shows that the ring has no further stop;
    // the reveal button is not one.
    for (int i = 0; i < 5; ++i)
        order.push_back(nextTab(order.back()));
    EXPECT_EQ(order,
              (std::vector<QWidget*>{view.play, view.next, view.previous, view.settings, view.close, view.play}));

    view.onCommand = nullptr;
    view.play->click(); // nothing set, nothing happens
    EXPECT_TRUE(panel.canBecomeKey());
}

TEST(ZeredoTrackCue, PassesClicksThroughAndNeverTakesKeys) {
    ZeredoTrackCue cue;
    EXPECT_TRUE(cue.ignoresMouseEvents());
    EXPECT_FALSE(cue.canBecomeKey());
    EXPECT_EQ(cue.cue->size(), QSize(254, 72));
    EXPECT_EQ(cue.cue->title->geometry(), QRect(18, 16, 204, 38));
    EXPECT_EQ(cue.cue->title->textFormat(), Qt::PlainText);
}

} // namespace
