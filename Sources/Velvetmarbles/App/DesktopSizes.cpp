// How tall each character is drawn: its own crisp height, an arrangement height, or a live preview; steps of
// one device pixel per art pixel; keeping a character's feet in place when its screen's pixel density changes.
#include "App/DesktopSizes.hpp"

#include "App/AppEnvironment.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/ArtPixelGrid.hpp"
#include "Characters/Companion.hpp"
#include "Characters/CrispSizing.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/DesktopSize.hpp"
#include "Characters/ManifestCharacter.hpp"
#include "Characters/ManifestCharacterController.hpp"
#include "Characters/ManifestSpriteView.hpp"
#include "Characters/PixelSpriteView.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Host/CharacterHost.hpp"
#include "Intern/InternRuntime.hpp"
#include "Platform/PanelWindow.hpp"
#include "Platform/Screens.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

// Decides which height applies to a character and passes it to whatever draws that character: the
// focus light's panel, the breathing guide, the intern or a manifest pack. Commands end in
// setDesktopHeight, which clears arrangement heights, stores the new one and has
// applyDesktopHeight read it back. A change of pixel density takes another path: the art is laid
// out again at the same stored height and its feet are put back. Many helpers read the active
// character, so work on another one runs inside ctx_.as. applyingSize_ marks a resize in progress
// and must be cleared before recordDesktopAnchor, which otherwise stores nothing.
bool isIntern(const std::string& characterID) { return characterID == Companion::intern().rawValue(); }

} // namespace

DesktopSizes::DesktopSizes(Context context) : ctx_(std::move(context)), lifetime_(this) {}

DesktopSizes::~DesktopSizes() {
    // A timer or completion that fires while the fields go away finds sizing gone.
    lifetime_.end();
}

// Missing, zero, negative and non-finite values all come back as absent, so the caller falls
// through to its next source.
std::optional<double> DesktopSizes::positiveNumber(const std::string& key) const {
    const auto value = ctx_.env.defaults.number(key);
    if (!value || !std::isfinite(*value) || !(*value > 0)) return std::nullopt;
    return value;
}

// A preview wins, then the shared compact height, then the character's arrangement height, then
// its saved one: with 180, 220 and 320 stored in that order, 180 is used. With none of them the
// size stays as it is. The saved height is looked up for the active character, so characterID
// should be the active one when this runs.
void DesktopSizes::applyDesktopHeight(const std::string& characterID, std::optional<double> preview) {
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
        continuous = compact.has_value() || ctx_.env.defaults.number(arrangeKey).has_value();
    }

    if (characterID == CharacterID::focusLight) {
        // Previewed and arranged heights are passing states, so the focus light is told to save
        // only when neither applies.
        applyFocusLightHeight(height, continuous, !preview && !continuous);
    } else if (characterID == CharacterID::breathingGuide) {
        ctx_.vida.setVisibleHeight(height, continuous);
    } else if (isIntern(characterID)) {
        if (ctx_.intern) ctx_.intern->setVisibleHeight(height, continuous);
    } else if (const auto pack = ctx_.manifestRuntimes.find(characterID); pack != ctx_.manifestRuntimes.end()) {
        pack->second->setVisibleHeight(height, continuous);
    }
}

double DesktopSizes::backingScale(const Rect& frame) const {
    // A frame lying across two screens takes the scale of whichever comes first in the list, not
    // of the one holding more of it.
    for (const auto& screen : ctx_.env.screens.screens())
        if (screen.frame.intersects(frame)) return screen.backingScale;
    if (const auto main = ctx_.env.screens.mainScreen()) return main->backingScale;
    return 2;
}

