#pragma once

#include "Foundation/TimeZone.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillabode {

/// A place a clock shows: a bare time zone ("Europe/Paris") or a named city of the built-in table
/// bound to its zone ("Asia/Kolkata|Mumbai|Maharashtra, India"). Saved and compared by `identifier`.
struct WorldClockCity {
    std::string identifier;
    /// "Mumbai", "Ho Chi Minh City", "UTC".
    std::string name;
    /// "Maharashtra, India", "America / Argentina"; may be empty.
    std::string region;

    WorldClockCity() = default;
    /// Names a city from either identifier form, without checking that the zone exists.
    explicit WorldClockCity(std::string_view identifier);

    /// The text before the first "|", or the whole identifier.
    std::string zoneIdentifier() const;
    /// The zone named by `zoneIdentifier`; a fixed UTC+0 zone when the system does not know it.
    TimeZone timeZone() const;
    const std::string& id() const { return identifier; }

    bool operator==(const WorldClockCity&) const = default;
};

} // namespace quillabode

template <> struct std::hash<quillabode::WorldClockCity> {
    std::size_t operator()(const quillabode::WorldClockCity& city) const noexcept;
};
