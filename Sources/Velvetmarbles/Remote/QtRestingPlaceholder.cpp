#include "Remote/QtRestingPlaceholder.hpp"

#include <QString>

namespace quillabode {

QtRestingPlaceholder::QtRestingPlaceholder(RestingArt art, bool usesCanvas, const std::string& name)
    : usesCanvas_(usesCanvas), panel_(std::make_unique<QtPanelWindow>()),
      art_(new RestingArtView(std::move(art), panel_.get())) {
    panel_->setWindowTitle(QString::fromStdString(name) + QStringLiteral(" companion"));
    art_->setAccessibleName(QString::fromStdString(name) + QStringLiteral(", resting, open message"));
    art_->onClick = [this] {
        if (onClick) onClick();
    };
    art_->onMoved = [this](Point offset) {
        if (onMoved) onMoved(offset);
    };
    art_->onResize = [this](double change) {
        if (onResize) onResize(change);
    };
    art_->onMenu = [this](Point location) {
        if (onMenu) onMenu(location);
    };
}

QtRestingPlaceholder::~QtRestingPlaceholder() = default;

void QtRestingPlaceholder::show(const Rect& frame, const Rect& artwork) {
    if (panel_->frame() != frame) panel_->setFrame(frame);
    const QRect bounds(0, 0, panel_->width(), panel_->height());
    if (art_->geometry() != bounds) art_->setGeometry(bounds);
    art_->setArtRect(art_->art().drawingRect(artwork, usesCanvas_));
    // Clicks beside the picture reach whatever lies below.
    const double ratio = panel_->backingScaleFactor();
    panel_->setInputRegion(QtPanelWindow::alphaMap(art_->inputMask(ratio)));
    panel_->orderFrontRegardless();
}

void QtRestingPlaceholder::orderOut() { panel_->orderOut(); }

void QtRestingPlaceholder::updateMousePassthrough(const std::function<Point()>& pointer) {
    // Where the art's own region routes the clicks, the panel never passes them all through.
    if (!followsPointer()) {
        panel_->setIgnoresMouseEvents(false);
        return;
    }
    // The pointer in the view's Qt coordinates: global points are y up from the panel's bottom left.
    const Point at = pointer();
    const Rect frame = panel_->frame();
    const QPointF local(at.x - frame.minX(), frame.maxY() - at.y);
    // The panel ignores the flag's value when unchanged, so this costs nothing while the pointer stays put.
    panel_->setIgnoresMouseEvents(!art_->contains(local));
}

DeferredRestingPlaceholder::DeferredRestingPlaceholder(Make make) : make_(std::move(make)) {}

DeferredRestingPlaceholder::~DeferredRestingPlaceholder() = default;

void DeferredRestingPlaceholder::show(const Rect& frame, const Rect& artwork) {
    if (!made_ && make_) {
        made_ = make_();
        if (!made_) return;
        // The owner sets the callbacks here, maybe after this was made; the placeholder asks through them.
        made_->onClick = [this] {
            if (onClick) onClick();
        };
        made_->onMoved = [this](Point offset) {
            if (onMoved) onMoved(offset);
        };
        made_->onResize = [this](double change) {
            if (onResize) onResize(change);
        };
        made_->onMenu = [this](Point location) {
            if (onMenu) onMenu(location);
        };
    }
    if (made_) made_->show(frame, artwork);
}

void DeferredRestingPlaceholder::orderOut() {
    if (made_) made_->orderOut();
}

void DeferredRestingPlaceholder::updateMousePassthrough(const std::function<Point()>& pointer) {
    if (made_) made_->updateMousePassthrough(pointer);
}

} // namespace quillabode