// Collects the measurements of the active character as it stands now, so the result is stale after
// a resize. A manifest pack brings its own grid and reference height and returns early; the
// built-in characters use fixed grids.
CrispSizing DesktopSizes::crispSizing() const {
    const std::string id = active();
    const auto place = ctx_.geometry(id);
    CrispSizing sizing;
    sizing.artHeight = place.artwork.height();
    sizing.backingScale = backingScale(place.frame);
    // The panel has a border above and below the canvas, hence twice the border.
    sizing.canvasHeight = place.frame.height() - 2 * DesktopLayout::panelBorder;
    if (const auto pack = ctx_.manifestRuntimes.find(id); pack != ctx_.manifestRuntimes.end()) {
        const auto& grid = pack->second->pack().manifest().grid;
        sizing.grid = Size{double(grid.width), double(grid.height)};
        sizing.referenceHeight = pack->second->pack().scaleReferenceHeight();
        return sizing;
    }
    const ArtPixelGrid& grid = id == CharacterID::breathingGuide ? ArtPixelGrid::vida()
                               : isIntern(id)                    ? ArtPixelGrid::intern()
                                                                 : ArtPixelGrid::zozed();
    sizing.grid = grid.canvas;
    // The guide's own canvas height replaces the one derived from the frame once it is above 0.
    if (id == CharacterID::breathingGuide && ctx_.vida.canvasHeight() > 0)
        sizing.canvasHeight = ctx_.vida.canvasHeight();
    if (id == CharacterID::focusLight) {
        if (const double canvas = focusLightCanvasHeight(); canvas > 0) sizing.canvasHeight = canvas;
    }
    return sizing;
}

double DesktopSizes::focusLightCanvasHeight() const { return ctx_.focusLightView.artRect().height(); }

double DesktopSizes::crispVisibleHeight(double height) const { return crispSizing().crispHeight(height); }

void DesktopSizes::stepSize(int step) {
    const std::string id = active();
    const CrispSizing sizing = crispSizing();
    if (const auto pack = ctx_.manifestRuntimes.find(id); pack != ctx_.manifestRuntimes.end()) {
        const auto& controller = *pack->second;
        // Without a stored height the step starts from the height the art has on screen.
        const double current = desktopHeight().value_or(ctx_.geometry(id).artwork.height());
        const double unit = controller.pack().layout(current, sizing.backingScale, false).unit;
        // referenceHeight is set here because crispSizing fills it for the same pack lookup that
        // led into this branch.
        setDesktopHeight(CrispSizing::steppedPackHeight(unit, *sizing.referenceHeight, sizing.backingScale, step));
        return;
    }
    setDesktopHeight(sizing.steppedHeight(step));
}

void DesktopSizes::smaller() { stepSize(-1); }
void DesktopSizes::larger() { stepSize(1); }
void DesktopSizes::defaultSize() { setDesktopHeight(DesktopSize::standard); }

void DesktopSizes::allSmaller() {
    // Sizing is worked out anew for each character, so each one steps by its own grid and scale.
    ctx_.forEachOnScreen([this] { stepSize(-1); });
}
void DesktopSizes::allLarger() {
    ctx_.forEachOnScreen([this] { stepSize(1); });
}
void DesktopSizes::allDefaultSize() {
    ctx_.forEachOnScreen([this] { setDesktopHeight(DesktopSize::standard); });
}

void DesktopSizes::restoreNormalSizes() {
    if (!host()) return;
    ctx_.env.defaults.remove("collection.arrangeCompactHeight");
    const auto ids = host()->onScreen().ids();
    // All arrangement values go before the first character is laid out, since any left over would
    // outrank its saved height in applyDesktopHeight.
    for (const auto& id : ids)
        ctx_.env.defaults.remove("dedazud." + id + ".arrangeHeight");
    for (const auto& id : ids) {
        if (!ctx_.env.characters.contains(id)) continue;
        // The saved height, the recorded anchor and the geometry behind crisp sizing all follow
        // the active character.
        ctx_.as(id, [&] {
            applyingSize_ = true;
            applyDesktopHeight(id, std::nullopt);
            applyingSize_ = false;
            const auto place = ctx_.geometry(id);
            // The anchor is taken from the new geometry, so this brings the resized character back
            // inside the screen before its position is recorded.
            ctx_.place(id, DesktopLayout::anchor(place.frame, place.artwork));
            recordDesktopAnchor();
            ctx_.anchorDesktopAttachments();
        });
    }
    ctx_.refreshLibrary();
    ctx_.refreshMenu();
}

