#pragma once

#include "NowPlaying/NowPlayingTrack.hpp"

#include <limits>
#include <optional>
#include <string>

namespace quillabode {

/// The dancer's view of the player: the current track, whether the helper reports, when the music went
/// quiet and the track to announce. Times are seconds on one monotonic clock chosen by the caller.
class NowPlayingState {
public:
    enum class Mode { idle, dancing, dozing };

    static constexpr double dozeDelay = 300;
    static constexpr double announcementDuration = 3;

    explicit NowPlayingState(double now) : quietSince_(now) {}

    void update(const std::optional<NowPlayingTrack>& track, double now, bool available);
    Mode mode(double now) const;
    /// The title to announce now; none three seconds after the announcement.
    std::optional<std::string> bubble(double now) const;
    /// The character's pose name now.
    std::string pose(double now, bool reduceMotion) const;

    const std::optional<NowPlayingTrack>& track() const { return track_; }
    bool available() const { return available_; }
    double quietSince() const { return quietSince_; }
    const std::optional<std::string>& announcement() const { return announcement_; }

private:
    std::optional<NowPlayingTrack> track_;
    bool available_ = false;
    double quietSince_;
    std::optional<std::string> announcement_;
    double announcedAt_ = -std::numeric_limits<double>::infinity();
};

} // namespace quillabode
