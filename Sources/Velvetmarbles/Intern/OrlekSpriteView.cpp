/*
 * Draws the intern's current pose and keeps hit testing and the panel's input region in step with
 * the picture, all three from the same aligned rectangle, bob and feedback state. A new pose or
 * bob goes through redraw(), which schedules a paint and refreshes the region. Input passes from
 * event() to the pointer helper, whose callbacks come back here for hits, the menu, moves and
 * resizing. Geometry has y upwards until toWidget() flips it for Qt. A second widget paints a text
 * pill.
 */
#include "Intern/OrlekSpriteView.hpp"

#include "Characters/ArtPixelGrid.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/PixelArtwork.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/QtPanelWindow.hpp"

#include <QAccessible>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillabode {

namespace {

/// He turns a press into a drag sooner than the other characters: after more than 3 points of |dx| + |dy|.
constexpr double dragThreshold = 3;

} // namespace

OrlekSpriteView::OrlekSpriteView(std::shared_ptr<const OrlekArt> art, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), art_(std::move(art)), feedback_(scheduler), pointer_(*this, &feedback_, dragThreshold) {
    AccessibleArt::describe();
    setAttribute(Qt::WA_TranslucentBackground);
    // The callback holds the flag weakly and tests it before touching a member, so a feedback
    // change reported once destruction has begun does nothing.
    const std::weak_ptr<bool> alive = alive_;
    feedback_.onChange = [this, alive] {
        if (!alive.lock()) return;
        redraw();
        if (onPointerRegionChanged) onPointerRegionChanged();
    };
    pointer_.hits = [this](Point point) { return hits(point); };
    // Without a provider the right click is taken and does nothing.
    pointer_.onRightPress = [this](const QPointF& at) { SpritePointer::showMenu(menuProvider, menu_, at); };
    pointer_.onMoved = [this](Point) {
        if (onMoved) onMoved();
    };
    pointer_.onScroll = [this](double delta, bool precise) { scroll(delta, precise); };
    pointer_.onMagnify = [this](double magnification) { magnify(magnification); };
    setAccessibleName(accessibilityLabel());
}

OrlekSpriteView::~OrlekSpriteView() { alive_.reset(); }

void OrlekSpriteView::setWindow(PanelWindow* window) {
    window_ = window;
    pointer_.setWindow(window);
    updateInputRegion();
}

// update() only schedules a paint for later, while the input region is replaced at once.
void OrlekSpriteView::redraw() {
    ++redraws_;
    update();
    updateInputRegion();
}

void OrlekSpriteView::setPose(orlek::Pose pose) {
    if (pose == pose_) return;
    pose_ = pose;
    redraw();
}

void OrlekSpriteView::setBob(double bob) {
    if (bob == bob_) return;
    bob_ = bob;
    redraw();
    if (onPointerRegionChanged) onPointerRegionChanged();
}

// Both accessibility texts depend on whether a click handler is set, so they are refreshed here.
// An empty function turns the button back into a plain picture.
void OrlekSpriteView::setOnClick(std::function<void()> onClick) {
    pointer_.onClick = std::move(onClick);
    setAccessibleName(accessibilityLabel());
    setAccessibleDescription(accessibilityHelp());
}

QString OrlekSpriteView::accessibilityLabel() const {
    return pointer_.onClick ? QStringLiteral("Intern Orlek, assistant, open quick actions")
                            : QStringLiteral("Intern Orlek");
}

QString OrlekSpriteView::accessibilityHelp() const {
    if (!pointer_.onClick) return {};
    return QStringLiteral("Click for actions. Choose Talk to listen. Right-click to swap character. Drag to move; "
                          "scroll to resize.");
}

bool OrlekSpriteView::accessibilityPerformPress() {
    pointer_.click();
    return true;
}

Rect OrlekSpriteView::artRect() const {
    return ArtPixelGrid::intern().rect(bounds().insetBy(DesktopLayout::panelBorder, DesktopLayout::panelBorder),
                                       renderingScale_, continuousSize_);
}

// Drawing, hit testing and the input shape use this rectangle. unit() and mapped() use the
// unaligned one, so the ground and attachment rectangles do not shift with the panel's position.
Rect OrlekSpriteView::alignedArtRect() const {
    const Rect fitted = artRect();
    const auto origin = window_ != nullptr ? std::optional<Point>(window_->frame().origin) : std::nullopt;
    return PixelArtwork::alignedInWindow(fitted, origin, renderingScale_);
}

double OrlekSpriteView::unit() const { return artRect().height() / ArtPixelGrid::intern().canvas.height; }

