/*
 * Tests the turn engine without the Conversation around it: the fixture owns the state, and a fake
 * host records what the engine asks to have shown. A brain reply goes in through respond(), may
 * queue room, people or availability requests in FakeServices, and ends as a plain box, a question
 * to confirm or a farewell. The chat number and account given at the start tie a turn to its chat,
 * and late answers are checked against them. A callback counts finished turns, which tells a turn
 * that ended quietly from one that is still waiting.
 */
#include "Orlek/ConversationTurns.hpp"

#include "ConversationFakes.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::orlek;
using namespace quillabode::orlek::testing;

namespace {

// One recorded box. Shown and spoken text are kept as a pair because they often differ, and a test
// has to notice if they are swapped.
struct Said {
    std::string text;
    std::string spoken;
};

/// The conversation as the turn engine sees it: the boxes it asked for and the farewells.
class FakeTurnHost final : public ConversationTurns::Host {
public:
    // Tests set the flag to false to act as if the windows had been put away in the middle of a
    // turn.
    bool active() const override { return isActive; }
    void sayThenContinue(const std::string& text, const std::string& spoken) override {
        said.push_back({text, spoken});
    }
    // Kept apart from the plain boxes, so that a test can prove a proposal was asked about and not
    // merely mentioned.
    void askToConfirm(const std::string& text, const std::string& spoken) override {
        questions.push_back({text, spoken});
    }
    // Records the farewell and leaves state.chatting alone; closing the chat is the host's part
    // and isn't played out here.
    void endChat(const std::optional<std::string>& farewell) override { farewells.push_back(farewell); }

    bool isActive = true;
    std::vector<Said> said;
    std::vector<Said> questions;
    std::vector<std::optional<std::string>> farewells;
};

class ConversationTurnsTest : public InternHomeTest {
protected:
    // Stands in for a summon that has already happened: a chat with number 1 is open and its
    // agenda is loaded, so respond() can be called at once.
    ConversationTurnsTest() : services(fake.services()), turns(config, log, clock, state, services, host) {
        state.chatting = true;
        state.chatID = 1;
        state.events = agendaRows();
    }

    /// Hands the brain's reply to the engine as a turn of the current chat and calendar.
    void respond(const Json& reply) {
        // The reply is written out as text and parsed again, so the tests pass through the real
        // parser as well. The callback must run once for each turn that ends, whatever its
        // outcome.
        turns.respond(parseReply(reply.dump()), state.chatID, config.account(), [this] { ++turnsDone; });
    }

