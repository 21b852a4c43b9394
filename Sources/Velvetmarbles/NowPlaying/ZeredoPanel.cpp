/*
 * Builds and paints the two speech-bubble windows of the music character: a panel with buttons and
 * a cue with only a title. Each view keeps the full texts and its layout writes wrapped or
 * shortened copies into the labels, so a new text, size or pointer side leads to another fitting.
 * Positions are written with y growing upwards and converted to Qt's downward axis by one helper.
 * The owner sets pointerOnLeft and pointerY directly and must then ask for a layout and a repaint.
 * Clicks leave the panel through callbacks that may be empty.
 */
#include "NowPlaying/ZeredoPanel.hpp"

#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePainting.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>

#include <algorithm>

namespace quillabode {

namespace {

QLabel* makeLabel(QWidget* parent, const QString& text, int points, QFont::Weight weight) {
    auto* label = new QLabel(text, parent);
    // Track texts come from other programs: never markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

/// A two-line label that ends in an ellipsis when the text needs more.
void setWrappedText(QLabel* label, const QString& text, int lines) {
    // The label must already have its final geometry, because the wrapping is measured against its
    // current width.
    const QFontMetricsF metrics(label->font());
    const double width = std::max(1, label->width());
    QString shown;
    QString rest = text;
    for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
        // The last allowed line takes everything that is left and is shortened with an ellipsis if
        // needed.
        if (line == lines - 1) {
            shown += metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // The longest prefix that fits, broken at a space when there is one.
        int fit = 0;
        // Counts the characters that fit, stopping just before the one that would pass the width.
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width)
            ++fit;
        if (fit >= rest.size()) {
            shown += rest;
            rest.clear();
            break;
        }
        // The search includes the first character that did not fit, so a space right at the edge
        // counts. If "Blue Moon" fits from "Blue Moon Rising", fit is 9 and the space at index 9
        // is found, which keeps both words. Searching only nine characters would break after
        // "Blue".
        const int space = rest.left(fit + 1).lastIndexOf(QLatin1Char(' '));
        // A space at index 0 is ignored and at least one character is taken, so no line is empty
        // and a very narrow label still makes progress.
        const int cut = space > 0 ? space : std::max(1, fit);
        shown += rest.left(cut) + QLatin1Char('\n');
        rest = rest.mid(cut).trimmed();
    }
    label->setText(shown);
}

/// The note drawn where no cover is known, in whole pixels.
QPixmap noteSymbol(const QColor& ink) {
    // Each X becomes a block of 4 by 4 pixels, so twelve rows of twelve give a picture of 48 by
    // 48, which fits the 68-point cover label. The loops below rely on exactly this grid size.
    static const char* rows[] = {
        "......XXXXX.", "......XXXXXX", "......X...XX", "......X....X", "......X.....", "......X.....",
        "......X.....", "......X.....", "..XXXXX.....", ".XXXXXX.....", ".XXXXXX.....", "..XXXX......",
    };
    constexpr int scale = 4;
    QPixmap pixmap(12 * scale, 12 * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (rows[y][x] == 'X') painter.fillRect(x * scale, y * scale, scale, scale, ink);
    return pixmap;
}

/// A tool tip that shows the text as written, even when it looks like markup.
QString plainToolTip(const QString& text) {
    // Text that looks like markup is escaped and wrapped as rich text, so Qt renders the escapes
    // back into the original characters. Other text passes unchanged, since escapes would show up
    // in a plain tool tip.
    return Qt::mightBeRichText(text) ? QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>") : text;
}

// Rounds outwards to whole pixels, so no part of the wanted rectangle is cut off.
QRect qtRect(const Rect& rect, double height) { return DialoguePainting::flipped(rect, height).toAlignedRect(); }

} // namespace

namespace ZeredoDrawing {

// Keeps the pointer's centre 16 away from the box's top and bottom. In a window 238 high the box
// runs from 7 to 233, so the centre stays between 23 and 217, and the pointer's half height of 8
// leaves the stepped corners free.
double pointerCentre(const Rect& box, double pointerY) {
    return std::max(std::min(pointerY, box.maxY() - 16), box.minY() + 16);
}

void drawDialogue(QPainter& painter, const Rect& box, double height, const DialoguePalette& palette, bool pointerOnLeft,
                  double pointerY) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    const auto fill = [&](const Rect& rect, double cut, const Color& color) {
        painter.fillPath(DialoguePainting::steppedPath(DialoguePainting::flipped(rect, height), cut),
                         DialoguePainting::color(color));
    };
    // Three nested fills make the frame: 2 units of ink, 2 of accent, then paper. The corner cut
    // shrinks with each inset so the steps stay parallel.
    fill(box, 5, palette.ink);
    fill(box.insetBy(2, 2), 4, palette.accent);
    fill(box.insetBy(4, 4), 3, palette.paper);
    const double x = pointerOnLeft ? box.minX() : box.maxX();
    // The sign turns one set of offsets into a pointer for either side: -1 points left, 1 points
    // right.
    const double d = pointerOnLeft ? -1 : 1;
    const double y = height - pointerCentre(box, pointerY);
    painter.setBrush(DialoguePainting::color(palette.ink));
    painter.drawPolygon(QPolygonF({QPointF(x, y - 8), QPointF(x + 13 * d, y), QPointF(x, y + 8)}));
    painter.setBrush(DialoguePainting::color(palette.paper));
    // The paper triangle starts 3 inside the box edge and so paints over most of the frame there,
    // joining the pointer to the bubble. Its tip ends 5 short of the ink tip, which leaves an
    // outline. It has to be drawn after the ink.
    painter.drawPolygon(QPolygonF({QPointF(x - 3 * d, y - 5), QPointF(x + 8 * d, y), QPointF(x - 3 * d, y + 5)}));
    painter.restore();
}

} // namespace ZeredoDrawing

ZeredoPanelView::ZeredoPanelView(QWidget* parent) : QWidget(parent) {
    // The widget is still hidden, so Qt holds the resize event back until it is shown, and
    // layoutNow does not run before the children exist.
    resize(standardWidth, standardHeight);
    play = new DialogueButton(QStringLiteral("Play"), DialogueButton::Treatment::primary, this);
    previous = new DialogueButton(QStringLiteral("Previous"), DialogueButton::Treatment::quiet, this);
    next = new DialogueButton(QStringLiteral("Next"), DialogueButton::Treatment::quiet, this);
    settings = new DialogueButton(QStringLiteral("Settings"), DialogueButton::Treatment::quiet, this);
    close = new DialogueButton(QString(), DialogueButton::Treatment::close, this);
    for (auto* button : {previous, next, settings, close})
        button->setSymbol(DialogueButton::Symbol::none);
    heading = makeLabel(this, QStringLiteral("Zeredo"), 14, QFont::DemiBold);
    title = makeLabel(this, QString::fromUtf8(noTrackText), 13, QFont::Medium);
    // The line breaks are put in by setWrappedText, so the label must not add its own.
    title->setWordWrap(false);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    artist = makeLabel(this, QString(), 12, QFont::Normal);
    source = makeLabel(this, QString(), 11, QFont::Normal);
    cover = new QLabel(this);
    cover->setAlignment(Qt::AlignCenter);
    cover->setAccessibleName(QStringLiteral("Track cover art"));
    // A transparent button lies over the cover and the track texts, so a click anywhere in that
    // area reveals the player. It must stay above those labels to receive the click.
    reveal = new QPushButton(this);
    reveal->setFlat(true);
    reveal->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    reveal->setToolTip(QStringLiteral("Go to where it's playing"));
    reveal->setAccessibleName(QStringLiteral("Go to where it's playing"));
    reveal->setFocusPolicy(Qt::NoFocus);
    reveal->raise();
    close->setAccessibleName(QStringLiteral("Close music panel"));

    // The callback is tested at the time of the click, so the owner can set it after the view is
    // built.
    const auto command = [this](NowPlayingService::Command which) {
        return [this, which] {
            if (onCommand) onCommand(which);
        };
    };
    QObject::connect(previous, &QAbstractButton::clicked, this, command(NowPlayingService::Command::previous));
    QObject::connect(play, &QAbstractButton::clicked, this, command(NowPlayingService::Command::toggle));
    QObject::connect(next, &QAbstractButton::clicked, this, command(NowPlayingService::Command::next));
    QObject::connect(settings, &QAbstractButton::clicked, this, [this] {
        if (onSettings) onSettings();
    });
    QObject::connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    QObject::connect(reveal, &QAbstractButton::clicked, this, [this] {
        if (onReveal) onReveal();
    });

    setTabOrder(play, next);
    setTabOrder(next, previous);
    setTabOrder(previous, settings);
    setTabOrder(settings, close);
    setTabOrder(close, play);
    // The panel itself takes the keyboard when nothing can be played, but Tab only visits the buttons.
    setFocusPolicy(Qt::ClickFocus);
    // layoutNow rewrites the title label from this field, so without it the starting text would be
    // wiped at the end of the constructor.
    titleText_ = QString::fromUtf8(noTrackText);
    applyPalette();
    showCover();
    layoutNow();
}

// Leaves 17 on the pointer's side, or 18 on the right, for a pointer that sticks out by 13. A
// width of 322 gives a box from 17 to 317 with the pointer on the left and from 4 to 304 with it
// on the right, 300 wide both times.
Rect ZeredoPanelView::box() const { return Rect(pointerOnLeft ? 17 : 4, 7, width() - 22, height() - 12); }

// The y values count from the bottom: in a window 238 high, the heading at 199 with height 20
// starts 19 below the top. The text column begins 96 into the box, and its width of box minus 112
// leaves 16 free at the right.
void ZeredoPanelView::layoutNow() {
    const Rect b = box();
    const double h = height();
    const double left = b.minX() + 16;
    const double text = left + 80;
    heading->setGeometry(qtRect(Rect(left, 199, 180, 20), h));
    close->setGeometry(qtRect(Rect(b.maxX() - 38, 193, 30, 30), h));
    cover->setGeometry(qtRect(Rect(left, 111, 68, 68), h));
    title->setGeometry(qtRect(Rect(text, 143, b.width() - 112, 38), h));
    artist->setGeometry(qtRect(Rect(text, 123, b.width() - 112, 18), h));
    source->setGeometry(qtRect(Rect(text, 106, b.width() - 112, 16), h));
    reveal->setGeometry(qtRect(Rect(left, 104, b.width() - 32, 80), h));
    // The three buttons are 82 wide and start 88 apart, which leaves gaps of 6.
    previous->setGeometry(qtRect(Rect(left - 4, 58, 82, 34), h));
    play->setGeometry(qtRect(Rect(left + 84, 58, 82, 34), h));
    next->setGeometry(qtRect(Rect(left + 172, 58, 82, 34), h));
    settings->setGeometry(qtRect(Rect(b.midX() - 45, 16, 90, 30), h));
    // The texts come last because they are fitted to the label widths set above. They start from
    // the stored full strings, so a wider label can show more again.
    setWrappedText(title, titleText_, 2);
    artist->setText(QFontMetricsF(artist->font()).elidedText(artistText_, Qt::ElideRight, artist->width()));
    source->setText(QFontMetricsF(source->font()).elidedText(sourceText_, Qt::ElideRight, source->width()));
}

void ZeredoPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutNow();
}

