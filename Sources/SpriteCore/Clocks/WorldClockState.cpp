/*
 * Keeps a set of world clocks consistent: a home, the added cities and the pins chosen from them,
 * compared as canonical catalogue identifiers. Edits and decoding pass through normalizeLists,
 * which enforces the rules between the lists. With no home set, the home city depends on the
 * system's zone, so the same lists can normalise differently once the system moves; that is why
 * addCity, removeCity and setPinned normalise before they compare. desktopCities and orderedCities
 * work out what to show and leave the state alone.
 */
#include "Clocks/WorldClockState.hpp"

#include "Clocks/WorldClockCatalog.hpp"
#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <utility>

namespace quillabode {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A '|' marks an identifier that names a city rather than a zone alone; homeCity uses this to keep
// such a home as that very city.
bool isCityForm(std::string_view identifier) { return identifier.find('|') != std::string_view::npos; }

// Order and repeats survive here; only entries the catalogue cannot resolve fall out. Two
// spellings may resolve to one identifier, so duplicates have to be looked for after this step,
// not before.
std::vector<std::string> canonicalList(const std::vector<std::string>& list) {
    std::vector<std::string> result;
    for (const auto& entry : list)
        if (auto canonical = WorldClockCatalog::canonicalIdentifier(entry)) result.push_back(std::move(*canonical));
    return result;
}

// The strings of a stored list; anything else in it is skipped.
std::vector<std::string> stringList(const Json& object, const char* key) {
    std::vector<std::string> result;
    const Json* member = json_read::member(object, key);
    // A missing key or a value of another type reads as an empty list, so decode still succeeds on
    // a partial object.
    if (member == nullptr || !member->is_array()) return result;
    for (const Json& element : *member)
        if (element.is_string()) result.push_back(element.get<std::string>());
    return result;
}

} // namespace

WorldClockState::WorldClockState(std::optional<std::string> home, std::vector<std::string> cities,
                                 std::vector<std::string> pins, const TimeZone& systemTimeZone)
    : cityIdentifiers(std::move(cities)), pinnedTimeZoneIdentifiers(std::move(pins)) {
    // An identifier the catalogue cannot resolve leaves the home unset, so it follows the system.
    // The home must be settled before the lists, because homeCityIdentifier reads it to decide
    // which pin to drop.
    if (home) homeTimeZoneIdentifier = WorldClockCatalog::canonicalIdentifier(*home);
    normalizeLists(homeCityIdentifier(systemTimeZone));
}

TimeZone WorldClockState::homeTimeZone(const TimeZone& systemTimeZone) const {
    if (!homeTimeZoneIdentifier) return systemTimeZone;
    // A city home stands for its city's zone, not for the system's.
    const std::string zone = WorldClockCity(*homeTimeZoneIdentifier).zoneIdentifier();
    if (auto named = TimeZone::named(zone)) return *named;
    return systemTimeZone;
}

WorldClockCity WorldClockState::homeCity(const TimeZone& systemTimeZone) const {
    // Going through the zone would lose which city was meant, so a city home is resolved directly
    // and the zone is used only for the other homes.
    if (homeTimeZoneIdentifier && isCityForm(*homeTimeZoneIdentifier)) {
        if (auto canonical = WorldClockCatalog::canonicalIdentifier(*homeTimeZoneIdentifier))
            return WorldClockCity(*canonical);
    }
    const TimeZone zone = homeTimeZone(systemTimeZone);
    if (auto canonical = WorldClockCatalog::canonicalIdentifier(zone.identifier())) return WorldClockCity(*canonical);
    // A zone the catalogue cannot resolve still gives a home city, under the zone's own
    // identifier, so callers have no missing home to handle.
    return WorldClockCity(zone.identifier());
}

std::string WorldClockState::homeCityIdentifier(const TimeZone& systemTimeZone) const {
    return homeCity(systemTimeZone).identifier;
}

