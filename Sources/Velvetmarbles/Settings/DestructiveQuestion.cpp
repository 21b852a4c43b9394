#include "Settings/DestructiveQuestion.hpp"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPushButton>

namespace quillabode {

std::unique_ptr<QMessageBox> DestructiveQuestion::make(const QString& question, const QString& detail,
                                                       const QString& action, QWidget* parent) {
    // The question is the box's text, which grows the box to fit; a window frame cuts a long title instead.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), question,
                                             QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(detail);
    auto* proceed = box->addButton(action, QMessageBox::DestructiveRole);
    proceed->setObjectName(QStringLiteral("destructiveAction"));
    // A push button in a dialog takes Return while it has the focus: it must not be where the focus starts.
    proceed->setAutoDefault(false);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

QAbstractButton* DestructiveQuestion::action(const QMessageBox& box) {
    return box.findChild<QAbstractButton*>(QStringLiteral("destructiveAction"));
}

bool DestructiveQuestion::ask(const QString& question, const QString& detail, const QString& action, QWidget* parent) {
    const auto box = make(question, detail, action, parent);
    box->exec();
    return box->clickedButton() != nullptr && box->clickedButton() == DestructiveQuestion::action(*box);
}

} // namespace quillabode
