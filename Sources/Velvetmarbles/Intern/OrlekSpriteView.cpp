#include "Intern/OrlekSpriteView.hpp"

#include "Characters/ArtPixelGrid.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/PixelArtwork.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/QtPanelWindow.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace quillabode {

namespace {

/// A press becomes a drag after more than this much movement (|dx| + |dy|, points).
constexpr double dragThreshold = 3;

/// What assistive technologies see: a button while he can be clicked, else a picture.
class OrlekSpriteAccessible final : public QAccessibleWidget {
public:
    explicit OrlekSpriteAccessible(OrlekSpriteView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}
    QAccessible::Role role() const override {
        return view()->isAccessibilityButton() ? QAccessible::Button : QAccessible::Graphic;
    }
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name: return view()->accessibilityLabel();
        case QAccessible::Description:
        case QAccessible::Help: return view()->accessibilityHelp();
        default: return QAccessibleWidget::text(kind);
        }
    }
    QStringList actionNames() const override {
        return view()->isAccessibilityButton() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) view()->accessibilityPerformPress();
    }

private:
    OrlekSpriteView* view() const { return static_cast<OrlekSpriteView*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<OrlekSpriteView*>(object)) return new OrlekSpriteAccessible(view);
    return nullptr;
}

} // namespace

OrlekSpriteView::OrlekSpriteView(std::shared_ptr<const OrlekArt> art, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), art_(std::move(art)), feedback_(scheduler) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setAttribute(Qt::WA_TranslucentBackground);
    const std::weak_ptr<bool> alive = alive_;
    feedback_.onChange = [this, alive] {
        if (!alive.lock()) return;
        redraw();
        if (onPointerRegionChanged) onPointerRegionChanged();
    };
    setAccessibleName(accessibilityLabel());
}

OrlekSpriteView::~OrlekSpriteView() { alive_.reset(); }

void OrlekSpriteView::setWindow(PanelWindow* window) {
    window_ = window;
    updateInputRegion();
}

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

void OrlekSpriteView::setOnClick(std::function<void()> onClick) {
    onClick_ = std::move(onClick);
    setAccessibleName(accessibilityLabel());
    setAccessibleDescription(accessibilityHelp());
}

QString OrlekSpriteView::accessibilityLabel() const {
    return onClick_ ? QStringLiteral("Intern Orlek, assistant, open quick actions") : QStringLiteral("Intern Orlek");
}

QString OrlekSpriteView::accessibilityHelp() const {
    if (!onClick_) return {};
    return QStringLiteral("Click for actions. Choose Talk to listen. Right-click to swap character. Drag to move; "
                          "scroll to resize.");
}

bool OrlekSpriteView::accessibilityPerformPress() {
    if (onClick_) {
        const auto click = onClick_;
        click();
    }
    return true;
}

Rect OrlekSpriteView::artRect() const {
    return ArtPixelGrid::intern().rect(bounds().insetBy(DesktopLayout::panelBorder, DesktopLayout::panelBorder),
                                       renderingScale_, continuousSize_);
}

Rect OrlekSpriteView::alignedArtRect() const {
    const Rect fitted = artRect();
    std::optional<Point> onScreen;
    if (window_ != nullptr) {
        const Point origin = window_->frame().origin;
        onScreen = Point{origin.x + fitted.minX(), origin.y + fitted.minY()};
    }
    return PixelArtwork::aligned(fitted, onScreen, renderingScale_);
}

double OrlekSpriteView::unit() const { return artRect().height() / ArtPixelGrid::intern().canvas.height; }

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
    const auto fraction = feedback_.artPoint(point, alignedArtRect(), unit(), bob_);
    return fraction && orlek::hitsArt(*mask, *fraction);
}

void OrlekSpriteView::shiftWindowStart(double dx, double dy) {
    if (!windowStart_) return;
    windowStart_->x += dx;
    windowStart_->y += dy;
}

QRectF OrlekSpriteView::toWidget(const Rect& rect) const {
    return QRectF(rect.minX(), height() - rect.maxY(), rect.width(), rect.height());
}

