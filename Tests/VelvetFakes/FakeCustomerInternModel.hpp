/*
 * Plays the model side for the assistant's views without doing any of the work. The getters return
 * the public fields as they stand, so a test writes a field and calls changed() to make observers
 * read again. Calls that set state go in three steps: record, write the field, publish; an
 * observer therefore finds both the record and the new value in place. Requests such as send() or
 * next() are only recorded, and a test that needs their effect sets the fields itself.
 */
#pragma once

#include "Intern/CustomerInternViewModel.hpp"

#include <set>
#include <string>
#include <vector>

namespace quillabode::testing {

/// The assistant's model as the views see it: fields a test sets, then `changed()`; every call recorded by
/// name ("next(true)", "setDefault(work)", ...). The direct writes change their field, record and publish.
class FakeCustomerInternModel final : public CustomerInternViewModel {
public:
    InternOnboardingState stateValue;
    InternCalendarAccess accessValue = InternCalendarAccess::notRequested;
    std::vector<InternCalendar> calendarsValue;
    std::vector<InternBrainLocation> brainsValue;
    Mode modeValue = Mode::actions;
    std::string draftValue;
    std::string replyValue;
    bool busyValue = false;
    bool listeningValue = false;
    bool pendingValue = false;
    std::optional<std::string> errorValue;
    InternSetupChecklist checklistValue{InternCalendarAccess::notRequested, {}, false, false, false, true};
    bool voiceAvailableValue = true;
    std::set<std::string> openablePanes{"Calendars", "Microphone", "SpeechRecognition"};
    std::function<void()> onPresent;
    // Grows in call order until takeCalls() empties it, so a test can check one step at a time.
    std::vector<std::string> calls;

    void changed() { observable_.publish(); }
    /// Makes every required row of the checklist ready, or the calendar row not.
    void setChecklistReady(bool ready) {
        // Rows that are not required keep their state, and nothing is published, so observers hear
        // of it only after changed().
        for (auto& item : checklistValue.items)
            if (item.required) item.state = ready ? InternSetupItem::State::ready : InternSetupItem::State::needsAction;
    }
    /// The calls since the last look, and forgets them.
    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

    Subscription observe(std::function<void()> observer) override { return observable_.observe(std::move(observer)); }
    const InternOnboardingState& state() const override { return stateValue; }
    InternCalendarAccess access() const override { return accessValue; }
    const std::vector<InternCalendar>& calendars() const override { return calendarsValue; }
    const std::vector<InternBrainLocation>& brains() const override { return brainsValue; }
    Mode mode() const override { return modeValue; }
    const std::string& draft() const override { return draftValue; }
    const std::string& reply() const override { return replyValue; }
    bool busy() const override { return busyValue; }
    bool listening() const override { return listeningValue; }
    bool hasPending() const override { return pendingValue; }
    const std::optional<std::string>& error() const override { return errorValue; }
    InternSetupChecklist checklist() const override { return checklistValue; }
    // Empty unless a test sets it; reading it back is not recorded.
    std::optional<std::string> calendarServiceAdviceValue;
    std::optional<std::string> calendarServiceAdvice() const override { return calendarServiceAdviceValue; }
    bool voiceAvailable() const override { return voiceAvailableValue; }

    void setDraft(std::string text) override {
        // Recorded before the move below, which would leave the text unspecified.
        calls.push_back("setDraft(" + text + ")");
        draftValue = std::move(text);
        changed();
    }
    void setMode(Mode mode) override {
        calls.push_back("setMode(" + std::string(name(mode)) + ")");
        modeValue = mode;
        changed();
    }
    void setListening(bool listening) override {
        calls.push_back(listening ? "setListening(true)" : "setListening(false)");
        listeningValue = listening;
        changed();
    }
    void setHasSeenWelcome(bool seen) override {
        calls.push_back(seen ? "setHasSeenWelcome(true)" : "setHasSeenWelcome(false)");
        stateValue.hasSeenWelcome = seen;
        changed();
    }
    void setVoiceEnabled(bool enabled) override {
        calls.push_back(enabled ? "setVoiceEnabled(true)" : "setVoiceEnabled(false)");
        stateValue.voiceEnabled = enabled;
        changed();
    }
    void setStep(InternSetupStep step) override {
        calls.push_back("setStep(" + std::string(rawValue(step)) + ")");
        stateValue.step = step;
        changed();
    }
    void clearError() override {
        // Recorded and published even when there was no error to clear.
        calls.push_back("clearError");
        errorValue.reset();
        changed();
    }
    void setReply(std::string text) override {
        calls.push_back("setReply(" + text + ")");
        replyValue = std::move(text);
        changed();
    }
    // Leaves the listening flag as it was; setListening() or the test changes that.
    void stopVoice() override { calls.push_back("stopVoice"); }
    // Not recorded. A new handler replaces the earlier one; runOnPresent() runs it, while
    // present() does not.
    void setOnPresent(std::function<void()> show) override { onPresent = std::move(show); }
    void runOnPresent() override {
        // The call is recorded even without a handler, so the entry shows the request and not that
        // anything was shown.
        calls.push_back("onPresent");
        if (onPresent) onPresent();
    }

    // From here on, the calls that return nothing only record: no field changes and no observer is
    // called.
    void refreshCalendars() override { calls.push_back("refreshCalendars"); }
    void present() override { calls.push_back("present"); }
    void cancelWork() override { calls.push_back("cancelWork"); }
    void dismiss() override { calls.push_back("dismiss"); }
    void save() override { calls.push_back("save"); }
    void checkBrain() override { calls.push_back("checkBrain"); }
    void setup(std::optional<InternSetupStep> step) override {
        // A call without a step is recorded as setup(none); one with a step carries that step's
        // raw value.
        calls.push_back("setup(" + std::string(step ? rawValue(*step) : "none") + ")");
    }
    void next(bool skip) override { calls.push_back(skip ? "next(true)" : "next(false)"); }
    void confirmLabel(const InternCalendar& calendar, const std::string& label) override {
        // Records the calendar's id, a comma and the label, with no space between: id work and
        // label Job give confirmLabel(work,Job).
        calls.push_back("confirmLabel(" + calendar.id + "," + label + ")");
    }
    void setDefault(const std::string& calendarID) override { calls.push_back("setDefault(" + calendarID + ")"); }
    void requestCalendar() override { calls.push_back("requestCalendar"); }
    void enableVoice() override { calls.push_back("enableVoice"); }
    // Recorded for a pane outside openablePanes too; only canOpenPrivacy() consults that set.
    void openPrivacy(const std::string& pane) override { calls.push_back("openPrivacy(" + pane + ")"); }
    bool canOpenPrivacy(const std::string& pane) const override { return openablePanes.count(pane) > 0; }
    void talk() override { calls.push_back("talk"); }
    void send() override { calls.push_back("send"); }
    void confirm() override { calls.push_back("confirm"); }
    void cancelProposal() override { calls.push_back("cancelProposal"); }

    static const char* name(Mode mode) {
        switch (mode) {
        case Mode::actions: return "actions";
        case Mode::setup: return "setup";
        case Mode::conversation: return "conversation";
        }
        // Reached only by a value outside the named modes; without it such a value would run off
        // the end of the function.
        return "";
    }

private:
    ObservableObject observable_;
};

} // namespace quillabode::testing
