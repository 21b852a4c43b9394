#pragma once

#include "Foundation/Geometry.hpp"

#include <functional>
#include <memory>
#include <optional>

class QEvent;
class QImage;
class QMenu;
class QMouseEvent;
class QPainter;
class QPointF;
class QWidget;

namespace quillabode {

class PanelWindow;
class PixelCharacterFeedback;

/// The pointer rules of a character's art, the same for every character. A press beside the art is not taken,
/// so it reaches the windows below. A left press on the art squashes the figure; once the pointer has travelled
/// more than the drag threshold from it (|dx| + |dy|, points) the press is a drag, which lifts the figure and
/// moves the panel with the pointer on whole device pixels; the release drops the figure or, when the press
/// never became a drag, squashes it once more and is a click. A right press, the wheel and a pinch go to the
/// view's reactions. The view supplies its hit test and its reactions; screen places are global points, y up.
class SpritePointer {
public:
    static constexpr double standardDragThreshold = 4;

    /// Reads places in `view`; `feedback`, when given, shows the press, pick-up and drop on the figure.
    SpritePointer(QWidget& view, PixelCharacterFeedback* feedback, double dragThreshold = standardDragThreshold);
    SpritePointer(const SpritePointer&) = delete;
    SpritePointer& operator=(const SpritePointer&) = delete;

    /// Whether a point of the view (points, y up) is on the art.
    std::function<bool(Point)> hits;
    /// A press and release without a drag, or a press from an assistive technology.
    std::function<void()> onClick;
    /// Without a click the art is a picture: a left press on it is not taken.
    bool needsClick = false;
    /// A drag moves the panel and needs one at the press; off, a drag only reports its steps.
    bool movesPanel = true;
    /// A right press on the art, at Qt's global position; without it the press is not taken.
    std::function<void(const QPointF&)> onRightPress;
    /// Each step of a drag, with the pointer's travel since the last step; once more with none at the drop.
    std::function<void(Point)> onMoved;
    /// A wheel turn up (positive) or down: in pixels when precise (a trackpad), else in notches.
    std::function<void(double, bool)> onScroll;
    /// A pinch by this magnification.
    std::function<void(double)> onMagnify;

    /// The panel a drag moves; none while the view stands in no panel.
    void setWindow(PanelWindow* window) { window_ = window; }

    /// Where the left press went down; present exactly while a press lasts.
    std::optional<Point> dragOrigin;
    /// The panel's origin at the press.
    std::optional<Point> initialOrigin;
    /// The press has become a drag.
    bool dragging = false;
    /// Moves the origin a running drag started from (the panel moved under the drag).
    void shiftInitialOrigin(double dx, double dy);

    /// A left press on the art at a screen place; false when it is not taken.
    bool press(Point screen);
    void drag(Point screen);
    void release();
    /// The click without a press; false without a click.
    bool click();

    /// Takes the view's mouse, wheel and pinch events; false for any other event.
    bool handle(QEvent& event);

    /// Shows the menu `provide` gives, if any, at Qt's global place, and keeps it in `shown` until the next one.
    static void showMenu(const std::function<std::unique_ptr<QMenu>()>& provide, std::unique_ptr<QMenu>& shown,
                         const QPointF& at);

    /// What `draw` paints over the whole view at `scale` device pixels per point, on a transparent image: the
    /// shape in which the panel takes the mouse. A null image while the view has no size.
    static QImage drawnShape(const QWidget& view, double scale, const std::function<void(QPainter&)>& draw);

private:
    void mousePress(QMouseEvent& event);

    QWidget& view_;
    PixelCharacterFeedback* feedback_;
    double dragThreshold_;
    PanelWindow* window_ = nullptr;
    /// The pointer at the last drag step.
    std::optional<Point> last_;
};

} // namespace quillabode
