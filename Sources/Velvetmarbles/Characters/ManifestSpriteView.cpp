#include "Characters/ManifestSpriteView.hpp"

#include "Characters/ArtImage.hpp"
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/ManifestCharacterRules.hpp"
#include "Characters/PixelArtwork.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

namespace quillabode {

namespace {

/// A press that moves this far (Manhattan distance) or less stays a click.
constexpr double dragThreshold = 4;

/// The view as a button: its name, role and help, its value, and the press action.
class ManifestSpriteAccessible final : public QAccessibleWidget {
public:
    explicit ManifestSpriteAccessible(ManifestSpriteView* view) : QAccessibleWidget(view, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return view()->accessibilityValue();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && view()->onClick) view()->onClick();
    }

private:
    ManifestSpriteView* view() const { return static_cast<ManifestSpriteView*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<ManifestSpriteView*>(object)) return new ManifestSpriteAccessible(view);
    return nullptr;
}

void installAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

/// What a dropped link delivers: a file's name, a space and its address; any other link its address.
std::string droppedLink(const QUrl& url) {
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    if (!url.isLocalFile()) return address;
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return QFileInfo(path).fileName().toStdString() + " " + address;
}

} // namespace

ManifestSpriteView::ManifestSpriteView(std::shared_ptr<const ManifestCharacter> pack, Scheduler& scheduler)
    : pack_(std::move(pack)), layout_(pack_->layout(320, 2, false)), feedback_(scheduler) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    installAccessibleFactory();
    const auto& manifest = pack_->manifest();
    setAccessibleName(QString::fromStdString(manifest.name + ", " + manifest.role + ", open quick actions"));
    setAccessibleDescription("Click for actions. Drag to move. Scroll or pinch to resize.");
    feedback_.onChange = [this] {
        update();
        if (onPointerRegionChanged) onPointerRegionChanged();
    };
}

ManifestSpriteView::~ManifestSpriteView() { feedback_.onChange = nullptr; }

void ManifestSpriteView::setLayout(const ManifestCharacterLayout& layout) {
    layout_ = layout;
    update();
}

void ManifestSpriteView::setPose(const std::string& pose) {
    if (pose == pose_) return;
    pose_ = pose;
    update();
}

void ManifestSpriteView::setOnDropText(std::function<void(const std::string&)> callback) {
    onDropText_ = std::move(callback);
    // Registered for strings, links and file links while there is someone to take them.
    setAcceptDrops(static_cast<bool>(onDropText_));
}

void ManifestSpriteView::setAccessibilityValue(const std::string& value) {
    const QString text = QString::fromStdString(value);
    if (text == accessibilityValue_) return;
    accessibilityValue_ = text;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, text);
        QAccessible::updateAccessibility(&event);
    }
}

Rect ManifestSpriteView::alignedArtwork() const {
    std::optional<Point> onScreen;
    double scale = renderingScale;
    if (window_) {
        const Rect frame = window_->frame();
        onScreen = Point{frame.minX() + layout_.artwork.minX(), frame.minY() + layout_.artwork.minY()};
        scale = window_->backingScaleFactor();
    }
    return PixelArtwork::aligned(layout_.artwork, onScreen, scale);
}

std::optional<Point> ManifestSpriteView::artPoint(Point viewPoint) const {
    return feedback_.artPoint(viewPoint, alignedArtwork(), layout_.unit, 0);
}

bool ManifestSpriteView::hitsArt(Point viewPoint) const {
    const auto point = artPoint(viewPoint);
    return point && pack_->opaque(pose_, *point);
}

Point ManifestSpriteView::viewPoint(const QPointF& widgetPoint) const {
    return {widgetPoint.x(), height() - widgetPoint.y()};
}

QRectF ManifestSpriteView::toWidget(const Rect& rect) const {
    return QRectF(rect.minX(), height() - rect.maxY(), rect.width(), rect.height());
}

const QImage* ManifestSpriteView::poseImage() const {
    // Converted on first use: a pack that never comes on screen keeps only its own pictures.
    if (const auto known = images_.find(pose_); known != images_.end()) return &known->second;
    const auto& pictures = pack_->images();
    const auto picture = pictures.find(pose_);
    if (picture == pictures.end()) return nullptr;
    return &images_.emplace(pose_, drawableImage(picture->second)).first->second;
}