    ConversationState state;
    FakeServices fake;
    // Held as a member so that the last test can build a second engine on the same services.
    // State, services and host stand above turns because its constructor takes them.
    ConversationServices services;
    FakeTurnHost host;
    ConversationTurns turns;
    int turnsDone = 0;
};

TEST_F(ConversationTurnsTest, AnOrdinaryAnswerIsShownAndSpokenWithNothingNoted) {
    respond(replyWith("Two meetings.", "1. 10:00 Standup"));
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_EQ(host.said[0].text, "1. 10:00 Standup");
    EXPECT_EQ(host.said[0].spoken, "Two meetings.");
    // An answer without actions tells the brain nothing it doesn't already know, so no note is
    // left for the next question.
    EXPECT_TRUE(state.notesForBrain.empty());
    EXPECT_TRUE(state.pending.empty());
    EXPECT_EQ(turnsDone, 1);
}

TEST_F(ConversationTurnsTest, AProposalWaitsForTheAnswerAndItsQuestionNamesTheVerb) {
    struct Case {
        const char* name;
        std::vector<Json> actions;
        std::string say;
        std::string spoken;
    };
    // Without a say the question is built from the verb and the number of actions: one decline
    // gives "that", three give "those". A say from the model is used as it stands.
    const std::vector<Case> cases = {
        {"one change without a say", {action("declined", "e1")}, "", "Decline that?"},
        {"several changes without a say",
         {action("declined", "e1"), action("declined", "e2"), action("declined", "e4")},
         "",
         "Decline those?"},
        {"the model's own question", {action("delete", "e3")}, "Cancel planning?", "Cancel planning?"},
    };
    for (const auto& each : cases) {
        // Pending proposals and recorded questions outlive a turn, so both are emptied to make the
        // counts below belong to this case alone.
        state.pending.clear();
        host.questions.clear();
        respond(replyWith(each.say, "", each.actions));
        ASSERT_EQ(host.questions.size(), 1u) << each.name;
        EXPECT_EQ(host.questions[0].spoken, each.spoken) << each.name;
        EXPECT_EQ(state.pending.size(), each.actions.size()) << each.name;
        EXPECT_EQ(state.pendingCalendar, "work") << each.name;
    }
    // The list was emptied at the start of each round, so this is the question of the last case.
    // Its shown text is built from the event even though the model supplied the spoken one.
    EXPECT_EQ(host.questions[0].text, "Cancel 12:00 Planning\nOK?");
    EXPECT_TRUE(fake.applies.empty()) << "the engine never changes the calendar itself";
    EXPECT_TRUE(host.said.empty());
}

// One row of the table. Either availability or error is set, and an empty expected means that the
// room is free and the booking gets proposed.
struct RoomCase {
    const char* name;
    std::vector<Room> rooms;
    std::optional<Availability> availability;
    std::optional<CalendarError::Kind> error;
    std::optional<std::string> expected;
};

TEST_F(ConversationTurnsTest, RoomFailures) {
    const Room blue{"blue@rooms", "HQ-1-2-Blue (6)", 6, 3};
    // A room counts as free by its e-mail address, ignoring case, and as busy by its full label.
    // "Blue" in the busy list doesn't equal "HQ-1-2-Blue (6)", so the third row proves neither and
    // the booking is refused rather than guessed at.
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
    for (const auto& each : cases) {
        Json add = action("addroom", "e3");
        // The reply names the room by address, while the messages call it "Blue": the short name
        // is taken from the label "HQ-1-2-Blue (6)".
        add["room"] = "blue@rooms";
        respond(replyWith("Book it?", "", {add}));
        FakeServices::answer(fake.roomLists, each.rooms);
        ASSERT_EQ(fake.frees.size(), 1u) << each.name;
        EXPECT_EQ(fake.frees.front().date, "2026-01-06");
        // A row without availability must name an error, since the other branch reads it without
        // checking that it is there.
        if (each.availability)
            fake.free(*each.availability);
        else
            fake.freeFails(*each.error == CalendarError::Kind::authExpired ? CalendarError::authExpired()
                                                                           : CalendarError::failed("x"));
        if (each.expected) {
            ASSERT_FALSE(host.said.empty()) << each.name;
            // The recorded boxes add up over the rounds, so the last one is the one that belongs
            // to this case.
            EXPECT_EQ(host.said.back().text, *each.expected) << each.name;
            EXPECT_TRUE(state.pending.empty()) << each.name;
        } else {
            ASSERT_FALSE(host.questions.empty()) << each.name;
            EXPECT_EQ(state.pending.size(), 1u) << each.name;
            // The free room leaves a proposal behind. Without this the next row would find it and
            // fail its check that nothing is pending.
            state.pending.clear();
        }
    }
}

TEST_F(ConversationTurnsTest, RoomLookupsRunAtMostThreeAndTwoPasses) {
    // Five actions for a limit of three lookups. The first runs a query, the second lies in the
    // past and is turned down without one, the third runs a query that fails, and the fourth is
    // beyond the limit. The rejected one uses up a place as well.
    respond(replyWith("", "",
                      {lookup("2026-01-06", "10:00", "11:00"), lookup("2020-01-01", "10:00", "11:00"),
                       lookup("2026-01-06", "12:00", "13:00"), lookup("2026-01-06", "14:00", "15:00"),
                       action("delete", "e3")}));
    // Lookups run one after the other: the query for 12:00 is queued once the one for 10:00 has
    // been answered.
    ASSERT_EQ(fake.frees.size(), 1u);
    fake.free(Availability{true, std::vector<Room>{}, std::nullopt, std::nullopt});
    ASSERT_EQ(fake.frees.size(), 1u) << "the past lookup runs no query";
    fake.freeFails(CalendarError::authExpired());
    EXPECT_TRUE(fake.frees.empty()) << "the fourth lookup is ignored";
    ASSERT_EQ(fake.asks.size(), 1u);
    // The three outcomes go back to the brain in one message, in the order of the lookups. The
    // expired sign-in is reported there too, and the turn goes on.
    const std::string notes = fake.asks.front().message;
    EXPECT_EQ(notes, "[app] Free rooms on 2026-01-06 10:00-11:00 IST (from his meeting history, office first): none "
                     "free. Reply to this result now. Use exact names for bookings; nothing was changed.\n"
                     "[app] Room lookup rejected: invalid date or time. Ask for a valid future time.\n"
                     "[app] Google sign-in expired. Room availability couldn't be checked. Ask him to sign in again; "
                     "don't claim any room is free.");
    // The results went out directly. Left in the notes as well, they would be sent a second time
    // with his next question.
    EXPECT_TRUE(state.notesForBrain.empty());
    // The second pass asks again, the third is refused.
    fake.reply(replyWith("", "", {lookup("2026-01-07", "10:00", "11:00")}));
    fake.free(Availability{true, std::vector<Room>{}, std::nullopt, std::nullopt});
    // This third request in a row is refused without a query or another question. The limit keeps
    // a model that answers every result with a new lookup from holding the turn forever.
    fake.reply(replyWith("", "", {lookup("2026-01-08", "10:00", "11:00")}));
    EXPECT_TRUE(fake.frees.empty());
    EXPECT_TRUE(fake.asks.empty());
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_EQ(host.said[0].text, "Room lookup took too many steps.\nTry a date and time?");
    EXPECT_EQ(host.said[0].spoken, "Try asking for rooms with a date and time.");
    EXPECT_TRUE(state.pending.empty()) << "the delete beside the lookup is never proposed";
    // Both passes and the refusal belong to one turn, so the callback runs once, at the very end.
    EXPECT_EQ(turnsDone, 1);
}

TEST_F(ConversationTurnsTest, NoAnswerAfterALookupShowsTheLagEvenAfterAnAccountChangeInTheSameChat) {
    // Set by hand so that the check below can see the engine clear it when it stops the brain.
    state.contextSent = true;
    respond(replyWith("", "", {lookup("2026-01-06", "10:00", "11:00")}));
    fake.free(Availability{true, std::vector<Room>{}, std::nullopt, std::nullopt});
    // The switch comes after the query was answered, while the brain is still thinking. The chat
    // is the same, so he gets the lag line; a silent end would leave him waiting without an
    // answer.
    suite.setString("calendar", "personal");
    fake.reply(std::nullopt);
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_EQ(host.said[0].text, "My brain lagged after the lookup.\nTry again?");
    EXPECT_EQ(host.said[0].spoken, "My brain lagged. Try again?");
    EXPECT_EQ(fake.brainStops, 1);
    EXPECT_FALSE(state.contextSent);
    EXPECT_EQ(turnsDone, 1);
}

TEST_F(ConversationTurnsTest, EndUnclearAndRejectedReplies) {
    // Rejections: both notes, the first reason shown and spoken.
    respond(replyWith("", "", {action("fly", "e1"), action("declined", "nope")}));
    const auto& notes = state.notesForBrain;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "[app] Rejected proposals: unknown op fly; no event nope. These were not changed.");
    EXPECT_EQ(notes[1], "[app] Your proposed change was rejected by the app (unknown op fly; no event nope). Nothing "
                        "changed.");
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_EQ(host.said[0].text, "unknown op fly");
    EXPECT_EQ(host.said[0].spoken, "unknown op fly");
    EXPECT_NE(logText().find("rejected actions: [\"unknown op fly\", \"no event nope\"]"), std::string::npos);

