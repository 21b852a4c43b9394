#pragma once

#include "Dodi/DodiGaugeLight.hpp"
#include "Dodi/DodiUsageSnapshot.hpp"

#include <optional>

namespace quillabode {

/// What the meter character's fuel gauge shows for the percentage of usage left.
struct DodiGauge {
    DodiGaugeLight light = DodiGaugeLight::unknown;
    /// 0 to 1: how full the tank is drawn; absent without a usage figure.
    std::optional<double> tankFraction;
    /// The whole percent left, 0 to 100; absent without a usage figure.
    std::optional<int> digits;

    DodiGauge() = default;
    /// An absent or non-finite percentage gives an unknown gauge; any other is clamped to 0...100:
    /// red at 5 or less, amber below 20, normal from 20 up.
    explicit DodiGauge(std::optional<double> leftPercent);
    /// The gauge for the snapshot's percent left.
    explicit DodiGauge(const DodiUsageSnapshot& snapshot) : DodiGauge(snapshot.displayLeftPercent()) {}

    bool operator==(const DodiGauge&) const = default;
};

} // namespace quillabode
