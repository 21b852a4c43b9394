/*
 * Picks the ending's words by elapsed time; exactly 2.4 s already gives the second phrase.
 */
#include "Breathing/VidaEnding.hpp"

namespace quillabode {

std::optional<std::string_view> VidaEnding::phrase(double elapsed) {
    // Written as a negation so that NaN is refused too.
    if (!(elapsed >= 0)) return std::nullopt;
    if (elapsed < restDuration) return "Rest here";
    if (elapsed < totalDuration) return "Back to it";
    return std::nullopt;
}

} // namespace quillabode