    // An unclear guest beside a valid proposal: only the question.
    Json invite = action("invite", "e3");
    // The people list that is loaded for this invite has no match for "Zed". The question about
    // the guest comes first, and the valid decline beside it is held back rather than proposed
    // alone.
    invite["guests"] = Json::array({"Zed"});
    respond(replyWith("", "", {invite, action("declined", "e1")}));
    FakeServices::answer(fake.peoples, std::vector<Person>{{"ana@example.com", "Ana Bell", 3}});
    EXPECT_TRUE(state.pending.empty());
    EXPECT_EQ(state.people.size(), 1u);
    EXPECT_NE(logText().find("unclear guests: [\"Zed\"]"), std::string::npos);
    EXPECT_EQ(host.said.size(), 2u);
    EXPECT_TRUE(host.questions.empty());

    // The model ends the chat: no apply, "Later." for an empty say.
    respond(replyWith("", "", {action("declined", "e1")}, true));
    EXPECT_EQ(host.farewells, std::vector<std::optional<std::string>>{std::string("Later.")});
    EXPECT_TRUE(state.pending.empty());
    EXPECT_TRUE(host.questions.empty());
    // Rejection, question and farewell each count as a finished turn.
    EXPECT_EQ(turnsDone, 3);
}

TEST_F(ConversationTurnsTest, AStaleTurnEndsWithoutAnEffect) {
    // A switch while an availability query runs: nothing shown, noted or asked.
    respond(replyWith("", "", {lookup("2026-01-06", "10:00", "11:00")}));
    // The switch happens while the query is out, so the result belongs to the wrong calendar. The
    // turn ends without a word, yet its callback still runs, or its owner would go on waiting.
    suite.setString("calendar", "personal");
    fake.free(Availability{true, std::vector<Room>{}, std::nullopt, std::nullopt});
    EXPECT_TRUE(fake.asks.empty());
    EXPECT_TRUE(host.said.empty());
    EXPECT_EQ(turnsDone, 1);

    // A new chat while the rooms load: the booking is not checked or proposed.
    suite.setString("calendar", "work");
    Json add = action("addroom", "e3");
    add["room"] = "blue@rooms";
    respond(replyWith("Book it?", "", {add}));
    // Acts as a new chat beginning while the room list loads. The late list is not even kept, so
    // state.rooms stays empty, and the availability query that would follow is never sent.
    ++state.chatID;
    FakeServices::answer(fake.roomLists, std::vector<Room>{{"blue@rooms", "Blue", 6, 3}});
    EXPECT_TRUE(state.rooms.empty());
    EXPECT_TRUE(fake.frees.empty());
    EXPECT_TRUE(state.pending.empty());
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(turnsDone, 2);
}

