// Where each character stands and how tall it is drawn.
#include "App/AppController.hpp"

#include "App/DesktopSizes.hpp"
#include "App/FocusLight.hpp"
#include "App/QuickActions.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/Companion.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/DesktopSize.hpp"
#include "Characters/DesktopSizeTransition.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/Screens.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

/// The panel inside its border, in the panel's coordinates.
Rect insideBorder(const Rect& frame) {
    const double border = DesktopLayout::panelBorder;
    return Rect(border, border, std::max(frame.width() - 2 * border, 0.0), std::max(frame.height() - 2 * border, 0.0));
}

} // namespace

PanelWindow* AppController::desktopPanel(const std::string& characterID) const {
    if (characterID == CharacterID::focusLight) return spritePanel_.get();
    if (characterID == CharacterID::breathingGuide) return &vida_->panel();
    const auto pack = manifestRuntimes_.find(characterID);
    if (pack != manifestRuntimes_.end()) return &pack->second->panel();
    return nullptr;
}

CharacterGeometry AppController::geometry(const std::string& characterID) const {
    // A pack character: its panel, the visible art standing on its ground point, and its face line.
    const auto pack = manifestRuntimes_.find(characterID);
    if (pack != manifestRuntimes_.end()) {
        const auto& controller = *pack->second;
        const auto& layout = controller.layout();
        return CharacterGeometry{controller.panel().frame(), layout.anchorRect(), layout.face.y};
    }
    // The breathing guide and the intern report their own art once their views do; until then the art fills
    // the panel inside its border.
    if (characterID == CharacterID::breathingGuide) {
        if (const auto art = vida_->attachmentRect())
            return CharacterGeometry{vida_->panel().frame(), *art, vida_->faceY()};
        const Rect frame = vida_->panel().frame();
        const Rect artwork = insideBorder(frame);
        return CharacterGeometry{frame, artwork, artwork.midY()};
    }
    if (characterID == CharacterID::personalIntern) {
        PanelWindow* own = intern_ ? intern_->desktopWindow() : nullptr;
        if (own) {
            const Rect frame = own->frame();
            const Rect artwork = intern_->artworkFrame().value_or(insideBorder(frame));
            return CharacterGeometry{frame, artwork, intern_->faceY().value_or(artwork.midY())};
        }
    }
    // The focus light's opaque art within its canvas; anything else without a geometry of its own stands as the
    // light does.
    return CharacterGeometry{spritePanel_->frame(), focusLight_->artwork(), focusLight_->faceY()};
}

void AppController::moved(const std::string& characterID) {
    bool dragging = false;
    as(characterID, [&] { dragging = isDragging(); });
    if (dragging) as(characterID, [&] { desktopSizes_->finishArrangement(); });
    as(characterID, [&] {
        desktopSizes_->recordDesktopAnchor();
        anchorDesktopAttachments();
    });
    if (dragging) focus(characterID);
}

void AppController::place(const std::string& characterID, Point anchor) {
    const auto current = geometry(characterID);
    const Rect unclamped(anchor.x - current.artwork.midX(), anchor.y - current.artwork.minY(), current.frame.width(),
                         current.frame.height());
    const Rect frame = DesktopLayout::frame(current.frame.size, current.artwork, anchor, visibleFrame(unclamped));
    if (characterID == CharacterID::focusLight) {
        focusLight_->place(frame);
        return;
    }
    if (characterID == CharacterID::breathingGuide) {
        vida_->panel().setFrame(frame);
        vida_->clampFrame();
        vida_->saveFrame(true);
        return;
    }
    if (characterID == CharacterID::personalIntern) {
        if (intern_) intern_->moveDesktop(frame.origin);
        return;
    }
    const auto pack = manifestRuntimes_.find(characterID);
    if (pack == manifestRuntimes_.end()) return;
    auto& controller = *pack->second;
    controller.panel().setFrame(Rect(frame.origin, controller.panel().frame().size));
    controller.clampFrame();
    controller.saveFrame(true);
}

} // namespace quillabode
