/*
 * Turns one brain reply into an answer, a question, a goodbye or a proposal to confirm. A shared
 * turn object passes through stages: room lookups, which can ask the brain again and start over
 * with its new reply, then loading people and rooms if the actions refer to them, checking the
 * actions, testing their rooms, and proposing. Nothing here changes the calendar; accepted changes
 * wait in the shared state for the user's yes. Results that arrive after the chat or account has
 * changed are not acted on, and a turn that ends calls its done callback. Mail questions take a
 * separate, shorter path.
 */
#include "Orlek/ConversationTurns.hpp"

#include "Orlek/ActionChecks.hpp"
#include "Orlek/ConversationShared.hpp"
#include "Orlek/DesktopRules.hpp"
#include "Orlek/Guarded.hpp"
#include "Orlek/Matching.hpp"
#include "Orlek/Texts.hpp"

#include <algorithm>

namespace quillabode::orlek {

using ConversationShared::joined;
using ConversationShared::lowered;

namespace {

// These three stand in for a room list in the message afterLookups sends to the brain; the user
// doesn't see them.
const std::string lookupRejected = "[app] Room lookup rejected: invalid date or time. Ask for a valid future time.";
const std::string lookupFailed =
    "[app] Room availability couldn't be checked. Do not say none free or propose booking. "
    "Ask him to try again.";
const std::string lookupExpired = "[app] Google sign-in expired. Room availability couldn't be checked. Ask him to "
                                  "sign in again; don't claim any room is free.";

} // namespace

// Working data of one turn, kept alive by the callbacks that hold it. The reply is replaced after
// a lookup round, so the later stages work on the brain's latest answer. The rejections start as
// the checker's refusals and gain the room failures, while accepted collects the pairs that passed
// both.
struct ConversationTurns::Turn {
    Reply reply;
    std::uint64_t chat = 0;
    std::string account;
    std::function<void()> done;
    int passes = 0;
    std::vector<std::string> lookupNotes;
    CheckedActions checked;
    std::vector<Pair> accepted;
    std::vector<std::string> rejections;
};

ConversationTurns::ConversationTurns(Config& config, InternLog& log, const Clock& clock, ConversationState& state,
                                     ConversationServices& services, Host& host)
    : config_(config), log_(log), clock_(clock), state_(state), services_(services), host_(host) {}

// Lets go of the token the guarded callbacks were created with while the other members are still
// intact.
ConversationTurns::~ConversationTurns() { alive_.reset(); }

// The account is compared as well as the chat number, so a result fetched for one calendar isn't
// used under another.
bool ConversationTurns::stale(const Turn& turn) const {
    return state_.chatID != turn.chat || config_.account() != turn.account;
}

void ConversationTurns::respond(const Reply& reply, std::uint64_t chat, const std::string& turnAccount,
                                std::function<void()> done) {
    auto turn = std::make_shared<Turn>();
    turn->reply = reply;
    turn->chat = chat;
    turn->account = turnAccount;
    turn->done = std::move(done);
    // A turn that is stale on arrival still runs done, so whatever the caller ties to the end of a
    // turn happens here too.
    if (stale(*turn)) {
        turn->done();
        return;
    }
    lookupPass(turn);
}

// A reply that asks for rooms is not shown or proposed. The findings go back to the brain, and the
// new reply replaces the old one whole, including its text and its other actions.
void ConversationTurns::lookupPass(std::shared_ptr<Turn> turn) {
    std::vector<Action> lookups;
    for (const auto& action : turn->reply.actions)
        if (action.op == "rooms") lookups.push_back(action);
    if (lookups.empty()) {
        loadPeople(turn);
        return;
    }
    // Counts the rounds the brain has answered. The first reply (0) and the second (1) may look
    // rooms up; a third reply that asks again arrives with 2 and ends the turn, so the exchange
    // can't go on without end.
    if (turn->passes >= 2) {
        host_.sayThenContinue("Room lookup took too many steps.\nTry a date and time?",
                              "Try asking for rooms with a date and time.");
        turn->done();
        return;
    }
    turn->lookupNotes.clear();
    // Caps the availability calls of one round: of five lookups, the first three are run and the
    // other two are dropped.
    if (lookups.size() > 3) lookups.resize(3);
    lookUp(turn, std::move(lookups), 0);
}

// Works through the list by calling itself with the next index, from the callback when a service
// was asked. One lookup at a time keeps the notes in the order of the brain's requests.
void ConversationTurns::lookUp(std::shared_ptr<Turn> turn, std::vector<Action> lookups, std::size_t index) {
    if (index >= lookups.size()) {
        afterLookups(turn);
        return;
    }
    const Action lookup = lookups[index];
    // The lookup is checked by itself, so exactly one entry in ok means it passed. A refused one
    // costs no availability call and adds a note, and the rest of the list still runs.
    const auto checked = checkActions({lookup}, state_.events, clock_.now(), {}, {}, {});
    if (checked.ok.size() != 1) {
        turn->lookupNotes.push_back(lookupRejected);
        lookUp(turn, std::move(lookups), index + 1);
        return;
    }
    services_.free(turn->account, lookup.date.value_or(""), lookup.start.value_or(""), lookup.end.value_or(""),
                   guarded(alive_, *this,
                           [this, turn, lookups, index, lookup](ConversationTurns&, ConversationServices::Free result) {
                               if (stale(*turn)) {
                                   turn->done();
                                   return;
                               }
                               // A record without a free list is treated as one with no free
                               // rooms. Errors get their own notes, so the brain doesn't mistake a
                               // failed check for a fully booked time.
                               if (const auto* record = std::get_if<Availability>(&result))
                                   turn->lookupNotes.push_back(
                                       roomsContext(lookup, record->free.value_or(std::vector<Room>{})));
                               else if (std::get<CalendarError>(result).kind() == CalendarError::Kind::authExpired)
                                   turn->lookupNotes.push_back(lookupExpired);
                               else
                                   turn->lookupNotes.push_back(lookupFailed);
                               lookUp(turn, lookups, index + 1);
                           }));
}

void ConversationTurns::afterLookups(std::shared_ptr<Turn> turn) {
    if (stale(*turn)) {
        turn->done();
        return;
    }
    services_.ask(joined(turn->lookupNotes, "\n"),
                  guarded(alive_, *this, [this, turn](ConversationTurns&, std::optional<std::string> answer) {
                      if (!answer) {
                          if (state_.chatID != turn->chat) {
                              turn->done();
                              return;
                          }
                          // A stopped brain no longer holds the agenda, and clearing the flag
                          // keeps the shared state in step with that.
                          services_.stopBrain();
                          state_.contextSent = false;
                          host_.sayThenContinue("My brain lagged after the lookup.\nTry again?",
                                                "My brain lagged. Try again?");
                          turn->done();
                          return;
                      }
                      if (stale(*turn)) {
                          turn->done();
                          return;
                      }
                      turn->reply = parseReply(*answer);
                      ++turn->passes;
                      lookupPass(turn);
                  }));
}

// People are fetched when at least one action has guests. Otherwise the list already in the shared
// state stays as it is, and checkTurn uses that.
void ConversationTurns::loadPeople(std::shared_ptr<Turn> turn) {
    const auto& actions = turn->reply.actions;
    if (std::none_of(actions.begin(), actions.end(), [](const Action& action) { return action.hasGuests(); })) {
        loadRooms(turn);
        return;
    }
    services_.people(turn->account, guarded(alive_, *this, [this, turn](ConversationTurns&, std::vector<Person> found) {
                         if (stale(*turn)) {
                             turn->done();
                             return;
                         }
                         state_.people = std::move(found);
                         loadRooms(turn);
                     }));
}

void ConversationTurns::loadRooms(std::shared_ptr<Turn> turn) {
    const auto& actions = turn->reply.actions;
    // An "addroom" counts even when it names no room, so the list is loaded for it too.
    if (std::none_of(actions.begin(), actions.end(),
                     [](const Action& action) { return action.room.has_value() || action.op == "addroom"; })) {
        checkTurn(turn);
        return;
    }
    services_.rooms(turn->account, guarded(alive_, *this, [this, turn](ConversationTurns&, std::vector<Room> found) {
                        if (stale(*turn)) {
                            turn->done();
                            return;
                        }
                        state_.rooms = std::move(found);
                        checkTurn(turn);
                    }));
}

void ConversationTurns::checkTurn(std::shared_ptr<Turn> turn) {
    const Reply& reply = turn->reply;
    // An ending outranks the rest of the reply: actions that came with it are neither checked nor
    // proposed.
    if (reply.end) {
        host_.endChat(reply.say.empty() ? std::string("Later.") : reply.say);
        turn->done();
        return;
    }
    turn->checked =
        checkActions(reply.actions, state_.events, clock_.now(), state_.people, state_.typedEmails, state_.rooms);
    const auto& checked = turn->checked;
    if (!checked.rejected.empty()) log_.log("rejected actions: " + quotedList(checked.rejected));
    // One unclear guest holds back the whole reply, including actions that were fine. The user
    // gets the question now, and the note reaches the brain ahead of his next line. Guests come
    // before rooms, so when both are unclear he is asked about the guests first.
    if (!checked.unclear.empty()) {
        const auto texts = unclearText(checked.unclear);
        std::vector<std::string> names;
        for (const auto& each : checked.unclear)
            names.push_back(each.first);
        log_.log("unclear guests: " + quotedList(names));
        state_.notesForBrain.push_back(texts.note);
        host_.sayThenContinue(texts.show, texts.say);
        turn->done();
        return;
    }
    if (!checked.unclearRooms.empty()) {
        const auto texts = unclearRoomText(checked.unclearRooms);
        state_.notesForBrain.push_back(texts.note);
        host_.sayThenContinue(texts.show, texts.say);
        turn->done();
        return;
    }
    turn->rejections = checked.rejected;
    checkRooms(turn, 0);
}

// Tests the checked changes one after another, which keeps accepted in the reply's order. A failed
// room removes its own change and leaves the others standing.
void ConversationTurns::checkRooms(std::shared_ptr<Turn> turn, std::size_t index) {
    if (index >= turn->checked.ok.size()) {
        propose(turn);
        return;
    }
    const Pair pair = turn->checked.ok[index];
    roomFailure(
        pair, turn->account,
        guarded(alive_, *this, [this, turn, index, pair](ConversationTurns&, std::optional<std::string> failure) {
            if (failure)
                turn->rejections.push_back(*failure);
            else
                turn->accepted.push_back(pair);
            if (stale(*turn)) {
                turn->done();
                return;
            }
            checkRooms(turn, index + 1);
        }));
}

void ConversationTurns::propose(std::shared_ptr<Turn> turn) {
    const auto& rejections = turn->rejections;
    // This note is also left when other changes go ahead. Of three changes with one busy room, two
    // become the proposal and the third is reported to the brain as not changed.
    if (!rejections.empty())
        state_.notesForBrain.push_back("[app] Rejected proposals: " + joined(rejections, "; ") +
                                       ". These were not changed.");
    if (turn->accepted.empty()) {
        // With no actions in the reply there was nothing to refuse, so its text is an ordinary
        // answer.
        if (turn->reply.actions.empty()) {
            host_.sayThenContinue(turn->reply.show, turn->reply.say);
        } else {
            state_.notesForBrain.push_back("[app] Your proposed change was rejected by the app (" +
                                           joined(rejections, "; ") + "). Nothing changed.");
            // The user gets the first reason alone, while the note above gives the brain the full
            // list.
            const std::string first = rejections.empty() ? std::string("I can't change that one.") : rejections[0];
            host_.sayThenContinue(first, first);
        }
        turn->done();
        return;
    }
    state_.pending = turn->accepted;
    // Stored beside the changes so that a yes given after a calendar switch can be recognized and
    // not applied to the wrong calendar.
    state_.pendingCalendar = config_.account();
    // Every change waits for the user's yes, on either calendar: the model's text can be steered by what
    // other people write into event titles.
    std::string spoken = turn->reply.say;
    // Without words from the brain, the question is built from the first change's verb, followed
    // by "that?" for one change or "those?" for two or more, even if the later changes are of
    // another kind.
    if (spoken.empty())
        spoken = verb(state_.pending.front().first.op) + " " + (state_.pending.size() == 1 ? "that" : "those") + "?";
    host_.askToConfirm(confirmText(state_.pending, state_.people, state_.rooms), spoken);
    turn->done();
}

// Reports nothing when the room is no obstacle, or else a sentence fit to show the user. It serves
// both the proposal and the confirmation. Without a room or a time window, done runs before this
// method returns, so callers must be ready for an immediate answer. The service callback below
// holds copies and not this object; callers guard their own done.
void ConversationTurns::roomFailure(const Pair& pair, const std::string& turnAccount,
                                    std::function<void(std::optional<std::string>)> done) {
    const Action& action = pair.first;
    if (!action.room) {
        done(std::nullopt);
        return;
    }
    std::string label = "That room";
    // Addresses are compared without regard to case. A room that isn't in the loaded list keeps
    // the label "That room".
    for (const auto& room : state_.rooms)
        if (lowered(room.email) == lowered(*action.room)) {
            label = room.name;
            break;
        }
    const std::string shortName = shortRoomName(label);
    const auto window = roomWindow(action, pair.second, clock_.now());
    // A time that can't be worked out counts as a failure, so a room is not accepted unchecked.
    if (!window) {
        done(std::string("I can't check that meeting's room time. Ask again with a future time."));
        return;
    }
    const std::string room = *action.room;
    services_.free(turnAccount, window->date.value_or(""), window->start.value_or(""), window->end.value_or(""),
                   [room, label, shortName, done](ConversationServices::Free result) {
                       if (const auto* error = std::get_if<CalendarError>(&result)) {
                           done(error->kind() == CalendarError::Kind::authExpired
                                    ? std::string("Google sign-in expired. Sign in again before booking a room.")
                                    : std::string("I couldn't check room availability. Try again?"));
                           return;
                       }
                       const auto& record = std::get<Availability>(result);
                       // The free list is searched by the room's address, but the busy list below
                       // holds plain names and is searched by the full label; the short name is
                       // just for the message. A room found in neither list is refused as
                       // unverified, so a gap in the record doesn't pass for a free room.
                       if (roomIsFree(room, record.free.value_or(std::vector<Room>{}))) {
                           done(std::nullopt);
                           return;
                       }
                       const auto busyRooms = record.busy.value_or(std::vector<std::string>{});
                       if (std::find(busyRooms.begin(), busyRooms.end(), label) != busyRooms.end())
                           done(shortName + " is busy then. Pick another room?");
                       else
                           done("I can't verify availability for " + shortName + ". Pick another room?");
                   });
}

void ConversationTurns::mail(const std::string& question, const std::string& account, std::uint64_t chat) {
    services_.mail(question, account,
                   guarded(alive_, *this, [this, chat, account](ConversationTurns&, std::optional<Reply> answer) {
                       // A late answer is dropped without a word if the chat has moved on, the
                       // view is no longer active or the account has changed, so mail from one
                       // account isn't read out under another.
                       if (state_.chatID != chat || !host_.active() || config_.account() != account) return;
                       state_.busy = false;
                       if (!answer)
                           host_.sayThenContinue("Mail took too long. Try again?", "Mail took too long. Try again?");
                       else
                           host_.sayThenContinue(answer->show, answer->say);
                   }));
}

} // namespace quillabode::orlek
