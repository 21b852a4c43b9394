#pragma once

#include "Foundation/Date.hpp"
#include "Orlek/Records.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillabode::orlek {

/// The ops the intern may carry out or look up.
const std::set<std::string>& allowedOps();

/// The proposed actions sorted: passed (with the agenda row each acts on), refused with a reason for the
/// brain, and held because a guest or a room name fits nobody or several.
struct CheckedActions {
    std::vector<std::pair<Action, CalEvent>> ok;
    std::vector<std::string> rejected;
    std::vector<std::pair<std::string, std::vector<Person>>> unclear;
    std::vector<std::pair<std::string, std::vector<Room>>> unclearRooms;

    /// Compares the passed actions (not their rows), the reasons, and the unclear names (not their candidates).
    bool operator==(const CheckedActions& other) const;
};

/// Vets every proposed action against the loaded agenda, the known people and rooms, and the addresses
/// the user typed in this conversation.
CheckedActions checkActions(const std::vector<Action>& actions, const std::vector<CalEvent>& against, Date now,
                            const std::vector<Person>& people, const std::set<std::string>& typed,
                            const std::vector<Room>& rooms);

/// The row a new event would make: a title of 1 to 120 characters, a real day, start before end on that
/// day and not more than 15 minutes past; nullopt otherwise.
std::optional<CalEvent> checkCreate(const Action& action, Date now);

/// The time window in which to look for a free room for a "create", or for an "addroom" on the user's own
/// event within the next seven days; nullopt when there is none.
std::optional<Action> roomWindow(const Action& action, const CalEvent& event, Date now);

/// Whether a room with this address is among the free ones, ignoring case.
bool roomIsFree(const std::string& email, const std::vector<Room>& free);

/// "Mon 5 Jan" for the day "yyyy-MM-dd"; nullopt unless the text is exactly such a day.
std::optional<std::string> dayLabel(const std::optional<std::string>& day);

/// Minutes after midnight of an "HH:mm" time; nullopt otherwise.
std::optional<int> minutes(const std::optional<std::string>& time);

} // namespace quillabode::orlek
