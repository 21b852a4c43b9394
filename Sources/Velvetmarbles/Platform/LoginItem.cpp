/*
 * Translates each login item status to a fixed name and back through one shared table, so the two
 * directions cannot drift apart.
 */
#include "Platform/LoginItem.hpp"

#include <array>
#include <utility>

namespace quillabode {

namespace {

constexpr std::array<std::pair<LoginItemStatus, std::string_view>, 3> names{{
    {LoginItemStatus::notRegistered, "notRegistered"},
    {LoginItemStatus::enabled, "enabled"},
    {LoginItemStatus::notFound, "notFound"},
}};

} // namespace

std::string_view toString(LoginItemStatus status) {
    for (const auto& [value, name] : names)
        if (value == status) return name;
    return "notFound";
}

// The match is exact and case-sensitive; a name outside the table gives none.
std::optional<LoginItemStatus> loginItemStatusFromString(std::string_view raw) {
    for (const auto& [value, name] : names)
        if (name == raw) return value;
    return std::nullopt;
}

} // namespace quillabode
