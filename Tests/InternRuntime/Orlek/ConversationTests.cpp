/*
 * Runs a real Conversation against fake windows, fake services and a clock the tests move by hand.
 * A test hands in a line, answers the request it left in a FakeServices queue, and then checks the
 * boxes, sounds and notes that came of it. Nothing is answered by itself, so the order of calls is
 * part of each scenario: finishBox() lets the step after a box begin, and clock.advance() lets
 * delayed steps run. A line handled before the agenda is answered waits for it, which is why most
 * tests begin with open().
 */
#include "Orlek/Conversation.hpp"
#include "Orlek/PixelFont.hpp"

#include "ConversationFakes.hpp"
#include "ManualScheduler.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <deque>

using namespace quillabode;
using namespace quillabode::orlek;
using namespace quillabode::orlek::testing;
using quillabode::testing::ManualScheduler;
using quillabode::testing::readText;
using quillabode::testing::TemporaryFolder;

namespace {

using Mode = DialogState::Mode;

// Joins the conversation to its fakes. The config, log, clock, suite, environment and home that
// the tests use are inherited from InternHomeTest.
class ConversationTest : public InternHomeTest {
protected:
    // The same manual clock is passed for both clock parameters, so one advance() moves everything
    // that depends on time.
    ConversationTest() : conversation(config, log, clock, clock, view, fake.services(), 7) {}

    /// Summons a chat and answers its agenda load with the standard rows.
    void open(bool typed = true) {
        // The order matters: the summon queues the agenda request, finishing the greeting lets the
        // typing row or the listening follow, and the last call answers the queued request. After
        // this a question goes straight to the brain.
        conversation.summon(typed);
        view.finishBox();
        fake.agenda(agendaRows());
        // The summon's people lookup only warms the cache.
        fake.peoples.clear();
    }

