/*
 * Paints a pixel-art character into a Qt widget and, for the focus light, lays a glowing lamp and
 * a seven-segment badge over it. A change of companion, mirroring or scale queues a repaint and
 * renews the panel's input shape, and inputMap() gets that shape by running the same draw() the
 * screen uses. Lamp and strength are not stored: light() and lightStrength() work them out at
 * paint time from the timer state, the clock and a few start times, while lightTimer_ just
 * repaints until updateLightTimer() finds nothing left to animate. Geometry stays y up in points
 * until toWidget() flips it for Qt. Deferred callbacks hold a weak copy of alive_ and do nothing
 * once it has expired.
 */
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
#include <QPainter>

#include <array>
#include <cmath>

namespace quillabode {

namespace {

/// Horizontal hit-test tolerance on each side of the art's opaque pixels, in points.
constexpr double hitTolerance = 2;
constexpr double lightFrameInterval = 1.0 / 30;

// Four ids have fixed artwork names; any other companion uses its idle pose's file name without
// the extension, so "fox.png" gives "fox". The suffix test is case-sensitive, and a manifest with
// no idle pose gives an empty name.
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

} // namespace

// The header declares feedback_ before pointer_, so it already exists when its address is passed
// here and is destroyed after pointer_. Keep that order.
PixelSpriteView::PixelSpriteView(const Clock& clock, Scheduler& scheduler, ReduceMotion& systemReduceMotion,
                                 std::optional<std::filesystem::path> resources, QWidget* parent)
    : QWidget(parent), clock_(clock), scheduler_(scheduler), systemReduceMotion_(systemReduceMotion),
      resources_(std::move(resources)), companion_(Companion::signal()), feedback_(scheduler),
      pauseStarted_(clock.now()), pointer_(*this, &feedback_) {
    AccessibleArt::describe();
    setAttribute(Qt::WA_TranslucentBackground);
    // artwork_ is null until this call, and artRect(), unit() and containsArt() dereference it
    // unchecked, so it must run before anything can ask for geometry.
    loadArtwork();
    updateAccessibility();
    const std::weak_ptr<bool> alive = alive_;
    feedback_.onChange = [this, alive] {
        if (!alive.lock()) return;
        redraw();
        updateInputRegion();
        if (onPointerRegionChanged) onPointerRegionChanged();
    };
    // A view that is gone answers "reduced". The token is tested first so that no member is read
    // after destruction.
    feedback_.reducedMotion = [this, alive] { return !alive.lock() || reducedMotion_ || systemReduced(); };
    motionObserver_ = systemReduceMotion_.addObserver([this, alive] {
        if (alive.lock()) motionChanged();
    });
    pointer_.needsClick = true;
    pointer_.hits = [this](Point point) { return containsArt(point); };
    pointer_.onRightPress = [this](const QPointF& at) {
        if (onMenu) onMenu(ScreenCoordinates::toGlobal(at));
    };
    pointer_.onMoved = [this](Point) {
        if (onMoved) onMoved();
    };
    // Trackpads scroll in pixels, wheels in notches.
    pointer_.onScroll = [this](double delta, bool precise) {
        // Both kinds of scrolling end up in points: 10 trackpad pixels ask for 8, and so does one
        // wheel notch.
        if (onResize) onResize(precise ? delta * 0.8 : delta * 8);
    };
    pointer_.onMagnify = [this](double magnification) {
        if (onResize) onResize(magnification * 160);
    };
}

PixelSpriteView::~PixelSpriteView() {
    lightTimer_.cancel();
    systemReduceMotion_.removeObserver(motionObserver_);
    // Dropping the token here, before the members are destroyed, turns any callback fired during
    // their teardown into a no-op.
    alive_.reset();
}

// Properties.

void PixelSpriteView::setWindow(PanelWindow* window) {
    if (window == window_) return;
    window_ = window;
    pointer_.setWindow(window);
    // The key describes a shape given to the previous panel. The new one has received none, so an
    // equal key must not make updateInputRegion() skip it.
    inputShapeKey_.reset();
    updateInputRegion();
}

void PixelSpriteView::setCompanion(const Companion& companion) {
    if (companion == companion_) return;
    companion_ = companion;
    // The artwork comes first because the repaint and the input shape below both read the new grid
    // and image.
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

// This text is only read out, never painted, so no repaint is needed.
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

// Disabling drops a blink or dip for good, so it does not resume halfway when motion returns. The
// paused pulse does come back, since it depends on timerStatus_ and pauseStarted_, which are kept.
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

void PixelSpriteView::setOnClick(std::function<void()> onClick) {
    pointer_.onClick = std::move(onClick);
    // Whether a click handler exists decides the label and help text, so setting or clearing it
    // must refresh them.
    updateAccessibility();
}

// Timer state and animation.

ZozedLight::Lamp PixelSpriteView::light() const {
    // A forced lens wins over the timer; any value other than 0 or 1 shows green.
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

// motionEnabled_ plays no part here: it stops the repainting timer, while the two reduce-motion
// settings change the strength itself.
double PixelSpriteView::lightStrength() const {
    return ZozedLight::strength(clock_.now(), completionStarted_, transitionStarted_,
                                timerStatus_ == TimerStatus::paused, pauseStarted_, reducedMotion_ || systemReduced());
}

bool PixelSpriteView::motionAllowed() const { return motionEnabled_ && !reducedMotion_ && !systemReduced(); }

bool PixelSpriteView::systemReduced() const { return systemReduceMotion_.isOn(); }

void PixelSpriteView::updateTimer(TimerPhase phase, TimerStatus status) {
    // Read before the fields below are overwritten, as light() depends on them. While the tutorial
    // forces a lens the lamp is the same before and after, so only a phase change can start a
    // blink.
    const ZozedLight::Lamp before = light();
    const bool phaseChanged = phase != phase_;
    const TimerStatus oldStatus = timerStatus_;
    phase_ = phase;
    timerStatus_ = status;
    if (phaseChanged || status != oldStatus) redraw();
    // Only entering the pause sets the start; repeated updates while paused would otherwise
    // restart the pulse each time.
    if (status == TimerStatus::paused && oldStatus != TimerStatus::paused) pauseStarted_ = clock_.now();
    if (status == TimerStatus::running) {
        if (motionAllowed() && (phaseChanged || light() != before)) transitionStarted_ = clock_.now();
    } else {
        transitionStarted_.reset();
    }
    updateLightTimer();
}

// The dip replaces a running blink. Its start must be set before updateLightTimer(), which reads
// it to decide whether to run.
void PixelSpriteView::flashCompletion() {
    if (!motionAllowed()) return;
    transitionStarted_.reset();
    completionStarted_ = clock_.now();
    updateLightTimer();
    redraw();
}

// Reducing motion ends running effects at once. Allowing it again revives just the paused pulse,
// through updateLightTimer(). The repaint is needed either way because the lamp's strength depends
// on the setting.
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
    // A pause needs frames for as long as it lasts; a blink or dip needs them only until
    // lightTick() clears its start.
    const bool needed = motionAllowed() && (timerStatus_ == TimerStatus::paused || transitionStarted_.has_value() ||
                                            completionStarted_.has_value());
    if (!needed) {
        lightTimer_.cancel();
        return;
    }
    // lightTick() comes through here on every frame, so a running timer is left alone rather than
    // replaced.
    if (lightTimer_.isActive()) return;
    const std::weak_ptr<bool> alive = alive_;
    lightTimer_ = scheduler_.every(
        lightFrameInterval,
        [this, alive] {
            if (alive.lock()) lightTick();
        },
        TimerPrecision::precise);
}

// Expired effects are cleared before the repaint is queued, so the last frame shows the settled
// light, and updateLightTimer() then stops the timer if nothing else animates.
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
    // The fitted rectangle is then aligned using the panel's origin, so moving the panel can shift
    // the art within the view. Without a panel there is no origin to align to.
    const Rect fitted = artwork_->grid().rect(bounds().insetBy(DesktopLayout::panelBorder, DesktopLayout::panelBorder),
                                              renderingScale_, continuousSize_);
    const auto origin = window_ != nullptr ? std::optional<Point>(window_->frame().origin) : std::nullopt;
    return PixelArtwork::alignedInWindow(fitted, origin, renderingScale_);
}

// Art 160 points high on a canvas of 32 rows gives 5 points per art pixel. An empty canvas gives 0
// instead of a division by zero.
double PixelSpriteView::unit() const {
    const double rows = artwork_->grid().canvas.height;
    return rows > 0 ? artRect().height() / rows : 0;
}

bool PixelSpriteView::containsArt(Point point) const {
    // Without its picture the light is invisible, and an invisible figure must not swallow clicks.
    if (!artwork_->image()) return false;
    const Rect art = artRect();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes;
    // the width is a divisor below.
    if (!(art.width() > 0) || !(art.height() > 0)) return false;
    const auto normalized = feedback_.artPoint(point, art, unit(), 0);
    if (!normalized) return false;
    // The opacity data is unmirrored, so on mirrored art a point at 0.25 looks up 0.75.
    const double x = mirrored_ ? 1 - normalized->x : normalized->x;
    const double y = normalized->y;
    const bool outline = isFocusLight();
    // The tolerance as a fraction of the art's width: 2 points on art 100 points wide is 0.02.
    // Only the point itself and the two places that far to either side are sampled.
    const double tolerance = hitTolerance / art.width();
    return artwork_->opaque(x, y, outline) || artwork_->opaque(x + tolerance, y, outline) ||
           artwork_->opaque(x - tolerance, y, outline);
}

// Drawing.

QRectF PixelSpriteView::toWidget(const Rect& rect) const {
    // The top edge comes from the rectangle's upper y: in a view 200 points high, y 30 to 80
    // becomes a top of 120 with a height of 50.
    return QRectF(rect.minX(), height() - rect.maxY(), rect.width(), rect.height());
}

void PixelSpriteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter);
}

