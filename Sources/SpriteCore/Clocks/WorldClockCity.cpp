/*
 * Turns a stored identifier into a place's name and region, and finds its time zone again on
 * request. The constructor splits the text at its bars: when there is text on both sides of the
 * first bar, name and region come from the identifier, otherwise both are derived from the zone's
 * path. The splitting helpers return views into the text they are given, so that text must outlive
 * the pieces. timeZone() looks the zone up at each call.
 */
#include "Clocks/WorldClockCity.hpp"

#include "Clocks/WorldClockFormatting.hpp"
#include "Foundation/Date.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace quillabode {

namespace {

// Display names for zone components whose spelling is old or not a city's own.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> nameOverrides{{
    {"Calcutta", "Kolkata"},
    {"Katmandu", "Kathmandu"},
    {"Rangoon", "Yangon"},
    {"Kiev", "Kyiv"},
    {"Saigon", "Ho Chi Minh City"},
    {"Ho_Chi_Minh", "Ho Chi Minh City"},
    {"Godthab", "Nuuk"},
    {"Ulan_Bator", "Ulaanbaatar"},
    {"Peking", "Beijing"},
}};

// The text split at `separator`, empty pieces left out.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Using <= lets an empty text run once and add nothing; after the last piece start becomes
    // size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The text split at the first `separator` only, empty pieces left out.
std::vector<std::string_view> splitOnce(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    const std::size_t bar = text.find(separator);
    // Without a separator, bar is npos and substr takes the whole text.
    const std::string_view first = text.substr(0, bar);
    if (!first.empty()) pieces.push_back(first);
    if (bar != std::string_view::npos && bar + 1 < text.size()) pieces.push_back(text.substr(bar + 1));
    return pieces;
}

std::string spaced(std::string_view component) {
    std::string text(component);
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// Every component but the last, readable: "America / Argentina".
std::string leadingComponents(std::string_view zone) {
    const std::vector<std::string_view> components = nonEmptyPieces(zone, '/');
    std::string region;
    // Written as i + 1 < size because size() - 1 would wrap round for an empty list.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        if (i > 0) region += " / ";
        region += spaced(components[i]);
    }
    return region;
}

std::string zoneName(std::string_view zone) {
    if (zone == "Etc/UTC" || zone == "UTC" || zone == "GMT" || zone == "Etc/GMT") return "UTC";
    const std::vector<std::string_view> components = nonEmptyPieces(zone, '/');
    if (zone.starts_with("Etc/GMT") || (components.size() == 1 && components.front().starts_with("GMT"))) {
        std::string name = "UTC";
        // Etc/GMT-3 is three hours east: the zone's offset, not the sign in its name, tells.
        if (const auto timeZone = TimeZone::named(zone)) {
            // These zones keep one offset all year, so any instant will do: Etc/GMT-3 gives 10800
            // and the name "UTC+3:00".
            const int offset = timeZone->secondsFromGMT(Date::fromUnix(0));
            if (offset != 0) name += WorldClockFormatting::difference(offset);
        }
        return name;
    }
    // Overrides are matched against the raw component, underscores included, which is why the
    // table holds "Ho_Chi_Minh"; others are only spaced, so "America/Argentina/Buenos_Aires" gives
    // "Buenos Aires".
    const std::string_view last = components.empty() ? zone : components.back();
    for (const auto& [component, display] : nameOverrides)
        if (component == last) return std::string(display);
    return spaced(last);
}

} // namespace

WorldClockCity::WorldClockCity(std::string_view storedIdentifier) : identifier(storedIdentifier) {
    const std::vector<std::string_view> parts = splitOnce(storedIdentifier, '|');
    if (parts.size() == 2) {
        const std::vector<std::string_view> rest = splitOnce(parts[1], '|');
        // A zone followed by two bars names nothing; it keeps an empty name.
        if (!rest.empty()) name = std::string(rest[0]);
        // A missing or empty region falls back to the zone's path: "Asia/Kolkata|Mumbai" gets
        // "Asia". Later bars stay inside the region, since each split stops at its first bar.
        region = rest.size() > 1 ? std::string(rest[1]) : leadingComponents(parts[0]);
        return;
    }
    name = zoneName(storedIdentifier);
    region = leadingComponents(storedIdentifier);
}

std::string WorldClockCity::zoneIdentifier() const { return identifier.substr(0, identifier.find('|')); }

TimeZone WorldClockCity::timeZone() const {
    if (auto zone = TimeZone::named(zoneIdentifier())) return *zone;
    return *TimeZone::fixed(0);
}

} // namespace quillabode

// Mixes the same three fields that equality compares, so equal cities hash alike; a field left out
// of equality must stay out here too.
std::size_t std::hash<quillabode::WorldClockCity>::operator()(const quillabode::WorldClockCity& city) const noexcept {
    std::size_t seed = 0;
    for (const std::string* field : {&city.identifier, &city.name, &city.region})
        seed ^= std::hash<std::string>{}(*field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
