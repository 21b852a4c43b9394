#pragma once

#include "Characters/DialoguePalette.hpp"

#include <QWidget>

namespace quillabode {

/// The speech bubble drawn behind a panel's content: a rounded body with an ink border, an accent ring and a
/// paper face, and a pointer on one side towards the character.
class TutorialFrame : public QWidget {
public:
    explicit TutorialFrame(QWidget* parent = nullptr);

    bool pointerOnLeft = false;
    /// Height of the pointer's tip above the bottom edge.
    double pointerY = 64;
    DialoguePalette palette = DialoguePalette::zozed;

    /// Room the body leaves for the pointer left and right, and above and below.
    static constexpr double sideMargin = 14;
    static constexpr double endMargin = 4;

    /// The pointer tip's height above the bottom edge in a frame `height` points tall: at least 24 points from
    /// either end, the lower limit winning in a frame shorter than 48 points.
    static double tipHeight(double pointerY, double height);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillabode
