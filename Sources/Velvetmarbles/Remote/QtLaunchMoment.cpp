/*
 * Announces a character in a small window with a picture, two texts, three buttons and a short run
 * of confetti. The constructor builds every widget once; show fills them, fits the window to the
 * measured texts, sets the buttons and starts the confetti. Each timer tick stores the elapsed
 * time in the artwork widget, whose paintEvent works out the pieces from it. Layout rectangles
 * have their origin at the bottom left, so both place and paintEvent turn them over for Qt. The
 * confetti ends by time, by hiding the window or when motion is to be reduced.
 */
#include "Remote/QtLaunchMoment.hpp"

#include "Characters/ArtImage.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DedazuDtyle.hpp"
#include "Characters/DialoguePainting.hpp"
#include "Characters/SpriteArtwork.hpp"
#include "Foundation/Clock.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Remote/AnnouncementLayout.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace quillabode {

namespace {

const QColor cream = DialoguePainting::color(DedazuDtyle::cream);
const QColor ink = DialoguePainting::color(DedazuDtyle::ink);
const QColor muted = DialoguePainting::color(DedazuDtyle::muted);
const QColor tint = QColor::fromRgbF(0.24f, 0.39f, 0.36f);
// paintEvent looks colours up by piece.color, so that index must stay within 0 to 4; removing an
// entry here needs a matching change where the pieces are made.
const QColor confettiColors[] = {QColor::fromRgbF(0.396f, 0.518f, 0.486f), QColor::fromRgbF(0.32f, 0.4f, 0.44f),
                                 QColor::fromRgbF(0.86f, 0.79f, 0.62f), QColor::fromRgbF(0.66f, 0.42f, 0.32f),
                                 QColor::fromRgbF(0.78f, 0.57f, 0.3f)};
constexpr const char* spaceHintText = "Hide a character to make room.";

QFont font(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont result;
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QLabel* label(QWidget* parent, const QFont& labelFont, const QColor& colour) {
    auto* result = new QLabel(parent);
    // The texts come from the configuration: shown as written, never as markup.
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(true);
    result->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    result->setFont(labelFont);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
    return result;
}

// Gives the height the text needs when wrapped to the width, which loses its fraction. The font
// must be the one the label draws with, or the text may not fit its place.
double measured(const QFont& measuredFont, double width, const QString& text) {
    const QFontMetrics metrics(measuredFont);
    return metrics.boundingRect(QRect(0, 0, static_cast<int>(width), 1000), Qt::TextWordWrap | Qt::AlignHCenter, text)
        .height();
}

/// Tooltips take rich text whenever it looks like markup; the configuration's words are shown as written.
QString plainToolTip(const QString& text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal); }

} // namespace

LaunchArtwork::LaunchArtwork(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void LaunchArtwork::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setClipRect(rect());
    const double w = width();
    const double h = height();
    // Drawn before the picture, so pieces that overlap it pass behind.
    if (confettiTime) {
        for (const auto& piece : confettiPieces(*confettiTime, w, h)) {
            QColor colour = confettiColors[piece.color];
            colour.setAlphaF(static_cast<float>(piece.alpha));
            // Turned over for Qt: in a widget 200 high, a piece from y 150 to 154 gets its top at
            // 200 - 154 = 46.
            painter.fillRect(QRectF(piece.rect.minX(), h - piece.rect.maxY(), piece.rect.width(), piece.rect.height()),
                             colour);
        }
    }
    if (!image.isNull()) {
        const Rect box = LaunchLayout::picture(image.width(), image.height(), w);
        painter.drawImage(QRectF(box.minX(), h - box.maxY(), box.width(), box.height()), image);
    }
}

LaunchPanel::LaunchPanel() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    // The panel belongs to a unique_ptr and is shown again later, so closing it must not delete
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette light = palette();
    light.setColor(QPalette::Window, cream);
    light.setColor(QPalette::WindowText, ink);
    light.setColor(QPalette::Button, cream);
    light.setColor(QPalette::ButtonText, ink);
    setPalette(light);
    setAutoFillBackground(true);
}

// Escape ends here and does not reach the base class; other keys do.
void LaunchPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (onEscape) onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Runs for the title bar's close button. Hiding the panel raises no close event, so
// QtLaunchMoment::close stops the confetti itself.
void LaunchPanel::closeEvent(QCloseEvent* event) {
    if (onClose) onClose();
    QWidget::closeEvent(event);
}

