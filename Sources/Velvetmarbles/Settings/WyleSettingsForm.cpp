/*
 * Builds one row per character and shows in each either a status label, a button or neither. The
 * rows are created once, in the constructor, from the context's character list; after that only
 * the visibility of label and button changes. A click goes out through the model's onUse callback,
 * and the row follows when the model notifies its observers and refresh() runs.
 */
#include "Settings/WyleSettingsForm.hpp"

#include "Settings/SettingsArt.hpp"
#include "Settings/SettingsContext.hpp"
#include "Settings/SettingsModel.hpp"
#include "Settings/SettingsStyle.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillabode {

WyleSettingsForm::WyleSettingsForm(SettingsContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* list = new QVBoxLayout(this);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const auto& character : context.characters) {
        auto* row = new QWidget();
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 10, 0, 10);
        layout->setSpacing(12);
        layout->addWidget(new SettingsArt(character.preview, 36), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto* name = SettingsStyle::label(QString::fromStdString(character.name), 13, QFont::Medium);
        name->setWordWrap(true);
        texts->addWidget(name);
        auto* role = SettingsStyle::label(QString::fromStdString(character.role), 11, QFont::Normal, true);
        role->setWordWrap(true);
        texts->addWidget(role);
        layout->addLayout(texts, 1);
        layout->addSpacing(12);
        RowState state;
        state.active = SettingsStyle::label(QStringLiteral("Active"), 11, QFont::Normal, true);
        layout->addWidget(state.active, 0, Qt::AlignVCenter);
        state.use = new QPushButton(QStringLiteral("Use"));
        // Copied so that the click handler owns its id and does not depend on the loop's reference
        // to the character.
        const std::string id = character.id;
        connect(state.use, &QPushButton::clicked, this, [this, id] {
            if (context_.model.onUse) context_.model.onUse(id);
        });
        layout->addWidget(state.use, 0, Qt::AlignVCenter);
        list->addWidget(row);
        auto* divider = new QFrame();
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        list->addWidget(divider);
        rows_[id] = state;
        // The map sorts its entries by id, so the display order is kept separately.
        order_.push_back(id);
    }
    subscription_ = context.model.observe([this] { refresh(); });
    // Sets the first state directly, without relying on observe() to call back. Until then neither
    // label nor button has been hidden.
    refresh();
}

void WyleSettingsForm::refresh() {
    const auto& model = context_.model;
    for (const auto& [id, state] : rows_) {
        // With a and b available and a and c on screen, a shows "Active", b shows "Use" and c
        // shows neither.
        const bool offered = model.available->contains(id);
        const bool shown = model.onScreen->contains(id);
        state.active->setVisible(offered && shown);
        state.use->setVisible(offered && !shown);
    }
}

} // namespace quillabode
