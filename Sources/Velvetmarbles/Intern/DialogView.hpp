#pragma once

#include "Orlek/DialogRules.hpp"

#include <QAbstractButton>
#include <QFont>
#include <QWidget>

#include <functional>
#include <string>

class QLineEdit;

namespace quillabode {

/// An invisible button laid over a label the box draws: it gives the label the keyboard focus, accessibility
/// and a pressed frame. The close button also draws its pixel cross.
class DialogActionButton final : public QAbstractButton {
public:
    DialogActionButton(const QString& title, const QString& help, QWidget* parent);
    void setLabel(const QString& title, const QString& help);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

/// The intern's retro dialog box: pages typed out, a yes/no choice, a listening meter, thinking dots, and a
/// row to type a reply. It decides nothing: the owner sets its state and hears every action through the
/// callbacks. Drawn in view points with y down.
class DialogView final : public QWidget {
public:
    using Mode = orlek::DialogState::Mode;

    explicit DialogView(QFont font, QWidget* parent = nullptr);

    const orlek::DialogState& state() const { return state_; }
    void setMode(Mode mode);
    void setPages(std::vector<std::string> pages);
    void setPage(int page);
    void setRevealed(int revealed);
    void setShowArrow(bool show);
    void setShowInput(bool show);
    /// Level redraws while listening.
    void setLevel(double level);
    /// The owner's animation timer bumps these and asks for the redraw itself.
    void setDots(int dots) { state_.dots = dots; }
    void setArrowOn(bool on) { state_.arrowOn = on; }
    void setPointerOnLeft(bool left);
    void setPointerY(double y);

    /// How many characters fit on a line: the owner cuts its text into pages with it.
    int charsPerLine() const;
    orlek::DialogLayout layout() const;
    const orlek::DialogActions& actions() const { return actions_; }
    QString accessibilityValue() const { return QString::fromStdString(actions_.accessibilityValue); }

    std::function<void(const std::string&)> onSubmit;
    std::function<void()> onAdvance;
    std::function<void()> onMic;
    std::function<void()> onType;
    std::function<void(bool)> onChoice;
    std::function<void()> onEscape;

    QLineEdit& input() { return *input_; }
    DialogActionButton& closeButton() { return *close_; }
    DialogActionButton& micButton() { return *mic_; }
    DialogActionButton& typeButton() { return *type_; }
    DialogActionButton& advanceButton() { return *advance_; }
    DialogActionButton& yesButton() { return *yes_; }
    DialogActionButton& noButton() { return *no_; }

    /// Takes the text of the input row: trimmed, ignored when nothing is left.
    void submit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncActions();
    void layOut();
    void drawText(QPainter& painter, const QString& text, Point at, const QColor& color) const;
    static void call(const std::function<void()>& callback) {
        if (callback) callback();
    }
    void choose(bool yes) {
        if (onChoice) onChoice(yes);
    }

    orlek::DialogState state_;
    orlek::DialogActions actions_;
    QFont font_;
    QLineEdit* input_;
    DialogActionButton* mic_;
    DialogActionButton* type_;
    DialogActionButton* advance_;
    DialogActionButton* yes_;
    DialogActionButton* no_;
    DialogActionButton* close_;
};

} // namespace quillabode
