#pragma once

#include <optional>

namespace quillabode {

/// A live size edit from the size slider: a burst of slider values is applied at most once per animation frame,
/// and the last value is committed when the edit ends.
struct DesktopSizePreview {
    bool isEditing = false;
    /// The latest requested height not yet applied (already legal).
    std::optional<double> pendingHeight;
    /// The height the desktop shows during the edit.
    std::optional<double> displayedHeight;
    /// The height at which the edit was let go.
    std::optional<double> releaseHeight;

    void begin() { isEditing = true; }
    /// Only while editing; a later request replaces one not taken yet. Returns whether it was accepted.
    bool request(double height);
    std::optional<double> takePending();
    void display(double height) { displayedHeight = height; }
    void end() { isEditing = false; }
    void settle(double height);
    /// Back to idle. Returns the height to commit: the release height, else the pending one, else the displayed one.
    std::optional<double> finish();

    bool operator==(const DesktopSizePreview&) const = default;
};

} // namespace quillabode
