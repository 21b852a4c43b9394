/*
 * Describes ledger rows to assistive technologies through Qt's accessibility factory. Each
 * VerivuRow constructor calls install(), and Qt then asks describeRow() for an interface when it
 * needs one. The interface keeps no state of its own: role, value and actions are read from the
 * row at each call, and Delete runs the row's own onDelete.
 */
#include "Ledger/VerivuRowAccessible.hpp"

#include "Ledger/VerivuRow.hpp"

#include <QKeySequence>

namespace quillabode {

namespace {

QAccessibleInterface* describeRow(const QString&, QObject* object) {
    // A row being destroyed is a plain QWidget by then and gets Qt's own description.
    if (auto* row = dynamic_cast<VerivuRow*>(object)) return new VerivuRowAccessible(row);
    // Null leaves any other object to Qt's remaining factories.
    return nullptr;
}

} // namespace

VerivuRowAccessible::VerivuRowAccessible(VerivuRow* row) : QAccessibleWidget(row) {}

QString VerivuRowAccessible::deleteAction() { return QStringLiteral("Delete"); }

void VerivuRowAccessible::install() {
    // The static local runs its initializer once, so many rows still register a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(describeRow);
        return true;
    }();
    (void)installed;
}

// The cast holds because the constructor accepts nothing but a VerivuRow.
VerivuRow* VerivuRowAccessible::row() const { return static_cast<VerivuRow*>(widget()); }

bool VerivuRowAccessible::isTask() const { return row()->item().kind == VerivuItem::Kind::task; }

QAccessible::Role VerivuRowAccessible::role() const {
    return isTask() ? QAccessible::CheckBox : QAccessible::StaticText;
}

QAccessible::State VerivuRowAccessible::state() const {
    QAccessible::State now = QAccessibleWidget::state();
    if (isTask()) {
        now.checkable = true;
        now.checked = row()->item().done;
    }
    return now;
}

QString VerivuRowAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) return isTask() ? QString::number(row()->item().done ? 1 : 0) : QString();
    return QAccessibleWidget::text(kind);
}

QStringList VerivuRowAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    // Offered only where deleting does something.
    if (row()->onDelete) names << deleteAction();
    return names;
}

void VerivuRowAccessible::doAction(const QString& actionName) {
    if (actionName == deleteAction()) {
        // Checked again, since the action can be asked for by name without being listed.
        if (row()->onDelete) row()->onDelete();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList VerivuRowAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == deleteAction()) return {QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

} // namespace quillabode
