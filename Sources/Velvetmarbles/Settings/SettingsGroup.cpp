/*
 * Builds a titled settings group: a heading above a bordered box whose rows are stacked without
 * gaps in the order they are added.
 */
#include "Settings/SettingsGroup.hpp"

#include "Settings/SettingsStyle.hpp"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace quillabode {

SettingsGroup::SettingsGroup(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    title_ = SettingsStyle::label(title, 13, QFont::DemiBold, true);
    layout->addWidget(title_);
    box_ = new QFrame();
    // The style sheet selects by this name, so the border and background stay off the widgets
    // inside the box.
    box_->setObjectName(QStringLiteral("settingsGroupBox"));
    box_->setFrameShape(QFrame::StyledPanel);
    box_->setStyleSheet(
        QStringLiteral("#settingsGroupBox { border: 1px solid rgba(128, 128, 128, 60); border-radius: 6px; "
                       "background: rgba(128, 128, 128, 18); }"));
    rows_ = new QVBoxLayout(box_);
    rows_->setContentsMargins(12, 2, 12, 2);
    rows_->setSpacing(0);
    layout->addWidget(box_);
}

// Adding the row to the layout makes it a child of the box, which then deletes it.
void SettingsGroup::addRow(QWidget* row) { rows_->addWidget(row); }

} // namespace quillabode
