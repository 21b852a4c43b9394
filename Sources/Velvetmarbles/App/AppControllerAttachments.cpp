// The panels that stand beside a character follow it whenever it moves or changes size.
#include "App/AppController.hpp"

#include "Abilities/ClockCharacter.hpp"
#include "Abilities/CustomerInternAbility.hpp"
#include "Abilities/DevWatchController.hpp"
#include "Abilities/DodiAbility.hpp"
#include "Abilities/VerivuController.hpp"
#include "Abilities/ZeredoAbility.hpp"
#include "App/ActiveAbility.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/QuickActionsPanel.hpp"
#include "Intern/InternRuntime.hpp"
#include "Settings/OnboardingController.hpp"

namespace quillabode {

void AppController::anchorDesktopAttachments() {
    const std::string character = active();
    const auto& runtimes = manifestRuntimes_;
    if (character == "vida" && vida_->cueVisible()) vida_->anchorCue();
    if (character == "intern-orlek" && intern_) intern_->refreshDesktopAttachments();
    if (auto* meter = activeAbility<DodiAbility>(runtimes, character)) meter->updateAttachment();
    if (auto* dancer = activeAbility<ZeredoAbility>(runtimes, character)) dancer->updateAttachment();
    if (const auto wrapper = controlledRuntimes_.find(character); wrapper != controlledRuntimes_.end())
        wrapper->second->syncArt();
    // The notice bubble and the tutorial card stand beside the focused character only.
    if (host_ && host_->activeID() == character) {
        anchorControlBubble();
        onboarding_->anchor();
    }
    if (auto* assistant = activeAbility<CustomerInternAbility>(runtimes, character);
        assistant && assistant->isVisible())
        assistant->anchor();
    if (auto* watch = activeAbility<DevWatchController>(runtimes, character); watch && watch->panelVisible())
        watch->anchor();
    if (auto* ledger = activeAbility<VerivuController>(runtimes, character); ledger && ledger->panelVisible())
        ledger->anchor();
    if (auto* clocks = activeAbility<ClockCharacter>(runtimes, character); clocks && clocks->panelVisible())
        clocks->updateAttachment();
    if (actionsPanel(character).isVisible()) anchorQuickActions();
}

std::vector<PanelWindow*> AppController::attachmentWindows(const std::string& characterID) const {
    std::vector<PanelWindow*> windows;
    if (auto* panel = actionsPanelIfMade(characterID); panel && panel->isVisible()) windows.push_back(panel);
    std::vector<PanelWindow*> own;
    if (characterID == "vida") {
        own = vida_->attachmentWindows();
    } else if (characterID == "intern-orlek") {
        if (intern_) own = intern_->attachmentWindows();
    } else if (const auto pack = manifestRuntimes_.find(characterID); pack != manifestRuntimes_.end()) {
        if (const auto* ability = pack->second->ability()) own = ability->attachmentWindows();
    }
    windows.insert(windows.end(), own.begin(), own.end());
    return windows;
}

} // namespace quillabode
