#pragma once

#include <optional>
#include <string>

namespace quillabode {

/// The rolling percent digits of the meter character's display.
namespace DodiDigitMotion {

/// Seconds the new digits take to roll in.
inline constexpr double duration = 0.22;
/// Pixel rows of a digit cell; a roll of this many rows has finished.
inline constexpr int rollRowCount = 7;

/// How many of the 7 rows the new digits have rolled in, `elapsed` seconds after they changed: 7 at once
/// with Reduce Motion, or for an elapsed time that is negative or not finite.
int rows(double elapsed, bool reduceMotion);

/// The three characters of the display: the whole percentage clamped to 0...100, right-aligned in three
/// places; "---" without a finite percentage.
std::string glyphs(std::optional<double> leftPercent);

} // namespace DodiDigitMotion

} // namespace quillabode
