/*
 * Turns a player's bundle identifier into a display name, trying an exact match first, then the
 * caller's fallback, then the identifier's own last part. The result is empty only when the
 * fallback itself is an empty string.
 */
#include "NowPlaying/NowPlayingApp.hpp"

#include <array>
#include <utility>

namespace quillabode::NowPlayingApp {

namespace {

// Identifiers are compared whole, so each release channel needs a row of its own.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> knownPlayers{{
    {"company.thebrowser.Browser", "Arc"},
    {"com.google.Chrome", "Chrome"},
    {"com.google.Chrome.canary", "Chrome"},
    {"com.google.Chrome.beta", "Chrome"},
    {"com.google.Chrome.dev", "Chrome"},
    {"com.microsoft.edgemac", "Edge"},
    {"com.microsoft.edgemac.Beta", "Edge"},
    {"com.microsoft.edgemac.Dev", "Edge"},
    {"com.apple.Safari", "Safari"},
    {"com.apple.SafariTechnologyPreview", "Safari"},
    {"com.apple.Music", "Music"},
    {"com.apple.iTunes", "Music"},
    {"com.spotify.client", "Spotify"},
}};

} // namespace

std::string name(std::string_view bundleIdentifier, const std::optional<std::string>& fallback) {
    for (const auto& [identifier, display] : knownPlayers)
        if (identifier == bundleIdentifier) return std::string(display);
    if (fallback) return *fallback;
    std::string_view last;
    std::size_t start = 0;
    // Empty parts never replace the last one found: "org.example.Player." still gives "Player",
    // while "" or "..." leaves nothing and ends in "Music".
    while (start <= bundleIdentifier.size()) {
        const std::size_t dot = bundleIdentifier.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? bundleIdentifier.size() : dot;
        if (end > start) last = bundleIdentifier.substr(start, end - start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return last.empty() ? std::string("Music") : std::string(last);
}

} // namespace quillabode::NowPlayingApp
