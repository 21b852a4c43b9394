/*
 * Sorts proposed calendar actions into passed, refused and held ones. checkActions takes them in
 * order: the op first, then guest and room names through the matchers, then the agenda row, and
 * last the rule of the op itself. checkCreate is the shared gate for times, used for new events,
 * for room look-ups and, by way of roomWindow, for adding a room to an event. Nothing in the
 * agenda is changed here: the result holds copies, and the current time comes in as an argument.
 */
#include "Orlek/ActionChecks.hpp"

#include "Foundation/UnicodeText.hpp"
#include "Orlek/Calendar.hpp"
#include "Orlek/Matching.hpp"

#include <algorithm>

namespace quillabode::orlek {

namespace {

// The pointer leads into the caller's vector and lasts only while that stays unchanged. The first
// row wins if an id occurs twice.
const CalEvent* findRow(const std::vector<CalEvent>& rows, const std::string& id) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const CalEvent& e) { return e.id == id; });
    return row == rows.end() ? nullptr : &*row;
}

std::string titleOrId(const Action& action) { return action.title ? *action.title : action.id; }

template <typename A, typename B> bool sameNames(const A& a, const B& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.first == y.first; });
}

} // namespace

// A new op here needs its own branch in checkActions, or it ends in the last one and is taken for
// an answer to an invite.
const std::set<std::string>& allowedOps() {
    static const std::set<std::string> ops{"declined", "accepted", "tentative", "delete",
                                           "create",   "invite",   "rooms",     "addroom"};
    return ops;
}

bool CheckedActions::operator==(const CheckedActions& other) const {
    return sameNames(ok, other.ok) && rejected == other.rejected && sameNames(unclear, other.unclear) &&
           sameNames(unclearRooms, other.unclearRooms);
}

std::optional<int> minutes(const std::optional<std::string>& time) {
    if (!time) return std::nullopt;
    const std::string& t = *time;
    auto digit = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    // The length is tested first, so the fixed indexes stay inside the text. "09:30" gives 9 * 60
    // + 30 = 570, while "9:30" fails here and "24:00" on the range below.
    if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return std::nullopt;
    const int hours = (t[0] - '0') * 10 + (t[1] - '0');
    const int mins = (t[3] - '0') * 10 + (t[4] - '0');
    if (hours > 23 || mins > 59) return std::nullopt;
    return hours * 60 + mins;
}

std::optional<std::string> dayLabel(const std::optional<std::string>& day) {
    if (!day) return std::nullopt;
    const auto date = parseDay(*day);
    if (!date) return std::nullopt;
    LocalDateTime fields;
    fields.year = date->year;
    fields.month = date->month;
    fields.day = date->day;
    return formatEnglish("EEE d MMM", fields);
}

std::optional<CalEvent> checkCreate(const Action& action, Date now) {
    if (!action.title) return std::nullopt;
    const std::string title = UnicodeText::trimmedKeepingNewlines(*action.title);
    if (title.empty() || UnicodeText::graphemeCount(title) > 120) return std::nullopt;
    // The label itself is dropped: this tests that the date is present and real, which the
    // dereferences below rely on.
    if (!dayLabel(action.date)) return std::nullopt;
    const auto startMinutes = minutes(action.start);
    const auto endMinutes = minutes(action.end);
    // Both times belong to one day, so an event across midnight is refused: 23:30 to 00:15
    // compares 1410 with 15.
    if (!startMinutes || !endMinutes || *startMinutes >= *endMinutes) return std::nullopt;
    // The day and time are known good here; read on the Gregorian calendar in the intern's zone.
    const CivilDate day = *parseDay(*action.date);
    const Date begins = internZone().date(day.year, day.month, day.day, static_cast<unsigned>(*startMinutes / 60),
                                          static_cast<unsigned>(*startMinutes % 60));
    // The margin is in seconds: at 10:00 a start of 09:45 still passes and 09:44 does not.
    if (begins < now - 900.0) return std::nullopt;
    return CalEvent{"new",       title, *action.date, *action.start, *action.end, std::string("me"),
                    "organizer", 0,     std::nullopt};
}

std::optional<Action> roomWindow(const Action& action, const CalEvent& event, Date now) {
    if (action.op == "create") {
        if (!checkCreate(action, now)) return std::nullopt;
        return action;
    }
    if (action.op != "addroom" || !event.isMine()) return std::nullopt;
    const TimeZone& zone = internZone();
    const Date today = zone.startOfDay(now);
    // Counts from today in the intern's zone, today included: on 5 January the days 5 to 11 are
    // tried. Days are compared as text, so event.day must have the zero-padded form of formatDay.
    for (int i = 0; i < 7; ++i) {
        const LocalDateTime local = zone.localDateTime(zone.addingDays(today, i));
        const std::string day = formatDay(CivilDate{local.year, local.month, local.day});
        if (day != event.day) continue;
        // checkCreate refuses an action without a title, hence the fixed one. It also drops a
        // window that began more than 15 minutes ago, which the day search lets through.
        Action window{"create",     "",         std::string("Room availability"), day, event.start, event.end,
                      std::nullopt, action.room};
        if (!checkCreate(window, now)) return std::nullopt;
        return window;
    }
    return std::nullopt;
}

bool roomIsFree(const std::string& email, const std::vector<Room>& free) {
    const std::string wanted = UnicodeText::lowercased(email);
    return std::any_of(free.begin(), free.end(),
                       [&](const Room& room) { return UnicodeText::lowercased(room.email) == wanted; });
}

CheckedActions checkActions(const std::vector<Action>& actions, const std::vector<CalEvent>& against, Date now,
                            const std::vector<Person>& people, const std::set<std::string>& typed,
                            const std::vector<Room>& rooms) {
    CheckedActions result;
    // Holds bare row ids for answers and deletes and "room:" keys for added rooms, so one of each
    // may pass for the same event.
    std::set<std::string> handled;
    for (const Action& proposed : actions) {
        if (!allowedOps().count(proposed.op)) {
            result.rejected.push_back("unknown op " + proposed.op);
            continue;
        }
        if (proposed.op == "rooms") {
            // The window is there for checkCreate; the passed action stays "rooms", paired with
            // the row made from its times.
            const Action window{"create",
                                "",
                                std::string("Room availability"),
                                proposed.date,
                                proposed.start,
                                proposed.end,
                                std::nullopt,
                                std::nullopt};
            if (auto row = checkCreate(window, now))
                result.ok.emplace_back(proposed, std::move(*row));
            else
                result.rejected.emplace_back("bad room availability time");
            continue;
        }
        if (proposed.room && proposed.op != "create" && proposed.op != "addroom") {
            result.rejected.push_back("room unsupported for " + proposed.op);
            continue;
        }

        // The copy gets addresses in place of names; proposed keeps the words as given, which the
        // unclear lists report.
        Action a = proposed;
        if (proposed.hasGuests()) {
            std::vector<std::string> resolved;
            for (const std::string& name : *proposed.guests) {
                const GuestMatch match = matchGuest(name, people, typed);
                if (match.kind == GuestMatch::Kind::found) {
                    const std::string& email = match.people.front().email;
                    // Two names for one person give one address, so resolved can be shorter than
                    // guests with no name unclear.
                    if (std::find(resolved.begin(), resolved.end(), email) == resolved.end()) resolved.push_back(email);
                } else {
                    result.unclear.emplace_back(name, match.people);
                }
            }
            // Held while any name in this turn is unclear and this action lost one of its own.
            if (resolved.size() < proposed.guests->size() && !result.unclear.empty()) continue;
            a.guests = std::move(resolved);
        }
        if (proposed.room) {
            const RoomMatch match = matchRoom(*proposed.room, rooms);
            if (match.kind != RoomMatch::Kind::found) {
                result.unclearRooms.emplace_back(*proposed.room, match.rooms);
                continue;
            }
            a.room = match.rooms.front().email;
        }

        if (a.op == "create") {
            if (auto row = checkCreate(a, now))
                result.ok.emplace_back(a, std::move(*row));
            else
                result.rejected.push_back("bad new event " + a.title.value_or(""));
            continue;
        }
        const CalEvent* row = findRow(against, a.id);
        if (!row) {
            result.rejected.push_back("no event " + titleOrId(a));
            continue;
        }
        const CalEvent& e = *row;
        if (a.op == "addroom") {
            // roomWindow serves as a test here and its window is thrown away. An action refused at
            // this point leaves no mark in handled, so a later good one for the same event can
            // still pass; a second good one is dropped silently.
            if (!e.isMine() || !a.room || (a.guests && !a.guests->empty()) || !roomWindow(a, e, now)) {
                result.rejected.push_back("can't add room to " + e.title);
            } else if (handled.insert("room:" + e.id).second) {
                result.ok.emplace_back(a, e);
            }
            continue;
        }
        if (a.op == "invite") {
            if (!e.isMine())
                result.rejected.push_back("can't invite people to " + e.title + ", he doesn't own it");
            else if (!a.hasGuests())
                result.rejected.emplace_back("invite with nobody to invite");
            else
                result.ok.emplace_back(a, e);
            continue;
        }
        // Answers and deletes: one per row, even when the first is refused.
        if (!handled.insert(e.id).second) continue;
        // Deleting an invite turns into declining it: the action is built anew with the row's own
        // title and no date, time, guests or room.
        if (a.op == "delete") {
            if (e.isMine())
                result.ok.emplace_back(a, e);
            else if (e.isInvite())
                result.ok.emplace_back(Action{"declined", e.id, e.title, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt},
                                       e);
            else
                result.rejected.push_back("can't delete " + e.title);
        } else if (e.isInvite()) {
            // By now the op is declined, accepted or tentative: the other allowed ones were
            // settled above.
            result.ok.emplace_back(a, e);
        } else {
            result.rejected.push_back(e.title + " isn't an invite");
        }
    }
    return result;
}

} // namespace quillabode::orlek
