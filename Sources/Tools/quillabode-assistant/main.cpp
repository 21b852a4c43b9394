// quillabode-assistant: the calendar assistant without its bubble. Each line of standard input is a
// question for the assistant, or one of the commands below; the reply, a proposal waiting for YES, or the
// error line is printed after each. Calendars come from the desktop's calendar service, and the brain is
// the user's own Claude Code, as in the application.

#include "EvolutionInternStore.hpp"
#include "Foundation/CommandLine.hpp"
#include "Foundation/DateTimeText.hpp"
#include "Foundation/MainThread.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Foundation/TimeZone.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/CustomerInternModel.hpp"
#include "Intern/InternCalendarConsent.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace quillabode {
namespace {

constexpr const char* usage = R"(usage: quillabode-assistant [--allow-calendar] [--setup]
Reads lines from standard input: a question for the assistant, or
  confirm            apply the proposal waiting for YES
  cancel             drop it
  setup              allow the calendars, confirm each writable calendar's label and pick the default
  label ID LABEL     confirm one calendar's label
  default ID         the calendar where new events go
  status             the setup checklist, calendars and tools
  dismiss            forget the conversation
--allow-calendar answers yes when the assistant asks for the calendars (the bubble asks the user).
--setup runs "setup" before the first line.
)";

/// The tool's main thread: posted actions and timers, run by `runUntil`.
class ToolLoop final : public Scheduler {
public:
    // Stores the timer without waking the loop: runUntil finds it on a later pass. The returned
    // handle and the timer share one flag, so a cancel reaches the timer while it sits in the
    // list.
    Scheduled after(double seconds, std::function<void()> action) override {
        auto token = std::make_unique<Token>();
        std::lock_guard lock(mutex_);
        timers_.push_back(
            Timer{Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
                  std::move(action), token->active});
        return Scheduled(std::move(token));
    }
    // May be called from other threads, as the consent question does. The lock ends before the
    // notification, so the woken loop does not run straight into a held mutex.
    void post(std::function<void()> action) override {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(action));
        }
        changed_.notify_all();
    }
    // The returned function holds a bare pointer to this loop, so the loop must outlive everyone
    // who keeps it; ~Tool clears it from MainThread before the loop goes.
    MainThread::Poster poster() {
        return [this](MainThread::Action action) { post(std::move(action)); };
    }

    /// Runs posted actions and due timers until the condition holds (checked between actions).
    void runUntil(const std::function<bool()>& done) {
        // The condition runs on the calling thread without the mutex held, so it may itself post.
        // There is no time limit: a condition that stays false keeps the loop here.
        while (!done()) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex_);
                // New timers send no signal and the condition may turn true on another thread, so
                // one wait lasts at most about 50 ms. A timer can thus run about that much late.
                if (posted_.empty()) changed_.wait_for(lock, std::chrono::milliseconds(50));
                if (!posted_.empty()) {
                    next = std::move(posted_.front());
                    posted_.pop_front();
                } else {
                    // One pass removes at most one timer, because erase invalidates the iterator
                    // and the break must follow it. Two timers that are both due run in the order
                    // they were added, not by due time.
                    for (auto timer = timers_.begin(); timer != timers_.end(); ++timer) {
                        if (!*timer->active) {
                            timers_.erase(timer);
                            break;
                        }
                        if (timer->due <= Clock::now()) {
                            next = std::move(timer->action);
                            *timer->active = false;
                            timers_.erase(timer);
                            break;
                        }
                    }
                }
            }
            // Runs after the lock is released: an action that calls post or after would otherwise
            // lock the same non-recursive mutex twice and hang.
            if (next) next();
        }
    }

protected:
    // Returns an empty handle and drops the action, so repeating work does not run in this tool.
    Scheduled repeat(double, std::function<void()>, TimerPrecision) override { return {}; }

private:
    using Clock = std::chrono::steady_clock;
    struct Token final : ScheduledToken {
        // Shared with the Timer, so the flag stays valid whichever of the two goes first.
        std::shared_ptr<bool> active = std::make_shared<bool>(true);
        void cancel() override { *active = false; }
        bool isActive() const override { return *active; }
    };
    struct Timer {
        Clock::time_point due;
        std::function<void()> action;
        std::shared_ptr<bool> active;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> posted_;
    std::vector<Timer> timers_;
};

