#include "Ledger/VerivuTextEdit.hpp"

#include <QKeyEvent>
#include <QTextCursor>

#include <optional>

namespace quillabode {

VerivuTextEdit::VerivuTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(3);
}

void VerivuTextEdit::setText(const QString& text) {
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void VerivuTextEdit::keyPressEvent(QKeyEvent* event) {
    // With nothing of its own to undo, Ctrl+Z goes on to the panel, which undoes a delete.
    if (event->matches(QKeySequence::Undo) && !document()->isUndoAvailable()) {
        event->ignore();
        return;
    }
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    std::optional<Command> command;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: command = Command::insertNewline; break;
    case Qt::Key_Escape: command = Command::cancel; break;
    case Qt::Key_Down:
        if (modifiers == Qt::NoModifier) command = Command::moveDown;
        break;
    default: break;
    }
    if (command && onCommand && onCommand(*command)) {
        event->accept();
        return;
    }
    // Escape and Return are never typed into the text; unhandled, they go on to the panel.
    if (command == Command::cancel || command == Command::insertNewline) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace quillabode
