/*
 * Runs a calendar assistant that answers one question at a time: it reads events, asks Claude
 * Code, turns the answer into a plan and holds a proposed change until the user confirms it. The
 * model's state stays on the main thread; calendar calls go through queue_, tool runs through two
 * serial queues, and their answers return wrapped by onMain() or onCalendar(). cancelWork() raises
 * generation_, so a turn's late answer fails current() and is dropped. In setup,
 * refreshCalendars() and checkBrain() gather the facts that next() tests, and save() stores the
 * state and passes on confirmed labels.
 */
#include "Intern/CustomerInternModel.hpp"

#include "Foundation/DateTimeText.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/CalendarServiceQueue.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternPlanner.hpp"

#include <algorithm>
#include <future>
#include <stdexcept>
#include <type_traits>

namespace quillabode {

namespace {

constexpr const char* readFailedMessage = "Couldn't read Calendar. Check access and try again.";
// applyRefresh() finds this message, accessNeededMessage and accessFailedMessage in error_ by
// their text and clears them once access is full. A reworded copy written elsewhere would stay on
// screen.
constexpr const char* requestFailedMessage = "Couldn't request Calendar access. Check the desktop's calendar service.";
constexpr const char* voiceRefusedMessage =
    "Voice isn't available. Type works without microphone or speech permission.";
constexpr const char* labelMessage = "Enter a label of 1–40 characters.";
constexpr const char* staleMessage =
    "That proposal has expired or the event changed. Ask again for a fresh confirmation.";
constexpr const char* privacyUnavailableMessage = "This system has no privacy settings to open for the assistant.";
constexpr const char* accessNeededMessage = "Calendar access is still needed. You can skip and return later.";
constexpr const char* accessFailedMessage = "Allow full Calendar access in Settings → Intern, then Check again.";

// Only this pair opens the way to a turn: a signed-in Codex is listed in brains_, but neither
// next() nor send() accepts it.
bool signedInClaude(const InternBrainLocation& location) {
    return location.kind == InternBrainKind::claudeCode && location.readiness == InternBrainReadiness::signedIn;
}

} // namespace

/// One turn's request and the events it showed the brain.
struct CustomerInternModel::Turn {
    // Kept from prepare() until finish(), so the brain's answer is judged against the same request
    // that was sent to it.
    InternPlanner::Turn planned;
    std::vector<InternEvent> events;
};

/// What a validated plan shows, computed on the calendar's thread.
struct CustomerInternModel::Display {
    // The text for the bubble. It is also what is spoken when the plan has an action; otherwise
    // `say` is spoken.
    std::string reply;
    std::string say;
    bool hasAction = false;
    std::optional<PendingChange> pending;
    // Becomes agendaRange_, and so the window of events the next question is asked about.
    std::optional<DateInterval> agendaRange;
    // Unset leaves the model's events as they are, while an empty list replaces them.
    std::optional<std::vector<InternEvent>> events;
};

// Must be called on the main thread, as must the callable it returns, because outstanding_ is a
// plain int. The callable has to run exactly once: never running it keeps settled() false, and a
// second run would count down twice. The return type is deduced, so this definition has to stand
// before its first use.
template <typename F> auto CustomerInternModel::onMain(F action) {
    ++outstanding_;
    return [alive = alive_, self = this, action = std::move(action)](auto&&... arguments) mutable {
        if (!*alive) return;
        // Counted down before the action, so an action that starts the next stage counts that
        // stage itself.
        --self->outstanding_;
        action(std::forward<decltype(arguments)>(arguments)...);
    };
}

template <typename F> auto CustomerInternModel::onCalendar(F action) {
    // A replaced calendar queue drops the calls it had not started, so they are counted per queue.
    ++calendarCalls_;
    return
        [alive = alive_, self = this, epoch = calendarEpoch_, action = std::move(action)](auto&&... arguments) mutable {
            if (!*alive) return;
            // With two calls waiting at epoch 1, a rebuild moves to epoch 2 and sets the count to
            // 0. A late answer from epoch 1 then leaves the count at 0 instead of making it -1.
            // Its action still runs, so actions that care check the generation too.
            if (self->calendarEpoch_ == epoch) --self->calendarCalls_;
            action(std::forward<decltype(arguments)>(arguments)...);
        };
}

CustomerInternModel::CustomerInternModel(Environment environment) : environment_(std::move(environment)) {
    // These three are used without a further check later on; the other members of the environment
    // may be left out.
    if (!environment_.defaults || !environment_.makeCalendar || !environment_.voice)
        throw std::invalid_argument("The assistant needs its settings, calendar and voice");
    if (environment_.locale.empty()) environment_.locale = DateTimeText::userLocale();
    voice_ = environment_.voice;
    // Missing, unparsable or undecodable data leaves the default state, so setup simply begins
    // afresh.
    if (auto stored = environment_.defaults->data(key)) {
        if (auto json = parseJson(*stored)) {
            if (auto decoded = InternOnboardingState::fromJson(*json)) state_ = std::move(*decoded);
        }
    }
    brainQueue_ = std::make_unique<SerialQueue>("quillabode.brain");
    discoveryQueue_ = std::make_unique<SerialQueue>("quillabode.tools");
    // Has to come before refreshCalendars(), which runs on queue_ and may also save and push
    // labels through it.
    rebuildCalendar();
    refreshCalendars();
    // Comes after the refresh because that turns voiceEnabled off when the permission is gone.
    if (state_.voiceEnabled) voice_->prepareSpeech();
    if (!environment_.timeZoneNotification.empty())
        timeZoneObserver_ =
            NotificationCenter::standard().addObserver(environment_.timeZoneNotification, [alive = alive_, this] {
                if (*alive) timeZoneChanged();
            });
}

// The flag falls first, so an answer already posted to the main thread returns before it touches a
// member. The stop requests come before the queue resets so that a running tool can end early
// instead of holding up the wait.
CustomerInternModel::~CustomerInternModel() {
    *alive_ = false;
    if (timeZoneObserver_) NotificationCenter::standard().removeObserver(*timeZoneObserver_);
    turnStop_.request_stop();
    discoveryStop_.request_stop();
    // The queues wait for their running work; its answers find the model gone.
    queue_.reset();
    brainQueue_.reset();
    discoveryQueue_.reset();
}

// Replaces the service, its planner and its queue together, since the planner and queue both hold
// the old service. The old queue goes first, while the service it works on is still in place.
void CustomerInternModel::rebuildCalendar() {
    queue_.reset();
    calendar_ = environment_.makeCalendar();
    planner_ = std::make_shared<InternPlanner>(calendar_);
    queue_ = std::make_unique<CalendarServiceQueue>(calendar_, environment_.toMain);
    ++calendarEpoch_;
    // Calls the old queue dropped will never count themselves down, so the new queue starts from
    // zero.
    calendarCalls_ = 0;
    // The new service has no labels yet; forgetting what was pushed makes the next pushLabels()
    // hand them over even if they are unchanged.
    pushedLabels_.reset();
}

InternSetupChecklist CustomerInternModel::checklist() const {
    auto checklist = state_.checklist(access_, calendars_, brains_, voiceAvailable());
    // Out of reach here means the calendar service, not a person managing the computer: say what the store found.
    if (const auto advice = calendarServiceAdvice())
        for (auto& item : checklist.items)
            if (item.id == InternSetupItem::ID::calendar) item.detail = *advice;
    return checklist;
}

bool CustomerInternModel::voiceAvailable() const { return voice_->supportsOnDeviceRecognition(); }

int CustomerInternModel::addObserver(std::function<void()> observer) {
    // Ids are never reused, so removing an old id twice can't remove a newer observer.
    const int id = nextObserver_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void CustomerInternModel::removeObserver(int id) { observers_.erase(id); }

void CustomerInternModel::changed() {
    // Observers may add or remove observers while they run, which would upset a loop over the live
    // map. The copy keeps the loop valid, and the lookup skips one removed by an earlier observer.
    // One added during the loop is first called at the next change.
    auto observers = observers_;
    for (auto& [id, observer] : observers) {
        if (observers_.count(id)) observer();
    }
}

void CustomerInternModel::setDraft(std::string text) {
    draft_ = std::move(text);
    changed();
}

void CustomerInternModel::setMode(Mode mode) {
    mode_ = mode;
    changed();
}

void CustomerInternModel::setListening(bool listening) {
    listening_ = listening;
    changed();
}

void CustomerInternModel::setHasSeenWelcome(bool seen) {
    // Changed in memory only; it reaches the settings with the next save().
    state_.hasSeenWelcome = seen;
    changed();
}

void CustomerInternModel::setStep(InternSetupStep step) {
    state_.step = step;
    changed();
}

void CustomerInternModel::clearError() {
    error_.reset();
    changed();
}

void CustomerInternModel::setReply(std::string text) {
    reply_ = std::move(text);
    changed();
}

// Neither saves nor asks for permission; enableVoice() does both. The next refreshCalendars()
// switches voice off again if it isn't authorised.
void CustomerInternModel::setVoiceEnabled(bool enabled) {
    state_.voiceEnabled = enabled;
    if (enabled) voice_->prepareSpeech();
    changed();
}

// MARK: Setup

void CustomerInternModel::refreshCalendars() {
    // Permission can be withdrawn outside the program, so the stored choice is checked again at
    // each refresh and the correction is saved.
    if (state_.voiceEnabled && !voice_->authorized()) {
        state_.voiceEnabled = false;
        save();
    }
    // The work runs on the calendar's thread and touches only the service, returning its findings
    // in a Refresh. The model's members are written later, in applyRefresh().
    queue_->run(
        [](CalendarService& service) {
            Refresh refresh;
            refresh.access = service.access();
            if (refresh.access == InternCalendarAccess::restricted) refresh.outage = service.outage();
            if (refresh.access == InternCalendarAccess::fullAccess) {
                try {
                    refresh.calendars = service.calendars();
                } catch (const std::exception& failure) {
                    Log::error(std::string("The assistant could not read the calendars: ") + failure.what());
                    // A failed read is kept apart from lost access: the access just found still
                    // counts, and only the list is missing.
                    refresh.failed = true;
                }
            }
            return refresh;
        },
        onCalendar([this](std::optional<Refresh> refresh, std::exception_ptr) {
            // No result means the call itself failed. The last known access and outage are kept,
            // so one failure doesn't look like a withdrawn permission; with full access it shows
            // as a read error.
            if (!refresh) refresh = Refresh{access_, std::nullopt, true, outage_};
            applyRefresh(*refresh);
        }));
}

void CustomerInternModel::applyRefresh(const Refresh& refresh) {
    access_ = refresh.access;
    outage_ = refresh.outage;
    if (access_ == InternCalendarAccess::fullAccess) {
        // Access came, however it came: a line saying it is missing would now be wrong.
        for (const char* stale : {accessNeededMessage, accessFailedMessage, requestFailedMessage})
            if (error_ == stale) error_.reset();
        if (refresh.failed || !refresh.calendars) {
            // calendars_ keeps its last good list here, so a passing read error doesn't undo the
            // setup.
            error_ = readFailedMessage;
        } else {
            calendars_ = *refresh.calendars;
            // Matches the saved labels to the calendars that exist now, before save() writes them
            // and pushes the confirmed ones.
            state_.calendars.reconcile(calendars_);
            save();
        }
        watchCalendars();
    } else {
        calendars_.clear();
    }
    changed();
    // The list is taken out before it runs, because a waiting step may add new ones or start
    // another refresh. A moved-from vector has no promised content, hence the explicit clear.
    auto waiting = std::move(afterRefresh_);
    afterRefresh_.clear();
    for (auto& then : waiting)
        then();
}

void CustomerInternModel::present() {
    refreshCalendars();
    checkBrain();
    error_.reset();
    // Someone who has seen the welcome goes straight to the actions, even with setup unfinished;
    // send() still holds back a question until the checklist is ready.
    if (state_.hasSeenWelcome) {
        mode_ = Mode::actions;
    } else {
        state_.step = InternSetupStep::welcome;
        mode_ = Mode::setup;
    }
    changed();
}

void CustomerInternModel::cancelWork() { cancelWork(true); }

// Makes running work stale rather than waiting for it. Callers cancel first and start new work
// afterwards: work begun before this call would carry the old generation, and its discovery would
// be stopped.
void CustomerInternModel::cancelWork(bool stopVoice) {
    ++generation_;
    turnStop_.request_stop();
    // A stop source can't be reset once stopped, so the next turn needs a new one. The running
    // turn keeps its token of the old source.
    turnStop_ = std::stop_source();
    discoveryStop_.request_stop();
    discoveryStop_ = std::stop_source();
    afterRefresh_.clear();
    // Goes through the queue because the planner is used on the calendar's thread; there it takes
    // its turn after calls already queued.
    queue_->perform([planner = planner_](CalendarService&) { planner->invalidate(); },
                    onCalendar([](std::exception_ptr) {}));
    pending_.reset();
    // Cleared here because the stale answers return early and would never clear it themselves.
    busy_ = false;
    // storeChanged() passes false when nothing was in progress, so that a sentence being spoken
    // isn't cut off.
    if (stopVoice) voice_->stop();
    listening_ = false;
    changed();
}

// Also forgets the dialogue and agenda range, so the next question starts without context from the
// last one.
void CustomerInternModel::dismiss() {
    cancelWork();
    events_.clear();
    agendaRange_.reset();
    previousDialogue_.clear();
    reply_.clear();
    error_.reset();
    changed();
}

void CustomerInternModel::save() {
    try {
        environment_.defaults->setData(key, encodeJson(state_.toJson(), JsonStyle::compact));
    } catch (const std::exception& failure) {
        Log::error(std::string("The assistant's setup could not be saved: ") + failure.what());
    }
    // Runs even when storing failed: the service should work with the labels the model holds now.
    pushLabels();
}

void CustomerInternModel::pushLabels() {
    std::map<std::string, std::string> confirmed;
    for (const auto& [id, label] : state_.calendars.labels) {
        // With labels for A and B but only A in confirmedIDs, the service is given A alone.
        if (state_.calendars.confirmedIDs.count(id)) confirmed.emplace(id, label);
    }
    // Giving the service its labels drops its proposals, so only a real change is given.
    if (pushedLabels_ && *pushedLabels_ == confirmed) return;
    pushedLabels_ = confirmed;
    queue_->perform([confirmed](CalendarService& service) { service.setCalendarLabels(confirmed); },
                    onCalendar([](std::exception_ptr) {}));
    // The proposal on screen belongs to those just dropped, so confirming it could no longer work;
    // the user is told to ask again.
    if (pending_) {
        pending_.reset();
        reply_ = calendarChangedMessage;
        changed();
    }
}

void CustomerInternModel::checkBrain() { checkBrain(nullptr); }

void CustomerInternModel::checkBrain(std::function<void()> then) {
    // A new discovery replaces the running one. The token comes from the new source, so the older
    // answer sees its stop and can't overwrite the newer result.
    discoveryStop_.request_stop();
    discoveryStop_ = std::stop_source();
    // Without a locate function brains_ stays as it is and `then` isn't called.
    if (!environment_.locate) return;
    const auto generation = generation_;
    auto stop = discoveryStop_.get_token();
    auto done = onMain([this, generation, stop, then = std::move(then)](std::vector<InternBrainLocation> found) {
        if (!current(generation) || stop.stop_requested()) return;
        brains_ = std::move(found);
        if (then) then();
        changed();
    });
    discoveryQueue_->async([locate = environment_.locate, stop, done, toMain = environment_.toMain]() mutable {
        // Both tools at once: each status command may take seconds.
        auto codex = std::async(std::launch::async, [&] { return locate(InternBrainKind::codex, stop); });
        // Braced initialisers run from left to right, so Claude Code is looked up on this thread
        // while Codex runs on the other, and get() then waits for it. This fixes the order in
        // brains_. The wait also keeps the captured references valid.
        std::vector<InternBrainLocation> found{locate(InternBrainKind::claudeCode, stop), codex.get()};
        toMain([done, found = std::move(found)]() mutable { done(std::move(found)); });
    });
}

std::optional<std::string> CustomerInternModel::calendarServiceAdvice() const {
    if (access_ != InternCalendarAccess::restricted) return std::nullopt;
    // When the environment supplies advice its answer is final, even an empty one; the outage's
    // own text is used only without it.
    if (environment_.calendarServiceAdvice) return environment_.calendarServiceAdvice(outage_);
    if (outage_) return adviceFor(*outage_);
    return std::nullopt;
}

// Opens setup at the given step, or where the user left off. From welcome or done it goes to the
// first step still required, or to voice if none is. That choice uses the facts known now, as the
// refresh and discovery started above answer later.
void CustomerInternModel::setup(std::optional<InternSetupStep> step) {
    cancelWork();
    refreshCalendars();
    checkBrain();
    if (step) {
        state_.step = *step;
    } else if (state_.step == InternSetupStep::welcome || state_.step == InternSetupStep::done) {
        state_.step = state_.requiredStep(access_, calendars_, brains_).value_or(InternSetupStep::voice);
    }
    mode_ = Mode::setup;
    error_.reset();
    changed();
    if (onPresent) onPresent();
}

// Leaves the current step if its condition holds or `skip` is set. For example, at the brain step
// with an empty brains_, next(false) sets the error and stays, while next(true) moves on.
void CustomerInternModel::next(bool skip) {
    cancelWork();
    error_.reset();
    if (!skip) {
        std::optional<std::string> unmet;
        switch (state_.step) {
        case InternSetupStep::calendar:
            if (access_ != InternCalendarAccess::fullAccess) unmet = accessNeededMessage;
            break;
        case InternSetupStep::labels:
            if (!state_.calendars.ready(calendars_))
                unmet = "Confirm each writable calendar and choose where new events go.";
            break;
        case InternSetupStep::brain:
            if (std::none_of(brains_.begin(), brains_.end(), signedInClaude))
                unmet = "Connect Claude Code, then Check again. You can skip for now.";
            break;
        default: break;
        }
        if (unmet) {
            error_ = std::move(unmet);
            changed();
            return;
        }
    }
    if (state_.step == InternSetupStep::done) {
        // Skipped steps may still be open, so reaching the end counts as finished only if the
        // checklist agrees.
        state_.finished = checklist().ready();
        mode_ = Mode::actions;
    } else {
        state_.advance();
    }
    save();
    // cancelWork() above stopped any discovery, so the brain step needs a new one to have
    // something to show.
    if (state_.step == InternSetupStep::brain) checkBrain();
    changed();
}

void CustomerInternModel::confirmLabel(const InternCalendar& calendar, const std::string& label) {
    cancelWork();
    try {
        state_.calendars.confirm(calendar.id, label);
    } catch (const InternError&) {
        // A refused label leaves the setup unsaved, but work in progress has already been
        // cancelled.
        error_ = labelMessage;
        changed();
        return;
    }
    state_.calendars.reconcile(calendars_);
    save();
    error_.reset();
    changed();
}

void CustomerInternModel::setDefault(const std::string& calendarID) {
    const bool known = std::any_of(calendars_.begin(), calendars_.end(), [&](const InternCalendar& calendar) {
        return calendar.id == calendarID && calendar.writable;
    });
    // Tested before cancelWork(), so an unknown or read-only calendar doesn't interrupt a running
    // turn.
    if (!known) return;
    cancelWork();
    state_.calendars.defaultCalendarID = calendarID;
    save();
    changed();
}

void CustomerInternModel::requestCalendar() {
    if (busy_) return;
    // The system question is asked only while access was never requested; after that the current
    // answer is just read again.
    if (access_ != InternCalendarAccess::notRequested) {
        refreshCalendars();
        return;
    }
    busy_ = true;
    changed();
    const auto generation = generation_;
    // The granted flag is ignored, since the refresh reads the actual access. A stale answer
    // returns without touching busy_, which cancelWork() has already cleared and newer work may
    // have set again.
    queue_->requestAccess(onCalendar([this, generation](bool, std::exception_ptr failure) {
        if (!current(generation)) return;
        if (failure) error_ = requestFailedMessage;
        busy_ = false;
        changed();
        // Queued before the refresh is started, so it is waiting when that answer arrives. It
        // moves on to the labels only with full access.
        afterRefresh_.push_back([this, generation] {
            if (!current(generation) || access_ != InternCalendarAccess::fullAccess) return;
            state_.step = InternSetupStep::labels;
            save();
            changed();
        });
        refreshCalendars();
    }));
}

void CustomerInternModel::enableVoice() {
    if (busy_) return;
    busy_ = true;
    changed();
    const auto generation = generation_;
    voice_->authorize(onMain([this, generation](bool allowed) {
        if (!current(generation)) return;
        busy_ = false;
        state_.voiceEnabled = allowed;
        save();
        // Follows save(), so the choice is stored before speech is prepared.
        if (allowed) voice_->prepareSpeech();
        if (!allowed) error_ = voiceRefusedMessage;
        changed();
    }));
}

bool CustomerInternModel::canOpenPrivacy(const std::string& pane) const {
    return environment_.canOpenPrivacyPane && environment_.canOpenPrivacyPane(pane);
}

void CustomerInternModel::openPrivacy(const std::string& pane) {
    // An answer given in place is read at once, not only at the next "Check again"; a granted access
    // moves on to the labels as the first request does. A pane that never answers leaves nothing waiting.
    std::function<void()> onAnswer = [alive = alive_, self = this, generation = generation_,
                                      toMain = environment_.toMain] {
        // The alive flag is read only inside the posted call, on the main thread, where the
        // destructor changes it.
        toMain([alive, self, generation] {
            if (*alive) self->privacyAnswered(generation);
        });
    };
    if (environment_.openPrivacyPane && environment_.openPrivacyPane(pane, std::move(onAnswer))) return;
    // Linux keeps no per-application privacy switches for these; say so rather than pretend.
    error_ = privacyUnavailableMessage;
    changed();
}

void CustomerInternModel::privacyAnswered(std::uint64_t generation) {
    if (!current(generation)) return;
    // The same answer can come from another pane. Without the test for the calendar step, allowing
    // the microphone at the voice step would send a user with calendar access back to the labels.
    afterRefresh_.push_back([this, generation] {
        if (!current(generation) || access_ != InternCalendarAccess::fullAccess ||
            state_.step != InternSetupStep::calendar)
            return;
        state_.step = InternSetupStep::labels;
        save();
        changed();
    });
    refreshCalendars();
}

// MARK: Conversation

void CustomerInternModel::talk() {
    if (!state_.voiceEnabled) {
        setup(InternSetupStep::voice);
        return;
    }
    cancelWork();
    mode_ = Mode::conversation;
    draft_.clear();
    listening_ = true;
    changed();
    if (onPresent) onPresent();
    auto alive = alive_;
    try {
        // These callbacks check the alive flag themselves instead of using onMain(): text arrives
        // many times per dictation, and each call would lower outstanding_ again.
        voice_->start(
            [alive, this](const std::string& text) {
                if (!*alive) return;
                // The recogniser reports the whole dictation so far each time.
                draft_ = text;
                changed();
            },
            [alive, this](const std::optional<std::string>& ended) {
                if (!*alive) return;
                listening_ = false;
                // No text means dictation ended normally, and an earlier error is left alone.
                if (ended) error_ = *ended;
                changed();
            });
    } catch (...) {
        // A start that throws may never report its end, so listening is taken back here.
        listening_ = false;
        error_ = message(std::current_exception());
        changed();
    }
}

void CustomerInternModel::send() {
    const std::string question = UnicodeText::trimmed(draft_);
    // Has to be tested before cancelWork(), which clears busy_ and would let a second send replace
    // the running turn.
    if (question.empty() || busy_) return;
    cancelWork();
    refreshCalendars();
    const auto brain = std::find_if(brains_.begin(), brains_.end(), signedInClaude);
    // Judged by the facts already known, not by the refresh just started. The draft is still in
    // place here, so the user can send it again after setup.
    if (!checklist().ready() || brain == brains_.end()) {
        error_ = gateMessage;
        changed();
        return;
    }
    draft_.clear();
    mode_ = Mode::conversation;
    busy_ = true;
    reply_ = thinkingText;
    error_.reset();
    changed();
    startTurn(question, *brain);
}

// First stage of a turn: events are read on the calendar's thread, the main thread keeps them, and
// the brain answers on its own queue. brainAnswered() then goes back to the calendar. Everything
// the other threads need is copied, as the members may change meanwhile.
void CustomerInternModel::startTurn(const std::string& question, const InternBrainLocation& brain) {
    const auto generation = generation_;
    // Taken now because cancelWork() swaps the source; read later, it could belong to the next
    // turn.
    auto stop = turnStop_.get_token();
    auto labels = state_.calendars;
    auto range = agendaRange_;
    auto dialogue = previousDialogue_;
    queue_->run(
        [planner = planner_, question, labels, range, dialogue](CalendarService& service) {
            const Date now = service.currentDate();
            // Without an earlier agenda the window starts at local midnight: at 15:20 on 10 March
            // it runs from 10 March 00:00 to 24 March 00:00, so this morning's events are
            // included.
            const Date today = service.timeZone().startOfDay(now);
            const DateInterval window =
                range ? *range : DateInterval{today, service.timeZone().addingDays(today, windowDays)};
            auto turn = std::make_shared<Turn>();
            turn->events = service.events(window);
            // Limits the size of the request: of 250 events, the first 200 are kept.
            if (turn->events.size() > eventLimit) turn->events.resize(eventLimit);
            auto rooms = service.roomsUsed();
            InternPlannerContext context(turn->events, std::move(rooms), {}, InternMailPermission::none(), labels,
                                         InternCalendarLabels::requestedLabel(question), dialogue);
            turn->planned = planner->prepare(question, context);
            return turn;
        },
        onCalendar([this, generation, question, brain, stop](std::optional<std::shared_ptr<Turn>> turn,
                                                             std::exception_ptr failure) {
            if (!current(generation)) return;
            if (failure || !turn) {
                turnFailed(generation, question, failure);
                return;
            }
            events_ = (*turn)->events;
            // Wrapped while still on the main thread, so outstanding_ rises before this answer is
            // done and settled() doesn't turn true between the two stages.
            auto answered = onMain([this, generation, question, turn = *turn](std::optional<std::string> answer,
                                                                              std::exception_ptr brainFailure) {
                brainAnswered(generation, question, turn, std::move(answer), brainFailure);
            });
            brainQueue_->async([makeBrain = environment_.makeBrain, brain, request = (*turn)->planned.request, stop,
                                answered, toMain = environment_.toMain]() mutable {
                std::optional<std::string> answer;
                std::exception_ptr brainFailure;
                // Exceptions can't cross to the main thread on their own, so they are carried as a
                // pointer and turned into text by message().
                try {
                    if (!makeBrain) throw InternError::configurationRequired();
                    auto runner = makeBrain(brain);
                    if (!runner) throw InternError::configurationRequired();
                    answer = runner->reply(request, stop);
                } catch (...) {
                    brainFailure = std::current_exception();
                }
                toMain([answered, answer = std::move(answer), brainFailure]() mutable {
                    answered(std::move(answer), brainFailure);
                });
            });
        }));
}

void CustomerInternModel::brainAnswered(std::uint64_t generation, const std::string& question,
                                        std::shared_ptr<Turn> turn, std::optional<std::string> answer,
                                        std::exception_ptr failure) {
    if (!current(generation)) return;
    if (failure || !answer) {
        turnFailed(generation, question, failure);
        return;
    }
    // Copied afresh for the calendar's thread, which must not read the members directly.
    auto labels = state_.calendars;
    auto calendars = calendars_;
    queue_->run(
        [planner = planner_, turn, answer = std::move(*answer), labels, calendars,
         locale = environment_.locale](CalendarService& service) {
            // Runs on the calendar's thread like prepare() and invalidate(), so the planner's
            // calls don't overlap.
            const InternPlan plan = planner->finish(turn->planned, answer);
            Display display;
            display.say = plan.say;
            display.reply = plan.show.empty() ? plan.say : plan.show;
            // A plan without an action is plain conversation, and the brain's own words are shown.
            if (!plan.action) return display;
            display.hasAction = true;
            auto when = [&](Date at) { return DateTimeText::mediumDateShortTime(at, service.timeZone(), locale); };
            auto joined = [](const std::vector<std::string>& lines) {
                std::string text;
                for (const auto& line : lines)
                    text += (text.empty() ? "" : "\n") + line;
                return text;
            };
            // Each action's reply is built from the calendar's data and replaces the brain's
            // wording, so dates and titles come from the service.
            std::visit(
                [&](const auto& action) {
                    using Action = std::decay_t<decltype(action)>;
                    if constexpr (std::is_same_v<Action, InternPlannedAction::ShowAgenda>) {
                        display.agendaRange = action.interval;
                        auto events = service.events(action.interval, action.calendarIDs);
                        std::vector<std::string> lines;
                        for (const auto& event : events)
                            lines.push_back(labels.tag(event.calendarID, calendars) + " " + when(event.start) + " · " +
                                            event.title);
                        display.reply = lines.empty() ? "No events in that time." : joined(lines);
                        display.events = std::move(events);
                    } else if constexpr (std::is_same_v<Action, InternPlannedAction::FindSlots>) {
                        std::vector<std::string> lines;
                        for (const auto& slot :
                             service.freeSlots(action.interval, action.minutes, std::nullopt, action.calendarIDs))
                            lines.push_back(when(slot.start) + " – " + when(slot.end));
                        display.reply = lines.empty() ? "No free slot in working hours." : joined(lines);
                    } else if constexpr (std::is_same_v<Action, InternPlannedAction::RoomAvailability>) {
                        const auto availability = service.roomAvailability(action.room, action.interval);
                        if (const auto* hidden = std::get_if<InternRoomAvailability::CannotSee>(&availability.answer))
                            display.reply = hidden->message;
                        else if (std::get<InternRoomAvailability::Visible>(availability.answer).busy.empty())
                            display.reply = action.room.name + " is free in that time.";
                        else
                            display.reply = action.room.name + " is busy in that time.";
                    } else if constexpr (std::is_same_v<Action, InternPlannedAction::Proposal>) {
                        // Nothing is written yet; the change waits in pending_ until confirm().
                        display.pending = action.change;
                        display.reply = action.change.summary;
                        if (action.change.affectsOtherPeople) display.reply += "\nAttendees may be notified.";
                    } else if constexpr (std::is_same_v<Action, InternPlannedAction::ShowRooms>) {
                        std::vector<std::string> names;
                        for (const auto& room : service.roomsUsed())
                            names.push_back(room.name);
                        display.reply = names.empty() ? "No rooms found in your calendar history." : joined(names);
                    } else {
                        // Taken by any action type without a branch above, so a new type shows
                        // this text until it gets its own.
                        display.reply = "Mail · Beta, coming soon.";
                    }
                },
                plan.action->value);
            return display;
        },
        onCalendar([this, generation, question](std::optional<Display> display, std::exception_ptr displayFailure) {
            if (!current(generation)) return;
            if (displayFailure || !display) {
                turnFailed(generation, question, displayFailure);
                return;
            }
            turnDisplayed(generation, question, std::move(*display));
        }));
}

void CustomerInternModel::turnDisplayed(std::uint64_t generation, const std::string& question, Display display) {
    if (!current(generation)) return;
    reply_ = std::move(display.reply);
    if (display.pending) pending_ = std::move(display.pending);
    // Replaced only by a new agenda, so a follow-up question still looks at the range last shown.
    if (display.agendaRange) agendaRange_ = display.agendaRange;
    if (display.events) events_ = std::move(*display.events);
    // Holds just the latest exchange, not a growing history, and is passed to the planner with the
    // next question.
    previousDialogue_ = "User: " + question + "\nIntern: " + reply_;
    if (state_.voiceEnabled) voice_->speak(display.hasAction ? reply_ : display.say);
    busy_ = false;
    // send() cancelled any discovery when the turn began, so the tools are looked up again now.
    checkBrain();
    changed();
}

void CustomerInternModel::turnFailed(std::uint64_t generation, const std::string& question,
                                     std::exception_ptr failure) {
    if (!current(generation)) return;
    error_ = message(failure);
    reply_.clear();
    // The question returns to the input, so the user can send it again without retyping.
    draft_ = question;
    busy_ = false;
    checkBrain();
    changed();
}

// Works only on the proposal on screen. The outcome carries no generation check, so the result of
// a write is reported even if cancelWork() ran in the meantime.
void CustomerInternModel::confirm() {
    voice_->stop();
    if (!pending_) return;
    const PendingChange change = *pending_;
    // Cleared before the call is queued, so a second confirmation finds nothing and can't write
    // twice.
    pending_.reset();
    changed();
    queue_->perform([id = change.id](CalendarService& service) { service.confirm(id); },
                    onCalendar([this, change](std::exception_ptr failure) {
                        if (failure) {
                            reply_.clear();
                            error_ = message(failure);
                        } else {
                            reply_ = "Done. " + change.summary;
                            error_.reset();
                            previousDialogue_ = reply_;
                            // Lets storeChanged() recognise the notice this write causes. Without
                            // a clock no time is kept, and the notice is treated like any other
                            // change.
                            if (environment_.clock) ownWriteAt_ = environment_.clock->uptime();
                            if (state_.voiceEnabled) voice_->speak(reply_);
                        }
                        changed();
                    }));
}

void CustomerInternModel::cancelProposal() {
    voice_->stop();
    if (pending_) {
        queue_->perform([id = pending_->id](CalendarService& service) { service.cancel(id); },
                        onCalendar([](std::exception_ptr) {}));
    }
    pending_.reset();
    // Set even when no proposal was waiting.
    reply_ = cancelledText;
    changed();
}

std::string CustomerInternModel::message(std::exception_ptr failure) const {
    try {
        // A null pointer throws nothing and falls through to the general sentence at the end.
        if (failure) std::rethrow_exception(failure);
    } catch (const InternError& error) {
        switch (error.kind()) {
        case InternError::Case::invalid:
        case InternError::Case::unsupported: return error.text();
        case InternError::Case::calendarAccess: return accessFailedMessage;
        case InternError::Case::confirmationRequired:
        case InternError::Case::staleChange: return staleMessage;
        case InternError::Case::signInRequired: return "Sign in to Claude Code in a terminal, then Check again.";
        case InternError::Case::timedOut: return "Claude Code took too long. Try again.";
        // These two have no sentence of their own and share the general one below.
        case InternError::Case::configurationRequired:
        case InternError::Case::transport: break;
        }
    } catch (const std::exception& other) {
        // The raw text goes only to the log; the user sees the general sentence.
        Log::info(std::string("The assistant's request failed: ") + other.what());
    } catch (...) {
    }
    return "Couldn't finish that request. Check your Claude Code connection and try again.";
}

// MARK: System events

void CustomerInternModel::calendarChanged() { storeChanged(false); }

void CustomerInternModel::timeZoneChanged() { storeChanged(true); }

void CustomerInternModel::watchCalendars() {
    // applyRefresh() comes here after each refresh with full access, but the watch is started only
    // once and stays in use when the calendar is rebuilt.
    if (watching_ || !environment_.calendarWatch) return;
    watching_ = true;
    // A burst of changes reported before the main thread runs makes one calendarChanged().
    environment_.calendarWatch->start(
        [alive = alive_, posted = changePosted_, toMain = environment_.toMain, self = this] {
            // Of three quick changes, the first finds false and posts; the other two find true and
            // return.
            if (posted->exchange(true)) return;
            toMain([alive, posted, self] {
                // Lowered before the change is handled, so one that arrives during the handling is
                // posted again rather than lost.
                posted->store(false);
                if (*alive) self->calendarChanged();
            });
        });
}

void CustomerInternModel::storeChanged(bool zone) {
    // Read before cancelWork(), which clears all three.
    const bool inTheAir = pending_.has_value() || busy_ || listening_;
    // Our own confirmed write comes back as a change of the store: it must not silence the spoken
    // "Done" nor forget the dialogue it just set.
    if (!zone && !inTheAir && ownWriteAt_ && environment_.clock &&
        environment_.clock->uptime() - *ownWriteAt_ <= ownWriteWindow) {
        // With a write at uptime 100, a change at 102.5 falls within the 3 seconds and only
        // refreshes the list; one at 103.5 takes the full path below. A new time zone always takes
        // that path, because the service has to be made again.
        refreshCalendars();
        return;
    }
    cancelWork(inTheAir);
    events_.clear();
    agendaRange_.reset();
    previousDialogue_.clear();
    // Placed after the cancel and before the refresh, so the refresh already reads from the
    // service in the new zone.
    if (zone) rebuildCalendar();
    refreshCalendars();
    // Shown only if something was interrupted; otherwise the last reply stays.
    if (inTheAir) reply_ = calendarChangedMessage;
    changed();
}

// Cancelled work still counts until its answer has come back, so true means no wrapped answer is
// outstanding, not merely that nothing is current.
bool CustomerInternModel::settled() const { return outstanding_ == 0 && calendarCalls_ == 0; }

} // namespace quillabode
