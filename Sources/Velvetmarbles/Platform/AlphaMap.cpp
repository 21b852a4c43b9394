/*
 * Finds where a drawing is opaque and describes it as rectangles. Both opaqueRectangles overloads
 * rely on forEachBand, which turns each row into runs of opaque pixels and joins adjacent rows
 * with equal runs into one band. The raw-pixel overload emits one rectangle per run unscaled,
 * while the map's own goes through computeRectangles to scale them. That answer is kept in mutable
 * members, so even a const call may write to the map.
 */
#include "Platform/AlphaMap.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quillabode {

namespace {

using Runs = std::vector<std::pair<int, int>>; // [start, end) per row

// Calls `band(runs, top, bottom)` for each stretch of rows [top, bottom) with the same opaque runs. A row that
// repeats the one above, as pixel art drawn in blocks does in most rows, is compared whole rather than read pixel
// by pixel.
template <typename Pixel, typename AlphaOf, typename Band>
void forEachBand(const Pixel* pixels, std::size_t stride, int width, int height, AlphaOf alphaOf, Band&& band) {
    Runs current;
    Runs row;
    int top = 0;
    const Pixel* previous = nullptr;
    const std::size_t rowBytes = static_cast<std::size_t>(std::max(width, 0)) * sizeof(Pixel);
    for (int y = 0; y < height; ++y) {
        const Pixel* line = pixels + static_cast<std::size_t>(y) * stride;
        // Equal bytes mean equal runs, so skipping the row simply leaves the current band open to
        // grow over it.
        if (previous != nullptr && std::memcmp(line, previous, rowBytes) == 0) continue;
        previous = line;
        row.clear();
        for (int x = 0; x < width;) {
            if (alphaOf(line[x]) <= AlphaMap::opaqueThreshold) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && alphaOf(line[x]) > AlphaMap::opaqueThreshold)
                ++x;
            row.emplace_back(start, x);
        }
        // Rows whose bytes differ can still have the same runs, and these extend the band too. If
        // row 0 has opaque pixels, this first reports an empty band from 0 to 0, for which the
        // callbacks add nothing.
        if (row != current) {
            band(current, top, y);
            current.swap(row);
            top = y;
        }
    }
    // The loop reports a band only when the next one begins, so the last is reported here.
    band(current, top, std::max(height, 0));
}

} // namespace

AlphaMap::AlphaMap(int width, int height, double pixelsPerPoint, std::vector<std::uint8_t> alpha)
    : width_(width), height_(height), pixelsPerPoint_(pixelsPerPoint), alpha_(std::move(alpha)) {
    // The signs are tested first, because a negative size cast to size_t would become a huge
    // number.
    if (width < 0 || height < 0 || alpha_.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("alpha map size does not match its bytes");
    // Written as a negation so that NaN, which fails every comparison, is rejected as well.
    if (!(pixelsPerPoint > 0) || !std::isfinite(pixelsPerPoint))
        throw std::invalid_argument("alpha map scale must be a positive number");
}

bool AlphaMap::opaque(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return alpha_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] > opaqueThreshold;
}

bool AlphaMap::operator==(const AlphaMap& other) const {
    return width_ == other.width_ && height_ == other.height_ && pixelsPerPoint_ == other.pixelsPerPoint_ &&
           alpha_ == other.alpha_;
}

std::vector<AlphaMap::Rectangle> AlphaMap::opaqueRectangles(double targetPixelsPerPoint) const {
    // An empty keptScale_ differs from every number, so the first call always computes.
    if (keptScale_ != targetPixelsPerPoint) {
        keptRectangles_ = computeRectangles(targetPixelsPerPoint);
        keptScale_ = targetPixelsPerPoint;
    }
    return keptRectangles_;
}

std::vector<AlphaMap::Rectangle> AlphaMap::opaqueRectangles(const std::uint32_t* pixels, std::size_t stride, int width,
                                                            int height) {
    std::vector<Rectangle> result;
    forEachBand(
        pixels, stride, width, height, [](std::uint32_t pixel) { return pixel >> 24; },
        [&](const Runs& runs, int top, int bottom) {
            for (const auto& [start, end] : runs)
                result.push_back({start, top, end - start, bottom - top});
        });
    return result;
}

std::vector<AlphaMap::Rectangle> AlphaMap::computeRectangles(double targetPixelsPerPoint) const {
    std::vector<Rectangle> result;
    const double k = targetPixelsPerPoint / pixelsPerPoint_;
    // Outward rounding: a target pixel partly covered by an opaque pixel takes the mouse.
    auto addRows = [&](const Runs& runs, int top, int bottom) {
        // With k = 1.5, rows 1 to 3 become 1 to 5: floor(1.5) and ceil(4.5). Neighbouring bands
        // may therefore overlap by a pixel row.
        const int y0 = static_cast<int>(std::floor(top * k));
        const int y1 = static_cast<int>(std::ceil(bottom * k));
        for (const auto& [start, end] : runs) {
            const int x0 = static_cast<int>(std::floor(start * k));
            const int x1 = static_cast<int>(std::ceil(end * k));
            result.push_back({x0, y0, x1 - x0, y1 - y0});
        }
    };

    forEachBand(
        alpha_.data(), static_cast<std::size_t>(width_), width_, height_, [](std::uint8_t alpha) { return alpha; },
        addRows);
    return result;
}

} // namespace quillabode
