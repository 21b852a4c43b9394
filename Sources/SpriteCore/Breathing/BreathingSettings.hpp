#pragma once

#include "Breathing/BreathingMode.hpp"
#include "Breathing/BreathingPhase.hpp"

#include <cstdint>
#include <optional>

namespace quillabode {

/// One breathing rhythm: lengths in seconds and a number of rounds. The constructor, normalized()
/// and forMinutes() keep inhale in [2, 8], hold in [0, 8], exhale in [2, 12], rest in [0, 8] and sip
/// in [0, 2], all multiples of 0.5 (so sums of lengths are exact), and rounds in [1, 75]. The fields
/// stay writable for editors, which normalise afterwards.
struct BreathingSettings {
    static constexpr std::int64_t maximumRounds = 75;

    double inhale = 5;
    double hold = 0;
    double exhale = 5;
    std::int64_t rounds = 6;
    double rest = 0;
    double sip = 0;

    /// The calm rhythm with six rounds.
    BreathingSettings() = default;
    /// Clamps every value as described above; a length that is not finite takes its default
    /// (inhale 4, exhale 6, the others 0).
    BreathingSettings(double inhale, double hold, double exhale, std::int64_t rounds, double rest = 0, double sip = 0);

    /// The same clamps applied again to the current values.
    BreathingSettings normalized() const;

    /// inhale + sip + hold + exhale + rest.
    double cycleDuration() const { return inhale + sip + hold + exhale + rest; }
    /// cycleDuration × rounds; the settle is not included.
    double totalDuration() const { return cycleDuration() * static_cast<double>(rounds); }
    /// The preset whose lengths these are (rounds are not compared); custom when none matches.
    BreathingMode mode() const;
    /// Length of the phase within a cycle (settle: 0).
    double duration(BreathingPhase phase) const;
    /// Start of the phase within a cycle (settle: 0).
    double offset(BreathingPhase phase) const;
    /// These lengths, normalised, with as many rounds as fill the minutes (rounded up; at most 8 for
    /// the 4-7-8 mode, else 75). The mode defaults to mode().
    BreathingSettings forMinutes(std::int64_t minutes, std::optional<BreathingMode> mode = std::nullopt) const;

    bool operator==(const BreathingSettings&) const = default;
};

/// The preset rhythm of a mode. The rounds are clamped to 1...roundsCap(mode); absent gives the
/// mode's default.
BreathingSettings settings(BreathingMode mode, std::optional<std::int64_t> rounds = std::nullopt);
std::int64_t defaultRounds(BreathingMode mode);
/// 8 for the 4-7-8 mode (longer runs of it are not advised), 75 for the others.
std::int64_t roundsCap(BreathingMode mode);

} // namespace quillabode
