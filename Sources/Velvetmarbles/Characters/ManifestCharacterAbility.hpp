#pragma once

#include <optional>
#include <string>
#include <vector>

class QPainter;
class QRectF;

namespace quillabode {

class PanelWindow;

/// What a pack character does beyond its pose, blink and focus timer. The character's controller holds its
/// ability strongly; the ability was made with the controller and keeps it only weakly. Every member is used
/// on the main thread.
class ManifestCharacterAbility {
public:
    static constexpr double standardBlinkInterval = 4.6;
    static constexpr double standardBlinkDuration = 0.14;

    virtual ~ManifestCharacterAbility() = default;

    /// The windows it shows beside its character; the application treats them as part of the character.
    virtual std::vector<PanelWindow*> attachmentWindows() const { return {}; }
    /// The accessibility value of the character's view.
    virtual std::string accessibilityValue() const = 0;
    /// The pose it wants shown; none leaves the controller's own choice.
    virtual std::optional<std::string> artworkPose() const { return std::nullopt; }
    /// The state line of a character without the timer; none falls back to the manifest's role.
    virtual std::optional<std::string> statusOverride() const { return std::nullopt; }
    /// Seconds from scheduling a blink to showing it; read at every blink.
    virtual double blinkInterval() const { return standardBlinkInterval; }
    /// Seconds the "blink" pose stays.
    virtual double blinkDuration() const { return standardBlinkDuration; }
    /// The character has just come on the desktop.
    virtual void activate() = 0;
    /// The character is leaving the desktop.
    virtual void deactivate() = 0;
    /// The system is about to sleep (also while off screen).
    virtual void pause() = 0;
    /// The system woke up while the character is shown.
    virtual void resumeMonitoring() { activate(); }
    /// The system's Reduce Motion setting changed.
    virtual void motionChanged() {}
    /// Draws over the art: `rect` is where the whole canvas is drawn as the press feedback deformed it, in the
    /// view's coordinates (y down, as the painter's), `unit` the points per art pixel.
    virtual void draw(QPainter& painter, const QRectF& rect, double unit) {
        (void)painter;
        (void)rect;
        (void)unit;
    }
};

} // namespace quillabode