PanelWindow* DesktopSizes::desktopWindow(const std::string& characterID) const {
    if (isIntern(characterID)) return ctx_.intern ? ctx_.intern->desktopWindow() : nullptr;
    return ctx_.desktopPanel(characterID);
}

// 0 means there is nothing drawn to compare, and desktopBackingChanged skips such a character.
double DesktopSizes::renderingScale(const std::string& characterID) const {
    // The scale the light's art was last laid out for; its window's own scale is what it is compared with.
    if (characterID == CharacterID::focusLight) return ctx_.focusLightView.renderingScale();
    if (characterID == CharacterID::breathingGuide) return ctx_.vida.renderingScale();
    if (isIntern(characterID)) return ctx_.intern ? ctx_.intern->renderingScale() : 0;
    if (const auto pack = ctx_.manifestRuntimes.find(characterID); pack != ctx_.manifestRuntimes.end())
        return pack->second->view().renderingScale;
    return 0;
}

void DesktopSizes::reconcileActiveBacking() {
    PanelWindow* window = desktopWindow(active());
    if (window == nullptr) return;
    desktopBackingChanged(window);
}

// Compares the scale each character was last drawn for with the scale its window has now. Art
// drawn at 2 in a window now at 1 is laid out again; equal scales are skipped, so a repeated
// notification costs nothing. Resizes in progress are ignored, which stops a notification they
// cause from starting another layout.
void DesktopSizes::desktopBackingChanged(const PanelWindow* window) {
    if (!host() || applyingSize_ || window == nullptr) return;
    const auto ids = host()->onScreen().ids();
    for (const auto& id : ids) {
        if (!ctx_.env.characters.contains(id) || desktopWindow(id) != window) continue;
        // A view that has not drawn yet has nothing to lay out again.
        const double drawn = renderingScale(id);
        if (!(drawn > 0) || drawn == window->backingScaleFactor()) continue;
        ctx_.as(id, [&] {
            const auto before = ctx_.geometry(id);
            // Measured before the layout: crisp heights depend on the pixel density, so the art
            // may come out taller or shorter, and this point is what keeps the feet still.
            const Point anchor = DesktopLayout::anchor(before.frame, before.artwork);
            applyingSize_ = true;
            applyDesktopHeight(id, std::nullopt);
            ctx_.place(id, anchor);
            applyingSize_ = false;
            recordDesktopAnchor();
            ctx_.anchorDesktopAttachments();
        });
    }
}

void DesktopSizes::desktopBackingChanged(QWindow* window) {
    if (!host() || window == nullptr) return;
    for (const auto& id : host()->onScreen().ids())
        if (PanelWindow* panel = desktopWindow(id); panel != nullptr && panel->nativeWindow() == window) {
            // Stopping at the first match is enough, because the other overload goes through the
            // on-screen characters again and handles those standing in this panel.
            desktopBackingChanged(panel);
            return;
        }
}

std::optional<double> DesktopSizes::desktopHeight() const {
    const auto stored = ctx_.env.defaults.number("dedazud." + active() + ".desktopHeight");
    if (!stored) return std::nullopt;
    if (!std::isfinite(*stored)) return DesktopSize::standard;
    // The limit is applied on reading only: a stored 900 is used as 600 while the setting keeps
    // its value.
    return std::clamp(*stored, DesktopSize::minimum, DesktopSize::maximum);
}

