/*
 * Draws the breathing cue: a stepped bubble with a tail, the phase's phrase, an optional settings
 * hint and a large countdown numeral that blurs away. Each progress update is turned into a
 * phrase, a digit, a beat within that digit and an entrance fraction, and a repaint is requested
 * only when one of these would change the picture. Painting reads that stored state and picks the
 * numeral's image from a shared table, which draws its sharp images at once and its blurred ones
 * on another thread. Layout uses y up, so rectangles and pointer positions are flipped at the
 * border to Qt.
 */
#include "Breathing/VidaBreathCuePanel.hpp"

#include "Characters/DialoguePainting.hpp"
#include "Characters/DialoguePalette.hpp"

#include <QAccessible>
#include <QCursor>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace quillabode {

namespace {

// Indexed by digit minus one; rows run from the top, and a '1' marks a filled cell.
constexpr std::array<std::array<const char*, 7>, 3> glyphs{{
    {"00100", "01100", "00100", "00100", "00100", "00100", "01110"},
    {"01110", "10001", "00001", "00010", "00100", "01000", "11111"},
    {"11110", "00001", "00001", "01110", "00001", "00001", "11110"},
}};

/// One pass of a Gaussian blur along rows (or columns) of premultiplied RGBA floats.
void blurPass(const std::vector<float>& in, std::vector<float>& out, int size, const std::vector<float>& kernel,
              bool alongRows) {
    // The kernel has an odd length, so it has a centre weight with `reach` weights on either side.
    const int reach = static_cast<int>(kernel.size() / 2);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int k = -reach; k <= reach; ++k) {
                const int sx = alongRows ? x + k : x;
                const int sy = alongRows ? y : y + k;
                // Samples beyond the edge are skipped without rescaling the other weights, so they
                // count as transparent.
                if (sx < 0 || sy < 0 || sx >= size || sy >= size) continue;
                const float w = kernel[static_cast<std::size_t>(k + reach)];
                const float* p =
                    &in[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(size) + static_cast<std::size_t>(sx)) *
                        4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += p[c] * w;
            }
            float* o =
                &out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4];
            for (int c = 0; c < 4; ++c)
                o[c] = sum[c];
        }
    }
}

/// The image blurred with a Gaussian of the given radius in pixels, cropped to the image.
QImage blurred(const QImage& sharp, double radius) {
    // Width stands for both dimensions here and in `blurPass`, so the image must be square.
    const int size = sharp.width();
    const QImage source = sharp.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    std::vector<float> a(static_cast<std::size_t>(size * size * 4));
    for (int y = 0; y < size; ++y) {
        const uchar* line = source.constScanLine(y);
        for (int i = 0; i < size * 4; ++i)
            a[static_cast<std::size_t>(y * size * 4 + i)] = line[i];
    }
    // The floor keeps the division by sigma below valid for a radius of 0. The kernel is cut at
    // three sigmas: radius 7 gives a reach of 21 and 43 weights.
    const double sigma = std::max(radius, 0.1);
    const int reach = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> kernel(static_cast<std::size_t>(2 * reach + 1));
    double total = 0;
    for (int k = -reach; k <= reach; ++k) {
        const double w = std::exp(-(k * k) / (2 * sigma * sigma));
        kernel[static_cast<std::size_t>(k + reach)] = static_cast<float>(w);
        total += w;
    }
    // Scaled to a sum of 1, so that blurring keeps the overall brightness and opacity.
    for (auto& w : kernel)
        w = static_cast<float>(w / total);
    std::vector<float> b(a.size());
    // A Gaussian separates into rows and then columns, which costs 2 × 43 samples per pixel at
    // radius 7 instead of 43 × 43. The second pass writes back into `a`, which then holds the
    // result.
    blurPass(a, b, size, kernel, true);
    blurPass(b, a, size, kernel, false);
    QImage result(size, size, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < size; ++y) {
        uchar* line = result.scanLine(y);
        for (int i = 0; i < size * 4; ++i)
            line[i] =
                static_cast<uchar>(std::clamp(std::lround(a[static_cast<std::size_t>(y * size * 4 + i)]), 0L, 255L));
    }
    // A new image starts at a ratio of 1; copying it keeps the blurred frames the same size in
    // points as the sharp one.
    result.setDevicePixelRatio(sharp.devicePixelRatio());
    return result;
}

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

} // namespace