void PixelSpriteView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The art is fitted to the bounds, so a new size can move its opaque pixels.
    updateInputRegion();
}

// Paints the view into an image, then widens each row's opaque pixels sideways. If no image
// results, the map is empty.
std::shared_ptr<const AlphaMap> PixelSpriteView::inputMap(double scale) const {
    const double s = ArtPixelGrid::sanitizedScale(scale);
    const QImage image = SpritePointer::drawnShape(*this, s, [this](QPainter& painter) { draw(painter); });
    if (image.isNull()) return std::make_shared<AlphaMap>(0, 0, s, std::vector<std::uint8_t>{});
    const int columns = image.width();
    const int rows = image.height();
    // The hit test forgives 2 points on either side of the art, so the shape does too.
    const int reach = static_cast<int>(std::ceil(hitTolerance * s));
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    // One entry more than there are columns: entry 0 stays 0, and the count in the half-open range
    // from..to is the difference of two entries. The buffer is rewritten for each row.
    std::vector<int> opaqueUpTo(static_cast<std::size_t>(columns) + 1);
    for (int y = 0; y < rows; ++y) {
        // Reading the row as QRgb requires drawnShape() to return a 32-bit ARGB image.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Prefix counts of opaque pixels, so each pixel asks its neighbourhood in constant time.
        for (int x = 0; x < columns; ++x)
            opaqueUpTo[static_cast<std::size_t>(x) + 1] =
                opaqueUpTo[static_cast<std::size_t>(x)] + (qAlpha(line[x]) > AlphaMap::opaqueThreshold ? 1 : 0);
        // A row without opaque pixels keeps the zeros the map was filled with.
        if (opaqueUpTo[static_cast<std::size_t>(columns)] == 0) continue;
        std::uint8_t* out = alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(columns);
        for (int x = 0; x < columns; ++x) {
            // The window is clamped to the row. With a reach of 3, column 10 looks at columns 7 to
            // 13, and column 1 at 0 to 4.
            const int from = std::max(0, x - reach);
            const int to = std::min(columns, x + reach + 1);
            if (opaqueUpTo[static_cast<std::size_t>(to)] > opaqueUpTo[static_cast<std::size_t>(from)]) out[x] = 255;
        }
    }
    return std::make_shared<AlphaMap>(columns, rows, s, std::move(alpha));
}

