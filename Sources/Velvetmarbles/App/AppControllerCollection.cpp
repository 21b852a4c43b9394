// The collection commands the menus offer: bringing another character out, hiding one or all of
// them, swapping and swapping back, running a command for every character on screen, and the
// tracking of open menus, so that no menu is rebuilt under the user's pointer.
#include "App/AppController.hpp"

#include "App/DesktopSizes.hpp"
#include "App/QuickActions.hpp"
#include "Characters/DesktopLayout.hpp"
#include "Characters/DesktopSize.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Host/DesktopNeighbours.hpp"
#include "Remote/ControlBubble.hpp"
#include "Settings/OnboardingController.hpp"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace quillabode {

namespace {

/// Between a character that is brought out and the one it joins.
constexpr double neighbourGap = 24;
/// A character too tall for its screen is brought out this much shorter than the screen allows.
constexpr double fitMargin = 32;

} // namespace

bool AppController::bringOut(const std::string& characterID) {
    if (!host_ || !host_->isAvailable(characterID) || host_->onScreen().isFull() ||
        host_->onScreen().contains(characterID))
        return false;
    // Made now, so that it is sized and placed before it shows.
    packRuntime(characterID);
    desktopSizes_->finishSizePreview();
    const auto focused = geometry(active());
    as(characterID, [&] { desktopSizes_->initializeSize(characterID); });
    const Rect visible = visibleFrame(focused.frame);
    auto incoming = geometry(characterID);
    const double fit = std::min(visible.width() / incoming.frame.width(), visible.height() / incoming.frame.height());
    if (fit < 1) {
        // Taller or wider than the screen: shrunk so that it fits with room to spare.
        as(characterID, [&] {
            desktopSizes_->setDesktopHeight(
                std::max(DesktopSize::minimum, fit * incoming.artwork.height() - fitMargin));
        });
        incoming = geometry(characterID);
    }
    // Beside the focused character's frame, level with its bottom.
    const Rect frame = DesktopNeighbours::frame(incoming.frame.size, focused.frame, visible, neighbourGap);
    place(characterID, DesktopLayout::anchor(frame, incoming.artwork));
    if (!host_->add(characterID)) return false;
    host_->setVisible(true);
    desktopSizes_->reconcileActiveBacking();
    persistCollection();
    refreshCollection();
    playInterfaceSound(InterfaceSoundCue::reveal, false);
    return true;
}

void AppController::bringCharacter(const std::optional<std::string>& characterID) {
    desktopSizes_->finishArrangement();
    if (characterID && env_.characters.contains(*characterID)) bringOut(*characterID);
}

void AppController::hideCharacter() {
    desktopSizes_->finishArrangement();
    if (!host_) return;
    if (host_->onScreen().ids().size() == 1) {
        // The last character stays in the set; the whole collection hides (or shows) instead.
        toggleVisible();
        return;
    }
    const std::string id = active();
    if (!host_->onScreen().contains(id)) return;
    desktopSizes_->finishSizePreview();
    quickActions_->dismiss();
    controlBubble_->hide();
    if (!host_->remove(id)) return;
    persistCollection();
    refreshCollection();
    playInterfaceSound(InterfaceSoundCue::hide, false);
}

void AppController::hideAll() {
    if (host_ && host_->isVisible()) toggleVisible();
}

void AppController::swapCharacter(const std::optional<std::string>& characterID) {
    if (characterID && env_.characters.contains(*characterID)) select(*characterID);
}

void AppController::swapBack() {
    if (const auto previous = previousCharacter()) select(*previous);
}

void AppController::forEachOnScreen(const std::function<void()>& body) {
    if (!host_) return;
    // A copy: the body may change the set.
    const auto ids = host_->onScreen().ids();
    for (const auto& id : ids) {
        if (!env_.characters.contains(id)) continue;
        as(id, body);
    }
}

} // namespace quillabode