TEST_F(ConversationTurnsTest, TheMailTurnShowsTheAnswerUnlessTheChatMovedOn) {
    // The test sets busy because mail() takes no callback: it clears the flag itself when it shows
    // its answer or the line about the missing one.
    state.busy = true;
    turns.mail("any email from ana", "work", state.chatID);
    ASSERT_EQ(fake.mails.size(), 1u);
    EXPECT_EQ(fake.mails.front().question, "any email from ana");
    FakeServices::answer(fake.mails, std::optional<Reply>(Reply{"One mail.", "1 mail from Ana", {}, false}));
    EXPECT_FALSE(state.busy);
    ASSERT_EQ(host.said.size(), 1u);
    EXPECT_EQ(host.said[0].text, "1 mail from Ana");
    EXPECT_EQ(host.said[0].spoken, "One mail.");

    state.busy = true;
    turns.mail("and bob", "work", state.chatID);
    FakeServices::answer(fake.mails, std::optional<Reply>());
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(host.said.back().text, "Mail took too long. Try again?");

    // The windows put away, the chat moved on or the calendar switched: nothing shown, busy left to its owner.
    const std::vector<std::function<void()>> movedOn = {[&] { host.isActive = false; }, [&] { ++state.chatID; },
                                                        [&] { suite.setString("calendar", "personal"); }};
    for (const auto& move : movedOn) {
        host.isActive = true;
        suite.setString("calendar", "work");
        state.busy = true;
        turns.mail("anything new", "work", state.chatID);
        // Has to come between the request and its answer, since the check under test is made when
        // the answer arrives.
        move();
        FakeServices::answer(fake.mails, std::optional<Reply>(Reply{"x", "x", {}, false}));
        EXPECT_EQ(host.said.size(), 2u);
        EXPECT_TRUE(state.busy);
    }
}

TEST_F(ConversationTurnsTest, ALateAnswerAfterTheEngineIsGoneIsDropped) {
    // A second engine beside the fixture's own, on the same state and services, so that it can be
    // destroyed in the middle of a turn.
    auto engine = std::make_unique<ConversationTurns>(config, log, clock, state, services, host);
    engine->respond(parseReply(replyWith("", "", {lookup("2026-01-06", "10:00", "11:00")}).dump()), state.chatID,
                    config.account(), [this] { ++turnsDone; });
    ASSERT_EQ(fake.frees.size(), 1u);
    // The queued request still holds the engine's callback. Answering it now must not touch the
    // destroyed engine, so the answer is dropped.
    engine.reset();
    fake.free(Availability{true, std::vector<Room>{}, std::nullopt, std::nullopt});
    EXPECT_TRUE(fake.asks.empty());
    // Here the turn's callback doesn't run either, unlike in a stale turn, where the engine is
    // still there to end it.
    EXPECT_EQ(turnsDone, 0);
}

} // namespace