void PixelSpriteView::updateInputRegion() {
    // Drawing the shape costs as much as drawing the character, and sizing and placing it before it shows would
    // draw it several times: a hidden view has none until it shows.
    if (window_ == nullptr || !isVisible()) return;
    const double scale = ArtPixelGrid::sanitizedScale(window_->backingScaleFactor());
    // Holds what the shape is compared by; the rendering scale and panel position enter through
    // artRect(). Badge and lamp are left out, so a ticking badge does not cause the shape to be
    // drawn again. Anything new that alters the silhouette must be added here.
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
    // Smoothing and antialiasing stay off so that enlarged art pixels keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const Rect art = artRect();
    // feedback_ supplies the figure's rectangle and an optional clip, which is how press and lift
    // deformations reach drawBody().
    feedback_.draw(art, unit(), 0,
                   [&](const Rect& figure, const std::optional<Rect>& clip) { drawBody(painter, figure, clip); });
    painter.restore();
}

void PixelSpriteView::drawBody(QPainter& painter, const Rect& figure, const std::optional<Rect>& clip) const {
    // The outer save holds the clip and the inner one the mirroring, so the badge, painted after
    // the inner restore, is clipped but not flipped.
    painter.save();
    if (clip) painter.setClipRect(toWidget(*clip), Qt::IntersectClip);
    const bool focusLight = isFocusLight();

    painter.save();
    const QRectF target = toWidget(figure);
    if (mirrored_) {
        // Together these map x to left + right - x: with edges at 20 and 100, 20 lands on 100 and
        // the figure stays in place.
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
        // The centre is for unmirrored art; the painter's flip, still in force, carries the glow
        // onto the mirrored lens.
        const Point center = ZozedLight::lensCenter(figure, lamp);
        const double r = ZozedLight::lensRadius(figure);
        painter.save();
        // Screen blending can only lighten, so the lens art stays visible under the glow.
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
        // The digits pulse with the lamp during a pause; in other states they stay fully opaque
        // even while the lamp blinks or dips.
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

// update() only queues a paint and Qt merges pending ones, so several changes in a row cost one
// drawing.
void PixelSpriteView::redraw() { update(); }

bool PixelSpriteView::isFocusLight() const { return companion_.rawValue() == Companion::signal().rawValue(); }

void PixelSpriteView::loadArtwork() {
    artwork_ = std::make_unique<SpriteArtwork>(resourceName(companion_), resources_);
    image_ = artwork_->image() ? drawableImage(*artwork_->image()) : QImage();
    const QImage outline = artwork_->lightOutline() ? drawableImage(*artwork_->lightOutline()) : QImage();
    // Cleared first, so a companion without an outline does not keep the previous one's ring.
    outlineRing_ = QImage();
    if (!outline.isNull()) {
        // The outline laid at its eight offsets once, one art pixel larger on every side: a single image to
        // draw per frame. Over-compositing in the same order gives the same pixels as eight draws.
        outlineRing_ = QImage(outline.width() + 2, outline.height() + 2, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, which the compositing below would otherwise blend
        // with.
        outlineRing_.fill(Qt::transparent);
        QPainter ring(&outlineRing_);
        static constexpr std::array<std::array<int, 2>, 8> offsets{
            {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};
        // The offsets are y up; the image's rows run down.
        for (const auto& [dx, dy] : offsets)
            ring.drawImage(QPoint(1 + dx, 1 - dy), outline);
    }
}

// Pointer.

bool PixelSpriteView::event(QEvent* event) {
    // Shown before its window maps: the shape is in place before the first press can arrive.
    if (event->type() == QEvent::Show) updateInputRegion();
    // The pointer sees each event first; QWidget gets only those it does not consume.
    return pointer_.handle(*event) || QWidget::event(event);
}

// Accessibility.

QString PixelSpriteView::accessibilityLabel() const {
    if (pointer_.onClick) return QStringLiteral("Zozed, focus light, open quick actions");
    return QString::fromStdString(companion_.manifest().name + " character");
}

QString PixelSpriteView::accessibilityHelp() const {
    if (pointer_.onClick)
        return QStringLiteral("Click to open quick actions. Drag to move. Scroll or pinch to resize. More actions "
                              "are in the tray menu.");
    return QString::fromStdString(companion_.manifest().role);
}

// Other characters have no timer state to report, so their value is empty.
QString PixelSpriteView::accessibilityValue() const {
    return isFocusLight() ? QString::fromStdString(stateDescription_) : QString();
}

bool PixelSpriteView::accessibilityPerformPress() { return pointer_.click(); }

void PixelSpriteView::updateAccessibility() {
    setAccessibleName(accessibilityLabel());
    setAccessibleDescription(accessibilityHelp());
    // Name and description are stored regardless, but the value change is announced only while an
    // assistive technology is listening.
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent value(this, accessibilityValue());
    QAccessible::updateAccessibility(&value);
}

} // namespace quillabode
