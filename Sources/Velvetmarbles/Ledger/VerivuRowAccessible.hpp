#pragma once

#include <QAccessibleWidget>

namespace quillabode {

class VerivuRow;

/// A ledger row as assistive technologies see it: a check box for a task (its value 1 when done, 0 when
/// open), static text for a note, named by its text, with one action of its own, "Delete".
class VerivuRowAccessible final : public QAccessibleWidget {
public:
    explicit VerivuRowAccessible(VerivuRow* row);

    /// The name of the row's own action.
    static QString deleteAction();
    /// Makes Qt describe every ledger row through this class; later calls do nothing.
    static void install();

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    VerivuRow* row() const;
    bool isTask() const;
};

} // namespace quillabode
