#include "Characters/PixelSpriteView.hpp"

#include "Characters/ArtImage.hpp"

#include "Characters/ArtPixelGrid.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/PixelArtwork.hpp"
#include "Characters/SevenSegmentDisplay.hpp"
#include "Focus/ZozedTimerPresentation.hpp"
#include "Foundation/Clock.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/ReduceMotion.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <array>
#include <cmath>

namespace quillabode {

namespace {

/// A press becomes a drag after more than this much movement (Manhattan, points).
constexpr double dragThreshold = 4;
/// Horizontal hit-test tolerance on each side of the art's opaque pixels, in points.
constexpr double hitTolerance = 2;
constexpr double lightFrameInterval = 1.0 / 30;

std::string resourceName(const Companion& companion) {
    const std::string& id = companion.rawValue();
    if (id == "zozed") return "zozed";
    if (id == "zavo") return "cat";
    if (id == "vida") return "meditation";
    if (id == "intern-orlek") return "intern";
    const auto& poses = companion.manifest().poses;
    const auto idle = poses.find("idle");
    std::string name = idle == poses.end() ? std::string() : idle->second;
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
    return name;
}

QColor colorOf(const ZozedLight::Color& color, double opacity) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(opacity));
}

/// What assistive technologies see of the view: a button while it can be clicked, else a picture.
class PixelSpriteAccessible final : public QAccessibleWidget {
public:
    explicit PixelSpriteAccessible(PixelSpriteView* view)
        : QAccessibleWidget(view, view->isAccessibilityButton() ? QAccessible::Button : QAccessible::Graphic) {}

    QAccessible::Role role() const override {
        return view()->isAccessibilityButton() ? QAccessible::Button : QAccessible::Graphic;
    }
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name: return view()->accessibilityLabel();
        case QAccessible::Description:
        case QAccessible::Help: return view()->accessibilityHelp();
        case QAccessible::Value: return view()->accessibilityValue();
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
    PixelSpriteView* view() const { return static_cast<PixelSpriteView*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<PixelSpriteView*>(object)) return new PixelSpriteAccessible(view);
    return nullptr;
}

} // namespace

PixelSpriteView::PixelSpriteView(const Clock& clock, Scheduler& scheduler, ReduceMotion& systemReduceMotion,
                                 std::optional<std::filesystem::path> resources, QWidget* parent)
    : QWidget(parent), clock_(clock), scheduler_(scheduler), systemReduceMotion_(systemReduceMotion),
      resources_(std::move(resources)), companion_(Companion::signal()), feedback_(scheduler),
      pauseStarted_(clock.now()) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;

    setAttribute(Qt::WA_TranslucentBackground);
    loadArtwork();
    updateAccessibility();
    const std::weak_ptr<bool> alive = alive_;
    feedback_.onChange = [this, alive] {
        if (!alive.lock()) return;
        redraw();
        updateInputRegion();
        if (onPointerRegionChanged) onPointerRegionChanged();
    };
    feedback_.reducedMotion = [this, alive] { return !alive.lock() || reducedMotion_ || systemReduced(); };
    motionObserver_ = systemReduceMotion_.addObserver([this, alive] {
        if (alive.lock()) motionChanged();
    });
}

PixelSpriteView::~PixelSpriteView() {
    lightTimer_.cancel();
    systemReduceMotion_.removeObserver(motionObserver_);
    alive_.reset();
}

// Properties.

void PixelSpriteView::setWindow(PanelWindow* window) {
    if (window == window_) return;
    window_ = window;
    inputShapeKey_.reset();
    updateInputRegion();
}

void PixelSpriteView::setCompanion(const Companion& companion) {
    if (companion == companion_) return;
    companion_ = companion;
    loadArtwork();
    redraw();
    updateInputRegion();
    updateAccessibility();
}

void PixelSpriteView::setMirrored(bool mirrored) {
    if (mirrored == mirrored_) return;
    mirrored_ = mirrored;
    redraw();
    updateInputRegion();
}

