#pragma once

namespace quillabode {

/// Light levels (opacities) over time for the focus light's lamp. Each returns its resting level
/// under reduced motion.
namespace CharacterMotion {

/// Bright, dim, bright, dim in 0.15-second steps for 0.6 s after the light changes; 0.97 otherwise.
double phaseLight(double elapsed, bool reducedMotion);
/// One dip to 0.18 between 0.15 and 0.3 s after a session completes; 0.97 otherwise.
double completionLight(double elapsed, bool reducedMotion);
/// A one-second pulse between 0.68 and 0.82 while paused, starting at 0.68.
double pausedLight(double elapsed, bool reducedMotion);

} // namespace CharacterMotion

} // namespace quillabode