// Cities are cleaned first because a pin is kept only if it is in the cleaned city list. With home
// H, cities A, H, A, B, C and pins H, A, A, B, C, the result is cities A, H, B, C and pins A, B.
// The home may stay among the cities; only its pin goes.
void WorldClockState::normalizeLists(const std::optional<std::string>& home) {
    std::vector<std::string> cities;
    for (auto& city : canonicalList(cityIdentifiers))
        if (!contains(cities, city)) cities.push_back(std::move(city));
    std::vector<std::string> pins;
    for (auto& pin : canonicalList(pinnedTimeZoneIdentifiers)) {
        if (home && pin == *home) continue;
        if (!contains(cities, pin) || contains(pins, pin)) continue;
        pins.push_back(std::move(pin));
    }
    // The limit comes last, so rejected entries use up no slot and the earliest valid pins win.
    if (pins.size() > static_cast<std::size_t>(maximumPins)) pins.resize(maximumPins);
    cityIdentifiers = std::move(cities);
    pinnedTimeZoneIdentifiers = std::move(pins);
}

void WorldClockState::normalize(const TimeZone& systemTimeZone) {
    if (homeTimeZoneIdentifier)
        homeTimeZoneIdentifier = WorldClockCatalog::canonicalIdentifier(*homeTimeZoneIdentifier);
    normalizeLists(homeCityIdentifier(systemTimeZone));
}

bool WorldClockState::addCity(std::string_view identifier, const TimeZone& systemTimeZone) {
    // Brings the lists to canonical form, so the comparisons below are between like identifiers. A
    // call that returns false may therefore still have tidied the state.
    normalize(systemTimeZone);
    const auto canonical = WorldClockCatalog::canonicalIdentifier(identifier);
    if (!canonical || contains(cityIdentifiers, *canonical) || *canonical == homeCityIdentifier(systemTimeZone))
        return false;
    cityIdentifiers.push_back(*canonical);
    return true;
}

bool WorldClockState::removeCity(std::string_view identifier, const TimeZone& systemTimeZone) {
    normalize(systemTimeZone);
    const auto canonical = WorldClockCatalog::canonicalIdentifier(identifier);
    // The home is refused even when it is also in the list; another home has to be set before that
    // city can be removed.
    if (!canonical || !contains(cityIdentifiers, *canonical) || *canonical == homeCityIdentifier(systemTimeZone))
        return false;
    std::erase(cityIdentifiers, *canonical);
    // The pin goes with its city, so that no pin is left without an entry in cityIdentifiers.
    std::erase(pinnedTimeZoneIdentifiers, *canonical);
    return true;
}

WorldClockPinResult WorldClockState::setPinned(std::string_view identifier, bool pinned,
                                               const TimeZone& systemTimeZone) {
    normalize(systemTimeZone);
    const auto canonical = WorldClockCatalog::canonicalIdentifier(identifier);
    if (!canonical) return WorldClockPinResult::cityNotAdded;
    // Tested before the list, since a home need not be among the added cities and would otherwise
    // answer cityNotAdded.
    if (*canonical == homeCityIdentifier(systemTimeZone)) return WorldClockPinResult::homeCity;
    if (!contains(cityIdentifiers, *canonical)) return WorldClockPinResult::cityNotAdded;
    // One comparison covers both pinning a pinned city and unpinning an unpinned one. It stands
    // before the limit, so pinning a city again with both slots full answers unchanged, not
    // limitReached.
    if (contains(pinnedTimeZoneIdentifiers, *canonical) == pinned) return WorldClockPinResult::unchanged;
    if (!pinned) {
        std::erase(pinnedTimeZoneIdentifiers, *canonical);
        return WorldClockPinResult::unpinned;
    }
    if (pinnedTimeZoneIdentifiers.size() >= static_cast<std::size_t>(maximumPins))
        return WorldClockPinResult::limitReached;
    pinnedTimeZoneIdentifiers.push_back(*canonical);
    return WorldClockPinResult::pinned;
}