// Numeral frames.

const VidaNumeralFrames& VidaNumeralFrames::shared() {
    static const VidaNumeralFrames table;
    return table;
}

void VidaNumeralFrames::prepare() const {
    // A filled `sharp_` doubles as the "already started" flag, so the thread is launched once.
    if (preparing()) return;
    std::map<int, QImage> sharp;
    for (int digit = 1; digit <= 3; ++digit) {
        sharp.emplace(digit, drawSharp(digit));
        sharp_[digit] = {sharp[digit]};
    }
    // The worker gets its own map and touches no member; its result comes back only through the
    // future, so no lock is needed. A future from `std::async` waits for its task when destroyed,
    // so the program's exit may wait for the blurs.
    blurring_ = std::async(std::launch::async, drawAll, std::move(sharp));
}

void VidaNumeralFrames::collect(bool wait) const {
    prepare();
    // Fetching the result makes the future invalid, so once `images_` is filled later calls leave
    // here; a second `get` would not be allowed.
    if (!blurring_.valid()) return;
    // A wait of zero seconds is only a poll, which keeps painting from blocking.
    if (!wait && blurring_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    images_ = blurring_.get();
}

const std::vector<QImage>& VidaNumeralFrames::frames(int digit) const {
    static const std::vector<QImage> none;
    if (digit < 1 || digit > 3) return none;
    collect(false);
    if (const auto found = images_.find(digit); found != images_.end()) return found->second;
    // `collect` has run `prepare`, so the entry exists for 1 to 3. The same digit can therefore
    // yield one frame at one paint and thirteen at the next.
    return sharp_.at(digit);
}

const std::vector<QImage>& VidaNumeralFrames::allFrames(int digit) const {
    static const std::vector<QImage> none;
    if (digit < 1 || digit > 3) return none;
    collect(true);
    return images_.at(digit);
}

QImage VidaNumeralFrames::drawSharp(int digit) {
    const QColor ink = DialoguePainting::color(DialoguePalette::vida.ink);
    const QColor paper = DialoguePainting::color(DialoguePalette::vida.paper);
    // 200 pixels at a ratio of 2 let the painter work in a square of 100 points.
    QImage sharp(200, 200, QImage::Format_RGBA8888_Premultiplied);
    sharp.setDevicePixelRatio(2);
    sharp.fill(Qt::transparent);
    QPainter painter(&sharp);
    painter.setRenderHint(QPainter::Antialiasing, false);
    std::vector<QRectF> cells;
    const auto& rows = glyphs[static_cast<std::size_t>(digit - 1)];
    // Cells of 8 points put the glyph at x 30 to 70 and y 22 to 78, centred in the square. With
    // its 3 point rim it stays 19 points from the top and bottom, more than the widest blur's
    // reach of 21 pixels or 10.5 points, so nothing is cropped.
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column)
            if (rows[static_cast<std::size_t>(row)][column] == '1')
                // Rows counted from the top; the layout is y up, the image y down.
                cells.push_back(DialoguePainting::flipped(Rect(30 + 8 * column, 22 + 8 * (6 - row), 8, 8), 100));
    // Each layer is painted for all cells before the next, or a neighbour's wider layer would
    // cover finished cells. The result is a paper glyph with a 2 point ink outline and a 1 point
    // paper rim.
    for (const auto& [grow, color] : {std::pair{3.0, paper}, std::pair{2.0, ink}, std::pair{0.0, paper}})
        for (const auto& cell : cells)
            painter.fillRect(cell.adjusted(-grow, -grow, grow, grow), color);
    painter.end();
    return sharp;
}

