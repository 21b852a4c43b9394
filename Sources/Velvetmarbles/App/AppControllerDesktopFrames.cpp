// Where each character stands and how tall it is drawn.
#include "App/AppController.hpp"

#include "Breathing/VidaController.hpp"
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/DesktopSize.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/Screens.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

/// Every character panel keeps an empty border of 16 points around its art.
constexpr double border = 16;

Rect clampedInto(const Rect& frame, const Rect& visible) {
    const double x = std::max(visible.minX(), std::min(frame.minX(), visible.maxX() - frame.width()));
    const double y = std::max(visible.minY(), std::min(frame.minY(), visible.maxY() - frame.height()));
    return Rect(x, y, frame.width(), frame.height());
}

} // namespace

PanelWindow* AppController::desktopPanel(const std::string& characterID) const {
    if (characterID == "zozed") return spritePanel_.get();
    if (characterID == "vida") return &vida_->panel();
    const auto pack = manifestRuntimes_.find(characterID);
    if (pack != manifestRuntimes_.end()) return &pack->second->panel();
    return nullptr;
}

AppController::CharacterGeometry AppController::geometry(const std::string& characterID) const {
    // Until each view reports its own art, the art fills the panel inside its border.
    PanelWindow* panel = desktopPanel(characterID);
    if (panel == nullptr) panel = spritePanel_.get();
    const Rect frame = panel->frame();
    const Rect artwork(border, border, std::max(frame.width() - 2 * border, 0.0),
                       std::max(frame.height() - 2 * border, 0.0));
    return CharacterGeometry{frame, artwork, artwork.midY()};
}

void AppController::place(const std::string& characterID, Point anchor) {
    PanelWindow* panel = desktopPanel(characterID);
    if (panel == nullptr) return;
    const auto current = geometry(characterID);
    const Rect unclamped(anchor.x - current.artwork.midX(), anchor.y - current.artwork.minY(), current.frame.width(),
                         current.frame.height());
    panel->setFrame(DesktopLayout::frame(current.frame.size, current.artwork, anchor, visibleFrame(unclamped)));
    if (characterID == "zozed") saveFrame(true);
    if (characterID == "vida") vida_->saveFrame(true);
}

void AppController::initializeSize(const std::string& characterID) {
    const std::string key = "dedazud." + characterID + ".desktopHeight";
    if (!defaults_.number(key)) {
        // The single height of older versions is only ever read.
        const double height =
            defaults_.number("collection.desktopHeight").value_or(geometry(characterID).artwork.height());
        defaults_.setNumber(key, DesktopSize::normalized(height));
    }
    // Applying the height to the character's panel comes with the desktop sizes.
    applyingSize_ = true;
    applyingSize_ = false;
}

void AppController::restoreFrame() {
    // The size comes from the stored height, never from the stored rectangle.
    resizeZozed(spriteHeight_, false, false);
    const Rect current = spritePanel_->frame();
    std::optional<Rect> stored;
    if (const auto text = defaults_.string(prefix_ + "frame")) stored = rectFromString(*text);
    if (stored && stored->width() > 0 && stored->height() > 0) {
        spritePanel_->setFrame(Rect(stored->origin, current.size));
    } else if (const auto screen = env_.screens.mainScreen()) {
        const Rect& visible = screen->visibleFrame;
        spritePanel_->setFrame(
            Rect(visible.maxX() - current.width() - 45, visible.minY() + 32, current.width(), current.height()));
    }
    clampFrame();
}

void AppController::clampFrame() {
    const auto screens = env_.screens.screens();
    if (screens.empty()) return;
    const Rect frame = spritePanel_->frame();
    // The screen the panel overlaps most; the earlier one wins a tie.
    const Rect* visible = nullptr;
    double largest = -1;
    for (const auto& screen : screens) {
        const Rect& area = screen.visibleFrame;
        const double x = std::max(0.0, std::min(frame.maxX(), area.maxX()) - std::max(frame.minX(), area.minX()));
        const double y = std::max(0.0, std::min(frame.maxY(), area.maxY()) - std::max(frame.minY(), area.minY()));
        if (x * y > largest) {
            largest = x * y;
            visible = &screen.visibleFrame;
        }
    }
    const Rect clamped = clampedInto(frame, *visible);
    if (clamped != frame) spritePanel_->setFrame(clamped);
}

void AppController::saveFrame(bool force) {
    const Date now = env_.clock.now();
    if (!force && now - lastFrameSave_ <= 1.0) return;
    lastFrameSave_ = now;
    defaults_.setString(prefix_ + "frame", toString(spritePanel_->frame()));
}

void AppController::showZozedDesktopHeight(double height) {
    const auto& artwork = spriteView_->artwork();
    const double fraction = ArtPixelGrid::sanitizedFraction(artwork.normalizedOpaqueRect().height());
    const double unit = artwork.grid().unit(height, fraction, spritePanel_->backingScaleFactor(), false);
    applyingSize_ = true;
    resizeZozed(unit * artwork.grid().canvas.height, true, false);
    applyingSize_ = false;
}

void AppController::reconcileAllBacking() {
    // Fitting each panel to its screen's backing scale comes with the desktop sizes.
}

void AppController::finishArrangement() {
    arrangementTimer_.cancel();
    if (auto completion = std::move(arrangementCompletion_)) {
        arrangementCompletion_ = nullptr;
        completion();
    }
}

void AppController::finishSizePreview() { sizePreviewTimer_.cancel(); }

} // namespace quillabode
