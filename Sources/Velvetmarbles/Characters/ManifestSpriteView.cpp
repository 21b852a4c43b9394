/*
 * Draws a pack character's current pose as pixel art in its panel and turns mouse, menu,
 * accessibility and drop input into the owner's callbacks. Painting, hit testing and the rendered
 * input shape share one aligned rectangle and one feedback deformation, so what is seen and what
 * can be clicked stay in step. Events go to the pointer handler first and to Qt's own dispatch
 * only if it declines them. Layout and feedback use y up, so rectangles are flipped just before
 * painting.
 */
#include "Characters/ManifestSpriteView.hpp"

#include "Characters/ArtImage.hpp"
#include "Characters/ManifestCharacterRules.hpp"
#include "Characters/PixelArtwork.hpp"
#include "Platform/PanelWindow.hpp"

#include <QAccessible>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <cmath>

namespace quillabode {

namespace {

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

// The layout is read from pack_, not from the parameter, which has been moved from by then; this
// relies on pack_ being declared before layout_.
ManifestSpriteView::ManifestSpriteView(std::shared_ptr<const ManifestCharacter> pack, Scheduler& scheduler)
    : pack_(std::move(pack)), layout_(pack_->layout(320, 2, false)), feedback_(scheduler), pointer_(*this, &feedback_) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    AccessibleArt::describe();
    const auto& manifest = pack_->manifest();
    setAccessibleName(QString::fromStdString(manifest.name + ", " + manifest.role + ", open quick actions"));
    setAccessibleDescription("Click for actions. Drag to move. Scroll or pinch to resize.");
    // A deformation changes which points hit the art, so the owner hears of it along with the
    // repaint.
    feedback_.onChange = [this] {
        update();
        if (onPointerRegionChanged) onPointerRegionChanged();
    };
    pointer_.hits = [this](Point point) { return hitsArt(point); };
    pointer_.onClick = [this] {
        if (onClick) onClick();
    };
    pointer_.onRightPress = [this](const QPointF& at) { rightMouseDown(at); };
    pointer_.onMoved = [this](Point) {
        if (onMoved) onMoved();
    };
    pointer_.onScroll = [this](double delta, bool precise) {
        if (onResize) onResize(ManifestCharacterRules::scrollResize(delta, precise));
    };
    pointer_.onMagnify = [this](double magnification) {
        if (onResize) onResize(ManifestCharacterRules::pinchResize(magnification));
    };
}

// A null window makes alignedArtwork() fall back to renderingScale.
void ManifestSpriteView::setWindow(PanelWindow* window) {
    window_ = window;
    pointer_.setWindow(window);
}

// Cut first, so that a change reported while the members are torn down cannot call into a
// half-destroyed view.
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
    // Stored before the event goes out, so a client that asks in response already reads the new
    // text.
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
        // Whole pixels are counted on the screen, not in the view: with the frame at 100.25 and
        // the art at 10, a scale of 2 puts its edge at device pixel 220.5.
        onScreen = Point{frame.minX() + layout().artwork.minX(), frame.minY() + layout().artwork.minY()};
        scale = window_->backingScaleFactor();
    }
    return PixelArtwork::aligned(layout().artwork, onScreen, scale);
}

std::optional<Point> ManifestSpriteView::artPoint(Point viewPoint) const {
    // Takes the same rectangle, unit and last argument as draw(), or clicks would miss the figure
    // as drawn.
    return feedback_.artPoint(viewPoint, alignedArtwork(), layout().unit, 0);
}

bool ManifestSpriteView::hitsArt(Point viewPoint) const {
    const auto point = artPoint(viewPoint);
    return point && pack_->opaque(pose_, *point);
}

Point ManifestSpriteView::viewPoint(const QPointF& widgetPoint) const {
    return {widgetPoint.x(), height() - widgetPoint.y()};
}

QRectF ManifestSpriteView::toWidget(const Rect& rect) const {
    // The upper edge is maxY when y points up: in a view 320 high, a rectangle from 10 to 110 is
    // painted from 210 to 310.
    return QRectF(rect.minX(), height() - rect.maxY(), rect.width(), rect.height());
}

const QImage* ManifestSpriteView::poseImage() const {
    // Converted on first use: a pack that never comes on screen keeps only its own pictures.
    if (const auto known = images_.find(pose_); known != images_.end()) return &known->second;
    const auto& pictures = pack_->images();
    const auto picture = pictures.find(pose_);
    if (picture == pictures.end()) return nullptr;
    // The pointer stays valid as more poses are added, because a std::map does not move its
    // elements.
    return &images_.emplace(pose_, drawableImage(picture->second)).first->second;
}

void ManifestSpriteView::draw(QPainter& painter, bool overlay) const {
    const QImage* image = poseImage();
    if (image == nullptr) return;
    // Smoothing would blur the edges of the enlarged art pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    feedback_.draw(alignedArtwork(), layout().unit, 0, [&](const Rect& figure, const std::optional<Rect>& clip) {
        painter.save();
        if (clip) painter.setClipRect(toWidget(*clip));
        const QRectF target = toWidget(figure);
        painter.drawImage(target, *image);
        if (overlay && drawOverlay) drawOverlay(painter, target, layout().unit);
        painter.restore();
    });
}

QImage ManifestSpriteView::renderArt(double scale) const {
    // Rounded up so a partial last pixel is covered: 101 points at 1.5 make 152 pixels. At least
    // 1, because a painter cannot open on an empty image.
    const QSize size(std::max(1, static_cast<int>(std::ceil(width() * scale))),
                     std::max(1, static_cast<int>(std::ceil(height() * scale))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The overlay is left out, so it adds nothing to the input shape.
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

void ManifestSpriteView::rightMouseDown(const QPointF& globalPosition) {
    if (!menuProvider) return;
    std::unique_ptr<QMenu> menu = menuProvider();
    if (!menu) return;
    // popup() returns while the menu is still open, so the unique_ptr must let go of it here.
    QMenu* shown = menu.release();
    // Hiding comes before the chosen item runs; the menu goes once that is done.
    QObject::connect(shown, &QMenu::aboutToHide, shown, &QObject::deleteLater);
    shown->popup(globalPosition.toPoint());
}

bool ManifestSpriteView::accessibilityPerformPress() {
    if (onClick) onClick();
    return true;
}

bool ManifestSpriteView::event(QEvent* event) { return pointer_.handle(*event) || QWidget::event(event); }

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
    // Qt sends a drop instead of a leave, so the pick-up ends here too, ahead of the early
    // returns.
    feedback_.drop();
    update();
    const QMimeData* mime = event->mimeData();
    if (mime == nullptr || !onDropText_) {
        event->ignore();
        return;
    }
    // A copy, so the callback survives if a delivery replaces onDropText_.
    const auto deliver = onDropText_;
    const QList<QUrl> urls = mime->urls();
    // Links win over text when a drop offers both; those past the limit are skipped and the drop
    // is still accepted.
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
