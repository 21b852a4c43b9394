// The focus light's size and place: its preferences, the stored frame, resizing around its feet, keeping
// it on a screen and the tutorial's arrival.
#include "App/FocusLight.hpp"

#include "App/AppEnvironment.hpp"
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterHost.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/Screens.hpp"
#include "Settings/OnboardingController.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillabode {

namespace {

// The lower bound is applied last, so a frame larger than the visible area lines up with its left
// and bottom edges. In an area from 0 to 1000, a frame 200 wide at x 900 moves to 800, and one
// 1200 wide goes to 0.
Rect clampedInto(const Rect& frame, const Rect& visible) {
    const double x = std::max(visible.minX(), std::min(frame.minX(), visible.maxX() - frame.width()));
    const double y = std::max(visible.minY(), std::min(frame.minY(), visible.maxY() - frame.height()));
    return Rect(x, y, frame.width(), frame.height());
}

} // namespace

// Only reads values; the panel takes the height when restoreFrame() runs, so this has to come
// first or the panel opens at the initial 320.
void FocusLight::loadPreferences() {
    auto& defaults = ctx_.env.defaults;
    const auto height = defaults.number(prefix_ + "height");
    // A missing or non-finite height becomes 320, and a stored 50 becomes 120. The finite check
    // comes first because clamp lets NaN through.
    spriteHeight_ = height && std::isfinite(*height) ? std::clamp(*height, 120.0, 1000.0) : 320.0;
    mirrored_ = defaults.boolean(prefix_ + "mirrored").value_or(false);
    sounds_ = defaults.boolean(prefix_ + "sounds").value_or(true);
    reducedMotion_ = defaults.boolean(prefix_ + "reducedMotion").value_or(false);
}

// The change goes onto the active character's stored height, looked up after the focus call
// because setDesktopHeight works on the active character. With nothing stored, the opaque art's
// present height is the base: 200 points and a change of 10 ask for 210.
void FocusLight::resizeBy(double change) {
    ctx_.focus(CharacterID::focusLight);
    const auto* host = ctx_.host();
    const std::string id = host && host->activeID() ? *host->activeID() : std::string(CharacterID::focusLight);
    auto current = ctx_.env.defaults.number("dedazud." + id + ".desktopHeight");
    if (!current) current = artwork().height();
    ctx_.setDesktopHeight(*current + change);
}

// The inset undoes the border that resize() adds on each side. The result is in panel coordinates,
// so callers add the panel's origin to get a desktop position.
Rect FocusLight::gridRect() const {
    const auto& view = ctx_.view;
    return view.artwork().grid().rect(view.bounds().insetBy(DesktopLayout::panelBorder, DesktopLayout::panelBorder),
                                      view.renderingScale(), view.continuousSize());
}

Rect FocusLight::artwork() const { return ctx_.view.artwork().visibleRect(gridRect(), ctx_.view.mirrored()); }

double FocusLight::faceY() const {
    const Rect grid = gridRect();
    return grid.minY() + 0.61 * grid.height();
}

bool FocusLight::dragging() const { return ctx_.view.dragging(); }

// Measures the old anchor, sets the new size, then moves the panel so the art's bottom middle is
// back on that anchor before clamping it to a screen.
void FocusLight::resize(double requested, bool save, bool continuous) {
    auto& panel = ctx_.panel;
    auto& view = ctx_.view;
    const Rect before = panel.frame();
    std::optional<Point> anchor;
    // Has to be read before the scale and size change, since artwork() measures the view as it is
    // now. A view of 8 points or less gives no anchor, and the panel then keeps its middle and
    // bottom edge.
    if (view.height() > 8) anchor = DesktopLayout::anchor(before, artwork());

    const double scale = panel.backingScaleFactor();
    // Scale and mode go to the view first, because gridRect() reads them back and must agree with
    // the unit worked out below.
    view.setRenderingScale(scale);
    view.setContinuousSize(continuous);

    double height = 320;
    if (std::isfinite(requested)) height = std::clamp(requested, continuous ? 1.0 : 120.0, 1000.0);
    const auto& art = view.artwork();
    const ArtPixelGrid& grid = art.grid();
    const double fraction = ArtPixelGrid::sanitizedFraction(art.normalizedOpaqueRect().height());
    // The request covers the whole canvas while the unit is asked for the opaque part, hence the
    // fraction. The height kept is the unit times the canvas, so it can differ from the request: a
    // unit of 2.5 on a canvas 128 high gives 320.
    const double unit = grid.unit(height * fraction, fraction, scale, continuous);
    spriteHeight_ = unit * grid.canvas.height;

    // The panel keeps its horizontal middle and its bottom edge.
    const double width = unit * grid.canvas.width + 2 * DesktopLayout::panelBorder;
    panel.setFrame(
        Rect(before.midX() - width / 2, before.minY(), width, spriteHeight_ + 2 * DesktopLayout::panelBorder));
    const Rect resized = panel.frame();
    view.setGeometry(0, 0, static_cast<int>(std::lround(resized.width())),
                     static_cast<int>(std::lround(resized.height())));

    if (anchor) {
        // Measured again at the new size, in panel coordinates. With the anchor at (500, 100) and
        // the art's middle at 90 and bottom at 12, the panel's origin becomes (410, 88).
        const Rect visible = artwork();
        const Rect frame = panel.frame();
        panel.setFrame(Rect(anchor->x - visible.midX(), anchor->y - visible.minY(), frame.width(), frame.height()));
    }
    clampFrame();
    const Rect after = panel.frame();
    // Taken after clamping, so the shift is the panel's whole net move, including any push back
    // onto the screen.
    view.shiftInitialOrigin(after.minX() - before.minX(), after.minY() - before.minY());
    view.update();

    if (!save) return;
    // Stores the height actually reached, not the one requested.
    ctx_.env.defaults.setNumber(prefix_ + "height", spriteHeight_);
    saveFrame(true);
    ctx_.refreshLibrary();
}

