/*
 * Holds the helper's logic that needs no bus: stateless functions that turn a player's properties
 * into one JSON line, and a follower that decides which player to report. The follower compares
 * each observation with the one before to notice who began playing, so it has to be given the full
 * list every time. A player the user acted on outranks that history until it leaves or another one
 * starts.
 */
#include "NowPlaying/NowPlayingMpris.hpp"

#include "Foundation/Base64.hpp"
#include "Foundation/Json.hpp"

#include <algorithm>

namespace quillabode {

namespace NowPlayingMpris {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAlphanumeric(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Knows ASCII white space only; any byte of a multi-byte UTF-8 character counts as visible.
bool hasVisibleCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
    });
}

} // namespace

// The bare prefix is refused, since it names no player.
bool isPlayerName(std::string_view name) { return name.size() > busPrefix.size() && name.starts_with(busPrefix); }

std::string bundleIdentifier(std::string_view busName, const std::optional<std::string>& desktopEntry) {
    if (desktopEntry && !desktopEntry->empty()) return *desktopEntry;
    std::string_view suffix = busName.starts_with(busPrefix) ? busName.substr(busPrefix.size()) : busName;
    // Players that run more than once add ".instance" and their process id.
    constexpr std::string_view instance = ".instance";
    // The last occurrence counts, and it is cut only when digits or underscores fill the rest:
    // "demo.instance4711" gives "demo", but "demo.instanceX" stays whole.
    const std::size_t at = suffix.rfind(instance);
    if (at != std::string_view::npos) {
        const std::string_view number = suffix.substr(at + instance.size());
        if (!number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return isDigit(c) || c == '_'; }))
            suffix = suffix.substr(0, at);
    }
    return std::string(suffix);
}