std::map<int, std::vector<QImage>> VidaNumeralFrames::drawAll(std::map<int, QImage> sharp) {
    std::map<int, std::vector<QImage>> all;
    for (const auto& [digit, image] : sharp) {
        // Frame 0 is the sharp image and frame i has a radius of 7 · i / 12 pixels, so frame 6 has
        // 3.5 and frame 12 has 7. `draw` counts on these twelve steps.
        std::vector<QImage> frames{image};
        for (int i = 1; i < frameCount; ++i)
            frames.push_back(blurred(image, 7.0 * i / 12));
        all.emplace(digit, std::move(frames));
    }
    return all;
}

// The cue view.

VidaBreathCueView::VidaBreathCueView(QWidget* parent) : QWidget(parent) {
    AccessibleArt::describe();
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Vida breathing cue"));
    // The pointer shape follows the hint under it.
    setMouseTracking(true);
}

void VidaBreathCueView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown at a session's start: the numerals are ready by its first count.
    VidaNumeralFrames::shared().prepare();
}

void VidaBreathCueView::setPointerOnLeft(bool onLeft) {
    // Unchanged values return early here and in the setters below, so they can be called on every
    // tick without causing repaints.
    if (onLeft == pointerOnLeft_) return;
    pointerOnLeft_ = onLeft;
    redraw();
}

void VidaBreathCueView::setPointerY(double y) {
    if (y == pointerY_) return;
    pointerY_ = y;
    redraw();
}

void VidaBreathCueView::setShowsMutedHint(bool shows) {
    if (shows == showsMutedHint_) return;
    showsMutedHint_ = shows;
    // The hint can appear or vanish under a resting pointer, which sends no move event, so the
    // shape is worked out from the current position.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    updateCursor(Point{double(pointer.x()), height() - double(pointer.y())});
    setAccessibleDescription(accessibilityHelp());
    redraw();
}

void VidaBreathCueView::updateCursor(Point point) {
    const Qt::CursorShape shape = hitsHint(point) ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (cursor().shape() != shape) setCursor(shape);
}

QString VidaBreathCueView::accessibilityHelp() const {
    return showsMutedHint_ ? QStringLiteral("Voice is off. Open Settings to enable sound.") : QString();
}

Rect VidaBreathCueView::bodyRect() const {
    // The body is 192 wide and leaves 13 points for the tail on the pointer's side: it spans x 17
    // to 209 with the tail's tip at 4, or 4 to 196 with the tip at 209.
    return Rect(pointerOnLeft_ ? 17 : 4, 103, VidaBreathCuePanel::width - 22, 48);
}

Rect VidaBreathCueView::hintRect() const {
    const Rect body = bodyRect();
    return Rect(body.minX() + 8, body.minY() + 5, body.width() - 16, 17);
}

Rect VidaBreathCueView::phraseRect() const {
    const Rect body = bodyRect();
    // The phrase normally takes y 117 to 139; with the hint showing it moves up 7 points to make
    // room for the line below it.
    return Rect(body.minX() + 12, body.midY() - (showsMutedHint_ ? 3 : 10), body.width() - 24, 22);
}

double VidaBreathCueView::tailY() const {
    const Rect body = bodyRect();
    // The tip stays within y 113 to 141, so the tail's base, 8 points to either side, does not run
    // past the body's ends.
    return std::clamp(pointerY_, body.minY() + 10, body.maxY() - 10);
}

bool VidaBreathCueView::hitsHint(Point point) const { return showsMutedHint_ && hintRect().contains(point); }

