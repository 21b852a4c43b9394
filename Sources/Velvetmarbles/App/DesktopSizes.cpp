// How tall each character is drawn: its own crisp height, an arrangement height, or a live preview; steps of
// one device pixel per art pixel; keeping a character's feet in place when its screen's pixel density changes.
#include "App/AppController.hpp"

#include "Breathing/VidaController.hpp"
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/Companion.hpp"
#include "Characters/CrispSizing.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/DesktopSize.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/Screens.hpp"
#include "Settings/LibraryWindowController.hpp"
#include "Settings/SettingsModel.hpp"

#include <cmath>

namespace quillabode {

namespace {

/// The empty border that every character panel keeps around its art, on each side.
constexpr double border = 16;

bool isIntern(const std::string& characterID) { return characterID == Companion::intern().rawValue(); }

} // namespace

std::optional<double> AppController::positiveNumber(const std::string& key) const {
    const auto value = defaults_.number(key);
    if (!value || !std::isfinite(*value) || !(*value > 0)) return std::nullopt;
    return value;
}

void AppController::applyDesktopHeight(const std::string& characterID, std::optional<double> preview) {
    const std::string arrangeKey = "dedazud." + characterID + ".arrangeHeight";
    double height = 0;
    bool continuous = true;
    if (preview) {
        height = *preview;
    } else {
        const auto compact = positiveNumber("collection.arrangeCompactHeight");
        const auto arranged = positiveNumber(arrangeKey);
        if (compact)
            height = *compact;
        else if (arranged)
            height = *arranged;
        else if (const auto saved = desktopHeight())
            height = *saved;
        else
            return;
        // Arranged characters are sized continuously, so that the row fits exactly.
        continuous = compact.has_value() || defaults_.number(arrangeKey).has_value();
    }

    if (characterID == CharacterID::focusLight) {
        applyZozedHeight(height, continuous);
    } else if (characterID == CharacterID::breathingGuide) {
        vida_->setVisibleHeight(height, continuous);
    } else if (isIntern(characterID)) {
        if (intern_) intern_->setVisibleHeight(height, continuous);
    } else if (const auto pack = manifestRuntimes_.find(characterID); pack != manifestRuntimes_.end()) {
        pack->second->setVisibleHeight(height, continuous);
    }
}

void AppController::applyZozedHeight(double height, bool) {
    // The light always lays its art out on whole device pixels.
    showZozedDesktopHeight(height);
}

double AppController::backingScale(const Rect& frame) const {
    for (const auto& screen : env_.screens.screens())
        if (screen.frame.intersects(frame)) return screen.backingScale;
    if (const auto main = env_.screens.mainScreen()) return main->backingScale;
    return 2;
}

CrispSizing AppController::crispSizing() const {
    const std::string id = active();
    const auto place = geometry(id);
    CrispSizing sizing;
    sizing.artHeight = place.artwork.height();
    sizing.backingScale = backingScale(place.frame);
    sizing.canvasHeight = place.frame.height() - 2 * border;
    if (const auto pack = manifestRuntimes_.find(id); pack != manifestRuntimes_.end()) {
        const auto& grid = pack->second->pack().manifest().grid;
        sizing.grid = Size{double(grid.width), double(grid.height)};
        sizing.referenceHeight = pack->second->pack().scaleReferenceHeight();
        return sizing;
    }
    const ArtPixelGrid& grid = id == CharacterID::breathingGuide ? ArtPixelGrid::vida()
                               : isIntern(id)                    ? ArtPixelGrid::intern()
                                                                 : ArtPixelGrid::zozed();
    sizing.grid = grid.canvas;
    if (id == CharacterID::breathingGuide && vida_->canvasHeight() > 0) sizing.canvasHeight = vida_->canvasHeight();
    if (id == CharacterID::focusLight) {
        if (const double canvas = zozedCanvasHeight(); canvas > 0) sizing.canvasHeight = canvas;
    }
    return sizing;
}

double AppController::zozedCanvasHeight() const {
    // The light's view reports where its canvas stands once it draws on the desktop.
    return 0;
}

double AppController::crispVisibleHeight(double height) const { return crispSizing().crispHeight(height); }

void AppController::previewSize(double height) {
    if (!host_ || !host_->activeID()) return;
    sizePreview_.display(height);
    applyingSize_ = true;
    applyDesktopHeight(active(), height);
    applyingSize_ = false;
    // The slider shows where the preview is heading.
    library().model().height = sizeTarget_.value_or(height);
    anchorDesktopAttachments();
}

void AppController::stepSize(int step) {
    const std::string id = active();
    const CrispSizing sizing = crispSizing();
    if (const auto pack = manifestRuntimes_.find(id); pack != manifestRuntimes_.end()) {
        const auto& controller = *pack->second;
        const double current = desktopHeight().value_or(geometry(id).artwork.height());
        const double unit = controller.pack().layout(current, sizing.backingScale, false).unit;
        setDesktopHeight(CrispSizing::steppedPackHeight(unit, *sizing.referenceHeight, sizing.backingScale, step));
        return;
    }
    setDesktopHeight(sizing.steppedHeight(step));
}

void AppController::smaller() { stepSize(-1); }
void AppController::larger() { stepSize(1); }
void AppController::defaultSize() { setDesktopHeight(DesktopSize::standard); }

void AppController::allSmaller() {
    forEachOnScreen([this] { stepSize(-1); });
}
void AppController::allLarger() {
    forEachOnScreen([this] { stepSize(1); });
}
void AppController::allDefaultSize() {
    forEachOnScreen([this] { setDesktopHeight(DesktopSize::standard); });
}

void AppController::restoreNormalSizes() {
    if (!host_) return;
    defaults_.remove("collection.arrangeCompactHeight");
    const auto ids = host_->onScreen().ids();
    for (const auto& id : ids)
        defaults_.remove("dedazud." + id + ".arrangeHeight");
    for (const auto& id : ids) {
        if (!env_.characters.contains(id)) continue;
        as(id, [&] {
            applyingSize_ = true;
            applyDesktopHeight(id, std::nullopt);
            applyingSize_ = false;
            const auto place = geometry(id);
            this->place(id, DesktopLayout::anchor(place.frame, place.artwork));
            recordDesktopAnchor();
            anchorDesktopAttachments();
        });
    }
    refreshLibrary();
    refreshMenu();
}

PanelWindow* AppController::desktopWindow(const std::string& characterID) const {
    if (isIntern(characterID)) return intern_ ? intern_->desktopWindow() : nullptr;
    return desktopPanel(characterID);
}

double AppController::renderingScale(const std::string& characterID) const {
    if (characterID == CharacterID::focusLight) return zozedRenderingScale();
    if (characterID == CharacterID::breathingGuide) return vida_->renderingScale();
    if (isIntern(characterID)) return intern_ ? intern_->renderingScale() : 0;
    if (const auto pack = manifestRuntimes_.find(characterID); pack != manifestRuntimes_.end())
        return pack->second->view().renderingScale;
    return 0;
}

double AppController::zozedRenderingScale() const {
    // The light's view reports the scale it drew for once it draws on the desktop.
    return spritePanel_->backingScaleFactor();
}

void AppController::reconcileActiveBacking() {
    PanelWindow* window = desktopWindow(active());
    if (window == nullptr) return;
    desktopBackingChanged(window);
}

void AppController::desktopBackingChanged(const PanelWindow* window) {
    if (!host_ || applyingSize_ || window == nullptr) return;
    const auto ids = host_->onScreen().ids();
    for (const auto& id : ids) {
        if (!env_.characters.contains(id) || desktopWindow(id) != window) continue;
        // A view that has not drawn yet has nothing to lay out again.
        const double drawn = renderingScale(id);
        if (!(drawn > 0) || drawn == window->backingScaleFactor()) continue;
        as(id, [&] {
            const auto before = geometry(id);
            const Point anchor = DesktopLayout::anchor(before.frame, before.artwork);
            applyingSize_ = true;
            applyDesktopHeight(id, std::nullopt);
            place(id, anchor);
            applyingSize_ = false;
            recordDesktopAnchor();
            anchorDesktopAttachments();
        });
    }
}

void AppController::desktopBackingChanged(QWindow* window) {
    if (!host_ || window == nullptr) return;
    for (const auto& id : host_->onScreen().ids())
        if (PanelWindow* panel = desktopWindow(id); panel != nullptr && panel->nativeWindow() == window) {
            desktopBackingChanged(panel);
            return;
        }
}

} // namespace quillabode
