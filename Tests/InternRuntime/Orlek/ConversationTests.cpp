#include "Orlek/Conversation.hpp"

#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <deque>

using namespace quillabode;
using namespace quillabode::orlek;
using quillabode::testing::ManualScheduler;
using quillabode::testing::readText;
using quillabode::testing::TemporaryFolder;

namespace {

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
        auto then = std::move(after);
        after = nullptr;
        if (then) then();
    }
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

    ConversationServices services() {
        ConversationServices s;
        s.agenda = [this](const std::string& account, int days, auto done) {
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
        s.brainStartFailure = [this] { return startFailure; };
        s.ask = [this](const std::string& message, auto done) { asks.push_back({message, std::move(done)}); };
        s.mail = [this](const std::string& question, const std::string& account, auto done) {
            mails.push_back({question, account, std::move(done)});
        };
        s.resetMail = [this] { ++mailResets; };
        return s;
    }

    std::optional<std::string> startFailure;

    template <typename Queue, typename Value> static void answer(Queue& queue, Value value) {
        ASSERT_FALSE(queue.empty());
        auto call = std::move(queue.front());
        queue.pop_front();
        call.done(std::move(value));
    }
    void agenda(std::vector<CalEvent> events) { answer(agendas, ConversationServices::Agenda(std::move(events))); }
    void agendaFails(CalendarError error) { answer(agendas, ConversationServices::Agenda(std::move(error))); }
    void reply(std::optional<std::string> text) { answer(asks, std::move(text)); }
    void reply(const Json& object) { answer(asks, std::optional<std::string>(object.dump())); }
    void free(Availability availability) { answer(frees, ConversationServices::Free(std::move(availability))); }
    void freeFails(CalendarError error) { answer(frees, ConversationServices::Free(std::move(error))); }
    void applied(bool made) { answer(applies, made); }
};

CalEvent event(const std::string& id, const std::string& title, const std::string& start,
               std::optional<std::string> organizer = std::string("ana@example.com"), std::string day = "2026-01-06") {
    CalEvent e;
    e.id = id;
    e.title = title;
    e.day = std::move(day);
    e.start = start;
    e.end = start.substr(0, 2) + ":30";
    e.organizer = std::move(organizer);
    e.my_status = "needsAction";
    e.people = 4;
    return e;
}

std::vector<CalEvent> agendaRows() {
    return {event("e1", "Standup", "10:00"), event("e2", "Design review", "11:00"),
            event("e3", "Planning", "12:00", std::string("me")), event("e4", "Retro", "15:00")};
}

Json action(const std::string& op, const std::string& id = "") {
    Json object = Json::object();
    object["op"] = op;
    if (!id.empty()) object["id"] = id;
    return object;
}

Json replyWith(const std::string& say, const std::string& show, std::vector<Json> actions = {}, bool end = false) {
    Json object = Json::object();
    object["say"] = say;
    object["show"] = show;
    Json list = Json::array();
    for (auto& each : actions)
        list.push_back(each);
    object["actions"] = list;
    object["end"] = end;
    return object;
}

Json lookup(const std::string& date, const std::string& start, const std::string& end) {
    Json object = action("rooms");
    object["date"] = date;
    object["start"] = start;
    object["end"] = end;
    return object;
}

class ConversationTest : public ::testing::Test {
protected:
    ConversationTest()
        : config(ConfigPaths::forHome(home.path()), suite, nullptr,
                 [this](const std::string& key) -> std::optional<std::string> {
                     const auto found = environment.find(key);
                     if (found == environment.end()) return std::nullopt;
                     return found->second;
                 }),
          clock(Date{789276600}), log(config.logURL(), clock),
          conversation(config, log, clock, clock, view, fake.services(), 7) {
        std::filesystem::create_directories(config.root());
    }

    /// Summons a chat and answers its agenda load with the standard rows.
    void open(bool typed = true) {
        conversation.summon(typed);
        view.finishBox();
        fake.agenda(agendaRows());
        // The summon's people lookup only warms the cache.
        fake.peoples.clear();
    }
    std::string logText() const { return readText(config.logURL()); }

    TemporaryFolder home;
    std::map<std::string, std::string> environment;
    MemorySettingsStore suite;
    Config config;
    ManualScheduler clock;
    InternLog log;
    FakeView view;
    FakeServices fake;
    Conversation conversation;
};

TEST_F(ConversationTest, SummonOpensAChatOnceAndThenMovesTheBoxOn) {
    view.isActive = false;
    conversation.summon(false);
    EXPECT_FALSE(conversation.chatting());

    view.isActive = true;
    conversation.summon(false);
    EXPECT_TRUE(conversation.chatting());
    EXPECT_EQ(view.opens, std::vector<bool>{true});
    EXPECT_EQ(fake.brainStarts, 1);
    EXPECT_EQ(fake.agendas.size(), 1u);
    EXPECT_EQ(fake.peoples.size(), 1u);
    EXPECT_EQ(view.blips, std::vector<Blip>{Blip::open});
    const auto& greeting = view.last();
    EXPECT_TRUE(greeting.text == "Hey, what do you need?" || greeting.text == "Hey. What can I check?");
    EXPECT_EQ(greeting.spoken, greeting.text);
    EXPECT_TRUE(conversation.voiceTurn());

    // Without a voice key the box goes on to the typing row.
    view.finishBox();
    EXPECT_EQ(view.inputRows, 1);
    // Summoning again: the typing row gives way to listening; a box still typing is revealed.
    conversation.summon(true);
    EXPECT_EQ(view.listens, 1);
    view.inputRow = false;
    conversation.summon(true);
    EXPECT_EQ(view.advances, 1);
    EXPECT_EQ(fake.brainStarts, 1);
    EXPECT_TRUE(conversation.voiceTurn()) << "typed is ignored during a chat";
}

TEST_F(ConversationTest, TheFirstQuestionCarriesTheAgendaLaterOnesOnlyNotesAndTheLine) {
    open();
    conversation.handle("what's on tomorrow");
    EXPECT_TRUE(conversation.busy());
    ASSERT_EQ(fake.asks.size(), 1u);
    const std::string first = fake.asks.front().message;
    EXPECT_EQ(first.rfind("[app] Now: ", 0), 0u) << first;
    EXPECT_NE(first.find("Standup"), std::string::npos);
    EXPECT_TRUE(first.ends_with("\nUser: what's on tomorrow")) << first;
    EXPECT_NE(logText().find("agenda: 4 events"), std::string::npos);

    fake.reply(replyWith("Two meetings.", "1. 10:00 Standup"));
    EXPECT_FALSE(conversation.busy());
    EXPECT_EQ(view.last().text, "1. 10:00 Standup");
    EXPECT_EQ(view.last().spoken, "Two meetings.");
    EXPECT_TRUE(conversation.notesForBrain().empty());

    conversation.handle("and friday");
    EXPECT_EQ(fake.asks.back().message, "User: and friday");
    // No answer: the brain is stopped, the agenda reloads and goes with the next question.
    fake.reply(std::nullopt);
    EXPECT_EQ(view.last().text, "Uh. My brain lagged out.\nSay that again?");
    EXPECT_EQ(view.last().spoken, "Uh, my brain lagged. Say that again?");
    EXPECT_EQ(fake.brainStops, 1);
    EXPECT_FALSE(conversation.contextSent());
    EXPECT_FALSE(conversation.busy());
    conversation.handle("again");
    EXPECT_TRUE(fake.asks.empty()) << "waits for the reloaded agenda";
    fake.agenda(agendaRows());
    ASSERT_EQ(fake.asks.size(), 1u);
    EXPECT_EQ(fake.asks.front().message.rfind("[app] Now: ", 0), 0u);
}

