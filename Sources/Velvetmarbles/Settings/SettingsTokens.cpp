/*
 * Evaluates damped springs and wraps them as easing curves. A curve stretches progress 0 to 1 over
 * its spring's settle time, so an animation lasting settleSeconds plays the spring at its true
 * speed.
 */
#include "Settings/SettingsTokens.hpp"

#include <cmath>
#include <numbers>

namespace quillabode {

double SettingsSpring::value(double seconds) const {
    if (seconds <= 0) return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    // Damping above 1 is treated as critical; the formula below would take the root of a negative
    // number there, and divide by zero at exactly 1.
    if (zeta >= 1) return 1 - (1 + omega * seconds) * std::exp(-omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double SettingsSpring::settleSeconds() const {
    // Walk forward in small steps until the spring stays near its target.
    constexpr double step = 0.001;
    // Keeps the last sample outside the tolerance, not the first inside, because an underdamped
    // spring passes its target and can leave the tolerance again.
    double lastOutside = 0;
    for (double t = 0; t < 4 * response + 1; t += step)
        if (std::abs(1 - value(t)) > 0.001) lastOutside = t;
    return lastOutside + step;
}

namespace SettingsTokens {

const SettingsSpring& paneAnimation() {
    static const SettingsSpring spring{0.3, 1.0};
    return spring;
}

const SettingsSpring& interaction() {
    static const SettingsSpring spring{0.2, 0.85};
    return spring;
}

namespace {

qreal paneProgress(qreal progress) {
    // Computed once, as the walk takes about 2200 steps for a response of 0.3. QEasingCurve takes
    // a plain function pointer, which cannot carry a spring, so each spring has its own function.
    static const double settle = paneAnimation().settleSeconds();
    return paneAnimation().value(progress * settle);
}

qreal interactionProgress(qreal progress) {
    static const double settle = interaction().settleSeconds();
    return interaction().value(progress * settle);
}

} // namespace

QEasingCurve paneCurve() {
    QEasingCurve curve;
    curve.setCustomType(&paneProgress);
    return curve;
}

QEasingCurve interactionCurve() {
    QEasingCurve curve;
    curve.setCustomType(&interactionProgress);
    return curve;
}

} // namespace SettingsTokens

} // namespace quillabode
