#pragma once

#include "Characters/BubblePlacement.hpp"
#include "Foundation/Geometry.hpp"
#include "Menus/MenuModel.hpp"
#include "Orlek/Pose.hpp"
#include "Orlek/WordRules.hpp"

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillabode::orlek {

class Config;

/// A screen in global points (origin at the bottom left, y up).
struct ScreenArea {
    Rect frame;
    /// Without panels and docks.
    Rect visible;
};

/// The visible frame that bounds the box and the badge: the first screen whose frame meets the sprite's, else
/// the main screen's; none without screens.
std::optional<Rect> placementArea(const Rect& sprite, const std::vector<ScreenArea>& screens,
                                  const std::optional<Rect>& mainVisible);

/// The sprite frame moved inside the visible frame; a frame larger than it keeps to its left and bottom edges.
Rect clampedFrame(const Rect& frame, const Rect& visible);

/// The stored sprite frame ("x", "y", "h").
struct StoredFrame {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> h;
};
/// The tallest sprite window the art grid allows: the largest visible height over the visible fraction, and
/// the 16-point margins.
double largestSpriteHeight(double visibleFraction);
/// The sprite frame at start: the stored one where it lies on a screen, else 60 points from the right and 20
/// above the bottom of the main screen's visible frame. A stored height below 120 reads as 300, and one above
/// the grid's limit as that limit, so a damaged value cannot open a window larger than the art allows.
Rect restoredFrame(const StoredFrame& stored, const std::optional<Rect>& mainVisible,
                   const std::vector<Rect>& visibleFrames, double aspect, double visibleFraction);

/// The box beside the art (its attachment rectangle on screen), its pointer 44 points below its top edge,
/// aimed at the face line 0.78 up the sprite window.
BubblePlacement boxPlacement(const Rect& attachment, const Rect& sprite, const Rect& visible, Size box,
                             const std::vector<Rect>& obstacles);

/// The badge under the sprite window, overlapping it by 2 points (on its top edge when there is no room
/// below), moved clear of the obstacles; none when it would still cover one of them.
std::optional<Rect> badgeFrame(const Rect& sprite, const Rect& visible, Size pill, const std::vector<Rect>& obstacles);

/// Blinking and the speech bob, one step per animation tick (0.12 s).
class Animation {
public:
    static constexpr double tickSeconds = 0.12;

    /// The first blink may come 3 seconds after `now`.
    Animation(double now, std::uint32_t seed);

    struct Step {
        /// The new pose, when it changes.
        std::optional<Pose> pose;
        /// The new bob, when it changes.
        std::optional<double> bob;
    };
    /// `artPixel` is one art pixel in view points; `bob` the bob now shown.
    Step tick(double now, Pose pose, double bob, bool reduceMotion, bool speaking, double artPixel);

    double nextBlink() const { return nextBlink_; }
    /// A closed conversation: no blink is half done, and the next comes 2.5 to 5.5 seconds after `now`.
    void restartBlink(double now);

private:
    std::mt19937 random_;
    double nextBlink_;
    bool secondBlinkPending_ = false;
    bool blinkFinishing_ = false;
    int bobPhase_ = 0;
};

/// The intern's own items of the right-click menu: the account, the brain's model and effort, the way back
/// to the normal brain, and muting. Every item acts on the intern's facade (its action names the choice).
std::vector<MenuItem> contextMenuItems(const Config& config, bool mutedForTesting);

/// "extra high" for "xhigh", else the effort itself.
std::string effortLabel(const std::string& effort);

/// The shown and spoken lines that announce a power-up after a snack.
std::pair<std::string, std::string> powerLines(Snack snack, const std::string& model, const std::string& effort);

} // namespace quillabode::orlek
