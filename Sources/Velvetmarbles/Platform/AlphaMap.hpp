#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillabode {

/// The alpha of a panel's drawing, one byte per pixel, rows from the top; where the panel takes the mouse.
class AlphaMap {
public:
    /// A pixel is opaque when its alpha exceeds this.
    static constexpr std::uint8_t opaqueThreshold = 20;

    /// A rectangle of whole pixels, y down from the top-left corner.
    struct Rectangle {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Rectangle&) const = default;
    };

    AlphaMap() = default;
    /// `alpha` holds width × height bytes; `pixelsPerPoint` is the scale the map was drawn at.
    /// Throws std::invalid_argument when the sizes disagree or the scale is not positive.
    AlphaMap(int width, int height, double pixelsPerPoint, std::vector<std::uint8_t> alpha);

    int width() const { return width_; }
    int height() const { return height_; }
    double pixelsPerPoint() const { return pixelsPerPoint_; }
    bool opaque(int x, int y) const;

    /// The opaque pixels as rectangles on a surface of `targetPixelsPerPoint` laid over the same points,
    /// covering every target pixel that an opaque pixel touches. Rows with the same runs share one rectangle.
    /// The last scale's answer is kept: a character's maps are kept too, and laid on its panel again each time
    /// its pose turns back.
    std::vector<Rectangle> opaqueRectangles(double targetPixelsPerPoint) const;

    /// The opaque pixels of 32-bit pixels with alpha in the top byte (rows of `stride` pixels from the top), as
    /// rectangles the same way, one pixel for one. A row that repeats the one above, as pixel art drawn in blocks
    /// does in most rows, is compared whole rather than read pixel by pixel.
    static std::vector<Rectangle> opaqueRectangles(const std::uint32_t* pixels, std::size_t stride, int width,
                                                   int height);

    /// The same pixels at the same scale; what was kept plays no part.
    bool operator==(const AlphaMap& other) const;

private:
    std::vector<Rectangle> computeRectangles(double targetPixelsPerPoint) const;

    int width_ = 0;
    int height_ = 0;
    double pixelsPerPoint_ = 1;
    std::vector<std::uint8_t> alpha_;
    mutable std::optional<double> keptScale_;
    mutable std::vector<Rectangle> keptRectangles_;
};

/// The input shapes of a character's last few drawings, each under what it was drawn from: a pose that comes back
/// takes its kept shape rather than being drawn again. The newest comes first; the oldest goes past the capacity.
template <typename Key> class KeptShapes {
public:
    explicit KeptShapes(std::size_t capacity) : capacity_(capacity) {}

    /// Whether the newest shape was drawn from this.
    bool isNewest(const Key& key) const { return !entries_.empty() && entries_.front().key == key; }

    /// The shape drawn from `key`: the kept one, else the one `draw` makes, which is kept from now on.
    template <typename Draw> std::shared_ptr<const AlphaMap> take(Key key, Draw&& draw) {
        std::shared_ptr<const AlphaMap> map;
        const auto kept =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.key == key; });
        if (kept != entries_.end()) {
            map = kept->map;
            entries_.erase(kept);
        } else {
            map = draw();
        }
        entries_.insert(entries_.begin(), Entry{std::move(key), map});
        if (entries_.size() > capacity_) entries_.pop_back();
        return map;
    }

    void clear() { entries_.clear(); }

private:
    struct Entry {
        Key key;
        std::shared_ptr<const AlphaMap> map;
    };
    std::size_t capacity_;
    std::vector<Entry> entries_;
};

} // namespace quillabode
