/*
 * Finds a spot for a panel beside a character's art. BubblePlacement::resolve picks a side, clamps
 * the panel to the screen margin and, given rectangles to avoid, lets clearFrame look for the
 * nearest free position. PanelBeside keeps art and face relative to the character's window, shifts
 * them to screen coordinates and calls resolve; placeBest repeats this with fewer obstacles until
 * a result can be presented. minY is the bottom edge throughout.
 */
#include "Characters/BubblePlacement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quillabode {

namespace {

constexpr double margin = BubblePlacement::screenMargin;

// Edges may touch.
bool containsRect(const Rect& outer, const Rect& inner) {
    // The comparisons include equality because clearFrame tries positions flush with the margin,
    // which strict ones would reject.
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

bool clearOf(const Rect& frame, std::span<const Rect> obstacles) {
    return std::none_of(obstacles.begin(), obstacles.end(), [&](const Rect& o) { return frame.intersects(o); });
}

} // namespace

double BubblePlacement::bottomFor(double faceY, const Rect& visible, Size size, double pointerOffset) {
    // The lower bound is applied last, so a panel too tall for the screen rests on the bottom
    // margin and runs over the top.
    return std::max(visible.minY() + margin, std::min(faceY - pointerOffset, visible.maxY() - size.height - margin));
}

BubblePlacement BubblePlacement::resolve(const Rect& artwork, double faceY, const Rect& visible, Size size,
                                         double pointerOffset, double reserveWidth, double gap,
                                         std::span<const Rect> avoiding) {
    const double leftRoom = (artwork.minX() - visible.minX()) - margin - gap;
    const double needed = std::max(size.width, reserveWidth);
    bool left = true;
    if (!(needed <= leftRoom)) {
        const double rightRoom = (visible.maxX() - margin) - artwork.maxX() - gap;
        // When neither side has the needed width, the roomier one wins and a tie goes left:
        // needing 300 with 200 on the left and 250 on the right picks the right.
        left = rightRoom >= needed ? false : !(rightRoom > leftRoom);
    }

    double x = left ? artwork.minX() - size.width - gap : artwork.maxX() + gap;
    // On a narrow screen this clamp can push the panel back over the art.
    x = std::max(visible.minX() + margin, std::min(x, visible.maxX() - size.width - margin));
    double y = bottomFor(faceY, visible, size, pointerOffset);
    x = std::round(x);
    y = std::round(y);
    const Rect placed({x, y}, size);

    // An empty `avoiding` skips the overlap and margin checks and reports canPresent as true;
    // placeBest relies on this for its last attempt.
    if (avoiding.empty()) return {placed, !left, std::round(faceY - y), true};

    std::vector<Rect> obstacles;
    obstacles.reserve(avoiding.size() + 1);
    // The art counts as an obstacle too, or the search could move the panel onto the character.
    obstacles.push_back(artwork);
    obstacles.insert(obstacles.end(), avoiding.begin(), avoiding.end());

    BubblePlacement result;
    result.frame = clearFrame(placed, visible, obstacles, gap);
    // Read from the final centres, since the search may have moved the panel to the other side of
    // the art.
    result.pointerOnLeft = artwork.midX() <= result.frame.midX();
    // The lower bound wins for a panel shorter than twice the margin.
    result.pointerY = std::max(margin, std::min(std::round(faceY - result.frame.minY()), size.height - margin));
    // clearFrame hands back its input when nothing qualifies, so the result has to be tested
    // again.
    result.canPresent = containsRect(visible.insetBy(margin, margin), result.frame) && clearOf(result.frame, obstacles);
    return result;
}

Rect BubblePlacement::clearFrame(const Rect& frame, const Rect& visible, std::span<const Rect> obstacles, double gap) {
    const Rect area = visible.insetBy(margin, margin);
    const double w = frame.width();
    const double h = frame.height();

    // Each axis offers the current coordinate, both margin-flush ones and two per obstacle, and
    // every x is tried with every y. One obstacle gives 5 × 5 = 25 candidates, each checked
    // against all obstacles, so the work grows with the cube of their number.
    std::vector<double> xs{frame.minX(), area.minX(), area.maxX() - w};
    std::vector<double> ys{frame.minY(), area.minY(), area.maxY() - h};
    for (const Rect& o : obstacles) {
        xs.push_back(o.minX() - w - gap);
        xs.push_back(o.maxX() + gap);
        ys.push_back(o.minY() - h - gap);
        ys.push_back(o.maxY() + gap);
    }

    Rect best = frame;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const double x : xs) {
        for (const double y : ys) {
            const Rect candidate(x, y, w, h);
            if (!containsRect(area, candidate) || !clearOf(candidate, obstacles)) continue;
            const double dx = x - frame.minX();
            const double dy = y - frame.minY();
            // The squared distance orders candidates just as the real one would, without a square
            // root.
            const double distance = dx * dx + dy * dy;
            // Strictly smaller: on a tie the earlier candidate stays.
            if (distance < bestDistance) {
                best = candidate;
                bestDistance = distance;
            }
        }
    }
    return best;
}

std::optional<Rect> PanelBeside::visible() const {
    // The first screen in the list that the window meets wins, even if another holds more of the
    // window.
    for (const Rect& screen : screens)
        if (screen.intersects(frame)) return screen;
    return mainScreen;
}

BubblePlacement PanelBeside::place(const Rect& visible, Size size, double pointerOffset, double reserveWidth,
                                   double gap) const {
    // Only art and face are shifted; the obstacles must already be in screen coordinates.
    return BubblePlacement::resolve(art.offsetBy(frame.minX(), frame.minY()), frame.minY() + faceY, visible, size,
                                    pointerOffset, reserveWidth, gap, obstacles);
}

BubblePlacement PanelBeside::placeBest(const Rect& visible, Size size, double pointerOffset, double reserveWidth,
                                       double gap) const {
    const BubblePlacement clear = place(visible, size, pointerOffset, reserveWidth, gap);
    if (clear.canPresent) return clear;
    // Covering another panel beats not showing at all; covering the character comes last.
    PanelBeside artOnly = *this;
    // resolve adds the art by itself, but only a non-empty list makes it run its checks, so the
    // art is listed here.
    artOnly.obstacles = {art.offsetBy(frame.minX(), frame.minY())};
    const BubblePlacement besideArt = artOnly.place(visible, size, pointerOffset, reserveWidth, gap);
    if (besideArt.canPresent) return besideArt;
    artOnly.obstacles.clear();
    return artOnly.place(visible, size, pointerOffset, reserveWidth, gap);
}

} // namespace quillabode
