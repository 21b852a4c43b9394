/*
 * Draws the character from an eye-frame image with a mouth painted over it, and handles the mouse
 * on her visible shape. Setters record state and mark the affected area for redraw; painting then
 * goes through the feedback object, which supplies the figure's rectangle and clip. The same
 * drawing, rendered off screen, gives the panel its input region, so changes of window, size or
 * press feedback must end in updateInputRegion. Geometry is computed with y up and flipped only in
 * toWidget.
 */
#include "Breathing/VidaSpriteView.hpp"

#include "Breathing/VidaMouthGeometry.hpp"
#include "Characters/ArtImage.hpp"
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/PixelArtwork.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/QtPanelWindow.hpp"
#include "Platform/ReduceMotion.hpp"

#include <QAccessible>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace quillabode {

namespace {

// A null image stands for missing art, and eyeImage tests for it.
QImage imageOf(const std::optional<std::filesystem::path>& resources, const char* name) {
    const SpriteArtwork artwork(name, resources);
    return artwork.image() ? drawableImage(*artwork.image()) : QImage();
}

} // namespace

VidaSpriteView::VidaSpriteView(Scheduler& scheduler, ReduceMotion& systemReduceMotion,
                               std::optional<std::filesystem::path> resources, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), systemReduceMotion_(systemReduceMotion), resources_(std::move(resources)),
      feedback_(scheduler), pointer_(*this, &feedback_) {
    AccessibleArt::describe();
    setAttribute(Qt::WA_TranslucentBackground);
    artwork_ = std::make_unique<SpriteArtwork>("vida-breathing", resources_);
    closedImage_ = artwork_->image() ? drawableImage(*artwork_->image()) : QImage();
    updateAccessibility();
    // The feedback callbacks hold this weak pointer so that they can tell whether the view is
    // already being torn down.
    const std::weak_ptr<bool> alive = alive_;
    feedback_.onChange = [this, alive] {
        if (!alive.lock()) return;
        damageAll();
        updateInputRegion();
        if (onPointerRegionChanged) onPointerRegionChanged();
    };
    // Either the view's own setting or the system's is enough to reduce motion; a view that is
    // going away counts as reduced too.
    feedback_.reducedMotion = [this, alive] { return !alive.lock() || reducedMotion_ || systemReduceMotion_.isOn(); };
    motionObserver_ = systemReduceMotion_.addObserver([] {});
    pointer_.needsClick = true;
    pointer_.hits = [this](Point point) { return containsArt(point); };
    pointer_.onRightPress = [this](const QPointF& at) { SpritePointer::showMenu(menuProvider, menu_, at); };
    pointer_.onMoved = [this](Point) {
        if (onMoved) onMoved();
    };
    pointer_.onScroll = [this](double delta, bool precise) { scroll(delta, precise); };
    pointer_.onMagnify = [this](double magnification) { magnify(magnification); };
}

// The ReduceMotion object must outlive the view, since it is called here. Clearing alive_ then
// turns the feedback callbacks into no-ops while the members are destroyed.
VidaSpriteView::~VidaSpriteView() {
    systemReduceMotion_.removeObserver(motionObserver_);
    alive_.reset();
}

void VidaSpriteView::setWindow(PanelWindow* window) {
    if (window == window_) return;
    window_ = window;
    pointer_.setWindow(window);
    // The new panel has not received a shape yet. With the old key kept, unchanged geometry would
    // count as done and the panel would get none.
    inputShapeKey_.reset();
    updateInputRegion();
}

void VidaSpriteView::setEyeFrame(VidaEyeFrame frame) {
    if (frame == eyeFrame_) return;
    eyeFrame_ = frame;
    damage(eyeDamageRect());
}

void VidaSpriteView::setExpansion(double expansion) {
    const double old = expansion_;
    expansion_ = expansion;
    if (std::abs(expansion - old) > 0.0001) damage(mouthDamageRect());
}

