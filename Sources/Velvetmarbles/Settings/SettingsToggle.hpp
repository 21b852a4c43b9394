#pragma once

#include "Settings/Observable.hpp"
#include "Settings/SettingsRow.hpp"

#include <optional>

namespace quillabode {

class SettingsSwitch;

/// A row whose control is a switch bound to a Boolean: flipping it writes the new value at once.
class SettingsToggle : public SettingsRow {
    Q_OBJECT
public:
    SettingsToggle(const QString& title, const std::optional<QString>& note, Binding<bool> value,
                   QWidget* parent = nullptr);

    SettingsSwitch* control() const { return switch_; }
    /// Shows the bound value again.
    void refresh();

private:
    SettingsSwitch* switch_;
    Binding<bool> value_;
    Subscription subscription_;
};

} // namespace quillabode
