/*
 * Holds the state of one size edit: request stores a height, takePending hands it over once, and
 * end or settle closes the edit to further requests until finish picks the height to commit.
 */
#include "Characters/DesktopSizePreview.hpp"

#include "Characters/DesktopSize.hpp"

namespace quillabode {

bool DesktopSizePreview::request(double height) {
    if (isEditing) pendingHeight = DesktopSize::normalized(height);
    return isEditing;
}

std::optional<double> DesktopSizePreview::takePending() {
    std::optional<double> taken = pendingHeight;
    pendingHeight.reset();
    return taken;
}

void DesktopSizePreview::settle(double height) {
    releaseHeight = height;
    isEditing = false;
}

std::optional<double> DesktopSizePreview::finish() {
    const std::optional<double> commit = releaseHeight   ? releaseHeight
                                         : pendingHeight ? pendingHeight
                                                         : displayedHeight;
    *this = DesktopSizePreview();
    // Clears all three heights, so the commit value has to be chosen first.
    return commit;
}

} // namespace quillabode