TEST_F(ConversationTest, WithoutHisProgramHeSaysOnceWhatToInstallInsteadOfLagging) {
    const BrainTrouble missing{
        "Can't think: Claude Code isn't\ninstalled. I need its claude\ncommand at ~/.local/bin/claude\nInstall it, "
        "then call me again.",
        "I can't think without Claude Code. Install it, then call me again.",
        "Claude Code isn't installed: he thinks with its claude command at ~/.local/bin/claude. Install Claude Code, "
        "or set INTERN_CLAUDE in ~/code/intern-orlek/.env to where it is."};
    EXPECT_EQ(brainTrouble(config, std::nullopt), missing);
    EXPECT_EQ(brainTrouble(config, "No such file or directory"), missing);

    fake.startFailure = "No such file or directory";
    conversation.summon(true);
    EXPECT_EQ(fake.brainStarts, 1);
    EXPECT_EQ(view.last().text, missing.shown);
    EXPECT_EQ(view.last().spoken, missing.spoken);
    // Nothing follows: no typing row or listening that would only lead to the same line again.
    view.finishBox();
    EXPECT_EQ(view.inputRows, 0);
    EXPECT_EQ(view.listens, 0);
    EXPECT_TRUE(fake.agendas.empty());

    // The program went away during a chat: the same lines instead of the lag, once.
    conversation.reset();
    fake.startFailure.reset();
    open();
    const int rows = view.inputRows;
    conversation.handle("what's on");
    fake.startFailure = "No such file or directory";
    fake.reply(std::nullopt);
    EXPECT_EQ(view.last().text, missing.shown);
    EXPECT_FALSE(conversation.busy());
    view.finishBox();
    EXPECT_EQ(view.inputRows, rows);

    // In place but failing to start: why, not what to install.
    environment["INTERN_CLAUDE"] = "/bin/true";
    const auto failing = brainTrouble(config, "stderr.log: Permission denied");
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->shown, "Claude Code won't start:\nstderr.log: Permission denied\nFix that, then call me again.");
    EXPECT_EQ(failing->note, "Claude Code at /bin/true couldn't start: stderr.log: Permission denied.");
    EXPECT_EQ(brainTrouble(config, std::nullopt), std::nullopt);
    environment["INTERN_CLAUDE"] = (home.path() / "claude-not-executable").string();
    quillabode::testing::writeText(home.path() / "claude-not-executable", "#!/bin/sh\n");
    ASSERT_TRUE(brainTrouble(config, std::nullopt));
    EXPECT_EQ(brainTrouble(config, std::nullopt)->shown.find("Can't think"), 0u);
}

TEST_F(ConversationTest, AgendaFailuresTellTheBrainOrEndTheChat) {
    conversation.summon(true);
    conversation.handle("what's on");
    fake.agendaFails(CalendarError::failed("no response"));
    ASSERT_EQ(fake.asks.size(), 1u);
    EXPECT_EQ(fake.asks.front().message, "[app] The calendar couldn't be loaded right now (network). Tell him "
                                         "briefly.\n\nUser: what's on");
    EXPECT_EQ(fake.agendas.size(), 1u) << "a fresh load for the next question";
    EXPECT_NE(logText().find("agenda error no response"), std::string::npos);
    fake.reply(replyWith("Can't see it.", "Calendar's down."));
    conversation.handle("try again");
    fake.agendaFails(CalendarError::authExpired());
    EXPECT_EQ(view.last().text,
              "Google sign-in expired.\nRun this in a terminal:\nnode ~/code/brindlemoor/\nauth.js work --calendar");
    EXPECT_FALSE(conversation.busy());
    EXPECT_TRUE(conversation.chatting());
    view.finishBox();
    EXPECT_FALSE(conversation.chatting());
    EXPECT_EQ(view.closes, 1);
}

TEST_F(ConversationTest, RoutingOfLines) {
    open();
    // Busy: every line is ignored, even a goodbye.
    conversation.handle("what's on");
    ASSERT_EQ(fake.asks.size(), 1u);
    conversation.handle("bye");
    EXPECT_TRUE(conversation.chatting());
    EXPECT_EQ(fake.asks.size(), 1u);
    fake.reply(replyWith("ok", "ok"));

    // A snack wins over a goodbye.
    conversation.handle("eat some almonds bye");
    EXPECT_EQ(view.last().text, "*munch munch*");
    EXPECT_TRUE(conversation.chatting());

    // Mail words win over calendar words; follow-ups stay in mail until calendar words come.
    conversation.handle("any email about my meetings");
    ASSERT_EQ(fake.mails.size(), 1u);
    EXPECT_EQ(fake.mails.front().account, "work");
    FakeServices::answer(fake.mails, std::optional<Reply>(Reply{"One mail.", "1 mail from Ana", {}, false}));
    EXPECT_EQ(view.last().text, "1 mail from Ana");
    EXPECT_FALSE(conversation.busy());
    conversation.handle("what did she say");
    EXPECT_EQ(fake.mails.size(), 1u);
    FakeServices::answer(fake.mails, std::optional<Reply>());
    EXPECT_EQ(view.last().text, "Mail took too long. Try again?");
    conversation.handle("any meetings tomorrow");
    EXPECT_FALSE(conversation.mailMode());
    EXPECT_EQ(fake.asks.size(), 1u);
}