std::string percentDecoded(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs both hex digits inside the text: "%41" becomes "A" (4 * 16 + 1 = 65),
        // while a trailing "%4" or a "%zz" is copied unchanged. The result is raw bytes and need
        // not be valid UTF-8.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

std::optional<std::string> titleFromURL(std::string_view url) {
    const std::size_t slash = url.rfind('/');
    std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    if (name.empty()) return std::nullopt;
    // The shortest name that leaves nothing or one extension of one to five letters or digits behind.
    const std::size_t dot = name.rfind('.');
    // A leading dot starts no extension, so ".ogg" stays whole. "Song.ogg" loses its three
    // letters, but "Live.Session" keeps its ending because seven characters are too many.
    if (dot != std::string_view::npos && dot > 0) {
        const std::string_view extension = name.substr(dot + 1);
        if (!extension.empty() && extension.size() <= 5 &&
            std::all_of(extension.begin(), extension.end(), isAlphanumeric))
            name = name.substr(0, dot);
    }
    // Decoding comes last, so an escaped "%2F" or "%2E" ends up in the title instead of being
    // taken for a separator.
    return percentDecoded(name);
}

std::optional<std::filesystem::path> artworkPath(std::string_view artURL) {
    constexpr std::string_view scheme = "file://";
    if (!artURL.starts_with(scheme)) return std::nullopt;
    std::string_view rest = artURL.substr(scheme.size());
    constexpr std::string_view localhost = "localhost";
    if (rest.starts_with(localhost) && rest.size() > localhost.size() && rest[localhost.size()] == '/')
        rest.remove_prefix(localhost.size());
    // Tested before decoding, so a file name with an escaped "%3F" is still accepted while a real
    // query is not.
    if (!rest.starts_with('/') || rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    return std::filesystem::path(percentDecoded(rest));
}

std::string line(const NowPlayingMprisPlayer& player, const std::optional<std::string>& artwork) {
    std::optional<std::string> title = player.title;
    // Players that know no title (a stream, a plain file) still name the file.
    if (!title || !hasVisibleCharacter(*title))
        if (player.url)
            if (auto named = titleFromURL(*player.url)) title = std::move(named);
    // The bus name tells two players of one program apart, so a command reaches the one shown.
    Json payload = {
        {"bundleIdentifier", bundleIdentifier(player.busName, player.desktopEntry)},
        {"player", player.busName},
        {"playing", player.playbackStatus == "Playing"},
        {"title", title ? Json(*title) : Json(nullptr)},
    };
    // Unknown values are left out, not sent as null; the title alone is written as null when none
    // was found.
    if (player.artist) payload["artist"] = *player.artist;
    if (player.trackID) payload["contentItemIdentifier"] = *player.trackID;
    if (artwork && !artwork->empty()) payload["artworkData"] = Base64::encode(*artwork);
    // With "diff" false the parser clears its earlier fields first, so a cover or artist missing
    // here does not linger from the previous track.
    const Json update = {{"type", "data"}, {"diff", false}, {"payload", std::move(payload)}};
    // An indent of -1 writes everything on one line, and a line feed inside a title is escaped, so
    // the reader can split the stream at line feeds.
    return update.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The numbers match NowPlayingService::commandFromRawValue; 3 is not a command in either place.
std::optional<std::string_view> commandMethod(std::string_view rawValue) {
    if (rawValue == "0") return "Play";
    if (rawValue == "1") return "Pause";
    if (rawValue == "2") return "PlayPause";
    if (rawValue == "4") return "Next";
    if (rawValue == "5") return "Previous";
    return std::nullopt;
}

} // namespace NowPlayingMpris

std::optional<std::string> NowPlayingMprisFollower::observe(std::vector<Status> players) {
    // Sorting fixes the outcome when several players start within one observation: the later name
    // gets the higher sequence number and wins.
    std::sort(players.begin(), players.end());
    // A player that left loses its history too, so if it returns already playing, that counts as a
    // fresh start.
    std::erase_if(seen_, [&](const auto& entry) {
        const bool gone = std::none_of(players.begin(), players.end(),
                                       [&](const Status& player) { return player.first == entry.first; });
        if (gone) lastPlaying_.erase(entry.first);
        return gone;
    });
    if (acted_ &&
        std::none_of(players.begin(), players.end(), [&](const Status& player) { return player.first == *acted_; }))
        acted_.reset();
    // A player that starts playing becomes the one to follow, even over the one the user acted on.
    for (const auto& [name, status] : players) {
        const auto seen = seen_.find(name);
        // Only the change to "Playing" counts, so a player that simply plays on keeps its number.
        // If B starts (1) and then A (2), A is followed; when A pauses while B still plays, B is;
        // when both are paused, A is again, as 2 beats 1.
        if (status == "Playing" && (seen == seen_.end() || seen->second != "Playing")) {
            lastPlaying_[name] = ++sequence_;
            if (acted_ && *acted_ != name) acted_.reset();
        }
        seen_[name] = status;
    }
    if (acted_) return acted_;
    return choose(players, lastPlaying_);
}

// The name is not checked here; the next observe drops it if that player is not on the bus.
void NowPlayingMprisFollower::acted(std::string player) { acted_ = std::move(player); }

std::optional<std::string> NowPlayingMprisFollower::choose(std::vector<Status> players) {
    std::sort(players.begin(), players.end());
    return choose(players, {});
}

// Needs the list sorted by name, because ties and the final fallback take the first entry.
std::optional<std::string> NowPlayingMprisFollower::choose(const std::vector<Status>& sorted,
                                                           const std::map<std::string, std::uint64_t>& lastPlaying) {
    if (sorted.empty()) return std::nullopt;
    const auto sequence = [&](const std::string& name) {
        const auto found = lastPlaying.find(name);
        return found == lastPlaying.end() ? std::uint64_t{0} : found->second;
    };
    // The most recent first; among equals, the first by name.
    const auto mostRecent = [&](bool playingOnly) -> const Status* {
        const Status* best = nullptr;
        for (const auto& player : sorted) {
            if (playingOnly && player.second != "Playing") continue;
            if (!best || sequence(player.first) > sequence(best->first)) best = &player;
        }
        return best;
    };
    if (const Status* playing = mostRecent(true)) return playing->first;
    // Never null here, since the list is not empty. A recent player without a recorded start means
    // that nobody has one, and the choice falls to the paused players.
    const Status* recent = mostRecent(false);
    if (lastPlaying.contains(recent->first)) return recent->first;
    const auto paused =
        std::find_if(sorted.begin(), sorted.end(), [](const Status& player) { return player.second == "Paused"; });
    return paused != sorted.end() ? paused->first : sorted.front().first;
}

} // namespace quillabode
