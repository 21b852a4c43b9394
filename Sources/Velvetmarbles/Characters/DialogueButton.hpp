#pragma once

#include "Characters/DialoguePalette.hpp"

#include <QAbstractButton>

namespace quillabode {

/// The flat pixel push button of every dialogue panel: drawn in a palette, in one of three treatments, with an
/// optional pixel symbol before a primary title, hover and keyboard-focus drawing, and optionally clicked by
/// Return.
class DialogueButton : public QAbstractButton {
public:
    enum class Treatment { primary, quiet, close };
    enum class Symbol { none, play, pause, conversation };
    enum class FocusStyle { outline, underline };

    /// The only way to make one. A new button draws the `play` symbol (primary buttons only) in the focus
    /// light's palette.
    DialogueButton(const QString& title, Treatment treatment, QWidget* parent = nullptr);

    Treatment treatment() const { return treatment_; }
    void setTreatment(Treatment treatment);
    const DialoguePalette& dialoguePalette() const { return palette_; }
    void setDialoguePalette(const DialoguePalette& palette);
    Symbol symbol() const { return symbol_; }
    void setSymbol(Symbol symbol);
    FocusStyle focusStyle() const { return focusStyle_; }
    void setFocusStyle(FocusStyle style);
    /// Return and keypad Enter click the button while it has the keyboard focus.
    bool activatesOnReturn() const { return activatesOnReturn_; }
    void setActivatesOnReturn(bool activates) { activatesOnReturn_ = activates; }
    /// The pointer is over the button.
    bool hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Treatment treatment_;
    DialoguePalette palette_ = DialoguePalette::zozed;
    Symbol symbol_ = Symbol::play;
    FocusStyle focusStyle_ = FocusStyle::outline;
    bool activatesOnReturn_ = false;
    bool hovered_ = false;
};

} // namespace quillabode
