#pragma once

#include "Settings/Observable.hpp"

#include "Settings/SettingsSlider.hpp"

#include <functional>

namespace quillabode {

/// The characters' size, 140 to 600 points, as a horizontal slider that reports continuously and
/// tells when a press on it begins and ends: true, any number of values, false. While the user
/// drags, the model's changes of the value do not move the knob.
class SettingsSizeSlider : public SettingsSlider {
    Q_OBJECT
public:
    static constexpr double smallest = 140;
    static constexpr double largest = 600;

    SettingsSizeSlider(Binding<double> value, std::function<void(bool)> onEditingChanged, QWidget* parent = nullptr);

    /// The handler of the form's latest evaluation is the one told.
    void setOnEditingChanged(std::function<void(bool)> handler) { onEditingChanged_ = std::move(handler); }
    bool isTracking() const { return tracking_; }
    /// The knob follows the bound value, except during a drag.
    void refresh();
    /// The value the knob stands for.
    double doubleValue() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void editing(bool began);

    Binding<double> value_;
    std::function<void(bool)> onEditingChanged_;
    bool tracking_ = false;
    Subscription subscription_;
};

} // namespace quillabode