void VidaBreathCueView::update(BreathingPhase phase, double duration, double progress, bool reducedMotion) {
    double elapsed = duration * progress < duration ? duration * progress : duration;
    // A progress that is not a number reads as the end of the phase.
    if (std::isnan(progress)) elapsed = duration;
    double remaining = 0;
    // A negative progress reads as a phase that has not begun: nothing elapsed and the whole
    // duration left.
    if (elapsed >= 0) {
        remaining = duration - elapsed >= 0 ? duration - elapsed : 0;
    } else {
        elapsed = 0;
        remaining = duration;
    }
    std::optional<int> digit;
    double beat = 0;
    // The small excess over 3 lets a rounding error still show the 3; `ceil` would make that a 4,
    // hence the `min`. With 2.3 seconds left the digit is 3 and the beat 0.7; at exactly 2 the
    // digit is 2 and the beat 0.
    if (remaining > 0 && remaining <= 3.00001) {
        digit = std::min(static_cast<int>(std::ceil(remaining)), 3);
        beat = clamp01(*digit - remaining);
    }
    // The phrase fades in over the first 0.18 seconds, so 0.09 elapsed gives 0.5; reduced motion
    // shows it at once.
    const double entrance = reducedMotion ? 1 : std::min(elapsed / 0.18, 1.0);
    const std::string phrase = phase == BreathingPhase::rest ? "Hold gently" : std::string(title(phase));
    // Both flags compare with the previous state, so they must be worked out before the fields are
    // overwritten.
    const bool changed = phrase != phrase_ || digit != digit_ || reducedMotion != reduced_;
    // The old entrance is tested as well as the new one, so the tick that reaches 1 still
    // repaints; otherwise the phrase would stay slightly faded. Between the entrance and the count
    // nothing is redrawn.
    const bool animate = !reducedMotion && (digit.has_value() || entrance_ < 1 || entrance < 1);
    phrase_ = phrase;
    digit_ = digit;
    beat_ = beat;
    reduced_ = reducedMotion;
    entrance_ = entrance;
    if (changed) {
        // Announced only on a change, so a screen reader gets each count once and not on every
        // tick.
        announce();
        redraw();
    } else if (animate) {
        redraw();
    }
}

void VidaBreathCueView::finish(const std::string& phrase, bool reducedMotion) {
    phrase_ = phrase;
    // `beat_` may keep its old value, because `draw` reads it only while a digit is set.
    digit_.reset();
    entrance_ = 1;
    reduced_ = reducedMotion;
    announce();
    redraw();
}

void VidaBreathCueView::announce() {
    // Stored before the check below, so an assistive technology that connects later still reads
    // the current text, such as "Hold gently, 2".
    accessibilityValue_ = QString::fromStdString(phrase_);
    if (digit_) accessibilityValue_ += QStringLiteral(", %1").arg(*digit_);
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent value(this, accessibilityValue_);
    QAccessible::updateAccessibility(&value);
}

void VidaBreathCueView::redraw() {
    // Counts requests, not paints: Qt may merge several into one paint event. The base call is
    // qualified because this class's own `update` hides it.
    ++redrawRequests_;
    QWidget::update();
}

bool VidaBreathCueView::accessibilityPerformPress() {
    if (!showsMutedHint_) return false;
    if (onSettings) onSettings();
    // The press counts as handled even when no settings callback is set.
    return true;
}

void VidaBreathCueView::mouseMoveEvent(QMouseEvent* event) {
    updateCursor(Point{event->position().x(), height() - event->position().y()});
    QWidget::mouseMoveEvent(event);
}

void VidaBreathCueView::mouseReleaseEvent(QMouseEvent* event) {
    const Point point{event->position().x(), height() - event->position().y()};
    if (hitsHint(point) && onSettings) onSettings();
}

void VidaBreathCueView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter);
}