// `n` is in fractions of the art rectangle. With art starting at x 16 and 100 wide, a fraction
// starting at 0.25 and 0.5 wide gives x 41 and width 50.
Rect OrlekSpriteView::mapped(const Rect& n) const {
    const Rect r = artRect();
    return Rect(r.minX() + r.width() * n.minX(), r.minY() + r.height() * n.minY(), r.width() * n.width(),
                r.height() * n.height());
}

Rect OrlekSpriteView::groundRect() const { return mapped(art_->idleBounds()); }

Rect OrlekSpriteView::attachmentRect() const { return mapped(art_->allPoseBounds()); }

bool OrlekSpriteView::hits(Point point) const {
    const orlek::AlphaMask* mask = art_->mask(pose_);
    // Without any picture the whole view takes the mouse.
    if (mask == nullptr) return bounds().contains(point);
    // Takes the same rectangle, unit and bob as draw(), so the press is tested against the figure
    // where it is shown. No fraction means the point misses the art.
    const auto fraction = feedback_.artPoint(point, alignedArtRect(), unit(), bob_);
    return fraction && orlek::hitsArt(*mask, *fraction);
}

// Qt's y runs downwards, so the top edge comes from maxY. In a view 200 high, a rectangle from y
// 20 to 70 starts at 130.
QRectF OrlekSpriteView::toWidget(const Rect& rect) const {
    return QRectF(rect.minX(), height() - rect.maxY(), rect.width(), rect.height());
}

void OrlekSpriteView::draw(QPainter& painter) const {
    const QImage* image = art_->image(pose_);
    if (image == nullptr) {
        painter.fillRect(toWidget(bounds().insetBy(20, 20)), OrlekArt::accent());
        return;
    }
    // The feedback decides where the figure goes and may clip it. Saving and restoring around each
    // call keeps one clip from narrowing the next, and smoothing stays off so that scaled art
    // pixels keep hard edges.
    feedback_.draw(alignedArtRect(), unit(), bob_, [&](const Rect& figure, const std::optional<Rect>& clip) {
        painter.save();
        if (clip) painter.setClipRect(toWidget(*clip), Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawImage(toWidget(figure), *image);
        painter.restore();
    });
}

void OrlekSpriteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter);
}

void OrlekSpriteView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateInputRegion();
}

void OrlekSpriteView::updateInputRegion() {
    // Without a window or a size there is nothing to shape yet; setWindow() and resizeEvent() call
    // again once there is.
    if (window_ == nullptr || width() <= 0 || height() <= 0) return;
    const double scale = ArtPixelGrid::sanitizedScale(window_->backingScaleFactor());
    // Whatever changes the drawn outline must be part of this key, or a kept shape that no longer
    // fits the picture would be reused.
    InputShapeKey key{pose_,
                      bob_,
                      alignedArtRect(),
                      Size{static_cast<double>(width()), static_cast<double>(height())},
                      feedback_.squash(),
                      feedback_.lift(),
                      scale};
    // The function runs only when no kept shape matches the key. It renders through draw() itself,
    // so the region follows the picture, including the block shown when there is no image.
    window_->setInputRegion(shapes_.take(std::move(key), [this, scale] {
        ++shapesDrawn_;
        return QtPanelWindow::alphaMap(
            SpritePointer::drawnShape(*this, scale, [this](QPainter& painter) { draw(painter); }));
    }));
}

void OrlekSpriteView::scroll(double deltaY, bool precise) {
    // Precise deltas count a tenth as much as coarse ones: a coarse step of 1 and a precise delta
    // of 10 both give the factor 1.04. Negative deltas give a factor below 1.
    if (onResize) onResize(1 + deltaY * (precise ? 0.004 : 0.04));
}

void OrlekSpriteView::magnify(double magnification) {
    if (onResize) onResize(1 + magnification);
}

// The pointer helper comes first. What it does not take goes on to QWidget::event, which calls
// paintEvent() and resizeEvent().
bool OrlekSpriteView::event(QEvent* event) { return pointer_.handle(*event) || QWidget::event(event); }

OrlekBadgeView::OrlekBadgeView(QFont font, QWidget* parent) : QWidget(parent), font_(std::move(font)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Rounding up keeps fractional text from being cut: text measuring 40.3 by 14.2 gives a pill of 63
// by 25.
Size OrlekBadgeView::pillSize() const {
    const QFontMetricsF metrics(font_);
    return Size{std::ceil(metrics.horizontalAdvance(text_)) + 22, std::ceil(metrics.height()) + 10};
}

void OrlekBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath pill;
    // The 2-pen outline reaches 1 beyond the path, so the inset of 2 keeps it inside the widget.
    pill.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 5, 5);
    painter.fillPath(pill, OrlekArt::frame());
    painter.setPen(QPen(OrlekArt::inset(), 2));
    painter.drawPath(pill);
    painter.setFont(font_);
    painter.setPen(OrlekArt::paper());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

} // namespace quillabode