/// The desktop has no microphone or speech permission prompts.
class DesktopPermissions final : public InternVoicePermissions {
public:
    InternVoiceAuthorization microphone() const override { return InternVoiceAuthorization::authorized; }
    void requestMicrophone(std::function<void(bool)> done) override { done(true); }
    InternVoiceAuthorization speechRecognition() const override { return InternVoiceAuthorization::authorized; }
    void requestSpeechRecognition(std::function<void(bool)> done) override { done(true); }
};

/// The tool types; it has no microphone and speaks nothing.
class NoMicrophone final : public InternAudioEngine {
public:
    InternAudioFormat inputFormat() override { return {}; }
    void installTap(std::size_t, InternAudioFormat, Tap) override {}
    void removeTap() override {}
    void start() override { throw std::runtime_error("No microphone"); }
    void stop() override {}
};

// Falls back to the root folder, so the brain's locator and runner get a path even without a home.
std::string homeFolder() {
    const auto home = Paths::home();
    return home ? home->string() : std::string("/");
}

const char* stateName(InternSetupItem::State state) {
    switch (state) {
    case InternSetupItem::State::ready: return "ready";
    case InternSetupItem::State::needsAction: return "needs action";
    case InternSetupItem::State::unavailable: return "unavailable";
    case InternSetupItem::State::optional: return "optional";
    }
    return "";
}

// Turns the model's asynchronous calls into line-by-line work: a command starts something, settle
// runs the loop until the model is at rest, and print shows the outcome.
class Tool {
public:
    // The poster is set first so that the parts built after it can already reach the main thread.
    // The model comes last because its environment takes the settings, consent and clock made
    // before.
    Tool(bool allowCalendar) {
        MainThread::setPoster(loop_.poster());
        settings_ = std::make_unique<JsonSettingsStore>(Paths::settingsFile(), loop_);
        consent_ = std::make_shared<InternCalendarConsent>(*settings_, [this, allowCalendar](auto answer) {
            // The question comes on the calendar's thread; the answer goes back from the main thread.
            loop_.post([answer, allowCalendar] { answer(allowCalendar); });
        });
        CustomerInternModel::Environment environment;
        environment.defaults = settings_.get();
        environment.makeCalendar = [consent = consent_] {
            const TimeZone zone = TimeZone::current();
            return std::make_shared<CalendarService>(std::make_shared<EvolutionInternStore>(consent, zone), zone);
        };
        environment.voice = std::make_shared<CustomerInternVoice>(
            CustomerInternVoice::Backends{std::make_shared<DesktopPermissions>(), std::make_shared<NoMicrophone>(),
                                          nullptr, nullptr},
            loop_, loop_.poster());
        const std::string home = homeFolder();
        const InternEnvironment variables = processEnvironment();
        auto executor = std::make_shared<InternLocalProcessExecutor>();
        environment.locate = [home, variables, executor](InternBrainKind kind, std::stop_token stop) {
            return BrainLocator(home, variables, executor).locate(kind, stop);
        };
        environment.makeBrain = [home, variables, executor](const InternBrainLocation& location) {
            return std::make_shared<InternBrainRunner>(location, executor, variables, home);
        };
        environment.clock = &clock_;
        environment.toMain = loop_.poster();
        model_ = std::make_unique<CustomerInternModel>(std::move(environment));
        // Lets the work begun by construction finish before the brain check starts; the second
        // settle makes the first input line meet a model at rest.
        settle();
        model_->checkBrain();
        settle();
    }

    ~Tool() {
        // The model goes first because it was given plain pointers to the settings and clock. The
        // flush comes after it, so settings changed as the model closes are included, and the
        // poster is cleared last, while loop_ still exists.
        model_.reset();
        settings_->flush();
        MainThread::setPoster(nullptr);
    }

    void settle() {
        loop_.runUntil([this] { return model_->settled(); });
    }

    void setup() {
        if (model_->access() == InternCalendarAccess::notRequested) {
            model_->requestCalendar();
            settle();
        }
        for (const auto& calendar : model_->calendars()) {
            if (!calendar.writable || model_->state().calendars.confirmedIDs.count(calendar.id)) continue;
            // Confirms the label the state already gives this calendar, without asking; the label
            // command can change it afterwards.
            model_->confirmLabel(calendar, model_->state().calendars.label(calendar.id, model_->calendars()));
            settle();
        }
        // Checked after the labels are confirmed, so it sees their result. The break stops at the
        // first writable calendar; with none, no default is set.
        if (!model_->state().calendars.ready(model_->calendars())) {
            for (const auto& calendar : model_->calendars()) {
                if (!calendar.writable) continue;
                model_->setDefault(calendar.id);
                break;
            }
        }
        if (!model_->state().hasSeenWelcome) model_->setHasSeenWelcome(true);
        model_->save();
        settle();
        status();
    }