void LaunchPanel::mousePressEvent(QMouseEvent* event) {
    // The panel moves by its background.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

QtLaunchMoment::QtLaunchMoment(Scheduler& scheduler, const Clock& clock)
    : QtLaunchMoment(scheduler, clock, Companion::resourceFolder()) {}

QtLaunchMoment::QtLaunchMoment(Scheduler& scheduler, const Clock& clock,
                               std::optional<std::filesystem::path> artworkFolder)
    : scheduler_(scheduler), clock_(clock), artworkFolder_(std::move(artworkFolder)),
      panel_(std::make_unique<LaunchPanel>()) {
    // A starting size that matches the initial height_; layoutCopy replaces both before the panel
    // is first shown.
    panel_->setFixedSize(420, 448);
    art_ = new LaunchArtwork(panel_.get());
    headline_ = label(panel_.get(), font(25, QFont::DemiBold), ink);
    line_ = label(panel_.get(), font(14), ink);
    spaceHint_ = label(panel_.get(), font(12), muted);
    spaceHint_->setText(QString::fromUtf8(spaceHintText));
    note_ = label(panel_.get(), font(12), muted);
    note_->setTextFormat(Qt::PlainText);
    note_->hide();
    primary_ = new QPushButton(panel_.get());
    primary_->setFont(font(14, QFont::Medium));
    primary_->setDefault(true);
    primary_->setAutoDefault(true);
    later_ = new QPushButton(QStringLiteral("Later"), panel_.get());
    later_->setAutoDefault(false);
    page_ = new QPushButton(QStringLiteral("See page"), panel_.get());
    page_->setFlat(true);
    page_->setAutoDefault(false);
    page_->setCursor(Qt::PointingHandCursor);
    QFont link = font(13);
    link.setUnderline(true);
    page_->setFont(link);
    QPalette linkPalette = page_->palette();
    linkPalette.setColor(QPalette::ButtonText, tint);
    page_->setPalette(linkPalette);
    // These three calls close a ring: Tab goes from the primary button to Later, to the page
    // button and back.
    QWidget::setTabOrder(primary_, later_);
    QWidget::setTabOrder(later_, page_);
    QWidget::setTabOrder(page_, primary_);

    QObject::connect(primary_, &QPushButton::clicked, panel_.get(), [this] { performPrimary(); });
    QObject::connect(later_, &QPushButton::clicked, panel_.get(), [this] { close(); });
    QObject::connect(page_, &QPushButton::clicked, panel_.get(), [this] {
        // Closed first, so that an opener that fails at once can put the panel back up with its note.
        close();
        if (onPage) onPage();
    });
    // Escape has to hide the panel as well, so it takes the full close; after the title bar's
    // button Qt hides the panel, and only the confetti is left to stop.
    panel_->onEscape = [this] { close(); };
    panel_->onClose = [this] { stopConfetti(); };
    // Laid out when shown, for its copy: measuring text loads the fonts, which launching need not wait for.
}

// The tick uses the panel and the artwork, so it is cancelled before any member is destroyed.
QtLaunchMoment::~QtLaunchMoment() { timer_.cancel(); }

// Turns a rectangle measured from the bottom into Qt's coordinates by way of height_, which must
// be current. With a height of 448, y 64 and a height of 32 put the top at 448 - 64 - 32 = 352.
void QtLaunchMoment::place(QWidget& widget, double x, double y, double width, double height) {
    widget.setGeometry(qRound(x), qRound(height_ - y - height), qRound(width), qRound(height));
}

// Measures the texts the labels hold now, so they must be set before this call. height_ is updated
// before the first place, which reads it.
void QtLaunchMoment::layoutCopy() {
    const auto layout = LaunchLayout::make(measured(headline_->font(), 364, headline_->text()),
                                           measured(line_->font(), 356, line_->text()));
    height_ = layout.height;
    panel_->setFixedSize(static_cast<int>(LaunchLayout::width), qRound(height_));
    place(*line_, layout.line.minX(), layout.line.minY(), layout.line.width(), layout.line.height());
    place(*headline_, layout.headline.minX(), layout.headline.minY(), layout.headline.width(),
          layout.headline.height());
    place(*art_, layout.art.minX(), layout.art.minY(), layout.art.width(), layout.art.height());
    // These stay at fixed distances from the bottom edge whatever the height, so longer texts do
    // not move the buttons relative to it.
    place(*primary_, 38, 64, 344, 32);
    place(*later_, 120, 22, 80, 28);
    place(*page_, 222, 22, 90, 28);
    place(*spaceHint_, 28, 0, 364, 18);
    place(*note_, 28, 0, 364, 18);
}

bool QtLaunchMoment::show(const RemoteConfig::Launch& launch, const CharacterEntry& character, bool canBring,
                          std::function<bool()> reduceMotion) {
    // Both early returns come before any widget is touched, so a character without a readable
    // preview leaves the panel as it was. The preview is required even where the artwork replaces
    // it.
    if (!character.preview) return false;
    QImage picture(QString::fromStdString(*character.preview));
    if (picture.isNull()) return false;
    // A built-in character shows its crisp pixel artwork; a pack character, or one whose artwork cannot be
    // read, its preview.
    if (character.artwork && !character.hasPack) {
        const SpriteArtwork artwork(*character.artwork, artworkFolder_);
        if (artwork.image()) {
            QImage crisp = drawableImage(*artwork.image());
            if (!crisp.isNull()) picture = std::move(crisp);
        }
    }
    art_->image = std::move(picture);
    art_->update();
    name_ = character.name;
    const QString headline = QString::fromStdString(launch.headline);
    const QString line = QString::fromStdString(launch.line);
    panel_->setWindowTitle(headline);
    headline_->setText(headline);
    headline_->setToolTip(plainToolTip(headline));
    line_->setText(line);
    line_->setToolTip(plainToolTip(line));
    page_->setAccessibleName(QStringLiteral("See %1\u2019s page").arg(QString::fromStdString(name_)));
    // Hidden before updateActions, which keeps the space hint away while a note is showing.
    note_->hide();
    // Needs the new texts, and has to come before the panel is centred, since it sets the size
    // used there.
    layoutCopy();
    // Decides whether the primary button is enabled. The focus choice below relies on it: a
    // disabled button cannot take the focus, so Later gets it instead.
    updateActions(canBring);
    shouldReduceMotion_ = std::move(reduceMotion);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        panel_->move(available.center() - QPoint(panel_->width() / 2, panel_->height() / 2));
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    (primary_->isEnabled() ? primary_ : later_)->setFocus(Qt::OtherFocusReason);
    startConfetti();
    return panel_->isVisible();
}

// Uses the name stored by show. It may run before the panel is on screen, so it asks the note for
// isHidden, its own flag, rather than isVisible, which is false whenever the panel is hidden.
void QtLaunchMoment::updateActions(bool canBring) {
    primary_->setText(QStringLiteral("Bring %1 out").arg(QString::fromStdString(name_)));
    primary_->setEnabled(canBring);
    primary_->setToolTip(canBring ? QString() : QString::fromUtf8(spaceHintText));
    // The note takes the hint's line while it shows.
    spaceHint_->setVisible(!canBring && note_->isHidden());
    page_->setVisible(true);
}

// Brings the panel back if it was closed, as it is after the page button, but does not restart the
// confetti or change the texts and buttons.
void QtLaunchMoment::showNote(const std::string& text) {
    const QString note = QString::fromStdString(text);
    note_->setText(note);
    note_->setToolTip(plainToolTip(note));
    note_->show();
    spaceHint_->hide();
    panel_->show();
    panel_->raise();
}

void QtLaunchMoment::startConfetti() {
    stopConfetti();
    // Without a callback, motion is not reduced.
    if (shouldReduceMotion_ && shouldReduceMotion_()) return;
    startedAt_ = clock_.uptime();
    // The first frame is painted at time zero, without waiting for the first tick.
    art_->confettiTime = 0.0;
    art_->update();
    timer_ = scheduler_.every(
        frameInterval, [this] { confettiTick(); }, TimerPrecision::precise);
}

void QtLaunchMoment::confettiTick() {
    // Time comes from the clock and not from counting ticks, so late ticks skip ahead and do not
    // lengthen the run. At 30 ticks a second, two seconds allow about 60.
    const double elapsed = clock_.uptime() - startedAt_;
    // Reduced motion is asked again at each tick, so switching it on ends a run already under way.
    if (panel_->isVisible() && elapsed < confettiSeconds && !(shouldReduceMotion_ && shouldReduceMotion_())) {
        art_->confettiTime = elapsed;
        art_->update();
        return;
    }
    stopConfetti();
}

// Clearing the time is what removes the pieces: paintEvent draws none without it. It is also
// called when nothing is running, as at the start of each run.
void QtLaunchMoment::stopConfetti() {
    timer_.cancel();
    art_->confettiTime.reset();
    art_->update();
}

// The panel closes only when the handler reports success; a false result, or no handler, leaves it
// open.
void QtLaunchMoment::performPrimary() {
    if (onPrimary && onPrimary()) close();
}

void QtLaunchMoment::close() {
    stopConfetti();
    panel_->hide();
}

// Leaves the timer alone: the next tick finds the panel hidden and stops the confetti.
void QtLaunchMoment::orderOut() { panel_->hide(); }

bool QtLaunchMoment::isVisible() const { return panel_->isVisible(); }

} // namespace quillabode