// Stores the frame as given, without clamping. The new save time also holds back an unforced
// saveFrame() for the next second.
void FocusLight::place(const Rect& frame) {
    ctx_.panel.setFrame(frame);
    lastFrameSave_ = ctx_.env.clock.now();
    ctx_.env.defaults.setString(prefix_ + "frame", toString(frame));
}

// The resize must not save: that would overwrite the stored frame before it is read below.
void FocusLight::restoreFrame() {
    auto& panel = ctx_.panel;
    // The size comes from the stored height, never from the stored rectangle.
    resize(spriteHeight_, false, false);
    const Rect current = panel.frame();
    std::optional<Rect> stored;
    if (const auto text = ctx_.env.defaults.string(prefix_ + "frame")) stored = rectFromString(*text);
    // An empty or unreadable rectangle falls back to the first-launch corner; from a valid one
    // only the origin is used.
    if (stored && stored->width() > 0 && stored->height() > 0) {
        panel.setFrame(Rect(stored->origin, current.size));
    } else if (const auto frame = firstLaunchFrame()) {
        panel.setFrame(*frame);
    }
    clampFrame();
}

std::optional<Rect> FocusLight::firstLaunchFrame() const {
    const auto screen = ctx_.env.screens.mainScreen();
    if (!screen) return std::nullopt;
    const Rect current = ctx_.panel.frame();
    const Rect& visible = screen->visibleFrame;
    // On a visible area 1440 wide starting at 0, a panel 200 wide stands at x 1195, 32 points
    // above the bottom.
    return Rect(visible.maxX() - current.width() - 45, visible.minY() + 32, current.width(), current.height());
}

void FocusLight::clampFrame() {
    const auto screens = ctx_.env.screens.screens();
    // With no screen to measure against, the panel stays where it is.
    if (screens.empty()) return;
    const Rect frame = ctx_.panel.frame();
    // The screen the panel overlaps most; the earlier one wins a tie.
    const Rect* visible = nullptr;
    // Starting below zero lets an overlap of 0 count, so a panel outside every screen goes to the
    // first one and the pointer is set before its use.
    double largest = -1;
    for (const auto& screen : screens) {
        const Rect& area = screen.visibleFrame;
        // Without the floor at 0, two negative gaps, such as -50 and -20, would multiply into a
        // false overlap of 1000.
        const double x = std::max(0.0, std::min(frame.maxX(), area.maxX()) - std::max(frame.minX(), area.minX()));
        const double y = std::max(0.0, std::min(frame.maxY(), area.maxY()) - std::max(frame.minY(), area.minY()));
        if (x * y > largest) {
            largest = x * y;
            visible = &screen.visibleFrame;
        }
    }
    const Rect clamped = clampedInto(frame, *visible);
    if (clamped != frame) ctx_.panel.setFrame(clamped);
}

void FocusLight::saveFrame(bool force) {
    const Date now = ctx_.env.clock.now();
    // A gap of exactly one second is still skipped. The initial save time lies so far back that
    // the first call passes.
    if (!force && now - lastFrameSave_ <= 1.0) return;
    lastFrameSave_ = now;
    ctx_.env.defaults.setString(prefix_ + "frame", toString(ctx_.panel.frame()));
}

void FocusLight::showArrivalFrame(std::optional<int> frame) {
    auto& panel = ctx_.panel;
    if (frame && *frame >= 0 && *frame <= 2) {
        const Rect current = panel.frame();
        // Recorded on the first frame only, so each lift counts from the resting place and the
        // lifts do not add up.
        if (!arrivalOrigin_) arrivalOrigin_ = current.origin;
        // The light drops in three frames: six art pixels up, then three, then on its place, with its lens
        // changing colour; an art pixel as the light's own view draws it, at its size and scale.
        constexpr std::array<double, 3> lift{6, 3, 0};
        // At 2.5 points per art pixel the three lifts are 15, 7.5 and 0 points.
        const double artPixel = ctx_.view.unit();
        panel.setFrame(Rect(arrivalOrigin_->x, arrivalOrigin_->y + lift[std::size_t(*frame)] * artPixel,
                            current.width(), current.height()));
        ctx_.view.setTutorialLens(*frame);
    } else {
        // Also reached by a frame number outside 0 to 2. Clearing the origin lets a later arrival
        // start from wherever the panel stands then.
        if (arrivalOrigin_) {
            const Rect current = panel.frame();
            panel.setFrame(Rect(*arrivalOrigin_, current.size));
            arrivalOrigin_.reset();
        }
        ctx_.view.setTutorialLens(std::nullopt);
    }
    ctx_.onboarding.anchor();
}

} // namespace quillabode
