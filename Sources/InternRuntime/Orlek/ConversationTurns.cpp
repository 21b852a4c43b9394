#include "Orlek/Conversation.hpp"

#include "Orlek/ConversationShared.hpp"
#include "Orlek/DesktopRules.hpp"
#include "Orlek/Matching.hpp"
#include "Orlek/Texts.hpp"

#include <algorithm>

namespace quillabode::orlek {

using ConversationShared::joined;
using ConversationShared::lowered;

namespace {

const std::string lookupRejected = "[app] Room lookup rejected: invalid date or time. Ask for a valid future time.";
const std::string lookupFailed =
    "[app] Room availability couldn't be checked. Do not say none free or propose booking. "
    "Ask him to try again.";
const std::string lookupExpired = "[app] Google sign-in expired. Room availability couldn't be checked. Ask him to "
                                  "sign in again; don't claim any room is free.";

} // namespace

struct Conversation::Turn {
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

bool Conversation::stale(const Turn& turn) const { return chatID_ != turn.chat || account() != turn.account; }

void Conversation::respond(const Reply& reply, std::uint64_t chat, const std::string& turnAccount,
                           std::function<void()> done) {
    auto turn = std::make_shared<Turn>();
    turn->reply = reply;
    turn->chat = chat;
    turn->account = turnAccount;
    turn->done = std::move(done);
    if (stale(*turn)) {
        turn->done();
        return;
    }
    lookupPass(turn);
}

void Conversation::lookupPass(std::shared_ptr<Turn> turn) {
    std::vector<Action> lookups;
    for (const auto& action : turn->reply.actions)
        if (action.op == "rooms") lookups.push_back(action);
    if (lookups.empty()) {
        loadPeople(turn);
        return;
    }
    if (turn->passes >= 2) {
        sayThenContinue("Room lookup took too many steps.\nTry a date and time?",
                        "Try asking for rooms with a date and time.");
        turn->done();
        return;
    }
    turn->lookupNotes.clear();
    if (lookups.size() > 3) lookups.resize(3);
    lookUp(turn, std::move(lookups), 0);
}

void Conversation::lookUp(std::shared_ptr<Turn> turn, std::vector<Action> lookups, std::size_t index) {
    if (index >= lookups.size()) {
        afterLookups(turn);
        return;
    }
    const Action lookup = lookups[index];
    const auto checked = checkActions({lookup}, events_, clock_.now(), {}, {}, {});
    if (checked.ok.size() != 1) {
        turn->lookupNotes.push_back(lookupRejected);
        lookUp(turn, std::move(lookups), index + 1);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    services_.free(turn->account, lookup.date.value_or(""), lookup.start.value_or(""), lookup.end.value_or(""),
                   [this, alive, turn, lookups, index, lookup](ConversationServices::Free result) {
                       if (!alive.lock()) return;
                       if (stale(*turn)) {
                           turn->done();
                           return;
                       }
                       if (const auto* record = std::get_if<Availability>(&result))
                           turn->lookupNotes.push_back(
                               roomsContext(lookup, record->free.value_or(std::vector<Room>{})));
                       else if (std::get<CalendarError>(result).kind() == CalendarError::Kind::authExpired)
                           turn->lookupNotes.push_back(lookupExpired);
                       else
                           turn->lookupNotes.push_back(lookupFailed);
                       lookUp(turn, lookups, index + 1);
                   });
}

void Conversation::afterLookups(std::shared_ptr<Turn> turn) {
    if (stale(*turn)) {
        turn->done();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    services_.ask(joined(turn->lookupNotes, "\n"), [this, alive, turn](std::optional<std::string> answer) {
        if (!alive.lock()) return;
        if (!answer) {
            if (chatID_ != turn->chat) {
                turn->done();
                return;
            }
            services_.stopBrain();
            contextSent_ = false;
            sayThenContinue("My brain lagged after the lookup.\nTry again?", "My brain lagged. Try again?");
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
    });
}

void Conversation::loadPeople(std::shared_ptr<Turn> turn) {
    const auto& actions = turn->reply.actions;
    if (std::none_of(actions.begin(), actions.end(), [](const Action& action) { return action.hasGuests(); })) {
        loadRooms(turn);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    services_.people(turn->account, [this, alive, turn](std::vector<Person> found) {
        if (!alive.lock()) return;
        if (stale(*turn)) {
            turn->done();
            return;
        }
        people_ = std::move(found);
        loadRooms(turn);
    });
}

void Conversation::loadRooms(std::shared_ptr<Turn> turn) {
    const auto& actions = turn->reply.actions;
    if (std::none_of(actions.begin(), actions.end(),
                     [](const Action& action) { return action.room.has_value() || action.op == "addroom"; })) {
        checkTurn(turn);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    services_.rooms(turn->account, [this, alive, turn](std::vector<Room> found) {
        if (!alive.lock()) return;
        if (stale(*turn)) {
            turn->done();
            return;
        }
        rooms_ = std::move(found);
        checkTurn(turn);
    });
}

void Conversation::checkTurn(std::shared_ptr<Turn> turn) {
    const Reply& reply = turn->reply;
    if (reply.end) {
        endChat(reply.say.empty() ? std::string("Later.") : reply.say);
        turn->done();
        return;
    }
    turn->checked = checkActions(reply.actions, events_, clock_.now(), people_, typedEmails_, rooms_);
    const auto& checked = turn->checked;
    if (!checked.rejected.empty()) log_.log("rejected actions: " + quotedList(checked.rejected));
    if (!checked.unclear.empty()) {
        const auto texts = unclearText(checked.unclear);
        std::vector<std::string> names;
        for (const auto& each : checked.unclear)
            names.push_back(each.first);
        log_.log("unclear guests: " + quotedList(names));
        notes_.push_back(texts.note);
        sayThenContinue(texts.show, texts.say);
        turn->done();
        return;
    }
    if (!checked.unclearRooms.empty()) {
        const auto texts = unclearRoomText(checked.unclearRooms);
        notes_.push_back(texts.note);
        sayThenContinue(texts.show, texts.say);
        turn->done();
        return;
    }
    turn->rejections = checked.rejected;
    checkRooms(turn, 0);
}

void Conversation::checkRooms(std::shared_ptr<Turn> turn, std::size_t index) {
    if (index >= turn->checked.ok.size()) {
        propose(turn);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    const Pair pair = turn->checked.ok[index];
    roomFailure(pair, turn->account, [this, alive, turn, index, pair](std::optional<std::string> failure) {
        if (!alive.lock()) return;
        if (failure)
            turn->rejections.push_back(*failure);
        else
            turn->accepted.push_back(pair);
        if (stale(*turn)) {
            turn->done();
            return;
        }
        checkRooms(turn, index + 1);
    });
}

void Conversation::propose(std::shared_ptr<Turn> turn) {
    const auto& rejections = turn->rejections;
    if (!rejections.empty())
        notes_.push_back("[app] Rejected proposals: " + joined(rejections, "; ") + ". These were not changed.");
    if (turn->accepted.empty()) {
        if (turn->reply.actions.empty()) {
            sayThenContinue(turn->reply.show, turn->reply.say);
        } else {
            notes_.push_back("[app] Your proposed change was rejected by the app (" + joined(rejections, "; ") +
                             "). Nothing changed.");
            const std::string first = rejections.empty() ? std::string("I can't change that one.") : rejections[0];
            sayThenContinue(first, first);
        }
        turn->done();
        return;
    }
    pending_ = turn->accepted;
    pendingCalendar_ = account();
    // Every change waits for the user's yes, on either calendar: the model's text can be steered by what
    // other people write into event titles.
    std::string spoken = turn->reply.say;
    if (spoken.empty())
        spoken = verb(pending_.front().first.op) + " " + (pending_.size() == 1 ? "that" : "those") + "?";
    say(
        confirmText(pending_, people_, rooms_), spoken, [this] { afterQuestion(); }, Mode::choice, Pose::talk);
    turn->done();
}

void Conversation::roomFailure(const Pair& pair, const std::string& turnAccount,
                               std::function<void(std::optional<std::string>)> done) {
    const Action& action = pair.first;
    if (!action.room) {
        done(std::nullopt);
        return;
    }
    std::string label = "That room";
    for (const auto& room : rooms_)
        if (lowered(room.email) == lowered(*action.room)) {
            label = room.name;
            break;
        }
    const std::string shortName = shortRoomName(label);
    const auto window = roomWindow(action, pair.second, clock_.now());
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

} // namespace quillabode::orlek