TEST_F(ConversationTest, NamingTheOtherCalendarSwitchesAndStillAsks) {
    open();
    conversation.handle("what's on my personal calendar");
    EXPECT_EQ(config.account(), "personal");
    EXPECT_NE(logText().find("calendar -> personal"), std::string::npos);
    ASSERT_EQ(fake.agendas.size(), 1u);
    EXPECT_EQ(fake.agendas.front().account, "personal");
    fake.agenda({event("p1", "Gym", "07:00")});
    ASSERT_EQ(fake.asks.size(), 1u);
    const std::string message = fake.asks.front().message;
    EXPECT_NE(message.find("Gym"), std::string::npos);
    EXPECT_NE(message.find("[app] Switched to the PERSONAL calendar. Forget every event from the other calendar; "
                           "use only the data below.\nUser: what's on my personal calendar"),
              std::string::npos)
        << message;
}

TEST_F(ConversationTest, AnswersToAPendingProposal) {
    open();
    const auto propose = [&] {
        conversation.handle("decline standup");
        fake.reply(replyWith("", "", {action("declined", "e1")}));
        ASSERT_EQ(conversation.pending().size(), 1u);
    };
    propose();
    EXPECT_EQ(view.last().mode, Mode::choice);
    EXPECT_EQ(view.last().text, "Decline 10:00 Standup\nOK?");
    EXPECT_EQ(view.last().spoken, "Decline that?");

    conversation.handle("no");
    EXPECT_TRUE(conversation.pending().empty());
    EXPECT_EQ(view.blips.back(), Blip::tick);
    EXPECT_EQ(view.last().text, "Cool, leaving it.");
    EXPECT_EQ(conversation.notesForBrain().back(), "[app] He said NO to your proposed change. Nothing changed.");

    // Neither: dropped with the other note, then handled as a line of its own (here a goodbye).
    propose();
    conversation.handle("bye");
    EXPECT_TRUE(conversation.pending().empty());
    EXPECT_EQ(conversation.notesForBrain().back(), "[app] He didn't confirm the last change; nothing was changed.");
    EXPECT_EQ(view.last().pose, Pose::wave);
    EXPECT_TRUE(fake.applies.empty());
}

TEST_F(ConversationTest, AClearAnswerInChoiceModeWithNothingPendingDoesNothing) {
    open();
    view.currentMode = Mode::choice;
    const auto shown = view.shown.size();
    conversation.handle("yes");
    conversation.choose(true);
    EXPECT_EQ(view.shown.size(), shown);
    EXPECT_TRUE(view.blips.size() == 1u);
    EXPECT_TRUE(fake.asks.empty());
}

TEST_F(ConversationTest, YesAppliesAndBusyHoldsUntilTheResult) {
    open();
    conversation.handle("decline standup");
    fake.reply(replyWith("Decline standup?", "1. Decline Standup\nOK?", {action("declined", "e1")}));
    EXPECT_FALSE(conversation.busy());
    conversation.handle("yes");
    EXPECT_EQ(view.blips.back(), Blip::chime);
    EXPECT_TRUE(conversation.busy());
    ASSERT_EQ(fake.applies.size(), 1u);
    EXPECT_EQ(fake.applies.front().action.op, "declined");
    EXPECT_EQ(fake.applies.front().account, "work");
    fake.applied(true);
    EXPECT_TRUE(conversation.busy()) << "still applying while the agenda refreshes";
    conversation.handle("bye");
    EXPECT_TRUE(conversation.chatting());
    fake.agenda(agendaRows());
    EXPECT_FALSE(conversation.busy());
    EXPECT_EQ(view.last().text.rfind("Done. ", 0), 0u) << view.last().text;
    EXPECT_TRUE(view.last().text.ends_with("\nAnything else?"));
    EXPECT_TRUE(view.last().spoken->ends_with(" Anything else?"));
    const std::string note = conversation.notesForBrain().back();
    EXPECT_EQ(note.rfind("[app] Changes made: declined Standup. Updated calendar follows.\n[app] Now: ", 0), 0u)
        << note;
}