void OrlekSpriteView::draw(QPainter& painter) const {
    const QImage* image = art_->image(pose_);
    if (image == nullptr) {
        painter.fillRect(toWidget(bounds().insetBy(20, 20)), OrlekArt::accent());
        return;
    }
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
    if (window_ == nullptr || width() <= 0 || height() <= 0) return;
    const double scale = ArtPixelGrid::sanitizedScale(window_->backingScaleFactor());
    const int columns = static_cast<int>(std::lround(width() * scale));
    const int rows = static_cast<int>(std::lround(height() * scale));
    QImage image(columns, rows, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        draw(painter);
    }
    window_->setInputRegion(QtPanelWindow::alphaMap(image));
}

void OrlekSpriteView::mousePressEvent(QMouseEvent* event) {
    const Point point{event->position().x(), height() - event->position().y()};
    if (!hits(point)) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        leftPress(ScreenCoordinates::toGlobal(event->globalPosition()));
        return;
    }
    if (event->button() == Qt::RightButton) {
        // Without a provider the right click is taken and does nothing.
        if (menuProvider) {
            menu_ = menuProvider();
            if (menu_) menu_->popup(event->globalPosition().toPoint());
        }
        return;
    }
    event->ignore();
}

void OrlekSpriteView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) leftDrag(ScreenCoordinates::toGlobal(event->globalPosition()));
}

void OrlekSpriteView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) leftRelease();
}

void OrlekSpriteView::leftPress(Point screen) {
    dragStart_ = screen;
    windowStart_ = window_ != nullptr ? std::optional<Point>(window_->frame().origin) : std::nullopt;
    dragged_ = false;
    feedback_.press();
}

void OrlekSpriteView::leftDrag(Point p) {
    if (!dragStart_ || !windowStart_ || window_ == nullptr) return;
    const Point s = *dragStart_;
    if (!dragged_) {
        if (std::abs(p.x - s.x) + std::abs(p.y - s.y) <= dragThreshold) return;
        dragged_ = true;
        feedback_.pickUp();
    }
    const double scale = window_->backingScaleFactor();
    const double step = std::isfinite(scale) ? 1 / std::max(scale, 1.0) : 1;
    const Rect frame = window_->frame();
    window_->setFrame(Rect(ArtPixelGrid::snap(windowStart_->x + p.x - s.x, step),
                           ArtPixelGrid::snap(windowStart_->y + p.y - s.y, step), frame.width(), frame.height()));
    if (onMoved) onMoved();
}

void OrlekSpriteView::leftRelease() {
    dragStart_.reset();
    windowStart_.reset();
    const bool dragged = dragged_;
    if (dragged) {
        feedback_.drop();
        if (onMoved) onMoved();
    } else {
        feedback_.press();
        if (onClick_) {
            const auto click = onClick_;
            click();
        }
    }
    dragged_ = false;
}

void OrlekSpriteView::scroll(double deltaY, bool precise) {
    if (onResize) onResize(1 + deltaY * (precise ? 0.004 : 0.04));
}

void OrlekSpriteView::magnify(double magnification) {
    if (onResize) onResize(1 + magnification);
}

void OrlekSpriteView::wheelEvent(QWheelEvent* event) {
    if (!onResize) {
        event->ignore();
        return;
    }
    // Trackpads scroll in pixels, wheels in notches of 120.
    if (!event->pixelDelta().isNull())
        scroll(event->pixelDelta().y(), true);
    else
        scroll(event->angleDelta().y() / 120.0, false);
}

bool OrlekSpriteView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && onResize) {
            magnify(gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

OrlekBadgeView::OrlekBadgeView(QFont font, QWidget* parent) : QWidget(parent), font_(std::move(font)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Size OrlekBadgeView::pillSize() const {
    const QFontMetricsF metrics(font_);
    return Size{std::ceil(metrics.horizontalAdvance(text_)) + 22, std::ceil(metrics.height()) + 10};
}

void OrlekBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 5, 5);
    painter.fillPath(pill, OrlekArt::frame());
    painter.setPen(QPen(OrlekArt::inset(), 2));
    painter.drawPath(pill);
    painter.setFont(font_);
    painter.setPen(OrlekArt::paper());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

} // namespace quillabode
