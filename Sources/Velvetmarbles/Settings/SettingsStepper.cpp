/*
 * Two auto-repeating arrows step a value that the widget holds itself. The owner supplies range,
 * step and value through update; a click goes through move, which stores the result and reports
 * it. Since update reports nothing, the owner can call it from inside changed without a loop.
 */
#include "Settings/SettingsStepper.hpp"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

QToolButton* arrow(Qt::ArrowType type) {
    auto* button = new QToolButton();
    button->setArrowType(type);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(400);
    button->setAutoRepeatInterval(80);
    button->setFixedSize(20, 14);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

} // namespace

SettingsStepper::SettingsStepper(QWidget* parent)
    : QWidget(parent), up_(arrow(Qt::UpArrow)), down_(arrow(Qt::DownArrow)) {
    setFixedSize(20, 28);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, [this] { move(1); });
    connect(down_, &QToolButton::clicked, this, [this] { move(-1); });
}

// Hides QWidget::update(), so a repaint must name the base class.
void SettingsStepper::update(double minimum, double maximum, double step, double value) {
    minimum_ = minimum;
    // std::clamp needs ordered bounds, so a maximum below the minimum collapses the range to the
    // minimum.
    maximum_ = std::max(minimum, maximum);
    step_ = step;
    // Like any stepper, it holds its value inside its range.
    value_ = std::isfinite(value) ? std::clamp(value, minimum_, maximum_) : minimum_;
}

void SettingsStepper::move(double direction) {
    const double next = std::clamp(value_ + direction * step_, minimum_, maximum_);
    // With range 0 to 10, step 4 and value 8, one click up reports 10 and the next reports
    // nothing.
    if (next == value_) return;
    value_ = next;
    if (changed) changed(value_);
}

} // namespace quillabode