void VidaSpriteView::setResting(bool resting) {
    if (resting == resting_) return;
    resting_ = resting;
    damage(mouthDamageRect());
}

void VidaSpriteView::setStateDescription(const std::string& description) {
    if (description == stateDescription_) return;
    stateDescription_ = description;
    updateAccessibility();
}

void VidaSpriteView::setReducedMotion(bool reduced) {
    if (reduced == reducedMotion_) return;
    reducedMotion_ = reduced;
    feedback_.reset();
    damageAll();
}

void VidaSpriteView::setOnClick(std::function<void()> onClick) {
    pointer_.onClick = std::move(onClick);
    // The label, the help text and the button role all depend on whether a click handler is set.
    updateAccessibility();
}

// Geometry.

Rect VidaSpriteView::artRect() const {
    return artwork_->grid().rect(bounds().insetBy(DesktopLayout::panelBorder, DesktopLayout::panelBorder),
                                 renderingScale_, continuousSize_);
}

Rect VidaSpriteView::alignedArtRect() const {
    const Rect fitted = artRect();
    // The alignment depends on where the panel stands on screen; outside a panel there is no
    // origin to align to.
    const auto origin = window_ != nullptr ? std::optional<Point>(window_->frame().origin) : std::nullopt;
    return PixelArtwork::alignedInWindow(fitted, origin, renderingScale_);
}

double VidaSpriteView::unit() const {
    const double rows = artwork_->grid().canvas.height;
    // Art 200 points high on a canvas of 100 rows gives 2 points per art pixel. An empty canvas
    // gives 0 instead of a division by zero.
    return rows > 0 ? artRect().height() / rows : 0;
}

Rect VidaSpriteView::attachmentRect() const {
    const Rect n = artwork_->normalizedOpaqueRect();
    const Rect r = artRect();
    // The opaque part is stored as fractions of the canvas: with art starting at x 16 and 100
    // wide, a left edge of 0.25 and a width of 0.5 give 41 to 91.
    return Rect(r.minX() + r.width() * n.minX(), r.minY() + r.height() * n.minY(), r.width() * n.width(),
                r.height() * n.height());
}

Rect VidaSpriteView::grownDamage(const Rect& rect) const {
    const double a = unit();
    const Rect grown(rect.minX() - a, rect.minY() - 3 * a, rect.width() + 2 * a, rect.height() + 6 * a);
    // Rounds outward so that no partly covered point is left stale. With a unit of 1, a span from
    // 10.5 to 30.5 grows to 9.5 to 31.5 and ends as 9 to 32.
    const double x = std::floor(grown.minX());
    const double y = std::floor(grown.minY());
    return Rect(x, y, std::ceil(grown.maxX()) - x, std::ceil(grown.maxY()) - y);
}

Rect VidaSpriteView::eyeDamageRect() const {
    const Rect r = artRect();
    // Fractions of a 537 by 1419 picture with rows counted from the top. Subtracting from 1 turns
    // row 373 into the band's lower edge with y up, and its 79 rows reach up to row 294.
    return grownDamage(Rect(r.minX() + r.width() * 234.0 / 537.0, r.minY() + r.height() * (1 - 373.0 / 1419.0),
                            r.width() * 119.0 / 537.0, r.height() * 79.0 / 1419.0));
}

Rect VidaSpriteView::mouthDamageRect() const {
    const Rect r = artRect();
    const double cx = r.minX() + r.width() * 299.5 / 537.0;
    const double cy = r.minY() + r.height() * 979.0 / 1419.0;
    // The box scales with the figure: art 200 points high gives a square of 14 points, before
    // grownDamage widens it.
    const double side = 0.07 * r.height();
    return grownDamage(Rect(cx - side / 2, cy - side / 2, side, side));
}

