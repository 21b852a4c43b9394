#pragma once

namespace quillabode {

/// The short eased animation between two desktop heights.
struct DesktopSizeTransition {
    static constexpr double duration = 0.16;

    double from = 0;
    double to = 0;

    /// Ease-out quartic: `from` at the start (and before it), `to` from `duration` on.
    double height(double elapsed) const;

    bool operator==(const DesktopSizeTransition&) const = default;
};

} // namespace quillabode
