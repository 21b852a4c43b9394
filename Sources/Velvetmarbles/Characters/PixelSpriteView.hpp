#pragma once

#include "Characters/AccessibleArt.hpp"
#include "Characters/Companion.hpp"
#include "Characters/PixelCharacterFeedback.hpp"
#include "Characters/SpriteArtwork.hpp"
#include "Characters/SpritePointer.hpp"
#include "Characters/ZozedLight.hpp"
#include "Focus/FocusTimer.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Scheduler.hpp"
#include "Platform/AlphaMap.hpp"

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillabode {

class Clock;
class PanelWindow;
class ReduceMotion;

/// The focus light on the desktop: its pixel art drawn crisply with press, pick-up and drop feedback, the
/// lamp of the timer's state lit and animated (a blink when the light changes, a dip when a session
/// completes, a slow pulse while paused), the time left as seven-segment digits on its body. It tells
/// clicks from drags, moves its panel when dragged, turns the wheel and pinches into resize requests, takes
/// the mouse only over its art and describes itself for accessibility.
///
/// Geometry is in view points with the origin at the bottom left, y up, as the desktop's.
class PixelSpriteView : public QWidget, public AccessibleArt {
public:
    /// The art is loaded from `resources` (nullopt: there are none, the view draws nothing).
    PixelSpriteView(const Clock& clock, Scheduler& scheduler, ReduceMotion& systemReduceMotion,
                    std::optional<std::filesystem::path> resources, QWidget* parent = nullptr);
    ~PixelSpriteView() override;

    /// The panel the view moves when dragged and whose position places the art on device pixels; none
    /// while it stands in no panel.
    void setWindow(PanelWindow* window);
    PanelWindow* window() const { return window_; }

    // Properties.
    const Companion& companion() const { return companion_; }
    /// Another character reloads the artwork.
    void setCompanion(const Companion& companion);
    const SpriteArtwork& artwork() const { return *artwork_; }
    bool mirrored() const { return mirrored_; }
    void setMirrored(bool mirrored);
    TimerPhase phase() const { return phase_; }
    TimerStatus timerStatus() const { return timerStatus_; }
    const std::string& badge() const { return badge_; }
    void setBadge(const std::string& badge);
    const std::string& stateDescription() const { return stateDescription_; }
    void setStateDescription(const std::string& description);
    double renderingScale() const { return renderingScale_; }
    void setRenderingScale(double scale);
    bool continuousSize() const { return continuousSize_; }
    void setContinuousSize(bool continuous) { continuousSize_ = continuous; }
    bool reducedMotion() const { return reducedMotion_; }
    /// The application's own reduce-motion preference.
    void setReducedMotion(bool reduced);
    bool motionEnabled() const { return motionEnabled_; }
    /// True while the panel is shown: the light may animate.
    void setMotionEnabled(bool enabled);
    const std::optional<int>& tutorialLens() const { return tutorialLens_; }
    /// The light the tutorial forces: 0 red, 1 amber, 2 green.
    void setTutorialLens(std::optional<int> lens);
    const std::optional<Point>& initialOrigin() const { return pointer_.initialOrigin; }
    /// Moves the panel origin a running drag started from (a resize during the drag moved the panel).
    void shiftInitialOrigin(double dx, double dy) { pointer_.shiftInitialOrigin(dx, dy); }
    bool dragging() const { return pointer_.dragging; }

    // Callbacks.
    const std::function<void()>& onClick() const { return pointer_.onClick; }
    /// A click on the art; without it the view is a picture that cannot be pressed or dragged.
    void setOnClick(std::function<void()> onClick);
    /// The panel was dragged: during the drag and once more at its end.
    std::function<void()> onMoved;
    /// A scroll or pinch asked for a size change of this many points.
    std::function<void(double)> onResize;
    /// The opaque area may have changed: click-through must be rechecked.
    std::function<void()> onPointerRegionChanged;
    /// A right press on the art asks for the context menu at this place on the screen (global points, y up).
    std::function<void(Point)> onMenu;

    // Timer state and animation.
    void updateTimer(TimerPhase phase, TimerStatus status);
    void flashCompletion();
    /// Applies a change of either reduce-motion setting.
    void motionChanged();
    /// Runs the 30-frames-a-second light timer exactly while the light animates and motion is allowed.
    void updateLightTimer();
    /// Ends any press, pick-up or drop deformation at once.
    void resetFeedback();
    const PixelCharacterFeedback& feedback() const { return feedback_; }

    /// The lit lamp: the tutorial's when it forces one, else the timer state's.
    ZozedLight::Lamp light() const;
    /// The lamp's opacity now.
    double lightStrength() const;
    bool motionAllowed() const;
    bool lightTimerRunning() const { return lightTimer_.isActive(); }
    const std::optional<Date>& transitionStarted() const { return transitionStarted_; }
    const std::optional<Date>& completionStarted() const { return completionStarted_; }

    /// The view's bounds in points.
    Rect bounds() const { return Rect(0, 0, width(), height()); }
    /// Where the whole canvas is drawn: fitted into the bounds less a 16-point border, on device pixels.
    Rect artRect() const;
    /// Points per art pixel.
    double unit() const;
    /// Whether a point (view points, y up) is over the art, with 2 points of horizontal tolerance.
    bool containsArt(Point point) const;

    /// Draws the view into a painter whose coordinates are this view's (y down, points).
    void draw(QPainter& painter) const;
    /// Where the view takes the mouse at `scale` device pixels per point: the drawing's opaque pixels, widened
    /// sideways by the hit test's tolerance; rows from the top.
    std::shared_ptr<const AlphaMap> inputMap(double scale) const;
    /// Gives the panel the input shape of the drawing as it stands, so presses beside the art reach the
    /// windows below; costs nothing while the drawing's shape is unchanged.
    void updateInputRegion();

    /// What an assistive technology reads.
    QString accessibilityLabel() const override;
    QString accessibilityHelp() const override;
    /// The state for the focus light; empty for any other character.
    QString accessibilityValue() const override;
    bool isAccessibilityButton() const override { return static_cast<bool>(pointer_.onClick); }
    /// A press from an assistive technology: a click; false without one.
    bool accessibilityPerformPress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool isFocusLight() const;
    bool systemReduced() const;
    void redraw();
    void updateAccessibility();
    void loadArtwork();
    void lightTick();
    /// A y-up rectangle in the widget's y-down points.
    QRectF toWidget(const Rect& rect) const;
    void drawBody(QPainter& painter, const Rect& figure, const std::optional<Rect>& clip) const;

    const Clock& clock_;
    Scheduler& scheduler_;
    ReduceMotion& systemReduceMotion_;
    std::optional<std::filesystem::path> resources_;
    PanelWindow* window_ = nullptr;

    // Fields of the view's state, in the order the focus light's drawing uses them.
    Companion companion_;
    std::unique_ptr<SpriteArtwork> artwork_;
    QImage image_;
    /// The light's outline at its eight offsets, one art pixel larger than the canvas on every side.
    QImage outlineRing_;
    bool mirrored_ = false;
    TimerPhase phase_ = TimerPhase::focus;
    TimerStatus timerStatus_ = TimerStatus::idle;
    std::string badge_ = "25:00";
    std::string stateDescription_ = "Ready for focus, 25:00 remaining";
    double renderingScale_ = 2;
    bool continuousSize_ = false;
    bool reducedMotion_ = false;
    bool motionEnabled_ = false;
    PixelCharacterFeedback feedback_;
    Scheduled lightTimer_;
    std::optional<Date> transitionStarted_;
    std::optional<Date> completionStarted_;
    Date pauseStarted_;
    std::size_t motionObserver_ = 0;
    std::optional<int> tutorialLens_;
    /// What the panel's input shape was last made from.
    struct InputShapeKey {
        Rect art;
        Size size;
        int squash = 0;
        int lift = 0;
        bool mirrored = false;
        double scale = 0;
        std::string companion;
        bool operator==(const InputShapeKey&) const = default;
    };
    std::optional<InputShapeKey> inputShapeKey_;
    SpritePointer pointer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillabode
