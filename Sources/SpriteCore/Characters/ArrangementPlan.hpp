#pragma once

#include "Characters/ArrangeLayout.hpp"
#include "Foundation/Geometry.hpp"

#include <string>
#include <vector>

namespace quillabode {

/// One arrangement of the on-screen characters along an edge, computed once before it is animated: every
/// frame only interpolates between the stored start and target values.
struct ArrangementPlan {
    /// How long the characters take to reach their places.
    static constexpr double duration = 0.28;
    /// One animation frame.
    static constexpr double frameInterval = 1.0 / 60;

    /// Which steps an arrangement takes, from its two flags and whether a compact height is stored.
    struct Mode {
        /// Forget the compact height and every arrangement height first.
        bool clear = false;
        /// One common compact height, else heights fitted to the edge.
        bool compact = false;

        static Mode choose(bool enableCompact, bool disableCompact, bool compactStored);
        bool operator==(const Mode&) const = default;
    };

    struct Character {
        std::string id;
        double startHeight = 0;
        double targetHeight = 0;
        Rect startFrame;
        Rect targetFrame;

        /// The height and the panel origin at eased progress p (0 at the start, 1 at the target).
        double height(double progress) const { return startHeight + (targetHeight - startHeight) * progress; }
        Point origin(double progress) const {
            return {startFrame.minX() + (targetFrame.minX() - startFrame.minX()) * progress,
                    startFrame.minY() + (targetFrame.minY() - startFrame.minY()) * progress};
        }

        bool operator==(const Character&) const = default;
    };

    ArrangeLayout::Edge edge = ArrangeLayout::Edge::right;
    /// The visible frame of the screen the characters line up on.
    Rect visible;
    /// In on-screen order.
    std::vector<Character> characters;

    bool operator==(const ArrangementPlan&) const = default;
};

} // namespace quillabode
