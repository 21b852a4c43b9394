/*
 * Relates a character's height in points to the size of one art pixel, and aligns drawing to
 * device pixels. unit clamps the requested height, passes it through snappedVisibleHeight unless
 * sizing is continuous, and divides it by the art rows it covers. rect instead fits the whole
 * canvas into given bounds. Backing scales and fractions go through the sanitizers before they are
 * used as divisors.
 */
#include "Characters/ArtPixelGrid.hpp"

#include "Characters/BuiltinCharacters.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillabode {

namespace {

double measured(double side, double pitch) {
    const double value = std::round(side / pitch);
    // std::max would hand a NaN first argument straight back, so it needs its own test.
    if (std::isnan(value)) return 1;
    return std::max(value, 1.0);
}

ArtPixelGrid gridOf(const CharacterManifest& manifest) {
    return ArtPixelGrid(Size{static_cast<double>(manifest.grid.width), static_cast<double>(manifest.grid.height)});
}

double requestedHeight(double visibleHeight, double low) {
    // Infinity also becomes 320 rather than the upper limit, and NaN would pass through std::clamp
    // unchanged.
    if (!std::isfinite(visibleHeight)) return 320;
    return std::clamp(visibleHeight, low, 600.0);
}

} // namespace

ArtPixelGrid ArtPixelGrid::fromSource(Size source, double sourcePixelPitch) {
    const double pitch = std::isfinite(sourcePixelPitch) && sourcePixelPitch > 0 ? sourcePixelPitch : 1;
    return ArtPixelGrid(Size{measured(source.width, pitch), measured(source.height, pitch)});
}

const ArtPixelGrid& ArtPixelGrid::zozed() {
    static const ArtPixelGrid grid = gridOf(BuiltinCharacters::zozed());
    return grid;
}

const ArtPixelGrid& ArtPixelGrid::vida() {
    static const ArtPixelGrid grid = gridOf(BuiltinCharacters::vida());
    return grid;
}

const ArtPixelGrid& ArtPixelGrid::intern() {
    static const ArtPixelGrid grid = gridOf(BuiltinCharacters::intern());
    return grid;
}

double ArtPixelGrid::sanitizedScale(double backingScale) {
    return std::isfinite(backingScale) && backingScale >= 1 ? backingScale : 1;
}

double ArtPixelGrid::sanitizedFraction(double visibleFraction) {
    return std::isfinite(visibleFraction) && visibleFraction > 0 ? visibleFraction : 1;
}

double ArtPixelGrid::unit(double visibleHeight, double visibleFraction, double backingScale, bool continuous) const {
    const double scale = sanitizedScale(backingScale);
    const double fraction = sanitizedFraction(visibleFraction);
    double height = requestedHeight(visibleHeight, continuous ? 1.0 : 140.0);
    if (!continuous) height = snappedVisibleHeight(height, fraction, scale);
    // A continuous height of 386 with the full 193 rows visible gives 2 points per art pixel.
    return height / (fraction * canvas.height);
}

double ArtPixelGrid::snappedVisibleHeight(double visibleHeight, double visibleFraction, double backingScale) const {
    const double scale = sanitizedScale(backingScale);
    const double fraction = sanitizedFraction(visibleFraction);
    const double request = requestedHeight(visibleHeight, 140.0);
    const double rows = fraction * canvas.height;

    // These bound the whole device pixels per art pixel that keep the height within 140 to 600.
    // With 193 rows at scale 2, low is ceil(1.45) = 2 and high is floor(6.2) = 6. A request of 320
    // then rounds 3.3 to 3 pixels, which is 289.5 points.
    const double low = std::max(std::ceil(scale * 140 / rows), 1.0);
    const double high = std::floor(scale * 600 / rows);
    std::vector<double> candidates{140, 600};
    // With very many rows no whole number fits and low exceeds high, for which std::clamp is
    // undefined; the two limits are then the only candidates.
    if (low <= high) {
        const double pixelsPerArtPixel = std::clamp(std::round(scale * request / rows), low, high);
        candidates.push_back(rows * pixelsPerArtPixel / scale);
    }
    // The strict comparison below keeps the earlier candidate on a tie, so 140 wins over 600 at
    // equal distance.
    double best = candidates.front();
    for (double candidate : candidates)
        if (std::abs(candidate - request) < std::abs(best - request)) best = candidate;
    return best;
}

Rect ArtPixelGrid::rect(const Rect& bounds, double backingScale, bool /*continuous*/) const {
    const double widthRatio = bounds.width() / canvas.width;
    const double heightRatio = bounds.height() / canvas.height;
    const double k = std::isnan(heightRatio) ? widthRatio : std::min(widthRatio, heightRatio);
    const double width = canvas.width * k;
    const double height = canvas.height * k;
    const double step = 1 / sanitizedScale(backingScale);
    // Only the origin is snapped. Rounding width and height as well would distort the canvas.
    return Rect(snap(bounds.midX() - width / 2, step), snap(bounds.midY() - height / 2, step), width, height);
}

double ArtPixelGrid::snap(double value, double unit) {
    if (!std::isfinite(value)) return 0;
    if (std::isfinite(unit) && unit > 0) return unit * std::round(value / unit);
    return std::round(value);
}

Point ArtPixelGrid::snap(Point point, double backingScale) {
    const double step = 1 / sanitizedScale(backingScale);
    return Point{snap(point.x, step), snap(point.y, step)};
}

} // namespace quillabode