bool VidaSpriteView::containsArt(Point point) const {
    const Rect base = alignedArtRect();
    // Written as a negated comparison so that NaN sizes are refused along with zero and negative
    // ones.
    if (!(base.width() > 0) || !(base.height() > 0)) return false;
    const auto normalized = feedback_.artPoint(point, base, unit(), 0);
    if (!normalized) return false;
    return artwork_->opaque(normalized->x, normalized->y, false);
}

// Drawing.

QRectF VidaSpriteView::toWidget(const Rect& rect) const {
    // The top edge in y-up terms becomes the widget's y: in a view 100 high, a rectangle from 10
    // to 30 starts at 70.
    return QRectF(rect.minX(), height() - rect.maxY(), rect.width(), rect.height());
}

void VidaSpriteView::damage(const Rect& rect) {
    damage_.push_back(rect);
    // toAlignedRect rounds outward, so pixels touched only in part are repainted as well.
    update(toWidget(rect).toAlignedRect());
}

void VidaSpriteView::damageAll() {
    damage_.push_back(bounds());
    update();
}

// Hands the list over and leaves an empty one behind, so each area is reported once.
std::vector<Rect> VidaSpriteView::takeDamage() { return std::exchange(damage_, {}); }

void VidaSpriteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter);
}

void VidaSpriteView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateInputRegion();
}

// An empty optional means not yet decoded, a null image means decoded without success. A missing
// frame is therefore tried once and then replaced by the closed eyes, as is any other frame value.
const QImage& VidaSpriteView::eyeImage(VidaEyeFrame frame) const {
    if (frame == VidaEyeFrame::open) {
        if (!openImage_) openImage_ = imageOf(resources_, "vida-breathing-eyes-open");
        if (!openImage_->isNull()) return *openImage_;
    }
    if (frame == VidaEyeFrame::halfClosed) {
        if (!halfClosedImage_) halfClosedImage_ = imageOf(resources_, "vida-breathing-eyes-half-closed");
        if (!halfClosedImage_->isNull()) return *halfClosedImage_;
    }
    return closedImage_;
}

void VidaSpriteView::draw(QPainter& painter) const {
    const QImage* image = &eyeImage(eyeFrame_);
    if (image->isNull()) return;
    feedback_.draw(alignedArtRect(), unit(), 0, [&](const Rect& figure, const std::optional<Rect>& clip) {
        // Save and restore keep one call's clip from leaking into whatever is painted next.
        painter.save();
        if (clip) painter.setClipRect(toWidget(*clip), Qt::IntersectClip);
        drawArtwork(painter, *image, figure);
        painter.restore();
    });
}

void VidaSpriteView::drawArtwork(QPainter& painter, const QImage& image, const Rect& figure) const {
    painter.save();
    // Both hints are off so that scaled art pixels keep hard edges and the mouth strips match
    // them.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(toWidget(figure), image);
    // Built from the figure passed in, not from artRect, so the mouth follows her when feedback
    // moves or squashes the drawing.
    const VidaMouthGeometry mouth(figure, expansion_);
    const double u = mouth.unit;
    const double w = mouth.width;
    const double h = mouth.height;
    const double cx = mouth.center.x;
    const double cy = mouth.center.y;
    if (resting_ || h <= 0) {
        const QColor color = QColor::fromRgbF(0.52f, 0.28f, 0.16f);
        // A closed mouth is two strips, the lower one a unit shorter at each end, which makes a
        // shallow upward curve.
        painter.fillRect(toWidget(Rect(cx - w / 2, cy, w, u)), color);
        painter.fillRect(toWidget(Rect(cx - w / 2 + u, cy - u, w - 2 * u, u)), color);
    } else {
        struct Layer {
            QColor color;
            double height;
            double width;
        };
        // The order matters: the outer colour, one unit larger on every side, goes down first and
        // the inner one covers its middle, leaving a rim.
        const Layer layers[] = {{QColor::fromRgbF(0.64f, 0.34f, 0.20f), h + 2 * u, w + 2 * u},
                                {QColor::fromRgbF(0.29f, 0.16f, 0.15f), h, w}};
        for (const auto& layer : layers) {
            // About one strip per art pixel, never fewer than 2: a height of 5 with a unit of 2
            // gives 3. The extra 0.1 on each strip overlaps the next and hides seams.
            const int rows = std::max(static_cast<int>(std::ceil(layer.height / u)), 2);
            const double strip = layer.height / rows + 0.1;
            const double bottom = cy - layer.height / 2;
            for (int i = 0; i < rows; ++i) {
                // Row centres run from -1 to 1 across the height, and the root gives the width of
                // an ellipse there. Four rows have centres at -0.75, -0.25, 0.25 and 0.75, or
                // about 0.66 and 0.97 of the full width.
                const double s = (i + 0.5) / rows * 2 - 1;
                const double span = layer.width * std::sqrt(std::max(1 - s * s, 0.0));
                // Rounds down to whole art pixels but keeps at least one: across ten units those
                // rows become 6 and 9 units wide.
                const double stripWidth = std::max(std::floor(span / u) * u, u);
                painter.fillRect(
                    toWidget(Rect(cx - stripWidth / 2, bottom + layer.height * i / rows, stripWidth, strip)),
                    layer.color);
            }
        }
    }
    painter.restore();
}