void VidaBreathCueView::draw(QPainter& painter) const {
    const double h = height();
    const QColor ink = DialoguePainting::color(DialoguePalette::vida.ink);
    const QColor paper = DialoguePainting::color(DialoguePalette::vida.paper);
    const Rect body = bodyRect();
    // Paired with the restore at the end, so the caller's painter gets back its pen, font, hints
    // and opacity.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    // Painted from the outside in: a 1 point paper rim, the ink, then paper inset by 2, which
    // leaves a 2 point ink border.
    painter.fillPath(DialoguePainting::steppedPath(DialoguePainting::flipped(body.insetBy(-1, -1), h), 7), paper);
    painter.fillPath(DialoguePainting::steppedPath(DialoguePainting::flipped(body, h), 6), ink);
    painter.fillPath(DialoguePainting::steppedPath(DialoguePainting::flipped(body.insetBy(2, 2), h), 5), paper);

    const double x0 = pointerOnLeft_ ? body.minX() : body.maxX();
    // The direction in which the tail points away from the body, so one set of offsets serves both
    // sides.
    const double d = pointerOnLeft_ ? -1 : 1;
    const double y0 = tailY();
    const auto at = [h](double x, double y) { return QPointF(x, h - y); };
    QPainterPath outer;
    outer.moveTo(at(x0, y0 - 8));
    outer.lineTo(at(x0 + 13 * d, y0));
    outer.lineTo(at(x0, y0 + 8));
    outer.closeSubpath();
    // Half of the 2 point stroke is covered by the ink fill that follows, leaving a 1 point rim
    // that matches the body's.
    painter.strokePath(outer, QPen(paper, 2));
    painter.fillPath(outer, ink);
    QPainterPath inner;
    // Starts 3 points inside the body, past its 2 point border, so the paper covers the ink
    // between them and the tail opens into the bubble.
    inner.moveTo(at(x0 - 3 * d, y0 - 5));
    inner.lineTo(at(x0 + 8 * d, y0));
    inner.lineTo(at(x0 - 3 * d, y0 + 5));
    inner.closeSubpath();
    painter.fillPath(inner, paper);

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Fast at first and slow at the end: an entrance of 0.5 already gives an opacity of 0.94.
    const double eased = 1 - std::pow(1 - entrance_, 4);
    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    QColor text = ink;
    text.setAlphaF(static_cast<float>(eased));
    painter.setPen(text);
    painter.drawText(DialoguePainting::flipped(phraseRect(), h), Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(phrase_));
    if (showsMutedHint_) {
        QFont small = this->font();
        small.setPixelSize(11);
        painter.setFont(small);
        QColor hint = ink;
        hint.setAlphaF(0.62f);
        painter.setPen(hint);
        painter.drawText(DialoguePainting::flipped(hintRect(), h), Qt::AlignCenter,
                         QString::fromUtf8("Voice is off \u00b7 Settings"));
    }
    if (digit_) {
        const auto& frames = VidaNumeralFrames::shared().frames(*digit_);
        if (!frames.empty()) {
            // The numeral holds still until beat 0.72 and dissolves by 0.96; at 0.84, `t` is 0.5,
            // which means frame 6, a side of 103.75, a rise of 1.5 points and an opacity of 0.75.
            // Reduced motion keeps `t` at 0, a steady sharp numeral.
            const double t = reduced_ ? 0 : clamp01((beat_ - 0.72) / 0.24);
            // The numeral appears over the first 0.1 of its beat, with the same easing as the
            // phrase.
            const double fade = reduced_ ? 1 : std::min(beat_ / 0.1, 1.0);
            const double appear = 1 - std::pow(1 - fade, 4);
            const auto index = static_cast<std::size_t>(std::min(std::lround(12 * t), 12L));
            const double side = 100 * (1 + 0.075 * t);
            const Point centre{body.midX(), 51 + 3 * t};
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.setOpacity(appear * (1 - t * t));
            // The index is capped by the frames at hand, because a digit has only its sharp image
            // until the blurs are done; it then grows and fades without blurring.
            painter.drawImage(DialoguePainting::flipped(Rect(centre.x - side / 2, centre.y - side / 2, side, side), h),
                              frames[std::min(index, frames.size() - 1)]);
        }
    }
    painter.restore();
}

// The panel.

VidaBreathCuePanel::VidaBreathCuePanel() : QtPanelWindow(Keys::refused), cue_(new VidaBreathCueView(this)) {
    // The cue is a child widget, so Qt deletes it together with the panel and `cue_` does not own
    // it.
    setWindowTitle(QStringLiteral("Vida breathing cue"));
    resize(static_cast<int>(width), static_cast<int>(height));
    // Qt delivers a hidden widget's resize event only when it is shown, so the cue is sized here
    // to have its geometry before that.
    cue_->setGeometry(0, 0, static_cast<int>(width), static_cast<int>(height));
    // Click-through until the hint is under the pointer.
    setIgnoresMouseEvents(true);
}

void VidaBreathCuePanel::resizeEvent(QResizeEvent* event) {
    QtPanelWindow::resizeEvent(event);
    // Qualified because the panel's own `width` and `height` constants hide the widget's
    // functions; these are the actual size, which may differ from the constants.
    cue_->setGeometry(0, 0, QWidget::width(), QWidget::height());
}

} // namespace quillabode
