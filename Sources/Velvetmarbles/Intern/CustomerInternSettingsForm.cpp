/*
 * Draws a setup checklist from the model and opens one of its rows for inline work. Model
 * notifications run refresh(), which remakes the rows when the checklist's ids change, then sets
 * texts and badges and adds or removes the inline step. review() and a step change noticed by
 * refresh() both go through expand(), which stores the open row and refreshes again. seenStep_
 * marks the step already dealt with, so it is written before the model's step is moved from here.
 */
#include "Intern/CustomerInternSettingsForm.hpp"

#include "Intern/CustomerInternSetupStep.hpp"
#include "Intern/CustomerInternStyle.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillabode {

namespace {

using CustomerInternStyle::localized;

InternSetupStep stepOf(InternSetupItem::ID id) {
    switch (id) {
    case InternSetupItem::ID::calendar: return InternSetupStep::calendar;
    case InternSetupItem::ID::labels: return InternSetupStep::labels;
    case InternSetupItem::ID::brain: return InternSetupStep::brain;
    case InternSetupItem::ID::voice: return InternSetupStep::voice;
    case InternSetupItem::ID::gmail: return InternSetupStep::mail;
    }
    return InternSetupStep::calendar;
}

/// The row a setup step opens; none for the steps that close every row.
std::optional<InternSetupItem::ID> rowOf(InternSetupStep step) {
    // Not the inverse of stepOf(): gmail gives the mail step there, but mail opens no row here.
    switch (step) {
    case InternSetupStep::calendar: return InternSetupItem::ID::calendar;
    case InternSetupStep::labels: return InternSetupItem::ID::labels;
    case InternSetupStep::brain: return InternSetupItem::ID::brain;
    case InternSetupStep::voice: return InternSetupItem::ID::voice;
    case InternSetupStep::welcome:
    case InternSetupStep::mail:
    case InternSetupStep::done: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

CustomerInternSettingsForm::CustomerInternSettingsForm(CustomerInternViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    group_ = new SettingsGroup(localized("Setup"));
    layout->addWidget(group_);
    layout->addWidget(new SettingsNote(localized("Calendar changes always ask YES. Calendar details go to your CLI "
                                                 "provider when you make a request. Mail is coming soon.")));
    layout->addStretch(1);
    subscription_ = model_.observe([this] { refresh(); });
    // seenStep_ is still empty, so this pass makes the rows and opens none, whatever step the
    // model is at.
    refresh();
}

void CustomerInternSettingsForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the pane shows, so the badges tell the present state.
    if (!seenStep_) seenStep_ = model_.state().step;
    // seenStep_ is set by now, so a step change from here on opens its row.
    model_.refreshCalendars();
    model_.checkBrain();
}

void CustomerInternSettingsForm::rebuildRows(const std::vector<InternSetupItem>& items) {
    // A title's parent is the row's holder, so this takes the whole row with it, an open inline
    // step included. The deletion is deferred because a button inside the row may still be
    // handling its click.
    for (auto& row : rows_)
        row.title->parentWidget()->deleteLater();
    rows_.clear();
    for (const auto& item : items) {
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(8);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        Row row{item.id, SettingsStyle::label(QString(), 13), SettingsStyle::label(QString(), 11, QFont::Normal, true),
                new QPushButton, SettingsStyle::label(QString(), 11, QFont::Normal, true)};
        row.detail->setWordWrap(true);
        line->addWidget(row.title);
        line->addStretch(1);
        line->addWidget(row.badge);
        line->addWidget(row.button);
        // This gives the line's widgets the holder as parent, which the deletion above relies on.
        column->addLayout(line);
        column->addWidget(row.detail);
        QObject::connect(row.button, &QPushButton::clicked, this, [this, id = item.id] { review(id); });
        group_->addRow(holder);
        rows_.push_back(row);
    }
}

void CustomerInternSettingsForm::refresh() {
    const auto state = model_.state().step;
    // A later step change carries the open row along; the step the pane first showed with does not.
    if (seenStep_ && *seenStep_ != state) {
        // Stored before expand(), which calls refresh() again: the nested call finds the steps
        // equal and goes on to update the rows. From calendar to labels, the labels row opens; on
        // done, all rows close.
        seenStep_ = state;
        expand(rowOf(state));
        return;
    }

    const auto items = model_.checklist().items;
    // Only ids and their order count. A changed title or detail keeps the widgets, and with them
    // the open inline step.
    bool same = items.size() == rows_.size();
    for (std::size_t i = 0; same && i < items.size(); ++i)
        same = items[i].id == rows_[i].id;
    if (!same) rebuildRows(items);

    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        Row& row = rows_[i];
        row.title->setText(QString::fromStdString(item.title));
        row.detail->setText(QString::fromStdString(item.detail));
        const bool mail = item.id == InternSetupItem::ID::gmail;
        // The first match wins: an item both required and ready shows "Ready", and mail shows
        // "Beta" whatever its state.
        row.badge->setText(mail                                          ? localized("Beta")
                           : item.state == InternSetupItem::State::ready ? localized("Ready")
                           : item.required                               ? localized("Needed")
                                                                         : localized("Optional"));
        row.button->setText(mail ? localized("Coming soon") : localized("Review"));
        row.button->setEnabled(!mail);

        const bool open = expanded_ == item.id;
        if (open && !row.step) {
            row.step = new CustomerInternSetupStep(model_);
            // The cast holds because rebuildRows() gives each holder a QVBoxLayout and puts the
            // detail straight into it.
            static_cast<QVBoxLayout*>(row.detail->parentWidget()->layout())->addWidget(row.step);
        } else if (!open && row.step) {
            // Hidden at once but deleted later, since the step's own button may have caused this.
            // The null lets the row open again with a fresh step.
            row.step->hide();
            row.step->deleteLater();
            row.step = nullptr;
        }
        row.detail->setVisible(!open);
    }
}

void CustomerInternSettingsForm::review(InternSetupItem::ID id) {
    model_.cancelWork();
    model_.clearError();
    const InternSetupStep step = stepOf(id);
    // The step is ours to move: this change must not close the row it opens.
    seenStep_ = step;
    model_.setStep(step);
    // Needed even if the model was already at this step: refresh() then sees no change and would
    // leave the row closed.
    expand(id);
    model_.refreshCalendars();
    model_.checkBrain();
}

void CustomerInternSettingsForm::expand(std::optional<InternSetupItem::ID> id) {
    expanded_ = id;
    refresh();
}

} // namespace quillabode
