/*
 * Drives ConversationConfirmation from a pending proposal to its outcome. A test fills
 * state.pending through propose(), answers with choose() or a heard transcript, then completes the
 * service calls by hand, so the chat or the calendar can change between two of them. An accepted
 * proposal goes through its changes one at a time, fetches the agenda again and only then says the
 * summary. Outcomes show as lines given to the host, notes for the brain in the state, blips in
 * the view and text in the log.
 */
#include "Orlek/ConversationConfirmation.hpp"

#include "ConversationFakes.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::orlek;
using namespace quillabode::orlek::testing;

namespace {

using Mode = DialogState::Mode;

/// The conversation as the turn engine sees it; the confirmation only borrows the engine's room check.
class QuietTurnHost final : public ConversationTurns::Host {
public:
    bool active() const override { return true; }
    void sayThenContinue(const std::string&, const std::string&) override {}
    void askToConfirm(const std::string&, const std::string&) override {}
    void endChat(const std::optional<std::string>&) override {}
};

/// The conversation as the confirmation sees it: the boxes it asked for and the lines handed back.
class FakeConfirmationHost final : public ConversationConfirmation::Host {
public:
    void sayThenContinue(const std::string& text, const std::string& spoken) override {
        said.push_back({text, spoken});
    }
    void handle(const std::string& line) override { handled.push_back(line); }

    std::vector<std::pair<std::string, std::string>> said;
    std::vector<std::string> handled;
};

class ConversationConfirmationTest : public InternHomeTest {
protected:
    ConversationConfirmationTest()
        : services(fake.services()), turns(config, log, clock, state, services, turnHost),
          confirmation(config, log, clock, state, services, view, turns, host) {
        // An open chat whose agenda is already loaded; tests raise chatID to make work under way
        // stale.
        state.chatting = true;
        state.chatID = 1;
        state.events = agendaRows();
    }

    /// One proposed change to an event of the standard agenda.
    static ConversationState::Pair change(const std::string& op, const std::string& id) {
        Action proposed;
        proposed.op = op;
        proposed.id = id;
        for (const auto& each : agendaRows())
            if (each.id == id) return {proposed, each};
        // ADD_FAILURE records the error without returning, which a function with a result needs;
        // the blank event lets the test run on.
        ADD_FAILURE() << "no event " << id;
        return {proposed, CalEvent{}};
    }
    // Ties the proposal to the account in force now, so a test that switches calendars must do so
    // after this call.
    void propose(std::vector<ConversationState::Pair> pairs) {
        state.pending = std::move(pairs);
        state.pendingCalendar = config.account();
    }

