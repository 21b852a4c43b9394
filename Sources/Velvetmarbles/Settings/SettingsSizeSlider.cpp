#include "Settings/SettingsSizeSlider.hpp"

#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

// The slider counts in hundredths of a point, so values pass through practically unrounded.
constexpr double scale = 100;

} // namespace

SettingsSizeSlider::SettingsSizeSlider(Binding<double> value, std::function<void(bool)> onEditingChanged,
                                       QWidget* parent)
    : SettingsSlider(parent), value_(std::move(value)), onEditingChanged_(std::move(onEditingChanged)) {
    setRange(static_cast<int>(smallest * scale), static_cast<int>(largest * scale));
    setSingleStep(static_cast<int>(scale));
    setPageStep(static_cast<int>(20 * scale));
    setTickPosition(QSlider::NoTicks);
    setTracking(true);
    setAccessibleName(QStringLiteral("Sprite size"));
    connect(this, &QSlider::valueChanged, this, [this] {
        if (value_.set) value_.set(doubleValue());
    });
    if (value_.source) subscription_ = value_.source->observe([this] { refresh(); });
    refresh();
}

double SettingsSizeSlider::doubleValue() const { return value() / scale; }

void SettingsSizeSlider::refresh() {
    if (tracking_ || !value_.get) return;
    const double bound = value_.get();
    if (!std::isfinite(bound)) return;
    const QSignalBlocker blocker(this);
    setValue(static_cast<int>(std::lround(bound * scale)));
}

void SettingsSizeSlider::editing(bool began) {
    if (onEditingChanged_) onEditingChanged_(began);
}

void SettingsSizeSlider::mousePressEvent(QMouseEvent* event) {
    tracking_ = true;
    editing(true);
    QSlider::mousePressEvent(event);
    // A click on the groove moves the knob straight to the pointer, as a drag would start.
    if (!isSliderDown() && event->button() == Qt::LeftButton) {
        const double fraction = std::clamp(event->position().x() / std::max(width(), 1), 0.0, 1.0);
        setValue(QAbstractSlider::minimum() +
                 static_cast<int>(std::lround(fraction * (QAbstractSlider::maximum() - QAbstractSlider::minimum()))));
    }
}

void SettingsSizeSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (!tracking_) return;
    tracking_ = false;
    editing(false);
    // The model may have clamped or rounded the value meanwhile.
    refresh();
}

} // namespace quillabode
