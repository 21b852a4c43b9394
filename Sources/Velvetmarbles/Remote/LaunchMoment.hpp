#pragma once

namespace quillabode {

/// The launch announcement panel.
class LaunchMoment {
public:
    virtual ~LaunchMoment() = default;
    virtual void stopConfetti() = 0;
    /// Takes the announcement off the screen.
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    /// Enables the bring-out button only when the character can come on the desktop.
    virtual void updateActions(bool canBring) { (void)canBring; }
};

} // namespace quillabode
