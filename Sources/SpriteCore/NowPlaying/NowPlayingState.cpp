/*
 * Derives what the dancer shows from stored track updates and a time that the caller passes in, so
 * no timer runs here. update() records when music last played and when a title was announced, and
 * the queries compare those times with `now`. They change nothing, so they may be asked at any
 * rate.
 */
#include "NowPlaying/NowPlayingState.hpp"

#include <array>
#include <cmath>

namespace quillabode {

namespace {

// Whole part toward zero, parity of a non-negative value.
bool oddWhole(double value) {
    // breathe() halves the seconds first, so the pose changes every two: 3 s gives 1.5, whole part
    // 1, odd, "idle-breathe"; 5 s gives 2, "idle".
    const double whole = std::trunc(value);
    return std::fmod(whole, 2.0) != 0;
}

std::string breathe(double seconds) { return oddWhole(seconds * 0.5) ? "idle-breathe" : "idle"; }

} // namespace

void NowPlayingState::update(const std::optional<NowPlayingTrack>& track, double now, bool available) {
    const bool changed = track && track->isDifferentTrack(track_);
    // Must run before track_ is replaced: a track that was playing until this update starts the
    // quiet time now.
    if ((track_ && track_->playing) || (track && track->playing)) quietSince_ = now;
    track_ = track;
    available_ = available;
    if (changed) {
        announcement_ = track->title;
        announcedAt_ = now;
    }
    if (!available || !track) announcement_.reset();
}

NowPlayingState::Mode NowPlayingState::mode(double now) const {
    if (!available_) return Mode::idle;
    if (track_ && track_->playing) return Mode::dancing;
    if (now - quietSince_ >= dozeDelay) return Mode::dozing;
    return Mode::idle;
}

std::optional<std::string> NowPlayingState::bubble(double now) const {
    if (now - announcedAt_ < announcementDuration) return announcement_;
    return std::nullopt;
}

std::string NowPlayingState::pose(double now, bool reduceMotion) const {
    if (available_ && track_ && track_->playing) {
        const double t = now < 0 ? 0 : now;
        if (reduceMotion) return breathe(t);
        static const std::array<const char*, 8> frames{"dance-1", "dance-2", "dance-3", "dance-4",
                                                       "dance-5", "dance-6", "dance-7", "dance-2"};
        // Two frames a second, repeating after four: at 3.6 s, 7.2 becomes index 7, the second
        // "dance-2".
        const double frame = std::fmod(std::trunc(t * 2), 8.0);
        return frames[static_cast<std::size_t>(frame)];
    }
    if (available_ && now - quietSince_ >= dozeDelay) return "doze";
    const double quiet = now - quietSince_;
    return breathe(quiet < 0 ? 0 : quiet);
}

} // namespace quillabode
