/*
 * Lays out one calendar's title, source and label field, and keeps the confirm button in step with
 * both the typed text and the model. Typing and model changes each run refresh(), which compares
 * the two. The typed label reaches the model only through a click on Confirm.
 */
#include "Intern/CustomerInternCalendarRow.hpp"

#include "Settings/SettingsStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillabode {

CustomerInternCalendarRow::CustomerInternCalendarRow(CustomerInternViewModel& model, InternCalendar calendar,
                                                     QWidget* parent)
    : QWidget(parent), model_(model), calendar_(std::move(calendar)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QString title = QString::fromStdString(calendar_.title);
    const QString source = QString::fromStdString(calendar_.sourceTitle);
    column->addWidget(SettingsStyle::label(title, 13, QFont::Medium));
    // A calendar without a source title is described as being on this computer instead of leaving
    // an empty line.
    column->addWidget(
        SettingsStyle::label(source.isEmpty() ? QStringLiteral("On this computer") : source, 11, QFont::Normal, true));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    field_ = new QLineEdit;
    field_->setPlaceholderText(QStringLiteral("Label"));
    field_->setAccessibleName(QStringLiteral("Label for ") + title + QStringLiteral(", ") + source);
    row->addWidget(field_, 1);

    // A push button with a menu leaves room for the menu's arrow beside its text.
    choose_ = new QPushButton(QStringLiteral("Choose"));
    choose_->setAutoDefault(false);
    auto* menu = new QMenu(choose_);
    for (const char* word : {"Work", "Personal", "Family"}) {
        const QString text = QString::fromUtf8(word);
        // Only fills the field: the user still confirms.
        menu->addAction(text, field_, [this, text] { field_->setText(text); });
    }
    choose_->setMenu(menu);
    row->addWidget(choose_);

    confirm_ = new QPushButton(QStringLiteral("Confirm"));
    row->addWidget(confirm_);
    column->addLayout(row);

    // Filled in before textChanged is connected, so refresh() first runs at the end, with
    // everything in place. A calendar without a stored label starts with an empty field.
    const auto& labels = model_.state().calendars.labels;
    if (const auto stored = labels.find(calendar_.id); stored != labels.end())
        field_->setText(QString::fromStdString(stored->second));

    QObject::connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    QObject::connect(confirm_, &QPushButton::clicked, this,
                     [this] { model_.confirmLabel(calendar_, field_->text().toStdString()); });
    subscription_ = model_.observe([this] { refresh(); });
    refresh();
}

void CustomerInternCalendarRow::refresh() {
    const auto& stored = model_.state().calendars;
    const std::string typed = field_->text().toStdString();
    const auto label = stored.labels.find(calendar_.id);
    // Needs the calendar's id among the confirmed ones and a stored label equal to the field's
    // text. With "Work" confirmed, typing "Works" brings back "Confirm", and deleting the s
    // restores "Confirmed".
    const bool confirmed =
        stored.confirmedIDs.contains(calendar_.id) && label != stored.labels.end() && label->second == typed;
    confirm_->setText(confirmed ? QStringLiteral("Confirmed") : QStringLiteral("Confirm"));
    // A label of spaces alone cannot be confirmed.
    confirm_->setEnabled(!field_->text().trimmed().isEmpty());
}

} // namespace quillabode
