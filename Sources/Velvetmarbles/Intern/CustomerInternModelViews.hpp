/*
 * Adapts the concrete model to the interface the views use. Calls are forwarded without caching,
 * so a view reads the model's current state each time. Notifications take two hops: the model
 * calls the one observer registered here, which publishes through changes_ to the views' own
 * subscriptions. The adapter shares ownership of the model and withdraws its observer on
 * destruction.
 */
#pragma once

#include "Intern/CustomerInternModel.hpp"
#include "Intern/CustomerInternViewModel.hpp"

namespace quillabode {

/// The assistant's model as its views see it: every read and call goes straight to the model, and the
/// model's changes reach the views' observers.
class CustomerInternModelViews final : public CustomerInternViewModel {
public:
    // The model must not be null: the constructor registers with it at once, and the forwarding
    // methods dereference it unchecked.
    explicit CustomerInternModelViews(std::shared_ptr<CustomerInternModel> model);
    ~CustomerInternModelViews() override;
    // A copy would hold the same observer number, and its destructor would remove a registration
    // that belongs to the first object.
    CustomerInternModelViews(const CustomerInternModelViews&) = delete;
    CustomerInternModelViews& operator=(const CustomerInternModelViews&) = delete;

    // The reference stays valid at least as long as this object, which shares ownership.
    CustomerInternModel& model() const { return *model_; }

    // Views subscribe to this adapter's own list, not to the model directly.
    Subscription observe(std::function<void()> observer) override { return changes_.observe(std::move(observer)); }
    const InternOnboardingState& state() const override { return model_->state(); }
    InternCalendarAccess access() const override { return model_->access(); }
    const std::vector<InternCalendar>& calendars() const override { return model_->calendars(); }
    const std::vector<InternBrainLocation>& brains() const override { return model_->brains(); }
    Mode mode() const override;
    const std::string& draft() const override { return model_->draft(); }
    const std::string& reply() const override { return model_->reply(); }
    bool busy() const override { return model_->busy(); }
    bool listening() const override { return model_->listening(); }
    // Views learn only whether a change is waiting, not what it is.
    bool hasPending() const override { return model_->pending().has_value(); }
    const std::optional<std::string>& error() const override { return model_->error(); }
    InternSetupChecklist checklist() const override { return model_->checklist(); }
    std::optional<std::string> calendarServiceAdvice() const override { return model_->calendarServiceAdvice(); }
    bool voiceAvailable() const override { return model_->voiceAvailable(); }

    void setDraft(std::string text) override { model_->setDraft(std::move(text)); }
    void setMode(Mode mode) override;
    void setListening(bool listening) override { model_->setListening(listening); }
    void setHasSeenWelcome(bool seen) override { model_->setHasSeenWelcome(seen); }
    void setVoiceEnabled(bool enabled) override { model_->setVoiceEnabled(enabled); }
    void setStep(InternSetupStep step) override { model_->setStep(step); }
    void clearError() override { model_->clearError(); }
    void setReply(std::string text) override { model_->setReply(std::move(text)); }
    void stopVoice() override { model_->voice().stop(); }
    void setOnPresent(std::function<void()> show) override { model_->onPresent = std::move(show); }
    // Calls a copy, so a callback that replaces onPresent while it runs does not destroy itself.
    // Without a callback nothing happens.
    void runOnPresent() override {
        if (const auto show = model_->onPresent) show();
    }

    void refreshCalendars() override { model_->refreshCalendars(); }
    void present() override { model_->present(); }
    void cancelWork() override { model_->cancelWork(); }
    void dismiss() override { model_->dismiss(); }
    void save() override { model_->save(); }
    void checkBrain() override { model_->checkBrain(); }
    // An empty step is passed on as it is, leaving the choice to the model.
    void setup(std::optional<InternSetupStep> step) override { model_->setup(step); }
    void next(bool skip) override { model_->next(skip); }
    void confirmLabel(const InternCalendar& calendar, const std::string& label) override {
        model_->confirmLabel(calendar, label);
    }
    void setDefault(const std::string& calendarID) override { model_->setDefault(calendarID); }
    void requestCalendar() override { model_->requestCalendar(); }
    void enableVoice() override { model_->enableVoice(); }
    void openPrivacy(const std::string& pane) override { model_->openPrivacy(pane); }
    bool canOpenPrivacy(const std::string& pane) const override { return model_->canOpenPrivacy(pane); }
    void talk() override { model_->talk(); }
    void send() override { model_->send(); }
    void confirm() override { model_->confirm(); }
    void cancelProposal() override { model_->cancelProposal(); }

private:
    std::shared_ptr<CustomerInternModel> model_;
    ObservableObject changes_;
    // The number addObserver() returned, kept so that the destructor can remove that same
    // registration.
    int observer_ = 0;
};

} // namespace quillabode
