#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillabode {

/// What the now-playing helper read from one media player on the session bus (MPRIS), every metadata
/// value already turned into text: a list as its non-empty entries joined by ", ", a number in decimal.
struct NowPlayingMprisPlayer {
    /// The player's bus name, "org.mpris.MediaPlayer2." and its own suffix.
    std::string busName;
    /// "DesktopEntry" of the player's root object.
    std::optional<std::string> desktopEntry;
    /// "PlaybackStatus": "Playing", "Paused" or "Stopped".
    std::optional<std::string> playbackStatus;
    std::optional<std::string> title;   // xesam:title
    std::optional<std::string> url;     // xesam:url
    std::optional<std::string> artist;  // xesam:artist
    std::optional<std::string> trackID; // mpris:trackid
    std::optional<std::string> artURL;  // mpris:artUrl
};

/// The now-playing helper's rules apart from the bus: the lines it writes and the names it goes by.
namespace NowPlayingMpris {

inline constexpr std::string_view busPrefix = "org.mpris.MediaPlayer2.";
inline constexpr std::string_view objectPath = "/org/mpris/MediaPlayer2";
inline constexpr std::string_view rootInterface = "org.mpris.MediaPlayer2";
inline constexpr std::string_view playerInterface = "org.mpris.MediaPlayer2.Player";
/// Covers larger than this are left out, so a line stays far below the reader's limit.
inline constexpr std::uintmax_t artworkLimit = 6 * 1024 * 1024;
/// The line that says no player is on the bus.
inline constexpr std::string_view nothingLine = "null";
/// The signal a command sends just before it acts on a player, naming that player's bus name, so that the
/// stream keeps showing the player the user acted on.
inline constexpr std::string_view commandPath = "/com/quillabode/app/NowPlaying";
inline constexpr std::string_view commandInterface = "com.quillabode.app.NowPlaying";
inline constexpr std::string_view commandSignal = "Commanding";

/// Whether a bus name is a media player's.
bool isPlayerName(std::string_view name);

/// The player's identifier as the dancer shows it: the desktop entry, which names the player the way the
/// rest of the desktop does; else the bus name's suffix without an ".instance<number>" ending.
std::string bundleIdentifier(std::string_view busName, const std::optional<std::string>& desktopEntry);

/// "%XX" escapes turned into their bytes; anything else as it is.
std::string percentDecoded(std::string_view text);

/// A title from the last part of a URL, its escapes decoded and a short extension dropped
/// ("file:///music/Song%201.ogg" gives "Song 1"); none when the URL ends with "/".
std::optional<std::string> titleFromURL(std::string_view url);

/// The local file a cover URL names ("file:///..." or "file://localhost/...", no query or fragment).
std::optional<std::filesystem::path> artworkPath(std::string_view artURL);

/// The stream's complete-state line for the player, without its line feed. `artwork` is the cover's bytes
/// when the helper could read them. Text that is not UTF-8 has its bad bytes replaced, so the line is
/// always valid JSON.
std::string line(const NowPlayingMprisPlayer& player, const std::optional<std::string>& artwork);

/// The player interface's method for a command's raw value ("4" is "Next"); none for anything else.
std::optional<std::string_view> commandMethod(std::string_view rawValue);

} // namespace NowPlayingMpris

/// Which player the helper follows among those on the bus: the one the user last acted on through the
/// dancer, while it is on the bus and no other one has started playing since; else the one that began playing
/// last; when none plays, the one that played last; else the first paused one; else the first by name.
class NowPlayingMprisFollower {
public:
    /// A player's bus name and its playback status.
    using Status = std::pair<std::string, std::string>;

    /// Takes every player now on the bus with its status, forgets the ones that left and returns the one to
    /// follow (none when there is no player).
    std::optional<std::string> observe(std::vector<Status> players);

    /// The user sent the player a command: pausing it while another plays must not move the dancer to the
    /// other one, or the same button would then pause that one instead.
    void acted(std::string player);

    /// The pick of a helper that has seen nothing yet, as a command that names no player makes it.
    static std::optional<std::string> choose(std::vector<Status> players);

private:
    static std::optional<std::string> choose(const std::vector<Status>& sorted,
                                             const std::map<std::string, std::uint64_t>& lastPlaying);

    std::map<std::string, std::string> seen_;
    std::map<std::string, std::uint64_t> lastPlaying_;
    std::uint64_t sequence_ = 0;
    std::optional<std::string> acted_;
};

} // namespace quillabode
