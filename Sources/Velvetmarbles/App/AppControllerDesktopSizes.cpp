// Applying desktop heights to the characters' panels. Arrangements and the focus light's own resizing join this
// file when they come; until then a height reaches the pack characters, which keep their anchors.
#include "App/AppController.hpp"

#include "Characters/DesktopLayout.hpp"
#include "Characters/DesktopSize.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"

namespace quillabode {

void AppController::applyDesktopHeight(const std::string& characterID, std::optional<double> preview) {
    const auto pack = manifestRuntimes_.find(characterID);
    if (pack == manifestRuntimes_.end()) return;
    std::optional<double> stored;
    as(characterID, [&] { stored = desktopHeight(); });
    // A preview is a live change: it need not be crisp.
    pack->second->setVisibleHeight(preview.value_or(stored.value_or(DesktopSize::standard)), preview.has_value());
}

double AppController::crispVisibleHeight(double height) const {
    const auto pack = manifestRuntimes_.find(active());
    if (pack == manifestRuntimes_.end()) return DesktopSize::normalized(height);
    const auto& controller = *pack->second;
    return controller.pack().layout(height, controller.panel().backingScaleFactor(), false).anchorRect().height();
}

void AppController::previewSize(double height) {
    sizePreview_.display(height);
    applyingSize_ = true;
    applyDesktopHeight(active(), height);
    applyingSize_ = false;
}

void AppController::restoreNormalSizes() {
    // Compact arrangements come with the arrangement; nothing is shrunk before then.
}

void AppController::reconcileActiveBacking() {
    const std::string id = active();
    const auto pack = manifestRuntimes_.find(id);
    if (pack == manifestRuntimes_.end()) return;
    auto& controller = *pack->second;
    // Drawn for another backing scale than its window now has: re-laid at its stored height, on its anchor.
    if (controller.view().renderingScale != controller.panel().backingScaleFactor()) {
        const auto before = geometry(id);
        const Point anchor = DesktopLayout::anchor(before.frame, before.artwork);
        applyingSize_ = true;
        applyDesktopHeight(id, std::nullopt);
        applyingSize_ = false;
        place(id, anchor);
    }
    recordDesktopAnchor();
    anchorDesktopAttachments();
}

} // namespace quillabode
