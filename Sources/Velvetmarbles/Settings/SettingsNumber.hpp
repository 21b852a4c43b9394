#pragma once

#include "Settings/Observable.hpp"
#include "Settings/SettingsRow.hpp"

class QLineEdit;

namespace quillabode {

class SettingsStepper;

/// A numeric row: a 64-wide field, a stepper and a unit. The field writes what the user typed when
/// it commits (Return or leaving it), unclamped and unrounded; text that is no number is dropped and
/// the bound value shows again. The range bounds only the stepper: keeping values valid is the
/// model's business.
class SettingsNumber : public SettingsRow {
    Q_OBJECT
public:
    struct Range {
        double lower = 0;
        double upper = 0;
    };

    SettingsNumber(const QString& title, Binding<double> value, Range range, double step, const QString& unit,
                   QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    SettingsStepper* stepper() const { return stepper_; }
    QLabel* unitLabel() const { return unit_; }

    /// Shows the bound value again (unless the user is typing into the field).
    void refresh();

    /// A whole value without a fraction (25), any other with one digit (2.5), in the current locale.
    static QString format(double value);
    /// The number typed, read in the current locale; none for anything else.
    static std::optional<double> parse(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void commit();
    void display(bool force);

    QLineEdit* field_;
    SettingsStepper* stepper_;
    QLabel* unit_;
    Binding<double> value_;
    Range range_;
    double step_;
    Subscription subscription_;
};

} // namespace quillabode
