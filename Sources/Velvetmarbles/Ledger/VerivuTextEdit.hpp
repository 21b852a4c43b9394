#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace quillabode {

/// The multi-line text field of the ledger's entry line and of a row's in-place editor. Return, Escape and the
/// down arrow arrive as commands that the owner may take; a command it does not take keeps the field's own
/// behaviour. Text is always plain: a paste of formatted text keeps only its characters.
class VerivuTextEdit : public QPlainTextEdit {
public:
    enum class Command { insertNewline, cancel, moveDown };

    explicit VerivuTextEdit(QWidget* parent = nullptr);

    /// True when the command was handled.
    std::function<bool(Command)> onCommand;

    QString text() const { return toPlainText(); }
    void setText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quillabode
