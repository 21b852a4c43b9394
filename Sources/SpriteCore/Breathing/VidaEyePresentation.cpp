/*
 * Derives the eye image from the session status and, while running, from the time since begin().
 */
#include "Breathing/VidaEyePresentation.hpp"

namespace quillabode {

void VidaEyePresentation::begin(Date at, bool reducedMotion) {
    if (reducedMotion)
        beganAt.reset();
    else
        beganAt = at;
}

VidaEyeFrame VidaEyePresentation::frame(BreathingStatus status, Date at, bool reducedMotion) {
    if (status != BreathingStatus::running) {
        beganAt.reset();
        return status == BreathingStatus::paused ? VidaEyeFrame::closed : VidaEyeFrame::open;
    }
    if (!reducedMotion && beganAt) {
        // Open before 0.2 s, half closed before 0.4 s. An instant before the start also ends the
        // animation, with closed eyes.
        const double t = at - *beganAt;
        if (t >= 0 && t < closingDuration)
            return t < closingDuration / 2 ? VidaEyeFrame::open : VidaEyeFrame::halfClosed;
    }
    beganAt.reset();
    return VidaEyeFrame::closed;
}

} // namespace quillabode