bool WorldClockState::setHome(std::string_view identifier, const TimeZone& systemTimeZone) {
    const auto canonical = WorldClockCatalog::canonicalIdentifier(identifier);
    if (!canonical) return false;
    // Choosing the city the system already points at counts as a change when no home was set,
    // because the home then stops following the system.
    const bool changed = !homeTimeZoneIdentifier || *homeTimeZoneIdentifier != *canonical;
    homeTimeZoneIdentifier = *canonical;
    // Runs after the assignment so that a pin on the new home is dropped, which frees its slot.
    normalize(systemTimeZone);
    return changed;
}

bool WorldClockState::resetHome(const TimeZone& systemTimeZone) {
    const bool wasSet = homeTimeZoneIdentifier.has_value();
    homeTimeZoneIdentifier.reset();
    // The system's city now acts as the home, so a pin on that city is dropped here.
    normalizeLists(homeCityIdentifier(systemTimeZone));
    return wasSet;
}

// Chooses by the home's offset at the given moment, so daylight saving can shift the choice. Upper
// bounds are exclusive: -5 gives Tokyo and London, 5.5 gives London and Tokyo, and exactly 10
// falls through to London and Los Angeles.
WorldClockState::DefaultFaces WorldClockState::defaultFaces(const TimeZone& home, Date at) {
    const double hours = static_cast<double>(home.secondsFromGMT(at)) / 3600.0;
    if (hours < -2.5) return {"Asia/Tokyo", "Europe/London"};
    if (hours < 3) return {"America/New_York", "Asia/Singapore"};
    if (hours < 7) return {"Europe/London", "Asia/Tokyo"};
    if (hours < 10) return {"Europe/London", "Australia/Sydney"};
    return {"Europe/London", "America/Los_Angeles"};
}

bool WorldClockState::applyDefaultFacesIfNeeded(const TimeZone& systemTimeZone, Date at) {
    if (defaultFacesApplied) return false;
    // Set before the pins are looked at, so a state that already has pins is marked too and later
    // calls do nothing. This flag is the change that true reports, even when no face gets pinned.
    defaultFacesApplied = true;
    if (!pinnedTimeZoneIdentifiers.empty()) return true;
    const DefaultFaces faces = defaultFaces(homeTimeZone(systemTimeZone), at);
    const std::string home = homeCityIdentifier(systemTimeZone);
    for (const std::string& zone : {faces.west, faces.east}) {
        const auto canonical = WorldClockCatalog::canonicalIdentifier(zone);
        // A default that is the home itself is skipped without a substitute, so one face may stay
        // empty.
        if (canonical && *canonical == home) continue;
        // The answer is ignored because false may just mean the city was added earlier; setPinned
        // needs only that it is in the list.
        addCity(zone, systemTimeZone);
        setPinned(zone, true, systemTimeZone);
    }
    return true;
}

bool WorldClockState::replaceFace(std::string_view oldIdentifier, std::string_view newIdentifier,
                                  const TimeZone& systemTimeZone) {
    const auto oldCanonical = WorldClockCatalog::canonicalIdentifier(oldIdentifier);
    const auto newCanonical = WorldClockCatalog::canonicalIdentifier(newIdentifier);
    if (!oldCanonical || !newCanonical) return false;
    const auto slot = std::find(pinnedTimeZoneIdentifiers.begin(), pinnedTimeZoneIdentifiers.end(), *oldCanonical);
    if (slot == pinnedTimeZoneIdentifiers.end()) return false;
    // An index rather than the iterator, because addCity normalises and replaces the vector, which
    // would leave the iterator dangling.
    const auto position = static_cast<std::size_t>(slot - pinnedTimeZoneIdentifiers.begin());
    if (*oldCanonical == *newCanonical || *newCanonical == homeCityIdentifier(systemTimeZone) ||
        contains(pinnedTimeZoneIdentifiers, *newCanonical))
        return false;

    const WorldClockState before = *this;
    addCity(*newCanonical, systemTimeZone);
    // Normalising may have taken pins away (the system moved into a pinned city's zone): the slot may be
    // gone. Then nothing is replaced and nothing is lost.
    if (position >= pinnedTimeZoneIdentifiers.size()) {
        *this = before;
        return false;
    }
    // The slot is overwritten before the old city is removed: removeCity also erases that city's
    // pin, and doing so first would shift the slots. The new city is already in the list, so its
    // pin survives the normalising inside removeCity.
    pinnedTimeZoneIdentifiers[position] = *newCanonical;
    removeCity(*oldCanonical, systemTimeZone);
    return true;
}

