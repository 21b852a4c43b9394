/*
 * Decides whether an update means a new song, which is what makes NowPlayingState announce a
 * title.
 */
#include "NowPlaying/NowPlayingTrack.hpp"

#include "NowPlaying/NowPlayingApp.hpp"

namespace quillabode {

bool NowPlayingTrack::isDifferentTrack(const std::optional<NowPlayingTrack>& previous) const {
    if (!previous) return true;
    if (bundleIdentifier != previous->bundleIdentifier) return true;
    if (title != previous->title) return true;
    // Identifiers count only when both sides have one; equal ones do not settle it, so the artists
    // are still compared.
    if (identifier && previous->identifier && *identifier != *previous->identifier) return true;
    // An artist that one side lacks says nothing about the song.
    if (artist.empty() || previous->artist.empty()) return false;
    return artist != previous->artist;
}

std::string NowPlayingTrack::sourceName() const { return NowPlayingApp::name(bundleIdentifier, std::nullopt); }

} // namespace quillabode