TEST_F(ConversationTest, EveryChangeIsConfirmedAlsoOnThePersonalCalendarWithoutGuests) {
    suite.setString("calendar", "personal");
    open();
    conversation.handle("cancel planning");
    fake.reply(replyWith("Cancelling planning.", "Cancelling.", {action("delete", "e3")}));
    EXPECT_TRUE(fake.applies.empty());
    EXPECT_EQ(view.last().mode, Mode::choice);
    EXPECT_EQ(conversation.pendingCalendar(), "personal");
    EXPECT_FALSE(conversation.busy());
}

TEST_F(ConversationTest, ThreeChangesWithAFailingMiddleOne) {
    open();
    conversation.handle("decline all three");
    fake.reply(replyWith("", "", {action("declined", "e1"), action("declined", "e2"), action("declined", "e4")}));
    EXPECT_EQ(view.last().spoken, "Decline those?");
    conversation.choose(true);
    fake.applied(true);
    fake.applied(false);
    fake.applied(true);
    fake.agendaFails(CalendarError::failed("no response"));
    EXPECT_EQ(view.last().text, "Done. Declined 2 meetings. One didn't go through.\nAnything else?");
    const std::string note = conversation.notesForBrain().back();
    EXPECT_EQ(note.rfind("[app] Changes made: declined Standup; declined Retro; FAILED Design review. Updated "
                         "calendar follows.\n",
                         0),
              0u)
        << note;
}

TEST_F(ConversationTest, ASwitchDuringApplyingStopsTheRunWithoutASummary) {
    open();
    conversation.handle("decline two");
    fake.reply(replyWith("", "", {action("declined", "e1"), action("declined", "e2")}));
    conversation.choose(true);
    const auto shown = view.shown.size();
    conversation.switchCalendar("personal");
    fake.agendas.clear();
    fake.applied(true);
    EXPECT_TRUE(fake.applies.empty()) << "the second change is not attempted";
    EXPECT_TRUE(fake.agendas.empty());
    EXPECT_EQ(view.shown.size(), shown);
}

TEST_F(ConversationTest, ARoomBookingWhoseMeetingMovedIsNotBooked) {
    open();
    conversation.handle("book a room for planning");
    Json add = action("addroom", "e3");
    add["room"] = "Blue";
    fake.reply(replyWith("Book Blue?", "", {add}));
    FakeServices::answer(fake.roomLists, std::vector<Room>{{"blue@rooms", "HQ-1-2-Blue (6)", 6, 3}});
    // The booking is checked for a free room before it is proposed.
    fake.free(Availability{true, std::vector<Room>{{"BLUE@rooms", "Blue", 6, 3}}, std::nullopt, std::nullopt});
    ASSERT_EQ(conversation.pending().size(), 1u);
    conversation.choose(true);
    auto moved = agendaRows();
    moved[2].start = "13:00";
    fake.agenda(moved);
    EXPECT_TRUE(fake.applies.empty());
    fake.agenda(moved);
    EXPECT_EQ(view.last().text, "One didn't go through. That meeting changed or couldn't be "
                                "refreshed. Ask again before booking its room.\nAnything else?");
    EXPECT_EQ(conversation.notesForBrain()[conversation.notesForBrain().size() - 2],
              "[app] That meeting changed or couldn't be refreshed. Ask again before booking its room. Nothing booked "
              "for that proposal.");
}

struct RoomCase {
    const char* name;
    std::vector<Room> rooms;
    std::optional<Availability> availability;
    std::optional<CalendarError::Kind> error;
    std::optional<std::string> expected;
};