void PixelSpriteView::setBadge(const std::string& badge) {
    if (badge == badge_) return;
    badge_ = badge;
    redraw();
    updateAccessibility();
}

void PixelSpriteView::setStateDescription(const std::string& description) {
    if (description == stateDescription_) return;
    stateDescription_ = description;
    updateAccessibility();
}

void PixelSpriteView::setRenderingScale(double scale) {
    if (scale == renderingScale_) return;
    renderingScale_ = scale;
    redraw();
    updateInputRegion();
}

void PixelSpriteView::setReducedMotion(bool reduced) {
    if (reduced == reducedMotion_) return;
    reducedMotion_ = reduced;
    motionChanged();
}

void PixelSpriteView::setMotionEnabled(bool enabled) {
    motionEnabled_ = enabled;
    if (!enabled) {
        feedback_.reset();
        transitionStarted_.reset();
        completionStarted_.reset();
    }
    updateLightTimer();
}

void PixelSpriteView::setTutorialLens(std::optional<int> lens) {
    tutorialLens_ = lens;
    redraw();
}

void PixelSpriteView::shiftInitialOrigin(double dx, double dy) {
    if (!initialOrigin_) return;
    initialOrigin_->x += dx;
    initialOrigin_->y += dy;
}

void PixelSpriteView::setOnClick(std::function<void()> onClick) {
    onClick_ = std::move(onClick);
    updateAccessibility();
}

// Timer state and animation.

ZozedLight::Lamp PixelSpriteView::light() const {
    if (tutorialLens_) {
        if (*tutorialLens_ == 0) return ZozedLight::Lamp::red;
        if (*tutorialLens_ == 1) return ZozedLight::Lamp::amber;
        return ZozedLight::Lamp::green;
    }
    switch (ZozedTimerPresentation(phase_, timerStatus_, std::nullopt).light) {
    case ZozedTimerPresentation::Light::red: return ZozedLight::Lamp::red;
    case ZozedTimerPresentation::Light::amber: return ZozedLight::Lamp::amber;
    case ZozedTimerPresentation::Light::green: break;
    }
    return ZozedLight::Lamp::green;
}

double PixelSpriteView::lightStrength() const {
    return ZozedLight::strength(clock_.now(), completionStarted_, transitionStarted_,
                                timerStatus_ == TimerStatus::paused, pauseStarted_, reducedMotion_ || systemReduced());
}

bool PixelSpriteView::motionAllowed() const { return motionEnabled_ && !reducedMotion_ && !systemReduced(); }

bool PixelSpriteView::systemReduced() const { return systemReduceMotion_.isOn(); }

void PixelSpriteView::updateTimer(TimerPhase phase, TimerStatus status) {
    const ZozedLight::Lamp before = light();
    const bool phaseChanged = phase != phase_;
    const TimerStatus oldStatus = timerStatus_;
    phase_ = phase;
    timerStatus_ = status;
    if (phaseChanged || status != oldStatus) redraw();
    if (status == TimerStatus::paused && oldStatus != TimerStatus::paused) pauseStarted_ = clock_.now();
    if (status == TimerStatus::running) {
        if (motionAllowed() && (phaseChanged || light() != before)) transitionStarted_ = clock_.now();
    } else {
        transitionStarted_.reset();
    }
    updateLightTimer();
}

void PixelSpriteView::flashCompletion() {
    if (!motionAllowed()) return;
    transitionStarted_.reset();
    completionStarted_ = clock_.now();
    updateLightTimer();
    redraw();
}

void PixelSpriteView::motionChanged() {
    if (reducedMotion_ || systemReduced()) {
        feedback_.reset();
        transitionStarted_.reset();
        completionStarted_.reset();
    }
    updateLightTimer();
    redraw();
}

void PixelSpriteView::updateLightTimer() {
    const bool needed = motionAllowed() && (timerStatus_ == TimerStatus::paused || transitionStarted_.has_value() ||
                                            completionStarted_.has_value());
    if (!needed) {
        lightTimer_.cancel();
        return;
    }
    if (lightTimer_.isActive()) return;
    const std::weak_ptr<bool> alive = alive_;
    lightTimer_ = scheduler_.every(
        lightFrameInterval,
        [this, alive] {
            if (alive.lock()) lightTick();
        },
        TimerPrecision::precise);
}

