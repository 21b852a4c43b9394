// The panels that stand beside a character follow it whenever it moves or changes size.
#include "App/AppController.hpp"

#include "App/CharacterAbility.hpp"
#include "App/ControlNotices.hpp"
#include "App/QuickActions.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/Companion.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Intern/InternRuntime.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

void AppController::anchorDesktopAttachments() {
    // Resolved once, so every step below serves the same character; inside as(id, ...) that is id,
    // even while another character has the focus.
    const std::string character = active();
    auto* ability = characterAbility(manifestRuntimes_, character);
    if (character == CharacterID::breathingGuide && vida_->cueVisible()) vida_->anchorCue();
    if (character == CharacterID::personalIntern && intern_) intern_->refreshDesktopAttachments();
    if (ability) ability->followCharacter();
    // A character without a wrapper skips this step, and the steps after it still run.
    if (const auto wrapper = controlledRuntimes_.find(character); wrapper != controlledRuntimes_.end())
        wrapper->second->syncArt();
    // The notice bubble and the tutorial card stand beside the focused character only.
    if (host_ && host_->activeID() == character) {
        // With nothing focused, activeID() is empty and equals no character, so neither the bubble
        // nor the card is moved.
        notices_->anchorBubble();
        onboarding_->anchor();
    }
    if (ability && ability->hasOwnSurface() && ability->panelOpen()) ability->anchorPanel();
    // Looks the panel up without making one, so a move never creates a bubble just to place it.
    if (const auto* bubble = quickActions_->panelIfMade(character); bubble && bubble->isVisible())
        quickActions_->anchor();
}

// The pointers are borrowed; a character with nothing attached gets an empty list.
std::vector<PanelWindow*> AppController::attachmentWindows(const std::string& characterID) const {
    std::vector<PanelWindow*> windows;
    if (auto* panel = quickActions_->panelIfMade(characterID); panel && panel->isVisible()) windows.push_back(panel);
    std::vector<PanelWindow*> own;
    if (characterID == CharacterID::breathingGuide) {
        own = vida_->attachmentWindows();
    } else if (characterID == CharacterID::personalIntern) {
        if (intern_) own = intern_->attachmentWindows();
    } else if (const auto pack = manifestRuntimes_.find(characterID); pack != manifestRuntimes_.end()) {
        if (const auto* ability = pack->second->ability()) own = ability->attachmentWindows();
    }
    // The quick-actions bubble, when visible, stays first: with two windows of the character's
    // own, the result holds three, the bubble at index 0.
    windows.insert(windows.end(), own.begin(), own.end());
    return windows;
}

} // namespace quillabode
