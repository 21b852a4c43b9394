#pragma once

#include "Foundation/Clock.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Intern/CalendarService.hpp"
#include "Intern/CustomerInternVoice.hpp"
#include "Intern/InternBrain.hpp"
#include "Intern/InternCalendarWatch.hpp"
#include "Intern/InternOnboarding.hpp"
#include "Intern/InternSetupChecklist.hpp"
#include "Intern/PendingChange.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillabode {

class CalendarServiceQueue;
class InternPlanner;
class SerialQueue;

/// The calendar assistant behind the "intern" character: everything its bubble and settings pane show,
/// the setup flow and its saved state, questions typed or dictated, plans, and calendar changes that wait
/// for the user's YES. Made, used and destroyed on the main thread. Calendar calls go through the
/// calendar queue and the brain runs on a thread of its own, so answers arrive later on the main thread;
/// every piece of work remembers the generation it started in, and `cancelWork()` makes it stale.
class CustomerInternModel {
public:
    /// What the bubble shows.
    enum class Mode { actions, setup, conversation };

    static constexpr const char* key = "dedazud.intern.onboarding.v1";
    static constexpr std::size_t eventLimit = 200;
    static constexpr int windowDays = 14;
    /// A store change this soon after our own confirmed write is taken for that write.
    static constexpr double ownWriteWindow = 3;

    static constexpr const char* thinkingText = "Thinking…";
    static constexpr const char* gateMessage =
        "Finish Calendar, calendar labels and Claude Code in setup, then send again.";
    static constexpr const char* calendarChangedMessage =
        "The calendar changed. Ask again for a fresh request or confirmation.";
    static constexpr const char* cancelledText = "Cancelled.";

    /// What the model needs of the system; every member has a test double.
    struct Environment {
        SettingsStore* defaults = nullptr;
        /// Makes a calendar service over a new store in the system's current time zone (at start and after
        /// every time-zone change).
        std::function<std::shared_ptr<CalendarService>()> makeCalendar;
        std::shared_ptr<CustomerInternVoice> voice;
        /// Finds a brain tool and reads its sign-in state; runs off the main thread.
        std::function<InternBrainLocation(InternBrainKind kind, std::stop_token stop)> locate;
        /// The brain for one turn.
        std::function<std::shared_ptr<InternBrainRunning>(const InternBrainLocation& location)> makeBrain;
        /// Opens a privacy pane ("Calendars", "Microphone", "SpeechRecognition"); false where this system has
        /// none. A pane that answers in place (here "Calendars" asks the question again) calls `answered`
        /// once the user has answered.
        std::function<bool(const std::string& pane, std::function<void()> answered)> openPrivacyPane;
        /// Whether this system has something to open for the pane; views offer only those.
        std::function<bool(const std::string& pane)> canOpenPrivacyPane;
        const Clock* clock = nullptr;
        MainThread::Poster toMain = MainThread::poster();
        /// The locale of agenda dates (the user's when empty).
        std::string locale;
        /// Tells of calendar changes made elsewhere; started once calendar access is full. None: such
        /// changes are seen only at the next refresh.
        std::shared_ptr<InternCalendarWatch> calendarWatch;
        /// The in-process notification of a change of the system's time zone; none when empty.
        std::string timeZoneNotification;
        /// While the calendar service cannot be reached: what is missing and how to start it, given why the
        /// store says it is out of reach when it can tell. None: the generic sentence.
        std::function<std::optional<std::string>(std::optional<InternCalendarOutage>)> calendarServiceAdvice;
    };

    explicit CustomerInternModel(Environment environment);
    ~CustomerInternModel();
    CustomerInternModel(const CustomerInternModel&) = delete;
    CustomerInternModel& operator=(const CustomerInternModel&) = delete;

    // Observable state. Observers run after any of it changes.
    const InternOnboardingState& state() const { return state_; }
    InternCalendarAccess access() const { return access_; }
    const std::vector<InternCalendar>& calendars() const { return calendars_; }
    /// The last discovery: Claude Code first, Codex second; empty before the first one ends.
    const std::vector<InternBrainLocation>& brains() const { return brains_; }
    Mode mode() const { return mode_; }
    const std::string& draft() const { return draft_; }
    const std::string& reply() const { return reply_; }
    bool busy() const { return busy_; }
    bool listening() const { return listening_; }
    const std::optional<PendingChange>& pending() const { return pending_; }
    const std::optional<std::string>& error() const { return error_; }
    InternSetupChecklist checklist() const;
    /// The environment's advice while the calendar service cannot be reached (access "restricted").
    std::optional<std::string> calendarServiceAdvice() const;
    /// Whether this computer can recognise speech; views offer voice only then.
    bool voiceAvailable() const;
    CustomerInternVoice& voice() { return *voice_; }