void PixelSpriteView::lightTick() {
    const Date now = clock_.now();
    if (transitionStarted_ && now - *transitionStarted_ >= ZozedLight::blinkDuration) transitionStarted_.reset();
    if (completionStarted_ && now - *completionStarted_ >= ZozedLight::dipDuration) completionStarted_.reset();
    redraw();
    updateLightTimer();
}

void PixelSpriteView::resetFeedback() { feedback_.reset(); }

// Geometry and hit testing.

Rect PixelSpriteView::artRect() const {
    const Rect fitted = artwork_->grid().rect(bounds().insetBy(DesktopLayout::panelBorder, DesktopLayout::panelBorder),
                                              renderingScale_, continuousSize_);
    std::optional<Point> onScreen;
    if (window_ != nullptr) {
        const Point origin = window_->frame().origin;
        onScreen = Point{origin.x + fitted.minX(), origin.y + fitted.minY()};
    }
    return PixelArtwork::aligned(fitted, onScreen, renderingScale_);
}

double PixelSpriteView::unit() const {
    const double rows = artwork_->grid().canvas.height;
    return rows > 0 ? artRect().height() / rows : 0;
}

bool PixelSpriteView::containsArt(Point point) const {
    // Without its picture the light is invisible, and an invisible figure must not swallow clicks.
    if (!artwork_->image()) return false;
    const Rect art = artRect();
    if (!(art.width() > 0) || !(art.height() > 0)) return false;
    const auto normalized = feedback_.artPoint(point, art, unit(), 0);
    if (!normalized) return false;
    const double x = mirrored_ ? 1 - normalized->x : normalized->x;
    const double y = normalized->y;
    const bool outline = isFocusLight();
    const double tolerance = hitTolerance / art.width();
    return artwork_->opaque(x, y, outline) || artwork_->opaque(x + tolerance, y, outline) ||
           artwork_->opaque(x - tolerance, y, outline);
}

// Drawing.

QRectF PixelSpriteView::toWidget(const Rect& rect) const {
    return QRectF(rect.minX(), height() - rect.maxY(), rect.width(), rect.height());
}

void PixelSpriteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter);
}

void PixelSpriteView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateInputRegion();
}

std::shared_ptr<const AlphaMap> PixelSpriteView::inputMap(double scale) const {
    const double s = ArtPixelGrid::sanitizedScale(scale);
    const int columns = static_cast<int>(std::lround(width() * s));
    const int rows = static_cast<int>(std::lround(height() * s));
    if (columns <= 0 || rows <= 0) return std::make_shared<AlphaMap>(0, 0, s, std::vector<std::uint8_t>{});
    QImage image(columns, rows, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        draw(painter);
    }
    // The hit test forgives 2 points on either side of the art, so the shape does too.
    const int reach = static_cast<int>(std::ceil(hitTolerance * s));
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    std::vector<int> opaqueUpTo(static_cast<std::size_t>(columns) + 1);
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Prefix counts of opaque pixels, so each pixel asks its neighbourhood in constant time.
        for (int x = 0; x < columns; ++x)
            opaqueUpTo[static_cast<std::size_t>(x) + 1] =
                opaqueUpTo[static_cast<std::size_t>(x)] + (qAlpha(line[x]) > AlphaMap::opaqueThreshold ? 1 : 0);
        if (opaqueUpTo[static_cast<std::size_t>(columns)] == 0) continue;
        std::uint8_t* out = alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(columns);
        for (int x = 0; x < columns; ++x) {
            const int from = std::max(0, x - reach);
            const int to = std::min(columns, x + reach + 1);
            if (opaqueUpTo[static_cast<std::size_t>(to)] > opaqueUpTo[static_cast<std::size_t>(from)]) out[x] = 255;
        }
    }
    return std::make_shared<AlphaMap>(columns, rows, s, std::move(alpha));
}

