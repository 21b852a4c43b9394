#pragma once

#include "Breathing/BreathingSession.hpp"
#include "Foundation/Date.hpp"

#include <optional>

namespace quillabode {

/// The eye image Vida shows.
enum class VidaEyeFrame { open, halfClosed, closed };

/// Closes Vida's eyes in three steps when a session begins (open, half closed, closed) and picks
/// the eye image for every frame. The owner keeps the value between frames.
struct VidaEyePresentation {
    /// Length of the closing animation.
    static constexpr double closingDuration = 0.4;

    /// When the closing animation began; absent when none is under way.
    std::optional<Date> beganAt;

    /// Starts the closing animation; with reduced motion the eyes close at once instead.
    void begin(Date at, bool reducedMotion);
    /// The frame for a session in this status at the instant. Ends the animation once it is over
    /// or the session is not running.
    VidaEyeFrame frame(BreathingStatus status, Date at, bool reducedMotion);

    bool operator==(const VidaEyePresentation&) const = default;
};

} // namespace quillabode