    // Members are built in this order. The lambdas in services point into fake, and confirmation
    // is handed turns and host, so fake has to stand before services, and those two before
    // confirmation.
    ConversationState state;
    FakeView view;
    FakeServices fake;
    ConversationServices services;
    QuietTurnHost turnHost;
    ConversationTurns turns;
    FakeConfirmationHost host;
    ConversationConfirmation confirmation;
};

TEST_F(ConversationConfirmationTest, NoDropsTheProposalAndTellsTheBrain) {
    propose({change("declined", "e1")});
    view.isRecording = true;
    // No needs no service call, so the whole outcome is in place when choose() returns.
    confirmation.choose(false);
    EXPECT_EQ(view.discards, 1) << "a recording under way is thrown away";
    EXPECT_TRUE(state.pending.empty());
    EXPECT_EQ(view.blips, std::vector<Blip>{Blip::tick});
    EXPECT_EQ(state.notesForBrain,
              std::vector<std::string>{"[app] He said NO to your proposed change. Nothing changed."});
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_EQ(host.said[0].first, "Cool, leaving it.");
    EXPECT_TRUE(fake.applies.empty());
    EXPECT_FALSE(state.busy);

    // A second answer finds nothing pending: no blip, nothing said.
    confirmation.choose(true);
    EXPECT_EQ(view.blips.size(), 1u);
    EXPECT_EQ(host.said.size(), 1u);
}

TEST_F(ConversationConfirmationTest, ThreeChangesWithAFailingMiddleOne) {
    propose({change("declined", "e1"), change("declined", "e2"), change("declined", "e4")});
    confirmation.choose(true);
    EXPECT_EQ(view.blips, std::vector<Blip>{Blip::chime});
    EXPECT_EQ(view.thinks, 1);
    EXPECT_TRUE(state.busy);
    // Each answer lets the next change start, so these belong to Standup, Design review and Retro
    // in turn; the failure in the middle does not stop the third.
    fake.applied(true);
    fake.applied(false);
    fake.applied(true);
    EXPECT_TRUE(state.busy) << "still applying while the agenda refreshes";
    // A failed refresh still ends the run: busy clears and the summary is said, with two declined
    // and one failed.
    fake.agendaFails(CalendarError::failed("no response"));
    EXPECT_FALSE(state.busy);
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_EQ(host.said[0].first, "Done. Declined 2 meetings. One didn't go through.\nAnything else?");
    EXPECT_EQ(host.said[0].second, "Done. Declined 2 meetings. One didn't go through. Anything else?");
    const std::string note = state.notesForBrain.back();
    // Searching backwards from position 0 can only match at the start, so the calendar text after
    // this opening is left unchecked. Changes made come before failures, which puts Retro ahead of
    // Design review.
    EXPECT_EQ(note.rfind("[app] Changes made: declined Standup; declined Retro; FAILED Design review. Updated "
                         "calendar follows.\n",
                         0),
              0u)
        << note;
}

TEST_F(ConversationConfirmationTest, ASwitchOrANewChatDuringApplyingStopsTheRunWithoutASummary) {
    struct Case {
        const char* name;
        std::function<void()> move;
        bool busyAfter;
    };
    const std::vector<Case> cases = {
        {"calendar switched", [&] { suite.setString("calendar", "personal"); }, false},
        {"chat moved on (the new chat owns busy)", [&] { ++state.chatID; }, true},
    };
    for (const auto& each : cases) {
        suite.setString("calendar", "work");
        state.busy = false;
        propose({change("declined", "e1"), change("declined", "e2")});
        confirmation.choose(true);
        // The move comes while the first change is under way. Its answer then finds another
        // account or chat number, so the run stops there. A switch clears busy, but after a new
        // chat it must stay set, or that chat would lose its own mark.
        each.move();
        fake.applied(true);
        EXPECT_TRUE(fake.applies.empty()) << each.name << ": the second change is not attempted";
        EXPECT_TRUE(fake.agendas.empty()) << each.name;
        EXPECT_TRUE(host.said.empty()) << each.name;
        EXPECT_EQ(state.busy, each.busyAfter) << each.name;
    }
}

// Booking a room takes four calls in order: a fresh agenda, the free rooms, the change itself and
// the agenda once more. Only an event that kept its day, start and organizer gets past the first;
// otherwise the run goes straight to the last refresh, whose answer brings the one line said.
TEST_F(ConversationConfirmationTest, ARoomBookingIsReCheckedAgainstTheFreshAgenda) {
    const std::string changed = "That meeting changed or couldn't be refreshed. Ask again before booking its room.";
    struct Case {
        const char* name;
        std::function<void(std::vector<CalEvent>&)> edit;
        bool fetchFails;
        bool booked;
    };
    // rows[2] is e3, the one event on the agenda organised by me, so changing the organizer alone
    // is enough to stop the booking.
    const std::vector<Case> cases = {
        {"unchanged", [](auto&) {}, false, true},
        {"moved", [](auto& rows) { rows[2].start = "13:00"; }, false, false},
        {"another day", [](auto& rows) { rows[2].day = "2026-01-07"; }, false, false},
        {"gone", [](auto& rows) { rows.erase(rows.begin() + 2); }, false, false},
        {"no longer his", [](auto& rows) { rows[2].organizer = "ana@example.com"; }, false, false},
        {"agenda failed", [](auto&) {}, true, false},
    };
    for (const auto& each : cases) {
        host.said.clear();
        auto pair = change("addroom", "e3");
        pair.first.room = "blue@rooms";
        state.rooms = {{"blue@rooms", "HQ-1-2-Blue (6)", 6, 3}};
        propose({pair});
        confirmation.choose(true);
        auto fresh = agendaRows();
        each.edit(fresh);
        if (each.fetchFails)
            fake.agendaFails(CalendarError::failed("x"));
        else
            fake.agenda(fresh);
        if (each.booked) {
            ASSERT_EQ(fake.frees.size(), 1u) << each.name;
            fake.free(Availability{true, std::vector<Room>{{"blue@rooms", "Blue", 6, 3}}, std::nullopt, std::nullopt});
            ASSERT_EQ(fake.applies.size(), 1u) << each.name;
            fake.applied(true);
        }
        EXPECT_TRUE(fake.frees.empty()) << each.name;
        EXPECT_TRUE(fake.applies.empty()) << each.name;
        // Needed in each case: the summary waits for this second agenda even when nothing was
        // booked.
        fake.agenda(agendaRows());
        ASSERT_EQ(host.said.size(), 1u) << each.name;
        const std::string& result = host.said[0].first;
        EXPECT_EQ(result.find(changed) != std::string::npos, !each.booked) << each.name << ": " << result;
        if (!each.booked) {
            EXPECT_EQ(state.notesForBrain[state.notesForBrain.size() - 2],
                      "[app] " + changed + " Nothing booked for that proposal.")
                << each.name;
        }
    }
}

TEST_F(ConversationConfirmationTest, ARoomThatIsNotFreeIsNotBooked) {
    auto pair = change("addroom", "e3");
    pair.first.room = "blue@rooms";
    state.rooms = {{"blue@rooms", "HQ-1-2-Blue (6)", 6, 3}};
    propose({pair});
    confirmation.choose(true);
    fake.agenda(agendaRows());
    // The room comes back as busy under its full name, HQ-1-2-Blue (6), while the line said
    // shortens it to Blue.
    fake.free(Availability{true, std::vector<Room>{}, std::vector<std::string>{"HQ-1-2-Blue (6)"}, std::nullopt});
    EXPECT_TRUE(fake.applies.empty());
    fake.agenda(agendaRows());
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_NE(host.said[0].first.find("Blue is busy then. Pick another room?"), std::string::npos)
        << host.said[0].first;
}

TEST_F(ConversationConfirmationTest, AClosedChatDuringTheFinalRefreshIsOnlyLogged) {
    propose({change("declined", "e1")});
    confirmation.choose(true);
    fake.applied(true);
    // The change has gone through, but the chat is gone before the refresh answers. The count goes
    // to the log, and no line or note reaches the chat that follows.
    ++state.chatID;
    fake.agendaFails(CalendarError::failed("x"));
    EXPECT_TRUE(host.said.empty());
    EXPECT_TRUE(state.notesForBrain.empty());
    EXPECT_NE(logText().find("closed during changes: 1 done, 0 failed"), std::string::npos);
}

TEST_F(ConversationConfirmationTest, ASpokenAnswer) {
    struct Case {
        const char* transcript;
        std::vector<Blip> blips;
        int applies;
        std::vector<std::string> handled;
    };
    // A no beside a yes wins, so "yes no" drops the proposal. Words that are neither drop it too,
    // but go back through handle() as an ordinary line, with the view in text mode.
    const std::vector<Case> cases = {
        {"yes no", {Blip::tick}, 0, {}},
        {"yeah do it", {Blip::chime}, 1, {}},
        {"what about friday", {}, 0, {"what about friday"}},
    };
    environment["ELEVENLABS_API_KEY"] = "k";
    state.voiceTurn = true;
    for (const auto& each : cases) {
        view.blips.clear();
        view.choiceHeard = nullptr;
        view.currentMode = Mode::choice;
        host.handled.clear();
        fake.applies.clear();
        propose({change("declined", "e1")});
        confirmation.listenForChoice();
        ASSERT_TRUE(view.choiceHeard) << each.transcript;
        view.choiceHeard(each.transcript);
        EXPECT_TRUE(state.pending.empty()) << each.transcript;
        EXPECT_EQ(view.blips, each.blips) << each.transcript;
        EXPECT_EQ(static_cast<int>(fake.applies.size()), each.applies) << each.transcript;
        EXPECT_EQ(host.handled, each.handled) << each.transcript;
        if (!each.handled.empty()) {
            EXPECT_EQ(view.currentMode, Mode::text);
        }
        EXPECT_NE(logText().find(std::string("heard (choice): ") + each.transcript), std::string::npos);
        // The accepted case leaves its change unanswered and so busy set; this clears it for the
        // next transcript.
        state.busy = false;
    }

    // A transcript that comes back after the chat moved on is not taken.
    propose({change("declined", "e1")});
    confirmation.listenForChoice();
    ++state.chatID;
    view.choiceHeard("yes");
    EXPECT_EQ(state.pending.size(), 1u);

    // A typed turn or no voice: nothing is listened for.
    for (const bool voice : {false, true}) {
        view.choiceHeard = nullptr;
        // The first pass has the key but a typed turn, the second a voice turn but no key. The
        // proposal is still pending in both, so the silence is not for lack of one.
        state.voiceTurn = voice;
        if (voice) environment.erase("ELEVENLABS_API_KEY");
        confirmation.listenForChoice();
        EXPECT_FALSE(view.choiceHeard);
    }
}

} // namespace
