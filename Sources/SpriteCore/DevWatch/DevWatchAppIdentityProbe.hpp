#pragma once

#include "DevWatch/DevWatchProcessIdentity.hpp"

#include <filesystem>
#include <optional>

namespace quillabode {

/// Gives an application's pid a full process identity, so that a later quit can prove it still means
/// the same process.
namespace DevWatchAppIdentityProbe {
/// None for the superuser, pids below 100, other users' processes, zombies and unreadable ones.
std::optional<DevWatchProcessIdentity> identity(std::int32_t pid);
/// The same over a /proc-shaped folder, for a given real user id.
std::optional<DevWatchProcessIdentity> identity(std::int32_t pid, const std::filesystem::path& procRoot,
                                                std::uint32_t realUserID);
} // namespace DevWatchAppIdentityProbe

} // namespace quillabode
