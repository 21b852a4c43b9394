/*
 * Joins a switch to a bound Boolean in both directions. A click writes the new state and then
 * reads the binding back, so a value the model did not take flips the switch back; changes made
 * elsewhere arrive through the observer and the same refresh.
 */
#include "Settings/SettingsToggle.hpp"

#include "Settings/SettingsSwitch.hpp"

#include <QSignalBlocker>

namespace quillabode {

SettingsToggle::SettingsToggle(const QString& title, const std::optional<QString>& note, Binding<bool> value,
                               QWidget* parent)
    : SettingsRow(title, note, new SettingsSwitch(), parent), switch_(static_cast<SettingsSwitch*>(content())),
      value_(std::move(value)) {
    switch_->setAccessibleName(title);
    // Only the user's flips write; showing the bound value does not.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) {
        if (value_.set) value_.set(checked);
        refresh();
    });
    if (value_.source) subscription_ = value_.source->observe([this] { refresh(); });
    refresh();
}

void SettingsToggle::refresh() {
    const QSignalBlocker blocker(switch_);
    // Without a getter the switch shows off.
    switch_->setChecked(value_.get && value_.get());
    switch_->update();
}

} // namespace quillabode
