#pragma once

#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"

#include <functional>
#include <optional>

namespace quillabode {

/// The physical feel of a pixel character under the mouse, in whole art pixels: a click squashes the
/// figure by one art pixel for 0.08 s, a pick-up lifts it by two, a drop lets it settle back in two
/// 0.05-second steps. Also maps pointer positions back onto the undeformed art.
class PixelCharacterFeedback {
public:
    /// The pending steps run on the scheduler; destroying the feedback cancels them.
    explicit PixelCharacterFeedback(Scheduler& scheduler);
    PixelCharacterFeedback(const PixelCharacterFeedback&) = delete;
    PixelCharacterFeedback& operator=(const PixelCharacterFeedback&) = delete;

    /// Called after every change of the squash or the lift: the owner redraws and rechecks click-through.
    std::function<void()> onChange;
    /// Whether to skip all deformation; the owning view answers with its own and the system's setting.
    std::function<bool()> reducedMotion = [] { return false; };

    /// Art pixels removed from the figure's height: 0 or 1.
    int squash() const { return squash_; }
    /// Art pixels the figure is raised: 0, 1 or 2.
    int lift() const { return lift_; }

    void press();
    void pickUp();
    void drop();
    /// Back to rest at once.
    void reset();

    /// The deformed rectangle of a figure whose undeformed rectangle is `base`.
    Rect rect(const Rect& base, double unit, double bob) const;

    /// Draws the figure deformed. The body draws the whole figure into `figure`; when `clip` is given it
    /// must clip its drawing to that rectangle. A squash removes the middle row: the lower half is drawn in
    /// place and the upper half one art pixel lower.
    using Body = std::function<void(const Rect& figure, const std::optional<Rect>& clip)>;
    void draw(const Rect& base, double unit, double bob, const Body& body) const;

    /// The point in normalised coordinates of the undeformed art, or nothing when it is not on the figure.
    std::optional<Point> artPoint(Point point, const Rect& base, double unit, double bob) const;

private:
    bool isReduced() const { return reducedMotion && reducedMotion(); }
    void changed() {
        if (onChange) onChange();
    }

    Scheduler& scheduler_;
    int squash_ = 0;
    int lift_ = 0;
    Scheduled squashEnd_;
    Scheduled settle_;
};

} // namespace quillabode