void ManifestSpriteView::draw(QPainter& painter, bool overlay) const {
    const QImage* image = poseImage();
    if (image == nullptr) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    feedback_.draw(alignedArtwork(), layout_.unit, 0, [&](const Rect& figure, const std::optional<Rect>& clip) {
        painter.save();
        if (clip) painter.setClipRect(toWidget(*clip));
        const QRectF target = toWidget(figure);
        painter.drawImage(target, *image);
        if (overlay && drawOverlay) drawOverlay(painter, target, layout_.unit);
        painter.restore();
    });
}

QImage ManifestSpriteView::renderArt(double scale) const {
    const QSize size(std::max(1, static_cast<int>(std::ceil(width() * scale))),
                     std::max(1, static_cast<int>(std::ceil(height() * scale))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter, false);
    return image;
}

void ManifestSpriteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, true);
}

void ManifestSpriteView::pointerRegionChanged() {
    if (onPointerRegionChanged) onPointerRegionChanged();
}

void ManifestSpriteView::mousePressEvent(QMouseEvent* event) {
    // Transparent pixels belong to whatever lies below.
    if (!hitsArt(viewPoint(event->position()))) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::RightButton) {
        rightMouseDown(event->globalPosition());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    dragOrigin = ScreenCoordinates::toGlobal(event->globalPosition());
    leftMouseDown();
}

void ManifestSpriteView::leftMouseDown() {
    initialOrigin.reset();
    if (window_) initialOrigin = window_->frame().origin;
    dragging = false;
    feedback_.press();
}

void ManifestSpriteView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragOrigin || !initialOrigin) return;
    const Point pointer = ScreenCoordinates::toGlobal(event->globalPosition());
    const double dx = pointer.x - dragOrigin->x;
    const double dy = pointer.y - dragOrigin->y;
    if (!dragging) {
        if (std::abs(dx) + std::abs(dy) <= dragThreshold) return;
        dragging = true;
        feedback_.pickUp();
    }
    if (window_) {
        const double scale = window_->backingScaleFactor();
        const double step = std::isfinite(scale) ? 1 / std::max(scale, 1.0) : 1;
        const Rect frame = window_->frame();
        window_->setFrame(Rect(ArtPixelGrid::snap(initialOrigin->x + dx, step),
                               ArtPixelGrid::snap(initialOrigin->y + dy, step), frame.width(), frame.height()));
    }
    if (onMoved) onMoved();
}

void ManifestSpriteView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragOrigin) return;
    const bool wasDrag = dragging;
    dragging = false;
    dragOrigin.reset();
    initialOrigin.reset();
    if (wasDrag) {
        feedback_.drop();
        if (onMoved) onMoved();
    } else {
        feedback_.press();
        if (onClick) onClick();
    }
}

void ManifestSpriteView::rightMouseDown(const QPointF& globalPosition) {
    if (!menuProvider) return;
    std::unique_ptr<QMenu> menu = menuProvider();
    if (!menu) return;
    QMenu* shown = menu.release();
    // Hiding comes before the chosen item runs; the menu goes once that is done.
    QObject::connect(shown, &QMenu::aboutToHide, shown, &QObject::deleteLater);
    shown->popup(globalPosition.toPoint());
}

void ManifestSpriteView::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (!onResize) return;
    const bool precise = !event->pixelDelta().isNull();
    const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    if (delta != 0) onResize(ManifestCharacterRules::scrollResize(delta, precise));
}

bool ManifestSpriteView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            if (onResize) onResize(ManifestCharacterRules::pinchResize(gesture->value()));
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ManifestSpriteView::dragEnterEvent(QDragEnterEvent* event) {
    if (!onDropText_) {
        event->ignore();
        return;
    }
    feedback_.pickUp();
    update();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ManifestSpriteView::dragLeaveEvent(QDragLeaveEvent*) {
    feedback_.drop();
    update();
}

void ManifestSpriteView::dropEvent(QDropEvent* event) {
    feedback_.drop();
    update();
    const QMimeData* mime = event->mimeData();
    if (mime == nullptr || !onDropText_) {
        event->ignore();
        return;
    }
    const auto deliver = onDropText_;
    const QList<QUrl> urls = mime->urls();
    if (!urls.isEmpty()) {
        for (qsizetype i = 0; i < urls.size() && i < static_cast<qsizetype>(ManifestCharacterRules::droppedLinkLimit);
             ++i)
            deliver(droppedLink(urls[i]));
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    if (!mime->hasText()) {
        event->ignore();
        return;
    }
    for (const auto& line : ManifestCharacterRules::droppedLines(mime->text().toStdString()))
        deliver(line);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace quillabode
