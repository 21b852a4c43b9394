#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

namespace quillabode {

/// Up and down arrows that move a value by a step within a range, without wrapping, repeating while
/// an arrow is held. Each move reports the new value; the owner writes it and shows it again.
class SettingsStepper : public QWidget {
    Q_OBJECT
public:
    explicit SettingsStepper(QWidget* parent = nullptr);

    /// The range, the step and the value shown; run on every update of the owning row.
    void update(double minimum, double maximum, double step, double value);

    double value() const { return value_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

    /// The value after each click of an arrow.
    std::function<void(double)> changed;

private:
    void move(double direction);

    QToolButton* up_;
    QToolButton* down_;
    double minimum_ = 0;
    double maximum_ = 100;
    double step_ = 1;
    double value_ = 0;
};

} // namespace quillabode
