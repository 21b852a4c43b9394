/*
 * Works out where the sprite, its speech box and its badge stand on screen, when it blinks and
 * bobs, and what its menu and power-up lines say. The placement functions are pure arithmetic in
 * screen points with y up: placementArea picks the visible frame that the box and the badge are
 * then kept to. Animation holds only timers and flags; the caller keeps the shown pose and bob,
 * passes them into each tick and applies what comes back. The menu and the lines turn settings
 * into text and action names and change nothing themselves.
 */
#include "Orlek/DesktopRules.hpp"

#include "Characters/ArtPixelGrid.hpp"
#include "Orlek/Config.hpp"
#include "Orlek/Texts.hpp"

#include <algorithm>
#include <cmath>

namespace quillabode::orlek {

namespace {

constexpr double defaultHeight = 300;
constexpr double smallestHeight = 120;
constexpr double margin = 16;
constexpr double largestVisibleHeight = 600;

Rect bottomRight(const Rect& visible, double width, double height) {
    return Rect(visible.maxX() - width - 60, visible.minY() + 20, width, height);
}

} // namespace

std::optional<Rect> placementArea(const Rect& sprite, const std::vector<ScreenArea>& screens,
                                  const std::optional<Rect>& mainVisible) {
    // Matches on the full frame but returns the visible one, so a sprite lying wholly under a dock
    // still finds its screen. For a sprite across two screens the earlier one in the list wins.
    for (const auto& screen : screens)
        if (screen.frame.intersects(sprite)) return screen.visible;
    return mainVisible;
}

Rect clampedFrame(const Rect& f, const Rect& v) {
    // The outer max decides when the frame does not fit: 1200 wide in a visible frame from 0 to
    // 1000 gives an upper bound of -200, which max lifts back to 0. Swapping min and max would
    // favour the right edge instead.
    const double x = std::max(v.minX(), std::min(f.minX(), v.maxX() - f.width()));
    const double y = std::max(v.minY(), std::min(f.minY(), v.maxY() - f.height()));
    return Rect(x, y, f.width(), f.height());
}

double largestSpriteHeight(double visibleFraction) {
    // With a sanitized fraction of 0.5 the limit is 600 / 0.5 + 32 = 1232.
    return largestVisibleHeight / ArtPixelGrid::sanitizedFraction(visibleFraction) + 2 * margin;
}

Rect restoredFrame(const StoredFrame& stored, const std::optional<Rect>& mainVisible,
                   const std::vector<Rect>& visibleFrames, double aspect, double visibleFraction) {
    const Rect v = mainVisible.value_or(Rect(0, 0, 1440, 900));
    double h = stored.h.value_or(0);
    // A missing height reads as 0 and so takes the default too. The finite test is needed because
    // NaN < 120 is false and would slip through.
    if (!std::isfinite(h) || h < smallestHeight) h = defaultHeight;
    // The cap comes after the default, so it bounds the 300 as well, and before the width, which
    // is derived from the final height.
    h = std::min(h, largestSpriteHeight(visibleFraction));
    const double width = h * aspect;
    Rect frame = bottomRight(v, width, h);
    // The stored x decides whether the stored position is used: a y alone is ignored, while an x
    // alone stands with y 0.
    if (stored.x && std::isfinite(*stored.x)) {
        const double y = stored.y && std::isfinite(*stored.y) ? *stored.y : 0;
        frame = Rect(*stored.x, y, width, h);
    }
    // Any overlap with a screen is enough, so a sprite left partly off the edge returns just
    // there. With no visible frames nothing matches and the corner position is used.
    const bool onScreen = std::any_of(visibleFrames.begin(), visibleFrames.end(),
                                      [&](const Rect& visible) { return visible.intersects(frame); });
    if (!onScreen) frame = bottomRight(v, width, h);
    return frame;
}

BubblePlacement boxPlacement(const Rect& attachment, const Rect& sprite, const Rect& visible, Size box,
                             const std::vector<Rect>& obstacles) {
    const double faceY = sprite.minY() + 0.78 * sprite.height();
    // The pointer height counts from the box's bottom edge, so 44 below the top of a box 200 high
    // is 156.
    return BubblePlacement::resolve(attachment, faceY, visible, box, box.height - 44, 470, 8, obstacles);
}

std::optional<Rect> badgeFrame(const Rect& f, const Rect& v, Size pill, const std::vector<Rect>& obstacles) {
    // For a sprite bottom at 100 and a pill 20 high, y is 82 and the pill's top reaches 102. If
    // the visible frame starts at 90, the badge moves to the sprite's top edge instead,
    // overlapping it by 4.
    double y = f.minY() - pill.height + 2;
    if (y < v.minY()) y = f.maxY() - 4;
    Rect frame(f.midX() - pill.width / 2, y, pill.width, pill.height);
    if (!obstacles.empty()) {
        // The sprite itself is kept clear of too, but only the others can make the badge hide.
        std::vector<Rect> avoid = obstacles;
        avoid.push_back(f);
        frame = BubblePlacement::clearFrame(frame, v, avoid, 8);
    }
    // Tests again because the moved frame may still meet an obstacle.
    for (const Rect& obstacle : obstacles)
        if (frame.intersects(obstacle)) return std::nullopt;
    return frame;
}

Animation::Animation(double now, std::uint32_t seed) : random_(seed), nextBlink_(now + 3) {}

Animation::Step Animation::tick(double now, Pose pose, double bob, bool reduceMotion, bool speaking, double artPixel) {
    Step step;
    // A blink lasts one tick: the tick that finds the eyes closed opens them and sets the time of
    // the next blink.
    if (pose == Pose::idleBlink) {
        step.pose = Pose::idle;
        if (!reduceMotion && secondBlinkPending_) {
            // The 0.1 seconds are shorter than a tick, so the second blink starts on the next one.
            // Closed at 0, open at 0.12 with the next due at 0.22, closed again at 0.24, open at
            // 0.36.
            nextBlink_ = now + 0.1;
            secondBlinkPending_ = false;
            blinkFinishing_ = true;
        } else {
            nextBlink_ = now + std::uniform_real_distribution<double>(2.5, 5.5)(random_);
            blinkFinishing_ = false;
        }
    } else if (pose == Pose::idle) {
        if (!reduceMotion && now > nextBlink_) {
            step.pose = Pose::idleBlink;
            // One blink in six is doubled. The second of a pair never draws, or blinks could chain
            // into threes.
            secondBlinkPending_ = blinkFinishing_ ? false : std::uniform_int_distribution<int>(0, 5)(random_) == 0;
        }
    } else {
        // Another pose drops a half-done pair but leaves the blink time alone, so a blink that
        // fell due meanwhile comes on the first idle tick.
        secondBlinkPending_ = false;
        blinkFinishing_ = false;
    }
    double newBob = 0;
    if (!reduceMotion && speaking) {
        // The phase advances only during speech: three ticks down, three ticks up by one art
        // pixel, 0.72 seconds a round. Silence or reduced motion brings the bob back to 0.
        ++bobPhase_;
        newBob = bobPhase_ % 6 < 3 ? 0 : artPixel;
    }
    if (newBob != bob) step.bob = newBob;
    return step;
}

void Animation::restartBlink(double now) {
    secondBlinkPending_ = false;
    blinkFinishing_ = false;
    nextBlink_ = now + std::uniform_real_distribution<double>(2.5, 5.5)(random_);
}

std::string effortLabel(const std::string& effort) { return effort == "xhigh" ? "extra high" : effort; }

std::vector<MenuItem> contextMenuItems(const Config& config, bool mutedForTesting) {
    auto own = [](std::string title, std::string action, bool checked) {
        MenuItem item = MenuItem::command(std::move(title), std::move(action));
        item.ownTarget = true;
        item.checked = checked;
        return item;
    };
    // Without a stored account the work calendar is ticked.
    const auto account = config.storedAccount().value_or("work");
    const std::string model = config.model();
    const std::string effort = config.effort();
    std::vector<MenuItem> items;
    items.push_back(own("Work calendar", "useWork", account == "work"));
    items.push_back(own("Personal calendar", "usePersonal", account == "personal"));
    items.push_back(MenuItem::makeSeparator());
    std::vector<MenuItem> brain;
    // The tick compares the raw names, and the same raw name follows the colon in the action; only
    // the title is prettified.
    for (const auto& each : brainModels())
        brain.push_back(own(capitalized(each), "pickModel:" + each, each == model));
    brain.push_back(MenuItem::makeSeparator());
    for (const auto& each : brainEfforts())
        brain.push_back(own("Effort: " + effortLabel(each), "pickEffort:" + each, each == effort));
    const std::string title = "Brain: " + capitalized(model) + ", " + effortLabel(effort);
    items.push_back(MenuItem::parent(title, title, std::move(brain)));
    if (config.poweredUp())
        items.push_back(own("Back to normal (" + capitalized(config.normalModel()) + ", low)", "normalBrain", false));
    items.push_back(MenuItem::makeSeparator());
    // Either source of muting ticks the item.
    items.push_back(own("Mute voice", "toggleMute", mutedForTesting || config.muted()));
    return items;
}

std::pair<std::string, std::string> powerLines(Snack snack, const std::string& model, const std::string& effort) {
    if (snack == Snack::almonds) {
        if (model == "sonnet")
            return {"Sonnet brain online.\nOkay, I can think now.",
                    "Sonnet brain online. Okay, I can actually think now."};
        if (model == "opus")
            return {"OPUS unlocked.\nBig brain. Bit slower though.", "Opus unlocked. Big brain. Bit slower though."};
        // The shown line capitalizes the model's name, the spoken one passes it as stored.
        return {"Now on " + capitalized(model) + ".", "Now on " + model + "."};
    }
    if (effort == "medium")
        return {"Effort: MEDIUM.\nI'll actually read things now.", "Effort medium. I'll actually read things now."};
    if (effort == "high")
        return {"Effort: HIGH.\nTrying properly. Give me a sec\nlonger per answer.",
                "Effort high. Trying properly now, answers take a bit longer."};
    if (effort == "xhigh")
        return {"Effort: EXTRA HIGH.\nI can see through time.", "Extra high effort. I can see through time."};
    // Every effort not matched above ends here, so a new level needs its own case before this
    // line.
    return {"Effort: MAX.\nFull Popeye. Answers will\ntake a while.",
            "Max effort. Full Popeye. Answers will take a while."};
}

} // namespace quillabode::orlek
