#pragma once

#include "Intern/InternBrain.hpp"
#include "Intern/InternOnboarding.hpp"
#include "Intern/InternRecords.hpp"
#include "Intern/InternSetupChecklist.hpp"
#include "Settings/Observable.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// What the calendar assistant's bubble, setup views and settings pane read and call of the assistant's model.
/// The views hold no logic: they show this and call it. The application gives them the model itself; tests
/// give them a recording double.
class CustomerInternViewModel {
public:
    /// What the bubble shows.
    enum class Mode { actions, setup, conversation };

    virtual ~CustomerInternViewModel() = default;

    /// The observer runs after every change of what is read below, for as long as the subscription is held.
    [[nodiscard]] virtual Subscription observe(std::function<void()> observer) = 0;

    virtual const InternOnboardingState& state() const = 0;
    virtual InternCalendarAccess access() const = 0;
    virtual const std::vector<InternCalendar>& calendars() const = 0;
    virtual const std::vector<InternBrainLocation>& brains() const = 0;
    virtual Mode mode() const = 0;
    virtual const std::string& draft() const = 0;
    virtual const std::string& reply() const = 0;
    virtual bool busy() const = 0;
    virtual bool listening() const = 0;
    /// A calendar change waits for the user's YES.
    virtual bool hasPending() const = 0;
    virtual const std::optional<std::string>& error() const = 0;
    virtual InternSetupChecklist checklist() const = 0;
    /// While the calendar service cannot be reached: what is missing and how to start it.
    virtual std::optional<std::string> calendarServiceAdvice() const = 0;
    /// Whether speech can be recognised on this computer; voice is offered only then.
    virtual bool voiceAvailable() const = 0;

    // What the views write directly.
    virtual void setDraft(std::string text) = 0;
    virtual void setMode(Mode mode) = 0;
    virtual void setListening(bool listening) = 0;
    virtual void setHasSeenWelcome(bool seen) = 0;
    virtual void setVoiceEnabled(bool enabled) = 0;
    /// Moves setup to a step without saving.
    virtual void setStep(InternSetupStep step) = 0;
    virtual void clearError() = 0;
    virtual void setReply(std::string text) = 0;
    virtual void stopVoice() = 0;
    /// Run when the bubble should come on screen (the ability shows it).
    virtual void setOnPresent(std::function<void()> show) = 0;
    virtual void runOnPresent() = 0;

    // Setup.
    virtual void refreshCalendars() = 0;
    virtual void present() = 0;
    virtual void cancelWork() = 0;
    virtual void dismiss() = 0;
    virtual void save() = 0;
    virtual void checkBrain() = 0;
    virtual void setup(std::optional<InternSetupStep> step) = 0;
    virtual void next(bool skip) = 0;
    virtual void confirmLabel(const InternCalendar& calendar, const std::string& label) = 0;
    virtual void setDefault(const std::string& calendarID) = 0;
    virtual void requestCalendar() = 0;
    virtual void enableVoice() = 0;
    virtual void openPrivacy(const std::string& pane) = 0;
    /// Whether this system has settings to open for the pane.
    virtual bool canOpenPrivacy(const std::string& pane) const = 0;

    // Conversation.
    virtual void talk() = 0;
    virtual void send() = 0;
    virtual void confirm() = 0;
    virtual void cancelProposal() = 0;
};

} // namespace quillabode
