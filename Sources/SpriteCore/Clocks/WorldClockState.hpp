#pragma once

#include "Clocks/WorldClockCity.hpp"
#include "Clocks/WorldClockPinResult.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/TimeZone.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// The clocks the user keeps: a home (or none, so home follows the system's zone), the added cities, and
/// up to two of them pinned to the tower's side faces. Every edit takes the system's current zone and
/// leaves the state normalised for it.
struct WorldClockState {
    std::optional<std::string> homeTimeZoneIdentifier;
    std::vector<std::string> cityIdentifiers;
    std::vector<std::string> pinnedTimeZoneIdentifiers;
    bool defaultFacesApplied = false;

    static constexpr int maximumPins = 2;

    /// The zones of the two default side faces.
    struct DefaultFaces {
        std::string west;
        std::string east;
        bool operator==(const DefaultFaces&) const = default;
    };

    WorldClockState() = default;
    WorldClockState(std::optional<std::string> homeTimeZoneIdentifier, std::vector<std::string> cityIdentifiers,
                    std::vector<std::string> pinnedTimeZoneIdentifiers, const TimeZone& systemTimeZone);

    /// The home's zone: a zone home names that zone, a city home its city's zone; the system's zone when
    /// there is no home or the system no longer knows its zone.
    TimeZone homeTimeZone(const TimeZone& systemTimeZone) const;
    /// A city home is that city; otherwise the city of the home zone.
    WorldClockCity homeCity(const TimeZone& systemTimeZone) const;
    bool followsSystemTimeZone() const { return !homeTimeZoneIdentifier.has_value(); }

    void normalize(const TimeZone& systemTimeZone);
    bool addCity(std::string_view identifier, const TimeZone& systemTimeZone);
    bool removeCity(std::string_view identifier, const TimeZone& systemTimeZone);
    WorldClockPinResult setPinned(std::string_view identifier, bool pinned, const TimeZone& systemTimeZone);
    bool setHome(std::string_view identifier, const TimeZone& systemTimeZone);
    bool resetHome(const TimeZone& systemTimeZone);

    static DefaultFaces defaultFaces(const TimeZone& home, Date at);
    /// Offers the default faces once per stored state; true when the state changed.
    bool applyDefaultFacesIfNeeded(const TimeZone& systemTimeZone, Date at);
    /// Puts another city on the face of a pinned one, in the same slot; the old city leaves the list.
    /// False, with the state as it was, when either names no place, the old one is not pinned, the new
    /// one is home or pinned already, or the slot is gone once the state is normalised.
    bool replaceFace(std::string_view oldIdentifier, std::string_view newIdentifier, const TimeZone& systemTimeZone);

    /// Home, then the pins in order.
    std::vector<WorldClockCity> desktopCities(const TimeZone& systemTimeZone) const;
    /// The desktop cities, then the other added cities in catalogue name order.
    std::vector<WorldClockCity> orderedCities(const TimeZone& systemTimeZone) const;

    /// The stored JSON object; the home only when one is set.
    Json encode() const;
    /// From a stored JSON value; nullopt when it is not an object. Lists are cleaned against the stored
    /// home itself.
    static std::optional<WorldClockState> decode(const Json& value);

    bool operator==(const WorldClockState&) const = default;

private:
    void normalizeLists(const std::optional<std::string>& homeCityIdentifier);
    std::string homeCityIdentifier(const TimeZone& systemTimeZone) const;
};

} // namespace quillabode