TEST_F(ConversationTest, RoomFailures) {
    const Room blue{"blue@rooms", "HQ-1-2-Blue (6)", 6, 3};
    const std::vector<RoomCase> cases = {
        {"free by e-mail, any case",
         {blue},
         Availability{true, std::vector<Room>{{"BLUE@ROOMS", "Blue", 6, 1}}, std::nullopt, std::nullopt},
         std::nullopt,
         std::nullopt},
        {"busy by exact label",
         {blue},
         Availability{true, std::vector<Room>{}, std::vector<std::string>{"HQ-1-2-Blue (6)"}, std::nullopt},
         std::nullopt,
         std::string("Blue is busy then. Pick another room?")},
        {"neither",
         {blue},
         Availability{true, std::nullopt, std::vector<std::string>{"Blue"}, std::nullopt},
         std::nullopt,
         std::string("I can't verify availability for Blue. Pick another room?")},
        {"query failed",
         {blue},
         std::nullopt,
         CalendarError::Kind::failed,
         std::string("I couldn't check room availability. Try again?")},
        {"sign-in expired",
         {blue},
         std::nullopt,
         CalendarError::Kind::authExpired,
         std::string("Google sign-in expired. Sign in again before booking a room.")},
    };
    open();
    for (const auto& each : cases) {
        conversation.handle("book blue for planning");
        Json add = action("addroom", "e3");
        add["room"] = "blue@rooms";
        fake.reply(replyWith("Book it?", "", {add}));
        FakeServices::answer(fake.roomLists, each.rooms);
        ASSERT_EQ(fake.frees.size(), 1u) << each.name;
        EXPECT_EQ(fake.frees.front().date, "2026-01-06");
        if (each.availability)
            fake.free(*each.availability);
        else
            fake.freeFails(*each.error == CalendarError::Kind::authExpired ? CalendarError::authExpired()
                                                                           : CalendarError::failed("x"));
        if (each.expected) {
            EXPECT_EQ(view.last().text, *each.expected) << each.name;
            EXPECT_TRUE(conversation.pending().empty()) << each.name;
        } else {
            EXPECT_EQ(view.last().mode, Mode::choice) << each.name;
            conversation.handle("no");
        }
    }
}

TEST_F(ConversationTest, RoomLookupsRunAtMostThreeAndTwoPasses) {
    open();
    conversation.handle("free rooms tomorrow");
    fake.reply(replyWith("", "",
                         {lookup("2026-01-06", "10:00", "11:00"), lookup("2020-01-01", "10:00", "11:00"),
                          lookup("2026-01-06", "12:00", "13:00"), lookup("2026-01-06", "14:00", "15:00"),
                          action("delete", "e3")}));
    ASSERT_EQ(fake.frees.size(), 1u);
    fake.free(Availability{true, std::vector<Room>{}, std::nullopt, std::nullopt});
    ASSERT_EQ(fake.frees.size(), 1u) << "the past lookup runs no query";
    fake.freeFails(CalendarError::authExpired());
    EXPECT_TRUE(fake.frees.empty()) << "the fourth lookup is ignored";
    ASSERT_EQ(fake.asks.size(), 1u);
    const std::string notes = fake.asks.front().message;
    EXPECT_EQ(notes, "[app] Free rooms on 2026-01-06 10:00-11:00 IST (from his meeting history, office first): none "
                     "free. Reply to this result now. Use exact names for bookings; nothing was changed.\n"
                     "[app] Room lookup rejected: invalid date or time. Ask for a valid future time.\n"
                     "[app] Google sign-in expired. Room availability couldn't be checked. Ask him to sign in again; "
                     "don't claim any room is free.");
    EXPECT_TRUE(conversation.notesForBrain().empty());
    // The second pass asks again, the third is refused.
    fake.reply(replyWith("", "", {lookup("2026-01-07", "10:00", "11:00")}));
    fake.free(Availability{true, std::vector<Room>{}, std::nullopt, std::nullopt});
    fake.reply(replyWith("", "", {lookup("2026-01-08", "10:00", "11:00")}));
    EXPECT_TRUE(fake.frees.empty());
    EXPECT_TRUE(fake.asks.empty());
    EXPECT_EQ(view.last().text, "Room lookup took too many steps.\nTry a date and time?");
    EXPECT_EQ(view.last().spoken, "Try asking for rooms with a date and time.");
    EXPECT_TRUE(conversation.pending().empty()) << "the delete beside the lookup is never proposed";
    EXPECT_FALSE(conversation.busy());
}