    void status() {
        for (const auto& item : model_->checklist().items)
            std::cout << item.title << ": " << stateName(item.state) << (item.detail.empty() ? "" : " — ")
                      << item.detail << "\n";
        for (const auto& calendar : model_->calendars())
            std::cout << "calendar " << calendar.id << " "
                      << model_->state().calendars.tag(calendar.id, model_->calendars()) << " " << calendar.title
                      << (calendar.writable ? "" : " (read-only)") << "\n";
    }

    /// One line of input; false at "quit".
    bool handle(const std::string& line) {
        const std::string text = UnicodeText::trimmed(line);
        if (text.empty()) return true;
        if (text == "quit" || text == "exit") return false;
        const auto space = text.find(' ');
        // Without a space, find returns npos and substr takes the whole text. "label a1 Team plan"
        // gives command "label" and rest "a1 Team plan"; the label branch splits that again into
        // ID "a1" and label "Team plan".
        const std::string command = text.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : UnicodeText::trimmed(text.substr(space + 1));
        if (command == "confirm" || command == "yes" || command == "YES") {
            model_->confirm();
        } else if (command == "cancel") {
            model_->cancelProposal();
        } else if (command == "setup" && rest.empty()) {
            // Needs the bare word: "setup a call for Friday" has a rest and goes to the assistant
            // as a question.
            setup();
            return true;
        } else if (command == "status" && rest.empty()) {
            status();
            return true;
        } else if (command == "dismiss" && rest.empty()) {
            model_->dismiss();
        } else if (command == "label" && rest.find(' ') != std::string::npos) {
            const std::string id = rest.substr(0, rest.find(' '));
            const auto calendar = std::find_if(model_->calendars().begin(), model_->calendars().end(),
                                               [&](const InternCalendar& known) { return known.id == id; });
            if (calendar == model_->calendars().end()) {
                std::cout << "error: no calendar " << id << "\n";
                return true;
            }
            model_->confirmLabel(*calendar, rest.substr(rest.find(' ') + 1));
        } else if (command == "default" && !rest.empty()) {
            model_->setDefault(rest);
        } else {
            // Also receives half-typed commands, such as "label a1" without a label or "default"
            // without an ID.
            model_->setDraft(text);
            model_->send();
        }
        // Printing before the model is at rest could show the state left by the line before.
        settle();
        print();
        return true;
    }

private:
    void print() {
        // Shows what the model holds now, so a reply it still keeps is printed again after a
        // command such as "default".
        if (const auto& error = model_->error()) std::cout << "error: " << *error << "\n";
        if (!model_->reply().empty()) std::cout << model_->reply() << "\n";
        if (model_->pending()) std::cout << "(say \"confirm\" to apply, or \"cancel\")\n";
        std::cout.flush();
    }

    // Declared first and so destroyed last, because the settings, consent callback and model all
    // refer to it.
    ToolLoop loop_;
    SystemClock clock_;
    std::unique_ptr<JsonSettingsStore> settings_;
    std::shared_ptr<InternCalendarConsent> consent_;
    std::unique_ptr<CustomerInternModel> model_;
};

} // namespace
} // namespace quillabode

int main(int argc, char** argv) {
    bool allowCalendar = false;
    bool setup = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--allow-calendar") {
            allowCalendar = true;
        } else if (argument == "--setup") {
            setup = true;
        } else if (const int status =
                       quillabode::CommandLine::answer(argument, "quillabode-assistant", quillabode::usage);
                   status >= 0) {
            return status;
        } else {
            return quillabode::CommandLine::printUsage(quillabode::usage, false);
        }
    }
    // Built after all arguments are read, so a bad one ends the program before settings or
    // calendars are touched.
    quillabode::Tool tool(allowCalendar);
    if (setup) tool.setup();
    std::string line;
    // Ends at end of input or when handle returns false; the Tool's destructor then flushes the
    // settings.
    while (std::getline(std::cin, line)) {
        if (!tool.handle(line)) break;
    }
    return 0;
}
