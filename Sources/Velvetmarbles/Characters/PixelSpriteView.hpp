#pragma once

namespace quillabode {

/// The focus light's view inside its panel.
class PixelSpriteView {
public:
    virtual ~PixelSpriteView() = default;
    virtual void setMirrored(bool mirrored) = 0;
    /// Whether the light may animate (it is on the desktop).
    virtual void setMotionEnabled(bool enabled) = 0;
    /// Starts or stops the light's animation timer to suit its state.
    virtual void updateLightTimer() = 0;
    /// Ends any press, pick-up or drop feedback and the light's transitions.
    virtual void resetFeedback() = 0;
};

} // namespace quillabode