void PixelSpriteView::updateInputRegion() {
    if (window_ == nullptr) return;
    const double scale = ArtPixelGrid::sanitizedScale(window_->backingScaleFactor());
    InputShapeKey key{artRect(),
                      Size{static_cast<double>(width()), static_cast<double>(height())},
                      feedback_.squash(),
                      feedback_.lift(),
                      mirrored_,
                      scale,
                      companion_.rawValue()};
    if (inputShapeKey_ == key) return;
    inputShapeKey_ = std::move(key);
    window_->setInputRegion(inputMap(scale));
}

void PixelSpriteView::draw(QPainter& painter) const {
    if (image_.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const Rect art = artRect();
    feedback_.draw(art, unit(), 0,
                   [&](const Rect& figure, const std::optional<Rect>& clip) { drawBody(painter, figure, clip); });
    painter.restore();
}

void PixelSpriteView::drawBody(QPainter& painter, const Rect& figure, const std::optional<Rect>& clip) const {
    painter.save();
    if (clip) painter.setClipRect(toWidget(*clip), Qt::IntersectClip);
    const bool focusLight = isFocusLight();

    painter.save();
    const QRectF target = toWidget(figure);
    if (mirrored_) {
        painter.translate(target.left() + target.right(), 0);
        painter.scale(-1, 1);
    }
    if (focusLight && !outlineRing_.isNull()) {
        // A pale silhouette one art pixel out on every side, under the art.
        const double u = figure.height() / artwork_->grid().canvas.height;
        painter.drawImage(toWidget(figure.insetBy(-u, -u)), outlineRing_);
    }
    painter.drawImage(target, image_);
    if (focusLight) {
        const ZozedLight::Lamp lamp = light();
        const Point center = ZozedLight::lensCenter(figure, lamp);
        const double r = ZozedLight::lensRadius(figure);
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Screen);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorOf(ZozedLight::activeColor(lamp), lightStrength()));
        painter.drawEllipse(toWidget(Rect(center.x - r, center.y - r, 2 * r, 2 * r)));
        painter.restore();
    }
    painter.restore();

    if (focusLight) {
        // The badge reads the right way round on mirrored art; only its place follows the mirror.
        const Rect badge = ZozedLight::badgeRect(figure, mirrored_).insetBy(2, 2);
        const double opacity = timerStatus_ == TimerStatus::paused ? lightStrength() : 1.0;
        const QColor lit = colorOf(ZozedLight::activeColor(light()), opacity);
        const QColor unlit = QColor::fromRgbF(0.15f, 0.17f, 0.18f, 0.5f);
        const auto cells = SevenSegmentDisplay::layout(badge_, badge, renderingScale_);
        if (!cells.empty()) {
            painter.save();
            painter.setClipRect(toWidget(badge), Qt::IntersectClip);
            for (const auto& cell : cells)
                painter.fillRect(toWidget(cell.rect), cell.lit ? lit : unlit);
            painter.restore();
        }
    }
    painter.restore();
}

void PixelSpriteView::redraw() { update(); }

bool PixelSpriteView::isFocusLight() const { return companion_.rawValue() == Companion::signal().rawValue(); }

void PixelSpriteView::loadArtwork() {
    artwork_ = std::make_unique<SpriteArtwork>(resourceName(companion_), resources_);
    image_ = artwork_->image() ? drawableImage(*artwork_->image()) : QImage();
    const QImage outline = artwork_->lightOutline() ? drawableImage(*artwork_->lightOutline()) : QImage();
    outlineRing_ = QImage();
    if (!outline.isNull()) {
        // The outline laid at its eight offsets once, one art pixel larger on every side: a single image to
        // draw per frame. Over-compositing in the same order gives the same pixels as eight draws.
        outlineRing_ = QImage(outline.width() + 2, outline.height() + 2, QImage::Format_ARGB32_Premultiplied);
        outlineRing_.fill(Qt::transparent);
        QPainter ring(&outlineRing_);
        static constexpr std::array<std::array<int, 2>, 8> offsets{
            {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};
        // The offsets are y up; the image's rows run down.
        for (const auto& [dx, dy] : offsets)
            ring.drawImage(QPoint(1 + dx, 1 - dy), outline);
    }
}

// Mouse.

void PixelSpriteView::mousePressEvent(QMouseEvent* event) {
    const Point point{event->position().x(), height() - event->position().y()};
    // Beside the art the click is not ours.
    if (!containsArt(point)) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        if (!onClick_) {
            event->ignore();
            return;
        }
        leftPress(ScreenCoordinates::toGlobal(event->globalPosition()), point);
        return;
    }
    if (event->button() == Qt::RightButton && onMenu) {
        onMenu(ScreenCoordinates::toGlobal(event->globalPosition()));
        return;
    }
    event->ignore();
}

