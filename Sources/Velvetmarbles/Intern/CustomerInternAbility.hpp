#pragma once

#include "Characters/ManifestCharacterAbility.hpp"
#include "Foundation/Weakly.hpp"
#include "Intern/CustomerInternViewModel.hpp"

#include <functional>
#include <memory>

namespace quillabode {

class CustomerInternBubbleContent;
class CustomerInternPanel;
class ManifestCharacterController;
class Scheduler;
class Screens;

/// The calendar assistant's ability: its speech bubble beside the "intern" character, sized for what the model
/// shows, kept beside the character as the model changes, and closed by Close, Settings or Escape.
class CustomerInternAbility final : public ManifestCharacterAbility {
public:
    struct Environment {
        const Screens& screens;
        /// Runs the re-attachment after each change of the model, once the change is complete.
        Scheduler& scheduler;
    };

    CustomerInternAbility(std::weak_ptr<ManifestCharacterController> runtime,
                          std::shared_ptr<CustomerInternViewModel> model, Environment environment);
    ~CustomerInternAbility() override;
    CustomerInternAbility(const CustomerInternAbility&) = delete;
    CustomerInternAbility& operator=(const CustomerInternAbility&) = delete;

    /// Whether the bubble is on screen.
    bool isVisible() const;
    /// Opens the bubble beside the character with fresh work, while the character is on the desktop.
    void presentBubble();
    /// Forgets the conversation and orders the bubble out.
    void dismiss();
    /// Places the bubble beside the character again; shown or not, it stays so.
    void anchor();

    // The ability.
    std::string accessibilityValue() const override;
    std::optional<std::string> statusOverride() const override;
    void activate() override;
    void deactivate() override { dismiss(); }
    void pause() override { dismiss(); }
    void resumeMonitoring() override;
    QuickActionRoute::Kind kind() const override { return QuickActionRoute::Kind::calendarAssistant; }
    void connect(const AbilityHooks& hooks) override {
        onSettings = hooks.openSettings;
        onClose = hooks.closedByUser;
    }
    bool panelOpen() const override { return isVisible(); }
    bool present() override {
        presentBubble();
        return isVisible();
    }
    void anchorPanel() override { anchor(); }
    void dismissPanel() override { dismiss(); }
    std::optional<std::string> quickPrimaryTitle() const override { return "Talk / Type"; }

    /// Run after the bubble closed for the settings window.
    std::function<void()> onSettings;
    /// Run after the user closed the bubble (Close or Escape).
    std::function<void()> onClose;

    CustomerInternPanel& panel() const { return *panel_; }
    CustomerInternBubbleContent& content() const { return *content_; }
    CustomerInternViewModel& model() const { return *model_; }

private:
    void show();
    void updateAttachment();

    std::weak_ptr<ManifestCharacterController> runtime_;
    std::shared_ptr<CustomerInternViewModel> model_;
    Environment env_;
    std::unique_ptr<CustomerInternPanel> panel_;
    CustomerInternBubbleContent* content_;
    Subscription subscription_;
    Lifetime<CustomerInternAbility> lifetime_;
};

} // namespace quillabode