TEST_F(ConversationTest, NoAnswerAfterALookupShowsTheLagEvenAfterAnAccountChangeInTheSameChat) {
    open();
    conversation.handle("free rooms tomorrow");
    fake.reply(replyWith("", "", {lookup("2026-01-06", "10:00", "11:00")}));
    fake.free(Availability{true, std::vector<Room>{}, std::nullopt, std::nullopt});
    suite.setString("calendar", "personal");
    fake.reply(std::nullopt);
    EXPECT_EQ(view.last().text, "My brain lagged after the lookup.\nTry again?");
    EXPECT_FALSE(conversation.contextSent());
}

TEST_F(ConversationTest, EndUnclearAndRejectedReplies) {
    open();
    // Rejections: both notes, the first reason shown and spoken.
    conversation.handle("do things");
    fake.reply(replyWith("", "", {action("fly", "e1"), action("declined", "nope")}));
    const auto& notes = conversation.notesForBrain();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "[app] Rejected proposals: unknown op fly; no event nope. These were not changed.");
    EXPECT_EQ(notes[1], "[app] Your proposed change was rejected by the app (unknown op fly; no event nope). Nothing "
                        "changed.");
    EXPECT_EQ(view.last().text, "unknown op fly");
    EXPECT_NE(logText().find("rejected actions: [\"unknown op fly\", \"no event nope\"]"), std::string::npos);

    // An unclear guest beside a valid proposal: only the question.
    conversation.handle("invite zed to planning and decline standup");
    Json invite = action("invite", "e3");
    invite["guests"] = Json::array({"Zed"});
    fake.reply(replyWith("", "", {invite, action("declined", "e1")}));
    FakeServices::answer(fake.peoples, std::vector<Person>{{"ana@example.com", "Ana Bell", 3}});
    EXPECT_TRUE(conversation.pending().empty());
    EXPECT_NE(logText().find("unclear guests: [\"Zed\"]"), std::string::npos);
    EXPECT_NE(view.last().mode, Mode::choice);

    // The model ends the chat: no apply, "Later." for an empty say.
    conversation.handle("nothing more to check");
    fake.reply(replyWith("", "", {action("declined", "e1")}, true));
    EXPECT_EQ(view.last().text, "Later.");
    EXPECT_FALSE(conversation.chatting());
    EXPECT_TRUE(conversation.pending().empty());
}

TEST_F(ConversationTest, AResetDuringAnyWaitDropsTheLateResult) {
    open();
    conversation.handle("what's on");
    conversation.reset();
    const auto shown = view.shown.size();
    fake.reply(replyWith("late", "late"));
    EXPECT_EQ(view.shown.size(), shown);
    EXPECT_EQ(logText().find("brain "), std::string::npos);

    // A switch while an availability query runs: nothing shown, noted or asked.
    open();
    conversation.handle("free rooms tomorrow");
    fake.reply(replyWith("", "", {lookup("2026-01-06", "10:00", "11:00")}));
    conversation.switchCalendar("personal");
    const auto before = view.shown.size();
    fake.free(Availability{true, std::vector<Room>{}, std::nullopt, std::nullopt});
    EXPECT_TRUE(fake.asks.empty());
    EXPECT_EQ(view.shown.size(), before);

    // A mail answer after the windows went away: nothing, busy untouched.
    conversation.reset();
    fake.agendas.clear();
    open();
    conversation.handle("check my inbox");
    view.isActive = false;
    const auto count = view.shown.size();
    FakeServices::answer(fake.mails, std::optional<Reply>(Reply{"x", "x", {}, false}));
    EXPECT_EQ(view.shown.size(), count);
    EXPECT_TRUE(conversation.busy());
}

