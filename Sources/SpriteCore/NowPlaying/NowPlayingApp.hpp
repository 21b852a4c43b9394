#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// Display names of the players we know.
namespace NowPlayingApp {

/// The known player's name; else the fallback; else the identifier's last dot-separated component; else
/// "Music".
std::string name(std::string_view bundleIdentifier, const std::optional<std::string>& fallback);

} // namespace NowPlayingApp

} // namespace quillabode
