/*
 * Computes lamp opacities from the elapsed seconds alone and keeps no state, so a caller may
 * sample at any moment and in any order.
 */
#include "Characters/CharacterMotion.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillabode::CharacterMotion {

namespace {
constexpr double bright = 0.97;
constexpr double dim = 0.18;
} // namespace

double phaseLight(double elapsed, bool reducedMotion) {
    if (reducedMotion) return bright;
    // Written as a negated range so that NaN, which fails both comparisons, also gives the resting
    // level.
    if (!(elapsed >= 0 && elapsed < 0.6)) return bright;
    // The small addition keeps a time that rounding left just under a step boundary in the step it
    // begins.
    const auto step = static_cast<long>(std::floor((elapsed + 0.000001) / 0.15));
    return step % 2 == 0 ? bright : dim;
}

double completionLight(double elapsed, bool reducedMotion) {
    if (reducedMotion) return bright;
    return elapsed >= 0.15 && elapsed < 0.3 ? dim : bright;
}

double pausedLight(double elapsed, bool reducedMotion) {
    if (reducedMotion) return 0.68;
    // NaN and negative times count as the start of the pulse, where the cosine is 1 and the level
    // 0.75 - 0.07 = 0.68.
    const double e = std::isnan(elapsed) ? 0 : std::max(elapsed, 0.0);
    return 0.75 - 0.07 * std::cos(2 * std::numbers::pi * e);
}

} // namespace quillabode::CharacterMotion
