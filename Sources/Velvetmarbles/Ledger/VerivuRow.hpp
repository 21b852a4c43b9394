#pragma once

#include "Characters/DialoguePalette.hpp"
#include "Ledger/VerivuItem.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace quillabode {

class VerivuTextEdit;

/// One line of the ledger panel's list: a task with its tick box or a note with its bullet. It changes nothing
/// itself; ticks, edits, deletes, moves and height changes leave through its callbacks.
class VerivuRow : public QWidget {
public:
    /// Left of this x a click on a task ticks it.
    static constexpr double tickZone = 22;
    static constexpr double tagWidth = 64;
    static constexpr double tagDrop = 13;

    /// What a row of some width wants: its height and where its "from earlier" tag goes.
    struct Measure {
        double height = 32;
        bool tagBelow = false;
        double tagWidth = 0;
        double tagDrop = 0;
        bool operator==(const Measure&) const = default;
    };
    /// The rule behind height(width): `lines` gives the text's line count at a width (never asked for an empty
    /// text); while editing only `editLines` counts.
    static Measure measure(const VerivuItem& item, double width, bool editing, int editLines,
                           const std::function<int(double width)>& lines);
    /// Lines of `text` at `width` in the ledger's 13-point font, 16 points a line.
    static int lineCount(const QString& text, double width);
    /// The first three lines of `text` at `width`, the last one cut with an ellipsis when more follow.
    static QString visibleLines(const QString& text, const QFont& font, double width, int maxLines = 3);

    VerivuRow(VerivuItem item, const DialoguePalette& palette, bool faded, QWidget* parent = nullptr);

    const VerivuItem& item() const { return item_; }
    bool faded() const { return faded_; }
    bool isEditing() const { return isEditing_; }
    bool hovered() const { return hovered_; }
    bool tagBelow() const { return measure_.tagBelow; }
    int editLines() const { return editLines_; }
    QLabel* label() const { return label_; }
    /// The in-place editor; none before the row is first edited.
    VerivuTextEdit* editor() const { return editor_; }

    /// The height wanted at a width; also decides where the tag goes.
    double height(double width);
    void beginEditing();
    void endEditing(bool commit);
    /// The pointer entered or left the row.
    void setHovered(bool hovered);
    /// The delete cross shows: a delete action, not editing, hovered or focused.
    bool showsDeleteCross() const;

    std::function<void()> onToggle;
    std::function<void(const QString&)> onEdit;
    std::function<void()> onDelete;
    std::function<void(int)> onMove;
    std::function<void()> onResize;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void click(QPointF point, int count);
    void layoutChildren();
    void editorChanged();
    VerivuTextEdit* ensureEditor();
    int measureEditLines() const;
    bool isFirstResponder() const;
    QRectF deleteArea() const;

    VerivuItem item_;
    DialoguePalette palette_;
    bool faded_;
    QLabel* label_;
    VerivuTextEdit* editor_ = nullptr;
    bool isEditing_ = false;
    bool hovered_ = false;
    int editLines_ = 1;
    Measure measure_;
};

/// The borderless header of the Done section: its title in small semibold ink, and a handler when pressed.
class VerivuSectionButton : public QAbstractButton {
public:
    VerivuSectionButton(const QString& title, const DialoguePalette& palette, std::function<void()> handler,
                        QWidget* parent = nullptr);
    std::function<void()> handler;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DialoguePalette palette_;
};

/// The ledger's text fonts, in points as the panel counts them.
QFont verivuFont(int size, bool semibold = false);

} // namespace quillabode
