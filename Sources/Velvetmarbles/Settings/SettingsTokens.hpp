#pragma once

#include <QEasingCurve>

namespace quillabode {

/// A damped spring from 0 to 1, described as the desktop's animation springs are: the period of the
/// undamped oscillation and the fraction of critical damping.
struct SettingsSpring {
    double response = 0.3;
    double dampingFraction = 1.0;

    /// Position at t seconds after the start.
    double value(double seconds) const;
    /// How long until it stays within a thousandth of its target.
    double settleSeconds() const;

    bool operator==(const SettingsSpring&) const = default;
};

/// The two animations every settings form shares.
namespace SettingsTokens {

/// A change of pane: response 0.3 s, critically damped.
const SettingsSpring& paneAnimation();
/// A change of the focused character: response 0.2 s, damping 0.85.
const SettingsSpring& interaction();

/// An easing curve that follows the spring over its settle time.
QEasingCurve paneCurve();
QEasingCurve interactionCurve();

} // namespace SettingsTokens

} // namespace quillabode