void DesktopSizes::recordDesktopAnchor() {
    if (!host() || !host()->activeID() || applyingSize_) return;
    const std::string id = active();
    auto anchorOf = [&] {
        const auto place = ctx_.geometry(id);
        return DesktopLayout::anchor(place.frame, place.artwork);
    };
    // The character's own anchor follows every move.
    ctx_.env.defaults.setString("dedazud." + id + ".desktopAnchor", toString(anchorOf()));
    // The shared one is a launch fallback: written at most once a second while a drag lasts.
    const Date now = ctx_.env.clock.now();
    // Outside a drag the shared anchor is not held back. During one, the first call passes because
    // lastAnchorSave_ starts far in the past; after that more than a full second must go by.
    if (ctx_.isDragging() && !(now - lastAnchorSave_ > 1.0)) return;
    lastAnchorSave_ = now;
    // Written only when active() agrees with the host's active character, so recording the feet of
    // another one leaves the shared anchor alone.
    if (host()->activeID() == id) ctx_.env.defaults.setString("collection.desktopAnchor", toString(anchorOf()));
}

// The order matters: a running arrangement and its heights are cleared first, then any slider
// preview is ended, and only then is the new height stored and applied. Calls made while a size is
// being applied are dropped.
void DesktopSizes::setDesktopHeight(double height) {
    if (!host() || !host()->activeID() || applyingSize_) return;
    const std::string id = active();
    finishArrangement();
    // The compact height is shared and outranks saved heights, so it has to be lifted for everyone
    // before one character can take a height of its own.
    if (ctx_.env.defaults.number("collection.arrangeCompactHeight").value_or(0) > 0) restoreNormalSizes();
    ctx_.env.defaults.remove("dedazud." + id + ".arrangeHeight");
    // Ending a preview writes its height to the same key, so doing this after the line below would
    // overwrite the height just chosen.
    finishSizePreview();
    const double limited =
        std::isfinite(height) ? std::clamp(height, DesktopSize::minimum, DesktopSize::maximum) : DesktopSize::standard;
    ctx_.env.defaults.setNumber("dedazud." + id + ".desktopHeight", limited);
    applyingSize_ = true;
    applyDesktopHeight(id, std::nullopt);
    applyingSize_ = false;
    recordDesktopAnchor();
    ctx_.refreshLibrary();
}

void DesktopSizes::initializeSize(const std::string& characterID) {
    const std::string key = "dedazud." + characterID + ".desktopHeight";
    // Only a character without a stored number is given one; from then on its own key is used and
    // the fallbacks are not consulted.
    if (!ctx_.env.defaults.number(key)) {
        // The single height of older versions is only ever read.
        const double height =
            ctx_.env.defaults.number("collection.desktopHeight").value_or(ctx_.geometry(characterID).artwork.height());
        ctx_.env.defaults.setNumber(key, DesktopSize::normalized(height));
    }
    applyingSize_ = true;
    // Arrangement heights still take precedence here, so a character that appears during compact
    // mode gets the compact height.
    applyDesktopHeight(characterID, std::nullopt);
    applyingSize_ = false;
}

// Turns a visible height into the whole-canvas height that resizeFocusLight expects. The opaque
// share of the artwork gives the size of one art pixel, which is multiplied by the canvas rows: if
// the art fills 0.8 of 100 rows, a unit of 4 points makes the canvas 400 points high and the
// visible art 320.
void DesktopSizes::applyFocusLightHeight(double height, bool continuous, bool save) {
    const auto& artwork = ctx_.focusLightView.artwork();
    const double fraction = ArtPixelGrid::sanitizedFraction(artwork.normalizedOpaqueRect().height());
    const double unit = artwork.grid().unit(height, fraction, ctx_.focusLightPanel.backingScaleFactor(), continuous);
    applyingSize_ = true;
    ctx_.resizeFocusLight(unit * artwork.grid().canvas.height, save, continuous);
    applyingSize_ = false;
}

void DesktopSizes::reconcileAllBacking() {
    if (!host()) return;
    // Each character is made active in turn because reconcileActiveBacking looks up its window
    // through active(); ids the catalog does not hold are passed over.
    for (const auto& id : host()->onScreen().ids())
        if (ctx_.env.characters.contains(id)) ctx_.as(id, [&] { reconcileActiveBacking(); });
}

} // namespace quillabode
