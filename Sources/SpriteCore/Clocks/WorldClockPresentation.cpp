/*
 * Builds the display rows for a moment: rows takes the home and the list order from the state, and
 * row fills in one city's texts through the shared formatter. Differences are measured from the
 * state's home zone, which is the system's only when no home is set.
 */
#include "Clocks/WorldClockPresentation.hpp"

#include "Clocks/WorldClockFormatting.hpp"

#include <algorithm>

namespace quillabode::WorldClockPresentation {

WorldClockRow row(const WorldClockCity& city, Date at, const TimeZone& homeTimeZone, WorldClockFormatter& formatter,
                  bool isHome, bool isPinned) {
    const TimeZone zone = city.timeZone();
    WorldClockRow row;
    row.identifier = city.identifier;
    row.city = city.name;
    row.region = city.region;
    row.dayDifference = WorldClockFormatting::dayDifference(at, zone, homeTimeZone);
    // Both offsets are taken at the same moment, so daylight saving counts on either side: New
    // York at -14400 against a London home at 0 gives -14400, shown as "-4:00".
    row.differenceSeconds =
        static_cast<std::int64_t>(zone.secondsFromGMT(at)) - static_cast<std::int64_t>(homeTimeZone.secondsFromGMT(at));
    row.time = formatter.time(at, zone);
    if (row.dayDifference != 0) row.dayLabel = formatter.day(at, zone);
    row.difference = WorldClockFormatting::difference(row.differenceSeconds);
    row.isHome = isHome;
    row.isPinned = isPinned || isHome;
    return row;
}

std::vector<WorldClockRow> rows(const WorldClockState& state, Date at, const TimeZone& systemTimeZone,
                                WorldClockFormatter& formatter) {
    const TimeZone home = state.homeTimeZone(systemTimeZone);
    const std::string homeIdentifier = state.homeCity(systemTimeZone).identifier;
    const auto desktop = state.desktopCities(systemTimeZone);
    std::vector<WorldClockRow> result;
    for (const auto& city : state.orderedCities(systemTimeZone)) {
        // desktopCities puts the home first in every case, so begin() + 1 is valid and leaves just
        // the pins. The home's row gets false here, and row turns it into true.
        const bool pinned = std::any_of(desktop.begin() + 1, desktop.end(),
                                        [&](const WorldClockCity& pin) { return pin.identifier == city.identifier; });
        result.push_back(row(city, at, home, formatter, city.identifier == homeIdentifier, pinned));
    }
    return result;
}

} // namespace quillabode::WorldClockPresentation
