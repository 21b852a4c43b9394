/*
 * Holds the lamp colours and positions as fractions of the art rectangle, so they scale with it,
 * and picks which CharacterMotion curve sets the brightness.
 */
#include "Characters/ZozedLight.hpp"

#include "Characters/CharacterMotion.hpp"

namespace quillabode::ZozedLight {

Color activeColor(Lamp lamp) {
    switch (lamp) {
    case Lamp::red: return {1.0, 0.31, 0.27};
    case Lamp::amber: return {1.0, 0.76, 0.25};
    case Lamp::green: break;
    }
    // Green and any value outside the enum end up here.
    return {47.0 / 255, 198.0 / 255, 160.0 / 255};
}

Point lensCenter(const Rect& art, Lamp lamp) {
    // Neighbouring lamps are 0.12005 of the height apart, measured from the bottom.
    double height = 0.40883; // the bottom lamp
    if (lamp == Lamp::red) height = 0.64893;
    if (lamp == Lamp::amber) height = 0.52888;
    return {art.minX() + 0.46757 * art.width(), art.minY() + art.height() * height};
}

double lensRadius(const Rect& art) { return 0.042 * art.height(); }

Rect badgeRect(const Rect& art, bool mirrored) {
    Rect badge(art.minX() + 0.179 * art.width(), art.minY() + 0.821 * art.height(), 0.624 * art.width(),
               0.078 * art.height());
    // Reflects about the art's middle: for art from 0 to 100, a badge from 17.9 to 80.3 moves to
    // 19.7.
    if (mirrored) badge.origin.x = (art.minX() + art.maxX()) - badge.maxX();
    return badge;
}

double strength(Date now, std::optional<Date> completionStarted, std::optional<Date> transitionStarted, bool paused,
                Date pauseStarted, bool reducedMotion) {
    if (completionStarted) return CharacterMotion::completionLight(now - *completionStarted, reducedMotion);
    if (!paused) {
        // Without a change, 1 second stands in, which is past blinkDuration.
        const double elapsed = transitionStarted ? now - *transitionStarted : 1;
        return CharacterMotion::phaseLight(elapsed, reducedMotion);
    }
    return CharacterMotion::pausedLight(now - pauseStarted, reducedMotion);
}

} // namespace quillabode::ZozedLight
