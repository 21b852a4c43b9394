/*
 * Keeps a squash and a lift in whole art pixels and applies them to drawing and hit testing.
 * press, pickUp, drop and reset change the two values, partly through scheduled steps, and report
 * through changed; rect turns them into a rectangle that both draw and artPoint start from, so
 * clicks match what is on screen.
 */
#include "Characters/PixelCharacterFeedback.hpp"

#include "Characters/ArtPixelGrid.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode {

PixelCharacterFeedback::PixelCharacterFeedback(Scheduler& scheduler) : scheduler_(scheduler) {}

void PixelCharacterFeedback::press() {
    squashEnd_.cancel();
    settle_.cancel();
    lift_ = 0;
    if (isReduced()) {
        reset();
        return;
    }
    squash_ = 1;
    changed();
    // The handle belongs to this object, so the step can never outlive it.
    squashEnd_ = scheduler_.after(0.08, [this] {
        squash_ = 0;
        changed();
    });
}

void PixelCharacterFeedback::pickUp() {
    squashEnd_.cancel();
    settle_.cancel();
    squash_ = 0;
    lift_ = isReduced() ? 0 : 2;
    changed();
}

void PixelCharacterFeedback::drop() {
    settle_.cancel();
    // With nothing lifted there is no descent to play, so the figure goes to rest at once.
    if (isReduced() || lift_ < 1) {
        reset();
        return;
    }
    settle_ = scheduler_.after(0.05, [this] {
        lift_ = 1;
        changed();
        settle_ = scheduler_.after(0.05, [this] {
            lift_ = 0;
            changed();
        });
    });
}

void PixelCharacterFeedback::reset() {
    squashEnd_.cancel();
    settle_.cancel();
    squash_ = 0;
    lift_ = 0;
    changed();
}

Rect PixelCharacterFeedback::rect(const Rect& base, double unit, double bob) const {
    if (isReduced()) return base;
    const double snappedBob = ArtPixelGrid::snap(bob, unit);
    // Never less than one art pixel high, however small the base is.
    const double height = std::max(base.height() - unit * squash_, unit);
    return Rect(base.minX(), base.minY() + unit * lift_ + snappedBob, base.width(), height);
}

void PixelCharacterFeedback::draw(const Rect& base, double unit, double bob, const Body& body) const {
    const Rect r = rect(base, unit, bob);
    if (!(r.height() < base.height())) {
        body(r, std::nullopt);
        return;
    }
    // For a base 64 high and a unit of 2, the split lies 32 above the bottom. The lower clip is 32
    // high and the upper 30, and the row from 32 to 34 is the one that vanishes.
    const double split = r.minY() + unit * std::floor(base.height() / unit * 0.5);
    body(Rect(r.minX(), r.minY(), base.width(), base.height()), Rect(r.minX(), r.minY(), r.width(), split - r.minY()));
    body(Rect(r.minX(), r.minY() - unit, base.width(), base.height()),
         Rect(r.minX(), split, r.width(), r.maxY() - split));
}

std::optional<Point> PixelCharacterFeedback::artPoint(Point point, const Rect& base, double unit, double bob) const {
    const Rect r = rect(base, unit, bob);
    if (!r.contains(point)) return std::nullopt;
    double dy = point.y - r.minY();
    // Steps over the row that draw leaves out: in the same example, a point 32 above the bottom
    // maps to 34 in the undeformed art.
    if (r.height() < base.height() && dy >= unit * std::floor(base.height() / unit * 0.5)) dy += unit;
    return Point{(point.x - r.minX()) / base.width(), dy / base.height()};
}

} // namespace quillabode