    int addObserver(std::function<void()> observer);
    void removeObserver(int id);
    /// Set by the bubble's owner: shows the bubble.
    std::function<void()> onPresent;

    // What views write directly.
    void setDraft(std::string text);
    void setMode(Mode mode);
    void setListening(bool listening);
    void setHasSeenWelcome(bool seen);
    void setVoiceEnabled(bool enabled);
    /// Moves setup to a step without saving (the settings pane's Review).
    void setStep(InternSetupStep step);
    void clearError();
    void setReply(std::string text);

    // Setup.
    void refreshCalendars();
    void present();
    void cancelWork();
    void dismiss();
    void save();
    void checkBrain();
    void setup(std::optional<InternSetupStep> step);
    void next(bool skip);
    void confirmLabel(const InternCalendar& calendar, const std::string& label);
    void setDefault(const std::string& calendarID);
    void requestCalendar();
    void enableVoice();
    void openPrivacy(const std::string& pane);
    bool canOpenPrivacy(const std::string& pane) const;

    // Conversation.
    void talk();
    void send();
    void confirm();
    void cancelProposal();

    // System events, forwarded by the owner.
    void calendarChanged();
    void timeZoneChanged();

    /// No calendar call, discovery or turn is on its way (for tools and tests that wait for answers).
    bool settled() const;

private:
    struct Turn;
    struct Display;
    void watchCalendars();
    struct Refresh {
        InternCalendarAccess access = InternCalendarAccess::notRequested;
        std::optional<std::vector<InternCalendar>> calendars;
        bool failed = false;
        std::optional<InternCalendarOutage> outage;
    };

    void changed();
    void rebuildCalendar();
    bool current(std::uint64_t generation) const { return generation == generation_; }
    void cancelWork(bool stopVoice);
    void storeChanged(bool zone);
    void applyRefresh(const Refresh& refresh);
    void startTurn(const std::string& question, const InternBrainLocation& brain);
    void brainAnswered(std::uint64_t generation, const std::string& question, std::shared_ptr<Turn> turn,
                       std::optional<std::string> answer, std::exception_ptr failure);
    void turnDisplayed(std::uint64_t generation, const std::string& question, Display display);
    void turnFailed(std::uint64_t generation, const std::string& question, std::exception_ptr failure);
    void pushLabels();
    void checkBrain(std::function<void()> then);
    void privacyAnswered(std::uint64_t generation);
    std::string message(std::exception_ptr failure) const;
    /// Wraps an answer for the main thread: it runs only while the model lives, and counts as outstanding
    /// work until it runs.
    template <typename F> auto onMain(F action);
    /// The same for an answer of the calendar queue.
    template <typename F> auto onCalendar(F action);

    Environment environment_;
    InternOnboardingState state_;
    InternCalendarAccess access_ = InternCalendarAccess::notRequested;
    std::optional<InternCalendarOutage> outage_;
    std::vector<InternCalendar> calendars_;
    std::vector<InternBrainLocation> brains_;
    Mode mode_ = Mode::actions;
    std::string draft_;
    std::string reply_;
    bool busy_ = false;
    bool listening_ = false;
    std::optional<PendingChange> pending_;
    std::optional<std::string> error_;

    std::shared_ptr<CustomerInternVoice> voice_;
    std::shared_ptr<CalendarService> calendar_;
    std::shared_ptr<InternPlanner> planner_;
    std::unique_ptr<CalendarServiceQueue> queue_;
    std::unique_ptr<SerialQueue> brainQueue_;
    std::unique_ptr<SerialQueue> discoveryQueue_;
    std::stop_source turnStop_;
    std::stop_source discoveryStop_;
    std::uint64_t generation_ = 0;
    std::uint64_t discoveryGeneration_ = 0;
    int outstanding_ = 0;
    int calendarCalls_ = 0;
    std::uint64_t calendarEpoch_ = 0;
    std::vector<InternEvent> events_;
    std::optional<DateInterval> agendaRange_;
    std::string previousDialogue_;
    /// The confirmed labels last given to the calendar service.
    std::optional<std::map<std::string, std::string>> pushedLabels_;
    std::optional<double> ownWriteAt_;
    std::vector<std::function<void()>> afterRefresh_;
    std::map<int, std::function<void()>> observers_;
    int nextObserver_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool watching_ = false;
    /// A calendar change is on its way to the main thread; later ones join it.
    std::shared_ptr<std::atomic<bool>> changePosted_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<int> timeZoneObserver_;
};

} // namespace quillabode
