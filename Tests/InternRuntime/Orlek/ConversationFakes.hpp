/*
 * Lets a conversation test play the user, the view and the slow services. FakeServices turns a
 * request into a queued call with its callback; the test inspects the queue and answers the oldest
 * entry, which may at once queue the next. FakeView records what it is told and keeps the box's
 * continuation until the test runs it. InternHomeTest adds the settings, clock and log over a
 * temporary home, and the free functions build agenda rows and brain replies.
 */
#pragma once

#include "Orlek/Config.hpp"
#include "Orlek/ConversationServices.hpp"
#include "Orlek/ConversationView.hpp"
#include "Orlek/InternLog.hpp"
#include "Orlek/Records.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/SettingsStore.hpp"
#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The conversation's stand-ins: a view that records its boxes and services the test answers one call at a time.
namespace quillabode::orlek::testing {

using Mode = DialogState::Mode;

struct Shown {
    std::string text;
    std::optional<std::string> spoken;
    Mode mode;
    Pose pose;
};

class FakeView final : public ConversationView {
public:
    bool active() const override { return isActive; }
    void willShowControls() override { ++willShow; }
    void openChanged(bool open) override { opens.push_back(open); }
    void show(const std::string& text, const std::optional<std::string>& spoken, Mode mode, Pose pose,
              std::function<void()> then) override {
        // The continuation is kept, not run: it waits for finishBox(), and another show() before
        // that replaces it.
        shown.push_back({text, spoken, mode, pose});
        currentMode = mode;
        inputRow = false;
        boxOpen = true;
        after = std::move(then);
    }
    void thinking() override {
        currentMode = Mode::thinking;
        inputRow = false;
        ++thinks;
    }
    void fillWhileThinking() override {}
    void showInputRow() override {
        currentMode = Mode::text;
        inputRow = true;
        ++inputRows;
    }
    void startListening() override { ++listens; }
    // Held for the test to call with a transcript; clear it between rounds to see that listening
    // was asked for again.
    void listenForChoice(std::function<void(const std::string&)> heard) override { choiceHeard = std::move(heard); }
    void advance() override { ++advances; }
    void closeBox() override {
        boxOpen = false;
        inputRow = false;
        currentMode = Mode::text;
        ++closes;
    }
    Mode mode() const override { return currentMode; }
    void setMode(Mode mode) override { currentMode = mode; }
    bool inputRowShowing() const override { return inputRow; }
    void updateBadge() override { ++badges; }
    void blip(Blip blip) override { blips.push_back(blip); }
    void stopVoice() override {
        // Stopping the voice drops the continuation, so a later finishBox() does nothing;
        // closeBox() leaves it in place.
        after = nullptr;
        ++voiceStops;
    }
    bool recording() const override { return isRecording; }
    void discardRecording() override {
        isRecording = false;
        ++discards;
    }

    /// The box finished typing and speaking.
    void finishBox() {
        // Moved out and cleared before it runs, since the continuation may call show(), which
        // stores the next one; clearing afterwards would wipe that out.
        auto then = std::move(after);
        after = nullptr;
        if (then) then();
    }
    // Needs at least one earlier show(), as back() on an empty vector is undefined.
    const Shown& last() const { return shown.back(); }

    bool isActive = true;
    bool isRecording = false;
    bool boxOpen = false;
    bool inputRow = false;
    Mode currentMode = Mode::text;
    std::vector<Shown> shown;
    std::vector<bool> opens;
    std::vector<Blip> blips;
    std::function<void()> after;
    std::function<void(const std::string&)> choiceHeard;
    int willShow = 0, thinks = 0, inputRows = 0, listens = 0, advances = 0, closes = 0, badges = 0, voiceStops = 0,
        discards = 0;
};

/// The slow services, answered by the test one call at a time.
struct FakeServices {
    template <typename Callback> struct Call {
        std::string account;
        Callback done;
    };
    std::deque<Call<std::function<void(ConversationServices::Agenda)>>> agendas;
    std::deque<Call<std::function<void(std::vector<Person>)>>> peoples;
    std::deque<Call<std::function<void(std::vector<Room>)>>> roomLists;
    struct FreeCall {
        std::string account, date, start, end;
        std::function<void(ConversationServices::Free)> done;
    };
    std::deque<FreeCall> frees;
    struct ApplyCall {
        Action action;
        std::string account;
        std::function<void(bool)> done;
    };
    std::deque<ApplyCall> applies;
    struct Ask {
        std::string message;
        std::function<void(std::optional<std::string>)> done;
    };
    std::deque<Ask> asks;
    struct MailCall {
        std::string question, account;
        std::function<void(std::optional<Reply>)> done;
    };
    std::deque<MailCall> mails;
    int brainStarts = 0, brainStops = 0, mailResets = 0;

