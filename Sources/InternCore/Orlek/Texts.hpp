#pragma once

#include "Foundation/Date.hpp"
#include "Foundation/TimeZone.hpp"
#include "Orlek/Records.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillabode::orlek {

/// A question to the user about an unclear guest or room: the box text, the spoken line, and the note
/// for the brain.
struct UnclearText {
    std::string show;
    std::string say;
    std::string note;
    bool operator==(const UnclearText&) const = default;
};

/// The verb of a confirmation question ("Decline", "Book room for"); another op capitalised.
std::string verb(std::string_view op);
/// The verb of a result line ("declined", "marked maybe"); another op unchanged.
std::string pastVerb(std::string_view op);

/// ["a", "b"]: the list form of the log lines.
std::string quotedList(const std::vector<std::string>& items);

/// Each word's first letter upper case and the rest lower case.
std::string capitalized(std::string_view text);

/// A title fit for the pixel font: cleaned, meeting codes dropped, separator runs as " - ", spaces collapsed.
std::string tidyTitle(std::string_view text);
/// The tidied text cut to about n characters at a word where that keeps more than half, with "..".
std::string shorten(std::string_view text, int n);

std::string confirmText(const std::vector<std::pair<Action, CalEvent>>& pairs, const std::vector<Person>& people,
                        const std::vector<Room>& rooms);
UnclearText unclearText(const std::vector<std::pair<std::string, std::vector<Person>>>& unclear);
UnclearText unclearRoomText(const std::vector<std::pair<std::string, std::vector<Room>>>& unclear);
std::string resultLine(const std::vector<std::pair<Action, CalEvent>>& done, const std::vector<std::string>& failed);

/// The "[app] Free rooms" message for the brain: at most eight rooms, in the order given.
std::string roomsContext(const Action& window, const std::vector<Room>& free);
/// The "[app] Now" message for the brain: the time in the zone and one row per agenda event.
std::string calendarContext(const std::vector<CalEvent>& rows, Date now, const TimeZone& zone,
                            std::string_view calendar);

} // namespace quillabode::orlek
