/*
 * Computes the rectangles of the notice bubble, the launch announcement and its confetti as pure
 * functions of measured sizes and time. The origin is at the bottom left, so y grows upward and
 * the launch parts are stacked from the lowest one.
 */
#include "Remote/AnnouncementLayout.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

NoticeBubbleLayout NoticeBubbleLayout::make(double measuredTextHeight, bool requiresUpdate) {
    const double text = std::max(std::ceil(std::max(measuredTextHeight, 0.0)), 32.0);
    NoticeBubbleLayout layout;
    layout.height = std::min(text + (requiresUpdate ? 76 : 46), maximumHeight);
    // Text 10 high counts as 32, giving height 78 and a label at y 24 without an update button. At
    // the cap the label gives way: text 400 then gets 314.
    const double labelHeight = std::min(layout.height - 46, text);
    layout.label = Rect(30, layout.height - 22 - labelHeight, 228, labelHeight);
    layout.close = Rect(266, layout.height - 38, 30, 30);
    if (requiresUpdate) layout.update = Rect(30, 14, 148, 30);
    return layout;
}

LaunchLayout LaunchLayout::make(double measuredHeadline, double measuredLine) {
    LaunchLayout layout;
    const double lineHeight = std::max(std::min(std::ceil(std::max(measuredLine, 0.0)) + 2, 100.0), 20.0);
    layout.line = Rect(32, 112, 356, lineHeight);
    // The measure is rounded up with 2 points to spare, then held to 32 to 120. With both texts at
    // their minimum, the headline starts at 144, the art at 192, and the height is 424.
    const double headlineHeight = std::max(std::min(std::ceil(std::max(measuredHeadline, 0.0)) + 2, 120.0), 32.0);
    layout.headline = Rect(28, layout.line.maxY() + 12, 364, headlineHeight);
    layout.art = Rect(0, layout.headline.maxY() + 16, width, 224);
    layout.height = layout.art.maxY() + 8;
    return layout;
}

Rect LaunchLayout::picture(double imageWidth, double imageHeight, double viewWidth) {
    // Written as negations so that NaN is refused along with zero and negative sizes, before the
    // divisions.
    if (!(imageWidth > 0) || !(imageHeight > 0)) return Rect();
    const double scale = std::min(212 / imageWidth, 196 / imageHeight);
    const double pictureWidth = std::round(imageWidth * scale);
    const double pictureHeight = std::round(imageHeight * scale);
    return Rect(std::round((viewWidth - pictureWidth) / 2), 14, pictureWidth, pictureHeight);
}

std::vector<ConfettiPiece> confettiPieces(double t, double viewWidth, double viewHeight) {
    std::vector<ConfettiPiece> pieces;
    pieces.reserve(32);
    // Stays 1 until 1.5 s, is 0.5 at 1.75 s and 0 from 2 s on.
    const double alpha = std::clamp(2 * (2 - t), 0.0, 1.0);
    for (int i = 0; i < 32; ++i) {
        const double local = std::max(t - 0.055 * (i % 4), 0.0);
        const bool even = i % 2 == 0;
        const double startX = even ? 42 : viewWidth - 42;
        const double direction = even ? 1 : -1;
        const double width = i % 3 == 0 ? 4 : 6;
        const double height = i % 3 == 0 ? 8 : 4;
        const double horizontal = 38 + 13 * (i % 8);
        // Integer division makes this 32 + 12 * (i % 5), so speeds run from 32 to 80: piece 7 gets
        // 32 + 84 - 60 = 56.
        const double vertical = 32 + 12 * i - 60 * (i / 5);
        const double x = startX + direction * horizontal * local;
        const double y = viewHeight - 12 + vertical * local - 118 * local * local;
        pieces.push_back(
            ConfettiPiece{Rect(2 * std::round(x / 2), 2 * std::round(y / 2), width, height), i % 5, alpha});
    }
    return pieces;
}

} // namespace quillabode
