/*
 * Shows a character's resting art in a desktop panel and passes its clicks, menu requests, resizes
 * and moves on to the owner's callbacks. `artwork_` is the art's rectangle inside the panel;
 * changes of size and corrections of place go through layOut(), which brings panel, view and input
 * region into line with it. The panel's frame is saved in the settings when a drag ends and when a
 * shown panel is deactivated, and its origin is restored on construction.
 */
#include "Intern/StandInInternRuntime.hpp"

#include "Characters/DesktopLayout.hpp"
#include "Characters/DesktopSize.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/Pointer.hpp"
#include "Platform/QtPanelWindow.hpp"
#include "Platform/Screens.hpp"
#include "Remote/RestingArtView.hpp"

#include <QString>

#include <algorithm>
#include <cmath>

namespace quillabode {

StandInInternRuntime::StandInInternRuntime(RestingArt art, const std::string& characterID, const std::string& name,
                                           SettingsStore& defaults, const Screens& screens, const Pointer& pointer)
    : characterID_(characterID), defaults_(defaults), screens_(screens), pointer_(pointer),
      panel_(std::make_unique<QtPanelWindow>()), art_(new RestingArtView(std::move(art), panel_.get())) {
    panel_->setWindowTitle(QString::fromStdString(name) + QStringLiteral(" companion"));
    art_->setAccessibleName(QString::fromStdString(name));
    // The callback is looked up at each click, so the owner may set or replace it after
    // construction.
    art_->onClick = [this] {
        if (onClick) onClick();
    };
    art_->onMenu = [this](Point location) {
        if (onMenu) onMenu(location);
    };
    art_->onResize = [this](double change) {
        if (onResize) onResize(change);
    };
    // A non-zero offset is a step of the drag; a zero offset marks its end.
    art_->onMoved = [this](Point offset) {
        const Rect frame = panel_->frame();
        if (offset.x != 0 || offset.y != 0) {
            panel_->setFrame(Rect(frame.minX() + offset.x, frame.minY() + offset.y, frame.width(), frame.height()));
        } else {
            // The drag ended: kept on the screen and remembered.
            clampFrame();
            saveFrame();
        }
        if (onMoved) onMoved();
    };

    // The height comes first because it gives the panel its size. Only the origin of the stored
    // frame is used below, with that size.
    setVisibleHeight(
        DesktopSize::normalized(
            defaults_.number("dedazud." + characterID_ + ".desktopHeight").value_or(DesktopSize::standard)),
        false);
    if (const auto text = defaults_.string(frameKey()))
        if (const auto stored = rectFromString(*text);
            stored && std::isfinite(stored->minX()) && std::isfinite(stored->minY()))
            layOut(Rect(stored->origin, panel_->frame().size));
}

StandInInternRuntime::~StandInInternRuntime() = default;

std::string StandInInternRuntime::frameKey() const { return "dedazud." + characterID_ + ".frame"; }

PanelWindow* StandInInternRuntime::desktopWindow() { return panel_.get(); }

void StandInInternRuntime::activate() {
    shown_ = true;
    // The screens may differ from those the frame was saved on, so it is brought into view before
    // the panel shows.
    clampFrame();
    panel_->orderFrontRegardless();
    updateMousePassthrough();
}

void StandInInternRuntime::deactivate() {
    // A second call, or a shutdown after a deactivation, does not save again.
    if (shown_) saveFrame();
    shown_ = false;
    panel_->orderOut();
}

void StandInInternRuntime::shutdown() { deactivate(); }

// Without `continuous` the height is approximate: art 64 pixels high, asked for 200 at scale 2,
// gives a unit of 3.125, or 6.25 device pixels; that rounds to 6, so the unit is 3 and the art
// stands 192 high.
void StandInInternRuntime::setVisibleHeight(double height, bool continuous) {
    const RestingArt& art = art_->art();
    if (art.height() <= 0 || !std::isfinite(height) || height <= 0) return;
    const double scale = std::max(1.0, panel_->backingScaleFactor());
    double unit = height / art.height();
    // Crisp: one art pixel spans a whole number of device pixels.
    if (!continuous) unit = std::max(1.0, std::round(unit * scale)) / scale;
    renderingScale_ = scale;
    const Rect frame = panel_->frame();
    // Taken with the old `artwork_`, before it is replaced. The new frame then puts the new art's
    // middle and lower edge on this same point, so a resize does not shift where it stands.
    const Point anchor = DesktopLayout::anchor(frame, artwork_);
    artwork_ = Rect(border, border, art.width() * unit, art.height() * unit);
    const Size size{std::ceil(artwork_.width() + 2 * border), std::ceil(artwork_.height() + 2 * border)};
    layOut(Rect(anchor.x - artwork_.midX(), anchor.y - artwork_.minY(), size.width, size.height));
}

void StandInInternRuntime::layOut(const Rect& frame) {
    if (panel_->frame() != frame) panel_->setFrame(frame);
    // Read back from the panel after its frame is set, so the view fills the size it now has.
    const QRect bounds(0, 0, panel_->width(), panel_->height());
    if (art_->geometry() != bounds) art_->setGeometry(bounds);
    art_->setArtRect(artwork_);
    // Clicks beside the art reach whatever lies below.
    panel_->setInputRegion(QtPanelWindow::alphaMap(art_->inputMask(std::max(1.0, panel_->backingScaleFactor()))));
    art_->update();
}

// Uses the first listed screen the panel touches, else the main one; with no screen at all the
// panel stays where it is.
void StandInInternRuntime::clampFrame() {
    const Rect frame = panel_->frame();
    std::optional<Rect> visible;
    for (const auto& screen : screens_.screens())
        if (screen.visibleFrame.intersects(frame)) {
            visible = screen.visibleFrame;
            break;
        }
    if (!visible) {
        const auto main = screens_.mainScreen();
        if (!main) return;
        visible = main->visibleFrame;
    }
    const Rect clamped = DesktopLayout::frame(frame.size, artwork_, DesktopLayout::anchor(frame, artwork_), *visible);
    if (clamped != frame) layOut(clamped);
}

void StandInInternRuntime::saveFrame() { defaults_.setString(frameKey(), toString(panel_->frame())); }

// True when the panel cannot route clicks by region, so that pass-through has to be worked out
// from the pointer's position.
bool StandInInternRuntime::followsPointer() const { return !panel_->routesClicksByRegion(); }

bool StandInInternRuntime::isDragging() const { return art_->dragging(); }

void StandInInternRuntime::updateMousePassthrough() {
    if (!shown_) return;
    // Where the art's own region routes the clicks, the panel never passes them all through.
    if (!followsPointer()) {
        panel_->setIgnoresMouseEvents(false);
        return;
    }
    const Point at = pointer_.location();
    const Rect frame = panel_->frame();
    // Screen y grows upwards, the view's downwards: with the frame's minX 100 and maxY 500, a
    // pointer at (130, 480) is at (30, 20) in the view.
    const QPointF local(at.x - frame.minX(), frame.maxY() - at.y);
    panel_->setIgnoresMouseEvents(!art_->contains(local));
}

} // namespace quillabode
