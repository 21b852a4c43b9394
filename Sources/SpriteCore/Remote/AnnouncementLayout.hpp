#pragma once

#include "Foundation/Geometry.hpp"

#include <optional>
#include <vector>

namespace quillabode {

/// Where the notice bubble's parts stand, in points with the origin at the bottom left of its content.
struct NoticeBubbleLayout {
    static constexpr double width = 308;
    static constexpr double maximumHeight = 360;

    double height = 0;
    Rect label;
    Rect close;
    /// Only for update requests.
    std::optional<Rect> update;

    /// From the text's measured height (at most 228 points wide).
    static NoticeBubbleLayout make(double measuredTextHeight, bool requiresUpdate);
};

/// The launch announcement's copy and picture, in points with the origin at the bottom left of its content.
struct LaunchLayout {
    static constexpr double width = 420;

    Rect headline;
    Rect line;
    Rect art;
    double height = 0;

    /// From the measured heights of the headline (364 points wide) and the line (356 points wide).
    static LaunchLayout make(double measuredHeadline, double measuredLine);

    /// The picture's rectangle in an art view of the size, fitted into 212 by 196 points above its bottom edge.
    static Rect picture(double imageWidth, double imageHeight, double viewWidth);
};

/// One piece of the launch announcement's confetti burst, in the art view's points (origin bottom left).
struct ConfettiPiece {
    Rect rect;
    /// Into the five confetti colours.
    int color = 0;
    double alpha = 1;
};

/// The burst's 32 pieces at t seconds: thrown up from both top corners, falling, snapped to even points,
/// fading over the last half of its two seconds.
std::vector<ConfettiPiece> confettiPieces(double t, double viewWidth, double viewHeight);

} // namespace quillabode
