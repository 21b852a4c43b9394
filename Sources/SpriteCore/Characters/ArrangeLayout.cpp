/*
 * Lines character panels up along a screen edge, by arithmetic on sizes alone and with no state
 * kept between calls. Metrics reduces a panel to its canvas size per point of height;
 * compactHeight or fittedHeights picks the heights, Metrics::size turns a height back into a panel
 * size, and frames places the sizes. The border does not grow with the height, so both fitting
 * functions take it off the available room before they scale anything.
 */
#include "Characters/ArrangeLayout.hpp"

#include "Characters/DesktopLayout.hpp"

#include <algorithm>

namespace quillabode::ArrangeLayout {

namespace {

constexpr double border = 2 * DesktopLayout::panelBorder;

// Along the right edge the row runs up the screen; along the bottom it runs across.
double along(Edge edge, Size size) { return edge == Edge::right ? size.height : size.width; }
double across(Edge edge, Size size) { return edge == Edge::right ? size.width : size.height; }

} // namespace

std::string_view toString(Edge edge) { return edge == Edge::right ? "right" : "bottom"; }

std::optional<Edge> edgeFromString(std::string_view raw) {
    if (raw == "right") return Edge::right;
    if (raw == "bottom") return Edge::bottom;
    return std::nullopt;
}

Metrics::Metrics(double artHeight, Size window) : height(artHeight) {
    // Dividing by at least 1 keeps the ratios finite for a zero height; `height` itself keeps the
    // value as passed.
    const double perHeight = std::max(artHeight, 1.0);
    canvasPerHeight = {std::max(window.width - border, 0.0) / perHeight,
                       std::max(window.height - border, 0.0) / perHeight};
}

Size Metrics::size(double at) const {
    return {at * canvasPerHeight.width + border, at * canvasPerHeight.height + border};
}

double compactHeight(const std::vector<Metrics>& characters, const Rect& visible) {
    if (characters.empty()) return compactHeightLimit;
    const auto n = static_cast<double>(characters.size());
    double sumWidth = 0;
    double sumHeight = 0;
    double smallest = characters.front().height;
    for (const Metrics& m : characters) {
        sumWidth += m.canvasPerHeight.width;
        sumHeight += m.canvasPerHeight.height;
        smallest = std::min(smallest, m.height);
    }
    // n panels have n - 1 gaps between them and one at each end: three characters use 4 × 12 = 48
    // points plus three borders.
    const double taken = (n + 1) * gap + n * border;
    const double widthFit = (visible.width() - taken) / std::max(sumWidth, 1.0);
    const double heightFit = (visible.height() - taken) / std::max(sumHeight, 1.0);
    // On a screen too small for the gaps and borders the fits turn negative; the outer max then
    // gives 1, and the row may overrun the screen.
    return std::max(1.0, std::min({compactHeightLimit, smallest, widthFit, heightFit}));
}

std::vector<double> fittedHeights(const std::vector<Metrics>& characters, Edge edge, const Rect& visible) {
    std::vector<double> heights;
    if (characters.empty()) return heights;
    const auto n = static_cast<double>(characters.size());
    double totalAlong = 0;
    double largestAcross = 0;
    for (const Metrics& m : characters) {
        totalAlong += m.height * along(edge, m.canvasPerHeight);
        largestAcross = std::max(largestAcross, m.height * across(edge, m.canvasPerHeight));
    }
    const Size extent = visible.size;
    const double alongScale = (along(edge, extent) - (n + 1) * gap - n * border) / std::max(totalAlong, 1.0);
    // Only one panel stands across the edge, hence two gaps and one border whatever the count.
    const double acrossScale = (across(edge, extent) - 2 * gap - border) / std::max(largestAcross, 1.0);
    // With 200 points of room left for canvases that total 400 along the edge, the factor is 0.5.
    // The upper bound stops growth; the lower one turns negative room into zero heights.
    const double scale = std::clamp(std::min(alongScale, acrossScale), 0.0, 1.0);
    heights.reserve(characters.size());
    for (const Metrics& m : characters)
        heights.push_back(scale * m.height);
    return heights;
}

std::vector<Rect> frames(const std::vector<Size>& sizes, Edge edge, const Rect& visible) {
    std::vector<Rect> result(sizes.size());
    if (edge == Edge::bottom) {
        double right = visible.maxX() - gap;
        // The test runs before the decrement, so the unsigned index cannot wrap and an empty list
        // makes no pass.
        for (size_t i = sizes.size(); i-- > 0;) {
            result[i] = Rect({right - sizes[i].width, visible.minY() + gap}, sizes[i]);
            right = result[i].minX() - gap;
        }
    } else {
        double bottom = visible.minY() + gap;
        for (size_t i = sizes.size(); i-- > 0;) {
            result[i] = Rect({visible.maxX() - gap - sizes[i].width, bottom}, sizes[i]);
            bottom = result[i].maxY() + gap;
        }
    }
    return result;
}

double progress(double elapsed, double duration) {
    const double t = elapsed / duration;
    // Not a number (0 / 0) counts as done.
    const double u = t < 1 ? 1 - std::max(t, 0.0) : 0;
    // Halfway through, u is 0.5 and the result 1 - 0.0625 = 0.9375, so most of the movement
    // happens early.
    return 1 - u * u * u * u;
}

} // namespace quillabode::ArrangeLayout