    FakeView view;
    FakeServices fake;
    // Must stay below view and fake. Members are built in declaration order, and the constructor
    // takes both; they are destroyed in reverse, so the conversation goes before the fakes it
    // works with.
    Conversation conversation;
};

TEST_F(ConversationTest, SummonOpensAChatOnceAndThenMovesTheBoxOn) {
    // With the windows inactive a summon must leave no trace, so the counts further down start
    // from zero and belong to the second summon alone.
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
    // The greeting is one of two lines, and the test accepts either, so it doesn't depend on which
    // one is picked.
    EXPECT_TRUE(greeting.text == "Hey, what do you need?" || greeting.text == "Hey. What can I check?");
    EXPECT_EQ(greeting.spoken, greeting.text);
    EXPECT_TRUE(conversation.voiceTurn());

    // Without a voice key the box goes on to the typing row.
    view.finishBox();
    EXPECT_EQ(view.inputRows, 1);
    // Summoning again: the typing row gives way to listening; a box still typing is revealed.
    conversation.summon(true);
    EXPECT_EQ(view.listens, 1);
    // Makes the fake look as if a box were still typing. The same call that led to listening a
    // moment ago must now advance the box instead, and must not start a second brain.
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
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means the message begins with this text. The same prefix check is used in several tests
    // here.
    EXPECT_EQ(first.rfind("[app] Now: ", 0), 0u) << first;
    EXPECT_NE(first.find("Standup"), std::string::npos);
    EXPECT_TRUE(first.ends_with("\nUser: what's on tomorrow")) << first;
    EXPECT_NE(logText().find("agenda: 4 events"), std::string::npos);

    // The first argument is the spoken line and the second the shown text, as the two checks below
    // tell apart.
    fake.reply(replyWith("Two meetings.", "1. 10:00 Standup"));
    EXPECT_FALSE(conversation.busy());
    EXPECT_EQ(view.last().text, "1. 10:00 Standup");
    EXPECT_EQ(view.last().spoken, "Two meetings.");
    EXPECT_TRUE(conversation.notesForBrain().empty());

    conversation.handle("and friday");
    // The agenda went out with the first question and no note has gathered since, so the message
    // is the bare line with its "User: " prefix.
    EXPECT_EQ(fake.asks.back().message, "User: and friday");
    // No answer: the brain is stopped, the agenda reloads and goes with the next question.
    fake.reply(std::nullopt);
    EXPECT_EQ(view.last().text, "Uh. My brain lagged out.\nSay that again?");
    EXPECT_EQ(view.last().spoken, "Uh, my brain lagged. Say that again?");
    EXPECT_EQ(fake.brainStops, 1);
    EXPECT_FALSE(conversation.contextSent());
    EXPECT_FALSE(conversation.busy());
    // The stopped brain has lost what it was told, so the question is held back until the reloaded
    // agenda can go in front of it. Sent at once, it would reach a new process that knows no
    // events.
    conversation.handle("again");
    EXPECT_TRUE(fake.asks.empty()) << "waits for the reloaded agenda";
    fake.agenda(agendaRows());
    ASSERT_EQ(fake.asks.size(), 1u);
    EXPECT_EQ(fake.asks.front().message.rfind("[app] Now: ", 0), 0u);
}

TEST_F(ConversationTest, WithoutHisProgramHeSaysOnceWhatToInstallInsteadOfLagging) {
    // The three parts are the text of the box, the spoken line and a longer note. The box text
    // carries its own line breaks, and the spoken line leaves out the path.
    const BrainTrouble missing{
        "Can't think: Claude Code isn't\ninstalled. I need its claude\ncommand at ~/.local/bin/claude\n\nInstall "
        "it, then call me again.",
        "I can't think without Claude Code. Install it, then call me again.",
        "Claude Code isn't installed: he thinks with its claude command at ~/.local/bin/claude. Install Claude Code, "
        "or set INTERN_CLAUDE in ~/code/intern-orlek/.env to where it is."};
    // A missing program outranks the start error: both calls give the same advice, because "No
    // such file or directory" alone wouldn't tell him what to install.
    EXPECT_EQ(brainTrouble(config, std::nullopt), missing);
    EXPECT_EQ(brainTrouble(config, "No such file or directory"), missing);
    // In his box, at any width, an empty line parts the path from the sentence after it.
    for (const int width : {20, 30, 34, 48}) {
        std::string lines;
        // Pages are joined with a newline again, so the search below also works when the path and
        // the sentence after it land on different pages.
        for (const auto& page : paginate(missing.shown, width, 7))
            lines += (lines.empty() ? "" : "\n") + page;
        EXPECT_NE(lines.find("~/.local/bin/claude\n\nInstall it,"), std::string::npos) << width << ": " << lines;
    }

    fake.startFailure = "No such file or directory";
    conversation.summon(true);
    // The failed start counts as one attempt. One, not more, shows that the summon doesn't try
    // again by itself.
    EXPECT_EQ(fake.brainStarts, 1);
    EXPECT_EQ(view.last().text, missing.shown);
    EXPECT_EQ(view.last().spoken, missing.spoken);
    // Nothing follows: no typing row or listening that would only lead to the same line again.
    view.finishBox();
    EXPECT_EQ(view.inputRows, 0);
    EXPECT_EQ(view.listens, 0);
    // With no brain to read it, the agenda isn't even requested.
    EXPECT_TRUE(fake.agendas.empty());

    // The program went away during a chat: the same lines instead of the lag, once.
    conversation.reset();
    fake.startFailure.reset();
    open();
    // The counter runs on through the whole test and open() has already added to it, so the later
    // check compares with this value and not with zero.
    const int rows = view.inputRows;
    conversation.handle("what's on");
    // Set after the question has gone out, so the chat starts normally and it is the missing
    // answer that brings the trouble to light.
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
    EXPECT_EQ(failing->shown,
              "Claude Code won't start:\nstderr.log: Permission denied\n\nFix that, then call me again.");
    EXPECT_EQ(failing->note, "Claude Code at /bin/true couldn't start: stderr.log: Permission denied.");
    // The program is in place and no start error is given, so there is no trouble to report. This
    // is what lets an ordinary missing answer fall back to the lag line.
    EXPECT_EQ(brainTrouble(config, std::nullopt), std::nullopt);
    // Being there is not enough: a file that can't be executed gets the same "Can't think" advice
    // as a missing one.
    environment["INTERN_CLAUDE"] = (home.path() / "claude-not-executable").string();
    quillabode::testing::writeText(home.path() / "claude-not-executable", "#!/bin/sh\n");
    ASSERT_TRUE(brainTrouble(config, std::nullopt));
    EXPECT_EQ(brainTrouble(config, std::nullopt)->shown.find("Can't think"), 0u);
}

TEST_F(ConversationTest, AgendaFailuresTellTheBrainOrEndTheChat) {
    conversation.summon(true);
    // The agenda is still loading, so the question is held. The failure below releases it with a
    // note in place of the agenda, and he still gets an answer.
    conversation.handle("what's on");
    fake.agendaFails(CalendarError::failed("no response"));
    ASSERT_EQ(fake.asks.size(), 1u);
    EXPECT_EQ(fake.asks.front().message, "[app] The calendar couldn't be loaded right now (network). Tell him "
                                         "briefly.\n\nUser: what's on");
    EXPECT_EQ(fake.agendas.size(), 1u) << "a fresh load for the next question";
    EXPECT_NE(logText().find("agenda error no response"), std::string::npos);
    fake.reply(replyWith("Can't see it.", "Calendar's down."));
    conversation.handle("try again");
    // An expired sign-in is handled differently from a failed load: trying again can't help, so
    // the held question never reaches the brain and the chat ends.
    fake.agendaFails(CalendarError::authExpired());
    EXPECT_EQ(view.last().text,
              "Google sign-in expired.\nRun this in a terminal:\nnode ~/code/brindlemoor/\nauth.js work --calendar");
    EXPECT_FALSE(conversation.busy());
    // The chat stays open until the box with the instructions has finished. Closing sooner would
    // take them away before he could read them.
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
    // This line has neither mail nor calendar words. It goes to mail because the question before
    // it did, and the missing answer below must not end that mode by itself.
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
    // The agenda loaded by open() belongs to the work calendar, so it can't be used for the
    // question. A new load for the other account has to come first.
    ASSERT_EQ(fake.agendas.size(), 1u);
    EXPECT_EQ(fake.agendas.front().account, "personal");
    fake.agenda({event("p1", "Gym", "07:00")});
    ASSERT_EQ(fake.asks.size(), 1u);
    const std::string message = fake.asks.front().message;
    EXPECT_NE(message.find("Gym"), std::string::npos);
    // The note stands directly before the question. The brain still remembers the work events from
    // its earlier messages and would mix them in without being told to drop them.
    EXPECT_NE(message.find("[app] Switched to the PERSONAL calendar. Forget every event from the other calendar; "
                           "use only the data below.\nUser: what's on my personal calendar"),
              std::string::npos)
        << message;
}

TEST_F(ConversationTest, AnswersToAPendingProposal) {
    open();
    // Leaves exactly one proposal waiting. Both texts of the reply are empty, so the box and the
    // spoken question checked below are built from the action itself. An ASSERT that fails in here
    // leaves the lambda, not the test.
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
    // The brain doesn't see the buttons or the answer, so it learns of the refusal through this
    // note, which goes with the next question.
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
    // The mode is set by hand to get a choice box without a proposal behind it, as after a
    // proposal that has been dropped.
    view.currentMode = Mode::choice;
    const auto shown = view.shown.size();
    conversation.handle("yes");
    conversation.choose(true);
    EXPECT_EQ(view.shown.size(), shown);
    // The one sound is the opening of the chat; neither answer may add a tick or a chime.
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
    // The change went through, but the agenda he and the brain know is now out of date. The turn
    // therefore stays busy through one more load, and a line that comes in between is ignored,
    // even a goodbye.
    fake.applied(true);
    EXPECT_TRUE(conversation.busy()) << "still applying while the agenda refreshes";
    conversation.handle("bye");
    EXPECT_TRUE(conversation.chatting());
    fake.agenda(agendaRows());
    EXPECT_FALSE(conversation.busy());
    // The start and the end are checked and the wording between them is left open.
    EXPECT_EQ(view.last().text.rfind("Done. ", 0), 0u) << view.last().text;
    EXPECT_TRUE(view.last().text.ends_with("\nAnything else?"));
    EXPECT_TRUE(view.last().spoken->ends_with(" Anything else?"));
    const std::string note = conversation.notesForBrain().back();
    // The note carries both the change and the reloaded agenda, so the next question doesn't rest
    // on the old events.
    EXPECT_EQ(note.rfind("[app] Changes made: declined Standup. Updated calendar follows.\n[app] Now: ", 0), 0u)
        << note;
}

TEST_F(ConversationTest, EveryChangeIsConfirmedAlsoOnThePersonalCalendarWithoutGuests) {
    // Set before open(), so that the chat's first agenda load is already for the personal calendar
    // and no switch takes place.
    suite.setString("calendar", "personal");
    open();
    conversation.handle("cancel planning");
    fake.reply(replyWith("Cancelling planning.", "Cancelling.", {action("delete", "e3")}));
    EXPECT_TRUE(fake.applies.empty());
    EXPECT_EQ(view.last().mode, Mode::choice);
    // The calendar is kept with the proposal, so the answer applies to the one it was made for.
    EXPECT_EQ(conversation.pendingCalendar(), "personal");
    EXPECT_FALSE(conversation.busy());
}

TEST_F(ConversationTest, ARoomBookingWhoseMeetingMovedIsNotBooked) {
    open();
    conversation.handle("book a room for planning");
    Json add = action("addroom", "e3");
    add["room"] = "Blue";
    // The reply alone proposes nothing yet. The room list turns "Blue" into a known room, the
    // availability query shows that it is free, and then the question is asked. The e-mail match
    // ignores case: "blue@rooms" and "BLUE@rooms" are the same room.
    fake.reply(replyWith("Book Blue?", "", {add}));
    FakeServices::answer(fake.roomLists, std::vector<Room>{{"blue@rooms", "HQ-1-2-Blue (6)", 6, 3}});
    // The booking is checked for a free room before it is proposed.
    fake.free(Availability{true, std::vector<Room>{{"BLUE@rooms", "Blue", 6, 3}}, std::nullopt, std::nullopt});
    ASSERT_EQ(conversation.pending().size(), 1u);
    conversation.choose(true);
    // After the yes, a booking reloads the agenda before it changes anything. Planning was
    // proposed for 12:00 and now starts at 13:00, so the room was checked for the wrong hour and
    // the booking is dropped.
    auto moved = agendaRows();
    moved[2].start = "13:00";
    fake.agenda(moved);
    EXPECT_TRUE(fake.applies.empty());
    // The second load is the refresh that ends the turn, the same one that follows a change that
    // went through.
    fake.agenda(moved);
    EXPECT_EQ(view.last().text, "One didn't go through. That meeting changed or couldn't be "
                                "refreshed. Ask again before booking its room.\nAnything else?");
    EXPECT_EQ(conversation.notesForBrain()[conversation.notesForBrain().size() - 2],
              "[app] That meeting changed or couldn't be refreshed. Ask again before booking its room. Nothing booked "
              "for that proposal.");
}

TEST_F(ConversationTest, TheModelEndingTheChatClosesIt) {
    open();
    conversation.handle("nothing more to check");
    // The last argument ends the chat and outweighs the action beside it: nothing is proposed or
    // applied. The empty say is replaced by "Later."
    fake.reply(replyWith("", "", {action("declined", "e1")}, true));
    EXPECT_EQ(view.last().text, "Later.");
    EXPECT_EQ(view.last().pose, Pose::wave);
    EXPECT_FALSE(conversation.chatting());
    EXPECT_FALSE(conversation.busy());
    EXPECT_TRUE(conversation.pending().empty());
    EXPECT_TRUE(fake.applies.empty());
}

TEST_F(ConversationTest, AResetDuringAnyWaitDropsTheLateResult) {
    open();
    conversation.handle("what's on");
    conversation.reset();
    const auto shown = view.shown.size();
    // The queued request still holds its callback after the reset. The reply must find that its
    // chat is gone and neither show nor log anything.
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
    // Clears the loads left over from the steps above, so that open() answers the one belonging to
    // its own summon.
    fake.agendas.clear();
    open();
    conversation.handle("check my inbox");
    view.isActive = false;
    const auto count = view.shown.size();
    FakeServices::answer(fake.mails, std::optional<Reply>(Reply{"x", "x", {}, false}));
    EXPECT_EQ(view.shown.size(), count);
    // The late answer may not clear busy, because by then the flag may belong to something else.
    EXPECT_TRUE(conversation.busy());
}

TEST_F(ConversationTest, AFarewellClosesAfterItsDelayUnlessANewChatBegan) {
    open();
    conversation.handle("bye");
    // The chat is over at once, while the window stays until its box has finished and the delay
    // has run. The two checks put that delay above 1.1 and at most 1.3 seconds.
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
    // Comes between the goodbye and the end of its delay. The old timer still runs out during the
    // 2 seconds, but it must not close the new chat, so the count stays at 1.
    conversation.summon(true);
    clock.advance(2);
    EXPECT_TRUE(conversation.chatting());
    EXPECT_EQ(view.closes, 1);
}

TEST_F(ConversationTest, SnacksPowerUpAfterTheirDelaysOrSayHeIsFull) {
    open();
    // Almonds raise the model and spinach the effort. At the top of its scale a snack changes
    // nothing and says so.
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
    // The effort must not move while he is still chewing: it is unchanged after 0.8 seconds and
    // one step higher, low to medium, after 1.0.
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
    // The typing row comes back once the second box has finished and a further delay has passed.
    clock.advance(1.2);
    EXPECT_EQ(view.inputRows, rows + 1);
}

TEST_F(ConversationTest, ASpokenAnswerToAChoice) {
    // A voice key has to be present for the chat to listen for the answer; without one it would go
    // on to the typing row.
    environment["ELEVENLABS_API_KEY"] = "k";
    conversation.summon(false);
    view.finishBox();
    fake.agenda(agendaRows());
    conversation.handle("decline standup");
    fake.reply(replyWith("Decline it?", "", {action("declined", "e1")}));
    view.finishBox();
    ASSERT_TRUE(view.choiceHeard);
    // An answer with both words counts as a no, so an unclear yes never changes the calendar.
    view.choiceHeard("yes no");
    EXPECT_TRUE(conversation.pending().empty());
    EXPECT_EQ(view.last().text, "Cool, leaving it.");
    EXPECT_NE(logText().find("heard (choice): yes no"), std::string::npos);

    conversation.handle("decline standup");
    fake.reply(replyWith("Decline it?", "", {action("declined", "e1")}));
    view.finishBox();
    // Taken after the proposal is on screen, so the check shows that a line which is neither yes
    // nor no makes no sound of its own. It drops the proposal and goes on as a question.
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
    // The new process has been told nothing. Clearing the flag is what makes the next message
    // start with the agenda again.
    EXPECT_FALSE(conversation.contextSent());
    EXPECT_EQ(fake.brainStarts, 2);
    EXPECT_EQ(view.badges, 1);
    // The chat's agenda load is reused and goes to the new process with the next question.
    conversation.handle("again");
    // Unlike after a lost answer, no reload is requested: the model changed, not the calendar.
    EXPECT_TRUE(fake.agendas.empty());
    EXPECT_EQ(fake.asks.back().message.rfind("[app] Now: ", 0), 0u);
}

TEST(PersonaPrompt, AsksForConfirmationOnBothCalendars) {
    const auto& prompt = personaPrompt();
    // The lower bound catches a prompt that is empty or cut short. The sentence below is matched
    // word for word, so rewording it in the prompt means changing this test too.
    EXPECT_GT(prompt.size(), 3500u);
    EXPECT_NE(prompt.find("On both calendars the app asks him YES or NO"), std::string::npos);
}

} // namespace
