#pragma once

#include "Breathing/BreathingPhase.hpp"
#include "Characters/AccessibleArt.hpp"
#include "Foundation/Geometry.hpp"
#include "Platform/QtPanelWindow.hpp"

#include <QImage>
#include <QWidget>

#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

/// The large count numerals: for each of 1, 2 and 3 a sharp image and twelve increasingly blurred ones,
/// 100 × 100 points at 2 device pixels per point. Nothing is drawn at start-up: the sharp images are drawn
/// at the first request, the blurs (seconds in a sanitized build) on a thread of their own, and until they
/// are done a digit's frames are its sharp image alone, so the count never holds up the event loop.
/// Called from the GUI thread only.
class VidaNumeralFrames {
public:
    static constexpr int frameCount = 13;
    static const VidaNumeralFrames& shared();
    /// Starts drawing every digit's frames, once; returns at once.
    void prepare() const;
    bool preparing() const { return !sharp_.empty(); }
    /// A digit's frames as far as they are drawn (all of them, or the sharp one while the blurs are being
    /// drawn); empty for a digit it does not hold. Starts drawing them.
    const std::vector<QImage>& frames(int digit) const;
    /// A digit's frames once all are drawn; waits for them.
    const std::vector<QImage>& allFrames(int digit) const;

private:
    VidaNumeralFrames() = default;
    static QImage drawSharp(int digit);
    static std::map<int, std::vector<QImage>> drawAll(std::map<int, QImage> sharp);
    void collect(bool wait) const;

    mutable std::map<int, std::vector<QImage>> sharp_;
    mutable std::future<std::map<int, std::vector<QImage>>> blurring_;
    mutable std::map<int, std::vector<QImage>> images_;
};

/// The bubble beside Vida's mouth: the phase's words, the last three seconds counted down in a large
/// numeral, and, while her voice is off, a hint that opens the settings. Geometry in view points, y up.
class VidaBreathCueView : public QWidget, public AccessibleArt {
public:
    explicit VidaBreathCueView(QWidget* parent = nullptr);

    bool pointerOnLeft() const { return pointerOnLeft_; }
    void setPointerOnLeft(bool onLeft);
    double pointerY() const { return pointerY_; }
    void setPointerY(double y);
    bool showsMutedHint() const { return showsMutedHint_; }
    void setShowsMutedHint(bool shows);
    std::function<void()> onSettings;

    const std::string& phrase() const { return phrase_; }
    const std::optional<int>& digit() const { return digit_; }
    double beat() const { return beat_; }
    double entrance() const { return entrance_; }
    bool reduced() const { return reduced_; }
    /// What an assistive technology reads: the phrase, and the count while one shows.
    QString accessibilityValue() const override { return accessibilityValue_; }
    /// A button that opens the settings while the muted hint shows, else static text.
    bool isAccessibilityButton() const override { return showsMutedHint_; }
    QString accessibilityHelp() const override;
    QAccessible::Role pictureRole() const override { return QAccessible::StaticText; }

    /// The phase's words and count for the progress (0 … 1) through a phase of `duration` seconds.
    void update(BreathingPhase phase, double duration, double progress, bool reducedMotion);
    /// An ending phrase, shown at once, without a count.
    void finish(const std::string& phrase, bool reducedMotion);

    Rect bodyRect() const;
    Rect hintRect() const;
    Rect phraseRect() const;
    /// Where the tail's tip is drawn.
    double tailY() const;
    /// Whether a point (view points, y up) is on the hint while it shows.
    bool hitsHint(Point point) const;
    bool accessibilityPerformPress() override;

    /// How many redraws were asked for; for checks of the redraw cost.
    int redrawRequests() const { return redrawRequests_; }
    void draw(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    /// A pointing hand over the hint while it shows, else the arrow.
    void updateCursor(Point point);
    void redraw();
    void announce();

    bool pointerOnLeft_ = false;
    double pointerY_ = 127;
    bool showsMutedHint_ = false;
    std::string phrase_ = "Breathe in";
    std::optional<int> digit_;
    double beat_ = 0;
    bool reduced_ = false;
    double entrance_ = 1;
    QString accessibilityValue_;
    int redrawRequests_ = 0;
};

/// The borderless, click-through panel that carries the cue; it never takes the keyboard.
class VidaBreathCuePanel final : public QtPanelWindow {
public:
    static constexpr double width = 214;
    static constexpr double height = 158;

    VidaBreathCuePanel();
    VidaBreathCueView& cue() { return *cue_; }
    const VidaBreathCueView& cue() const { return *cue_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VidaBreathCueView* cue_;
};

} // namespace quillabode