    // The lambdas point to this object, so it must outlive the returned services and stay where it
    // is; a copy would not receive their calls.
    ConversationServices services() {
        ConversationServices s;
        s.agenda = [this](const std::string& account, int days, auto done) {
            // The number of days is not stored in the queued call, so it is checked here.
            EXPECT_EQ(days, 7);
            agendas.push_back({account, std::move(done)});
        };
        s.people = [this](const std::string& account, auto done) { peoples.push_back({account, std::move(done)}); };
        s.rooms = [this](const std::string& account, auto done) { roomLists.push_back({account, std::move(done)}); };
        s.free = [this](const std::string& account, const std::string& date, const std::string& start,
                        const std::string& end, auto done) {
            frees.push_back({account, date, start, end, done});
        };
        s.apply = [this](const Action& action, const std::string& account, auto done) {
            applies.push_back({action, account, std::move(done)});
        };
        s.startBrain = [this] { ++brainStarts; };
        s.stopBrain = [this] { ++brainStops; };
        // Read at the time of the call, so a test may set startFailure after services() has run.
        s.brainStartFailure = [this] { return startFailure; };
        s.ask = [this](const std::string& message, auto done) { asks.push_back({message, std::move(done)}); };
        s.mail = [this](const std::string& question, const std::string& account, auto done) {
            mails.push_back({question, account, std::move(done)});
        };
        s.resetMail = [this] { ++mailResets; };
        return s;
    }

    std::optional<std::string> startFailure;

    // The call leaves the queue before its callback runs, so whatever the callback adds stands
    // alone: answering the first of two changes leaves just the second. On an empty queue ASSERT
    // fails the test but returns only from here, and the test body carries on. Queues without a
    // helper below, such as peoples, can be passed in directly.
    template <typename Queue, typename Value> static void answer(Queue& queue, Value value) {
        ASSERT_FALSE(queue.empty());
        auto call = std::move(queue.front());
        queue.pop_front();
        call.done(std::move(value));
    }
    // Events and errors are both wrapped in Agenda, so the callback gets one type for either
    // outcome.
    void agenda(std::vector<CalEvent> events) { answer(agendas, ConversationServices::Agenda(std::move(events))); }
    void agendaFails(CalendarError error) { answer(agendas, ConversationServices::Agenda(std::move(error))); }
    void reply(std::optional<std::string> text) { answer(asks, std::move(text)); }
    // The callback takes text, so the object is dumped to a string first.
    void reply(const Json& object) { answer(asks, std::optional<std::string>(object.dump())); }
    void free(Availability availability) { answer(frees, ConversationServices::Free(std::move(availability))); }
    void freeFails(CalendarError error) { answer(frees, ConversationServices::Free(std::move(error))); }
    void applied(bool made) { answer(applies, made); }
};

inline CalEvent event(const std::string& id, const std::string& title, const std::string& start,
                      std::optional<std::string> organizer = std::string("ana@example.com"),
                      std::string day = "2026-01-06") {
    CalEvent e;
    e.id = id;
    e.title = title;
    e.day = std::move(day);
    e.start = start;
    // The end keeps the hour of the start: 10:00 ends at 10:30. Give starts on the full hour, as
    // 10:30 would also end at 10:30.
    e.end = start.substr(0, 2) + ":30";
    e.organizer = std::move(organizer);
    e.my_status = "needsAction";
    e.people = 4;
    return e;
}

// Tests rely on the ids, on the order and on e3 being the only event organised by me; a row put in
// before it would shift rows[2].
inline std::vector<CalEvent> agendaRows() {
    return {event("e1", "Standup", "10:00"), event("e2", "Design review", "11:00"),
            event("e3", "Planning", "12:00", std::string("me")), event("e4", "Retro", "15:00")};
}

inline Json action(const std::string& op, const std::string& id = "") {
    Json object = Json::object();
    object["op"] = op;
    // Without an event the id key is left out altogether, not written as an empty string.
    if (!id.empty()) object["id"] = id;
    return object;
}

inline Json replyWith(const std::string& say, const std::string& show, std::vector<Json> actions = {},
                      bool end = false) {
    Json object = Json::object();
    object["say"] = say;
    object["show"] = show;
    // Written even when there are no actions, so the reply has the same four keys each time.
    Json list = Json::array();
    for (auto& each : actions)
        list.push_back(each);
    object["actions"] = list;
    object["end"] = end;
    return object;
}

// A room lookup names a day and a time span instead of an event, so it carries no id.
inline Json lookup(const std::string& date, const std::string& start, const std::string& end) {
    Json object = action("rooms");
    object["date"] = date;
    object["start"] = start;
    object["end"] = end;
    return object;
}

/// The intern's settings in a home folder of their own, with a hand-driven clock and the log.
class InternHomeTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared: home, environment and suite have to stand
    // before config, and config and clock before log. The null is the legacy store, so nothing is
    // migrated.
    InternHomeTest()
        : config(ConfigPaths::forHome(home.path()), suite, nullptr,
                 [this](const std::string& key) -> std::optional<std::string> {
                     const auto found = environment.find(key);
                     if (found == environment.end()) return std::nullopt;
                     return found->second;
                 }),
          clock(Date{789276600}), log(config.logURL(), clock) {
        // InternLog does not make its own folder; without this its lines would be lost and
        // logText() would find none.
        std::filesystem::create_directories(config.root());
    }

    std::string logText() const { return quillabode::testing::readText(config.logURL()); }

    quillabode::testing::TemporaryFolder home;
    std::map<std::string, std::string> environment;
    MemorySettingsStore suite;
    Config config;
    quillabode::testing::ManualScheduler clock;
    InternLog log;
};

} // namespace quillabode::orlek::testing