void VidaSpriteView::updateInputRegion() {
    // Drawing the shape costs as much as drawing her: a hidden Vida has none until she shows.
    if (window_ == nullptr || !isVisible()) return;
    const double scale = ArtPixelGrid::sanitizedScale(window_->backingScaleFactor());
    InputShapeKey key{alignedArtRect(), Size{static_cast<double>(width()), static_cast<double>(height())},
                      feedback_.squash(), feedback_.lift(), scale};
    // Skips the costly render when nothing that shapes the outline has changed. Eyes and mouth are
    // not in the key, so blinking and breathing never rebuild the region.
    if (inputShapeKey_ == key) return;
    inputShapeKey_ = key;
    const QImage image = SpritePointer::drawnShape(*this, scale, [this](QPainter& painter) { draw(painter); });
    // Without an image the panel keeps the region it had.
    if (!image.isNull()) window_->setInputRegion(QtPanelWindow::alphaMap(image));
}

// Pointer.

void VidaSpriteView::scroll(double deltaY, bool precise) {
    // A precise delta of 10 asks for 4 points, one notch for 5.
    if (onResize) onResize(deltaY * (precise ? 0.4 : 5));
}

void VidaSpriteView::magnify(double magnification) {
    // A pinch of 0.1 asks for 22 points.
    if (onResize) onResize(magnification * 220);
}

bool VidaSpriteView::event(QEvent* event) {
    // Shown before her window maps: the shape is in place before the first press can arrive.
    if (event->type() == QEvent::Show) updateInputRegion();
    // The pointer rules see every event first; only what they do not take goes on to QWidget.
    return pointer_.handle(*event) || QWidget::event(event);
}

// Accessibility.

QString VidaSpriteView::accessibilityLabel() const {
    return pointer_.onClick ? QStringLiteral("Vida, breathing companion, open quick actions")
                            : QStringLiteral("Vida breathing character");
}

QString VidaSpriteView::accessibilityHelp() const {
    return pointer_.onClick ? QStringLiteral("Click for actions. Drag to move. Scroll or pinch to resize.") : QString();
}

bool VidaSpriteView::accessibilityPerformPress() { return pointer_.click(); }

void VidaSpriteView::updateAccessibility() {
    setAccessibleName(accessibilityLabel());
    setAccessibleDescription(accessibilityHelp());
    // The name and description are stored in any case, but the change event is worth building only
    // while an assistive client is listening.
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent value(this, QString::fromStdString(stateDescription_));
    QAccessible::updateAccessibility(&value);
}

} // namespace quillabode