std::vector<WorldClockCity> WorldClockState::desktopCities(const TimeZone& systemTimeZone) const {
    // Normalising a copy lets a const call allow for a system zone that has changed since the last
    // edit.
    WorldClockState copy = *this;
    copy.normalize(systemTimeZone);
    std::vector<WorldClockCity> cities{copy.homeCity(systemTimeZone)};
    for (const auto& pin : copy.pinnedTimeZoneIdentifiers)
        cities.emplace_back(pin);
    return cities;
}

std::vector<WorldClockCity> WorldClockState::orderedCities(const TimeZone& systemTimeZone) const {
    std::vector<WorldClockCity> cities = desktopCities(systemTimeZone);
    std::vector<std::pair<std::pair<std::string, std::string>, WorldClockCity>> others;
    // This reads the state's own list, not the normalised copy, so it can still hold repeats; the
    // listed check below removes them.
    for (const auto& identifier : canonicalList(cityIdentifiers)) {
        const bool onDesktop = std::any_of(cities.begin(), cities.end(),
                                           [&](const WorldClockCity& city) { return city.identifier == identifier; });
        const bool listed = std::any_of(others.begin(), others.end(),
                                        [&](const auto& other) { return other.second.identifier == identifier; });
        if (onDesktop || listed) continue;
        WorldClockCity city(identifier);
        // The folded name decides the order, and the identifier settles it between cities of the
        // same name.
        auto order = std::make_pair(UnicodeText::nfc(UnicodeText::folded(city.name)), UnicodeText::nfc(identifier));
        others.emplace_back(std::move(order), std::move(city));
    }
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& other : others)
        cities.push_back(std::move(other.second));
    return cities;
}

Json WorldClockState::encode() const {
    Json object = Json::object();
    if (homeTimeZoneIdentifier) object["homeTimeZoneIdentifier"] = *homeTimeZoneIdentifier;
    object["cityIdentifiers"] = cityIdentifiers;
    object["pinnedTimeZoneIdentifiers"] = pinnedTimeZoneIdentifiers;
    object["defaultFacesApplied"] = defaultFacesApplied;
    return object;
}

std::optional<WorldClockState> WorldClockState::decode(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    WorldClockState state;
    if (const Json* home = json_read::member(value, "homeTimeZoneIdentifier"); home && home->is_string())
        state.homeTimeZoneIdentifier = WorldClockCatalog::canonicalIdentifier(home->get<std::string>());
    state.cityIdentifiers = stringList(value, "cityIdentifiers");
    state.pinnedTimeZoneIdentifiers = stringList(value, "pinnedTimeZoneIdentifiers");
    if (const Json* applied = json_read::member(value, "defaultFacesApplied"); applied && applied->is_boolean())
        state.defaultFacesApplied = applied->get<bool>();
    // No system zone is known here, so only a stored home can drop its pin. With none set, a pin
    // on the system's city stays until normalize runs, which WorldClockStore::load does next.
    state.normalizeLists(state.homeTimeZoneIdentifier);
    return state;
}

} // namespace quillabode