void ZeredoPanelView::setPalette(const DialoguePalette& palette) {
    palette_ = palette;
    applyPalette();
    QWidget::update();
}

void ZeredoPanelView::applyPalette() {
    const QColor ink = DialoguePainting::color(palette_.ink);
    for (auto* label : {heading, title, artist, source})
        DialoguePainting::setTextColor(*label, ink);
    // Must follow the loop, which has just given this label the full ink; the source line is drawn
    // fainter.
    DialoguePainting::setTextColor(*source, DialoguePainting::color(palette_.ink, 0.72));
    for (auto* button : {play, previous, next, settings, close}) {
        button->setDialoguePalette(palette_);
        button->update();
    }
    // The note is drawn in the palette's ink and has to be made again, while a real cover does not
    // depend on the palette.
    if (!hasArtwork_) showCover();
}

void ZeredoPanelView::update(const std::optional<NowPlayingTrack>& track, bool available, const std::string& sourceName,
                             const std::optional<std::string>& missing) {
    // Without a track, what is missing fills the title and the two lines under it.
    const QStringList missingLines =
        !track && missing ? QString::fromStdString(*missing).split(QLatin1Char('\n')) : QStringList();
    // A missing text of "No session bus, so no player can reach me.", "Start me from your" and
    // "desktop session." fills title, artist and source in that order. With fewer lines, value()
    // gives an empty string for the rest.
    titleText_ = track ? QString::fromStdString(track->title)
                       : (missingLines.isEmpty() ? QString::fromUtf8(noTrackText) : missingLines.value(0));
    // The tool tip carries the full text, since the label may show a shortened one.
    title->setToolTip(plainToolTip(titleText_));
    artistText_ = track ? QString::fromStdString(track->artist) : missingLines.value(1);
    artist->setToolTip(plainToolTip(artistText_));
    sourceText_ = track ? QString::fromStdString(sourceName) : missingLines.value(2);

    const bool playing = track && track->playing;
    play->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    const auto symbol = playing ? DialogueButton::Symbol::pause : DialogueButton::Symbol::play;
    if (play->symbol() != symbol) {
        play->setSymbol(symbol);
        play->update();
    }
    const bool controllable = available && track.has_value();
    for (auto* button : {previous, play, next})
        button->setEnabled(controllable);

    std::optional<std::string> bytes = track ? track->artworkData : std::nullopt;
    // Deliveries often repeat the same cover, so it is decoded only when the bytes differ. The
    // bytes are remembered even if decoding fails, so a broken picture is not tried again on each
    // update.
    if (bytes != artwork_) {
        artwork_ = std::move(bytes);
        hasArtwork_ = false;
        if (artwork_) {
            ++coverDecodes_;
            QByteArray encoded(artwork_->data(), static_cast<qsizetype>(artwork_->size()));
            QBuffer buffer(&encoded);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            // The size is asked for before reading, so a large picture is scaled down while it is
            // decoded. Smaller pictures are not enlarged here, and one whose size is not reported
            // is read in full.
            const QSize full = reader.size();
            if (full.isValid() && std::max(full.width(), full.height()) > thumbnailLimit)
                reader.setScaledSize(full.scaled(thumbnailLimit, thumbnailLimit, Qt::KeepAspectRatio));
            const QImage image = reader.read();
            if (!image.isNull()) {
                hasArtwork_ = true;
                // The cover label got its 68 by 68 size from the constructor's layout. A picture
                // of 1200 by 800 ends up 68 by 45, centred in it.
                cover->setPixmap(
                    QPixmap::fromImage(image).scaled(cover->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
                cover->setProperty("thumbnailSize", image.size());
                cover->setAccessibleDescription(QString());
            }
        }
        // Covers both a track without artwork and a picture that could not be read, so the
        // previous cover does not linger.
        if (!hasArtwork_) showCover();
    }
    layoutNow();
}

// Picture, size property and description change together, so a screen reader is not told of a
// cover that is gone.
void ZeredoPanelView::showCover() {
    cover->setPixmap(noteSymbol(DialoguePainting::color(palette_.ink)));
    cover->setProperty("thumbnailSize", QSize());
    cover->setAccessibleDescription(QStringLiteral("No cover art"));
}

void ZeredoPanelView::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    ZeredoDrawing::drawDialogue(painter, box(), height(), palette_, pointerOnLeft, pointerY);
}

ZeredoPanel::ZeredoPanel() : QtPanelWindow(Keys::accepted) {
    setWindowTitle(QString::fromUtf8("Zeredo \u00B7 Music"));
    resize(ZeredoPanelView::standardWidth, ZeredoPanelView::standardHeight);
    controls = new ZeredoPanelView(this);
}

// The view is not managed by a Qt layout, so it is resized by hand to fill the window. A changed
// size then reaches its layoutNow through the resize event.
void ZeredoPanel::setFrame(const Rect& frame) {
    QtPanelWindow::setFrame(frame);
    controls->setGeometry(0, 0, qRound(frame.width()), qRound(frame.height()));
}

// Takes the same way out as the close button, so the owner handles both alike.
void ZeredoPanel::cancelOperation() {
    if (controls->onClose) controls->onClose();
}

// Only reports the loss of the keyboard; hiding the panel is left to the owner.
void ZeredoPanel::resignKey() {
    if (onDismiss) onDismiss();
}

ZeredoTrackCueView::ZeredoTrackCueView(QWidget* parent) : QWidget(parent) {
    resize(standardWidth, standardHeight);
    title = makeLabel(this, QString(), 13, QFont::Medium);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setPalette(palette_);
    layoutNow();
}

Rect ZeredoTrackCueView::box() const { return Rect(pointerOnLeft ? 17 : 4, 7, width() - 22, height() - 12); }

void ZeredoTrackCueView::layoutNow() {
    // The label is placed first because the wrapping reads its width.
    title->setGeometry(qtRect(box().insetBy(14, 11), height()));
    setWrappedText(title, titleText_, 2);
}

// The full text is kept apart from the label, which holds only the wrapped copy, so a later layout
// can start afresh.
void ZeredoTrackCueView::setTitle(const QString& text) {
    titleText_ = text;
    setWrappedText(title, titleText_, 2);
}

void ZeredoTrackCueView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutNow();
}

void ZeredoTrackCueView::setPalette(const DialoguePalette& palette) {
    palette_ = palette;
    DialoguePainting::setTextColor(*title, DialoguePainting::color(palette_.ink));
    QWidget::update();
}

void ZeredoTrackCueView::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    ZeredoDrawing::drawDialogue(painter, box(), height(), palette_, pointerOnLeft, pointerY);
}

// The cue refuses the keyboard and ignores the mouse, so an announcement does not interrupt the
// user's typing or clicking.
ZeredoTrackCue::ZeredoTrackCue() : QtPanelWindow(Keys::refused) {
    setWindowTitle(QStringLiteral("Now playing"));
    resize(ZeredoTrackCueView::standardWidth, ZeredoTrackCueView::standardHeight);
    cue = new ZeredoTrackCueView(this);
    setIgnoresMouseEvents(true);
}

} // namespace quillabode
