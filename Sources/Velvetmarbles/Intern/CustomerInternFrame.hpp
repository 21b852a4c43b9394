#pragma once

#include "Characters/DialoguePalette.hpp"
#include "Foundation/Geometry.hpp"

#include <QWidget>

class QPainter;

namespace quillabode {

/// The calendar assistant's speech bubble: a stepped ink, accent and paper body with a pixel pointer on one
/// side aimed at the character's face. Everything else stays transparent.
class CustomerInternFrame final : public QWidget {
public:
    explicit CustomerInternFrame(QWidget* parent = nullptr);

    bool pointerOnLeft() const { return pointerOnLeft_; }
    /// Height of the pointer above the bottom edge, before it is kept 24 points inside the bubble.
    double pointerY() const { return pointerY_; }
    /// Takes the placement's side and height and redraws.
    void setPointer(bool onLeft, double y);

    /// Where the content goes, in the widget's own y-down coordinates.
    QRect bodyRect() const;
    /// Draws the bubble at the widget's size, on any paint device (the panel's input shape is drawn this way).
    void paint(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool pointerOnLeft_ = false;
    double pointerY_ = 64;
    DialoguePalette palette_ = DialoguePalette::intern;
};

} // namespace quillabode
