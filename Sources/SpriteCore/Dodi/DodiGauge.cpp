/*
 * Takes the digits, tank level and lamp from one clamped value, so they agree.
 */
#include "Dodi/DodiGauge.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

DodiGauge::DodiGauge(std::optional<double> leftPercent) {
    if (!leftPercent || !std::isfinite(*leftPercent)) return;
    const double value = std::clamp(*leftPercent, 0.0, 100.0);
    // Floored, never rounded up: 19.9 shows 19 with an amber lamp.
    digits = static_cast<int>(std::floor(value));
    tankFraction = value / 100;
    if (value <= 5) {
        light = DodiGaugeLight::red;
    } else if (value < 20) {
        light = DodiGaugeLight::amber;
    } else {
        light = DodiGaugeLight::normal;
    }
}

} // namespace quillabode