void PixelSpriteView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    leftDrag(ScreenCoordinates::toGlobal(event->globalPosition()));
}

void PixelSpriteView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) leftRelease();
}

void PixelSpriteView::leftPress(Point screenLocation, Point) {
    dragOrigin_ = screenLocation;
    initialOrigin_ = window_ != nullptr ? std::optional<Point>(window_->frame().origin) : std::nullopt;
    dragging_ = false;
    feedback_.press();
}

void PixelSpriteView::leftDrag(Point p) {
    if (!dragOrigin_ || !initialOrigin_) return;
    const Point origin = *dragOrigin_;
    if (!dragging_) {
        if (std::abs(p.x - origin.x) + std::abs(p.y - origin.y) <= dragThreshold) return;
        dragging_ = true;
        feedback_.pickUp();
    }
    if (window_ != nullptr) {
        const double step = 1 / ArtPixelGrid::sanitizedScale(window_->backingScaleFactor());
        const Rect frame = window_->frame();
        window_->setFrame(Rect(ArtPixelGrid::snap(initialOrigin_->x + p.x - origin.x, step),
                               ArtPixelGrid::snap(initialOrigin_->y + p.y - origin.y, step), frame.width(),
                               frame.height()));
    }
    if (onMoved) onMoved();
}

void PixelSpriteView::leftRelease() {
    if (!onClick_) return;
    const bool dragged = dragging_;
    dragging_ = false;
    dragOrigin_.reset();
    initialOrigin_.reset();
    if (dragged) {
        feedback_.drop();
        if (onMoved) onMoved();
    } else {
        feedback_.press();
        // The click may replace the callback; call a copy.
        const auto click = onClick_;
        click();
    }
}

void PixelSpriteView::wheelEvent(QWheelEvent* event) {
    if (!onResize) {
        event->ignore();
        return;
    }
    // Trackpads scroll in pixels, wheels in notches of 120.
    if (!event->pixelDelta().isNull())
        onResize(event->pixelDelta().y() * 0.8);
    else
        onResize(event->angleDelta().y() / 120.0 * 8);
}

bool PixelSpriteView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && onResize) {
            onResize(gesture->value() * 160);
            return true;
        }
    }
    return QWidget::event(event);
}

// Accessibility.

QString PixelSpriteView::accessibilityLabel() const {
    if (onClick_) return QStringLiteral("Zozed, focus light, open quick actions");
    return QString::fromStdString(companion_.manifest().name + " character");
}

QString PixelSpriteView::accessibilityHelp() const {
    if (onClick_)
        return QStringLiteral("Click to open quick actions. Drag to move. Scroll or pinch to resize. More actions "
                              "are in the tray menu.");
    return QString::fromStdString(companion_.manifest().role);
}

QString PixelSpriteView::accessibilityValue() const {
    return isFocusLight() ? QString::fromStdString(stateDescription_) : QString();
}

bool PixelSpriteView::accessibilityPerformPress() {
    if (!onClick_) return false;
    const auto click = onClick_;
    click();
    return true;
}

void PixelSpriteView::updateAccessibility() {
    setAccessibleName(accessibilityLabel());
    setAccessibleDescription(accessibilityHelp());
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent value(this, accessibilityValue());
    QAccessible::updateAccessibility(&value);
}

} // namespace quillabode
