/*
 * Builds a numeric settings row whose text field and stepper both edit one bound value. Either
 * control writes through the binding's setter, and display() then reads the value back through the
 * getter, so a value the setter refused is replaced by the one still in force. Changes from the
 * binding's source arrive through refresh(), which leaves half-typed text alone. The field's
 * modified flag tells typed text from displayed text, and both display() and commit() depend on
 * it.
 */
#include "Settings/SettingsNumber.hpp"

#include "Settings/SettingsStepper.hpp"
#include "Settings/SettingsStyle.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

namespace quillabode {

namespace {

// Runs before the row's own members exist, as an argument to the base constructor. The object
// names set here are how the constructor finds the three widgets again, so both places must use
// the same names.
QWidget* numberContent(const QString& title, const QString& unit) {
    auto* content = new QWidget();
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* field = new QLineEdit();
    field->setObjectName(QStringLiteral("field"));
    field->setFixedWidth(64);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setFont(SettingsStyle::monospacedDigitFont(13));
    field->setPlaceholderText(title);
    field->setAccessibleName(title);
    layout->addWidget(field);
    auto* stepper = new SettingsStepper();
    stepper->setObjectName(QStringLiteral("stepper"));
    stepper->setAccessibleName(title);
    layout->addWidget(stepper);
    auto* unitLabel = SettingsStyle::label(unit, 13, QFont::Normal, true);
    unitLabel->setObjectName(QStringLiteral("unit"));
    unitLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int unitWidth = unit == QStringLiteral("sessions") ? 58 : 28;
    unitLabel->setFixedWidth(unitWidth);
    layout->addWidget(unitLabel);
    // The narrow unit keeps the wide one's room after it, so the fields of rows one above the other stand in
    // one column.
    if (unitWidth < 58) layout->addSpacing(58 - unitWidth);
    return content;
}

} // namespace

SettingsNumber::SettingsNumber(const QString& title, Binding<double> value, Range range, double step,
                               const QString& unit, QWidget* parent)
    : SettingsRow(title, std::nullopt, numberContent(title, unit), parent),
      field_(content()->findChild<QLineEdit*>(QStringLiteral("field"))),
      stepper_(content()->findChild<SettingsStepper*>(QStringLiteral("stepper"))),
      unit_(content()->findChild<QLabel*>(QStringLiteral("unit"))), value_(std::move(value)), range_(range),
      step_(step) {
    connect(field_, &QLineEdit::editingFinished, this, [this] { commit(); });
    // Forced, so a step also replaces text that was typed but not yet committed.
    stepper_->changed = [this](double next) {
        if (value_.set) value_.set(next);
        display(true);
    };
    if (value_.source) subscription_ = value_.source->observe([this] { refresh(); });
    display(true);
}

// Infinity and NaN fail the finite test and take the one-digit branch.
QString SettingsNumber::format(double value) {
    const bool whole = std::isfinite(value) && value == std::trunc(value);
    return QLocale().toString(value, 'f', whole ? 0 : 1);
}

std::optional<double> SettingsNumber::parse(const QString& text) {
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

void SettingsNumber::refresh() { display(false); }

// The stepper is updated even when the field keeps its text, so its next step starts from the
// bound value and not from what is being typed.
void SettingsNumber::display(bool force) {
    const double value = value_.get ? value_.get() : 0;
    stepper_->update(range_.lower, range_.upper, step_, value);
    // Never overwrite what the user is typing.
    if (!force && field_->isModified()) return;
    field_->setText(format(value));
    field_->setModified(false);
}

void SettingsNumber::commit() {
    // Leaving an untouched field also ends editing. Without this test the rounded text would be
    // written back: 2.54 shows as 2.5 and would become 2.5.
    if (field_->isModified())
        if (const auto typed = parse(field_->text()); typed && value_.set) value_.set(*typed);
    // Shows the bound value whether the text was accepted, refused by the setter or no number at
    // all.
    display(true);
}

void SettingsNumber::changeEvent(QEvent* event) {
    SettingsRow::changeEvent(event);
    // The decimal mark may differ in the new locale, so the text is formatted again, even over
    // unfinished typing.
    if (event->type() == QEvent::LocaleChange) display(true);
}

} // namespace quillabode