TEST_F(ConversationTest, AFarewellClosesAfterItsDelayUnlessANewChatBegan) {
    open();
    conversation.handle("bye");
    EXPECT_FALSE(conversation.chatting());
    view.finishBox();
    clock.advance(1.1);
    EXPECT_EQ(view.closes, 0);
    clock.advance(0.2);
    EXPECT_EQ(view.blips.back(), Blip::close);
    EXPECT_EQ(view.closes, 1);

    open();
    conversation.handle("bye");
    view.finishBox();
    conversation.summon(true);
    clock.advance(2);
    EXPECT_TRUE(conversation.chatting());
    EXPECT_EQ(view.closes, 1);
}

TEST_F(ConversationTest, SnacksPowerUpAfterTheirDelaysOrSayHeIsFull) {
    open();
    suite.setString("model", "opus");
    conversation.handle("have some almonds");
    EXPECT_EQ(view.last().text, "I'm full. Already on Opus,\nthat's the biggest brain.");
    EXPECT_EQ(view.last().pose, Pose::eatAlmonds);
    suite.setString("effort", "max");
    conversation.handle("eat spinach");
    EXPECT_EQ(view.last().text, "I'm full. Effort's already\nmaxed out.");
    EXPECT_EQ(suite.string("effort"), "max");

    suite.setString("effort", "low");
    conversation.handle("eat spinach");
    EXPECT_EQ(view.last().text, "*munch munch*");
    EXPECT_EQ(view.last().spoken, std::nullopt);
    view.finishBox();
    clock.advance(0.8);
    EXPECT_EQ(suite.string("effort"), "low");
    clock.advance(0.2);
    EXPECT_EQ(suite.string("effort"), "medium");
    EXPECT_EQ(view.last().pose, Pose::strong);
    EXPECT_EQ(view.blips.back(), Blip::chime);
    EXPECT_EQ(view.badges, 1);
    EXPECT_NE(logText().find("ate spinach -> opus / medium"), std::string::npos);
    const int rows = view.inputRows;
    view.finishBox();
    clock.advance(1.2);
    EXPECT_EQ(view.inputRows, rows + 1);
}

TEST_F(ConversationTest, ASpokenAnswerToAChoice) {
    environment["ELEVENLABS_API_KEY"] = "k";
    conversation.summon(false);
    view.finishBox();
    fake.agenda(agendaRows());
    conversation.handle("decline standup");
    fake.reply(replyWith("Decline it?", "", {action("declined", "e1")}));
    view.finishBox();
    ASSERT_TRUE(view.choiceHeard);
    view.choiceHeard("yes no");
    EXPECT_TRUE(conversation.pending().empty());
    EXPECT_EQ(view.last().text, "Cool, leaving it.");
    EXPECT_NE(logText().find("heard (choice): yes no"), std::string::npos);

    conversation.handle("decline standup");
    fake.reply(replyWith("Decline it?", "", {action("declined", "e1")}));
    view.finishBox();
    const auto blips = view.blips.size();
    view.choiceHeard("what about friday");
    EXPECT_EQ(view.blips.size(), blips);
    EXPECT_TRUE(conversation.pending().empty());
    EXPECT_EQ(fake.asks.back().message, "User: what about friday");
}

TEST_F(ConversationTest, TheBrainRestartsWithTheAgendaAfterAModelChange) {
    open();
    conversation.handle("hi");
    fake.reply(replyWith("hi", "hi"));
    EXPECT_TRUE(conversation.contextSent());
    conversation.brainChanged();
    EXPECT_FALSE(conversation.contextSent());
    EXPECT_EQ(fake.brainStarts, 2);
    EXPECT_EQ(view.badges, 1);
    // The chat's agenda load is reused and goes to the new process with the next question.
    conversation.handle("again");
    EXPECT_TRUE(fake.agendas.empty());
    EXPECT_EQ(fake.asks.back().message.rfind("[app] Now: ", 0), 0u);
}

TEST(PersonaPrompt, AsksForConfirmationOnBothCalendars) {
    const auto& prompt = personaPrompt();
    EXPECT_GT(prompt.size(), 3500u);
    EXPECT_NE(prompt.find("On both calendars the app asks him YES or NO"), std::string::npos);
}

} // namespace
