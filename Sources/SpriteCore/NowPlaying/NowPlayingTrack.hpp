#pragma once

#include <optional>
#include <string>

namespace quillabode {

/// What is playing, as the now-playing helper last described it.
struct NowPlayingTrack {
    /// Never empty after trimming; at most 2048 user-perceived characters.
    std::string title;
    /// May be empty; at most 1024 characters.
    std::string artist;
    /// The player that plays; never empty.
    std::string bundleIdentifier;
    bool playing = false;
    /// The cover image's bytes.
    std::optional<std::string> artworkData;
    /// The player's identifier of the item; at most 1024 characters.
    std::optional<std::string> identifier;
    /// The helper's own name for the player (a bus name), so that commands reach this player even when
    /// another one of the same program runs; none when the helper gave none.
    std::optional<std::string> player;

    bool operator==(const NowPlayingTrack&) const = default;

    /// Whether this track is a new song after `previous`; play state and artwork never count.
    bool isDifferentTrack(const std::optional<NowPlayingTrack>& previous) const;
    /// The player's display name.
    std::string sourceName() const;
};

} // namespace quillabode
