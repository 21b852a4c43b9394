/*
 * Keeps breathing rhythms within their limits and answers questions about one cycle. Values enter
 * through the constructor, which clamps and rounds them, and normalized() passes edited fields
 * through it again. The preset table feeds settings(), mode() and the round limits, so a change to
 * a row reaches all of them. Phases follow one another as inhale, sip, hold, exhale and rest, and
 * a phase of length 0 takes no time.
 */
#include "Breathing/BreathingSettings.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

/// To the nearest half second, halves away from zero; adding 0 turns -0 into 0.
double roundToHalf(double value) { return std::round(value * 2) / 2 + 0.0; }

// The limits are whole numbers, so rounding after the clamp cannot leave the range: 7.8 becomes 8
// and 2.2 becomes 2. An infinite value takes the fallback, not the maximum.
double clampBreath(double value, double fallback, double maximum) {
    if (!std::isfinite(value)) return fallback;
    if (value < 2) return 2.0;
    return roundToHalf(std::min(value, maximum));
}

// Unlike a breath, a pause may vanish: 0.2 rounds to 0, while 0.25 rounds up to 0.5.
double clampPause(double value, double maximum) {
    if (!std::isfinite(value) || value < 0) return 0.0;
    return roundToHalf(std::min(value, maximum));
}

// The rows below rely on this field order, which differs from the order of the BreathingSettings
// constructor. {3, 1, 0, 6, 0, 6, 75} is inhale 3, sip 1, no hold, exhale 6, no rest, 6 rounds and
// a cap of 75.
struct Preset {
    double inhale, sip, hold, exhale, rest;
    std::int64_t rounds;
    std::int64_t cap;
};

Preset preset(BreathingMode mode) {
    switch (mode) {
    case BreathingMode::calm: return {5, 0, 0, 5, 0, 6, 75};
    case BreathingMode::reset: return {3, 1, 0, 6, 0, 6, 75};
    case BreathingMode::box: return {4, 0, 4, 4, 4, 4, 75};
    case BreathingMode::fourSevenEight: return {4, 0, 7, 8, 0, 4, 8};
    case BreathingMode::custom: return {4, 0, 2, 6, 0, 5, 75};
    }
    // Reached only by a value that is none of the enumerators; it gets the calm row.
    return {5, 0, 0, 5, 0, 6, 75};
}

} // namespace

BreathingSettings::BreathingSettings(double inhaleSeconds, double holdSeconds, double exhaleSeconds,
                                     std::int64_t roundCount, double restSeconds, double sipSeconds)
    : inhale(clampBreath(inhaleSeconds, 4.0, 8)), hold(clampPause(holdSeconds, 8)),
      exhale(clampBreath(exhaleSeconds, 6.0, 12)), rounds(std::clamp<std::int64_t>(roundCount, 1, maximumRounds)),
      rest(clampPause(restSeconds, 8)), sip(clampPause(sipSeconds, 2)) {}

BreathingSettings BreathingSettings::normalized() const {
    return BreathingSettings(inhale, hold, exhale, rounds, rest, sip);
}

// Exact comparison works because normalised lengths are multiples of 0.5, which doubles hold
// exactly. An edited inhale of 5.1 matches no preset until normalized() makes it 5.
BreathingMode BreathingSettings::mode() const {
    for (const auto candidate : allBreathingModes) {
        if (candidate == BreathingMode::custom) continue;
        const Preset p = preset(candidate);
        if (inhale == p.inhale && hold == p.hold && exhale == p.exhale && rest == p.rest && sip == p.sip)
            return candidate;
    }
    return BreathingMode::custom;
}

double BreathingSettings::duration(BreathingPhase phase) const {
    switch (phase) {
    case BreathingPhase::settle: return 0;
    case BreathingPhase::inhale: return inhale;
    case BreathingPhase::sip: return sip;
    case BreathingPhase::hold: return hold;
    case BreathingPhase::exhale: return exhale;
    case BreathingPhase::rest: return rest;
    }
    return 0;
}

// Sums the lengths of the phases before this one; 4-4-4-4 without a sip gives hold 4, exhale 8 and
// rest 12.
double BreathingSettings::offset(BreathingPhase phase) const {
    switch (phase) {
    case BreathingPhase::settle:
    case BreathingPhase::inhale: return 0;
    case BreathingPhase::sip: return inhale;
    case BreathingPhase::hold: return inhale + sip;
    case BreathingPhase::exhale: return inhale + sip + hold;
    case BreathingPhase::rest: return inhale + sip + hold + exhale;
    }
    return 0;
}

// The mode only selects the cap; the lengths stay these. A 16 s cycle in 1 minute gives 60 / 16 =
// 3.75, so 4 rounds. A 19 s cycle in 5 minutes wants 16 rounds, which the 4-7-8 cap cuts to 8.
// Zero or negative minutes give 1.
BreathingSettings BreathingSettings::forMinutes(std::int64_t minutes, std::optional<BreathingMode> mode) const {
    BreathingSettings result = normalized();
    const BreathingMode chosen = mode.value_or(result.mode());
    const double cap = static_cast<double>(roundsCap(chosen));
    // In doubles, so that any number of minutes stays defined; the cycle is at least 4 s.
    const double wanted = std::ceil(static_cast<double>(minutes) * 60.0 / result.cycleDuration());
    result.rounds = static_cast<std::int64_t>(std::clamp(wanted, 1.0, cap));
    return result;
}

BreathingSettings settings(BreathingMode mode, std::optional<std::int64_t> rounds) {
    const Preset p = preset(mode);
    // The mode's own cap has to be applied here, as the constructor only knows the general limit
    // of 75 and would let 20 rounds of 4-7-8 through.
    const std::int64_t count = rounds ? std::clamp<std::int64_t>(*rounds, 1, p.cap) : p.rounds;
    return BreathingSettings(p.inhale, p.hold, p.exhale, count, p.rest, p.sip);
}

std::int64_t defaultRounds(BreathingMode mode) { return preset(mode).rounds; }

std::int64_t roundsCap(BreathingMode mode) { return preset(mode).cap; }

} // namespace quillabode
