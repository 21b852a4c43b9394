/*
 * Measures, lays out, paints and edits one line of the ledger's list. height() must run before the
 * row is resized: it stores a Measure in measure_, and both the layout that follows the resize and
 * the painting of the tag read it. Mouse and keyboard input ends in a callback, a focus change or
 * the in-place editor. beginEditing() and endEditing() switch isEditing_, which changes the wanted
 * height, so they report through onResize or onEdit. A callback may lead the owner to delete the
 * row, so code that goes on after one checks a QPointer first.
 */
#include "Ledger/VerivuRow.hpp"

#include "Characters/DialoguePainting.hpp"
#include "Ledger/VerivuRowAccessible.hpp"
#include "Ledger/VerivuTextEdit.hpp"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quillabode {

QFont verivuFont(int size, bool semibold) {
    QFont font;
    font.setPixelSize(size);
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

namespace {

// The 0.05 forgives up to 0.8 pixels of rounding: a height of 32.5 gives 1.98 and counts as 2
// lines, while 33 gives 2.01 and counts as 3.
int linesOf(double height) { return int(std::ceil(height / 16 - 0.05)); }

/// Data shown as text is never read as markup.
QString plainToolTip(const QString& text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal); }

QScrollArea* scrollAreaOf(QWidget* widget) {
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent)) return area;
    return nullptr;
}

} // namespace

int VerivuRow::lineCount(const QString& text, double width) {
    const QFontMetricsF metrics(verivuFont(13));
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 10000),
                                               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return linesOf(bounds.height());
}

QString VerivuRow::visibleLines(const QString& text, const QFont& font, double width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int shownEnd = 0;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(width, 1.0));
        // One line past the limit is tried only to learn whether text is left: with maxLines 3, a
        // text of five lines stops here at its fourth and keeps three.
        if (lines.size() == maxLines) {
            more = true;
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        shownEnd = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (more && !lines.isEmpty()) {
        const QFontMetricsF metrics(font);
        // The remaining text is joined on so that the line overruns the width; the line alone may
        // fit, and elidedText would then add no ellipsis.
        lines.last() = metrics.elidedText(lines.last() + text.mid(shownEnd), Qt::ElideRight, width);
    }
    return lines.join(QChar('\n'));
}

// The text's room is the width less 50, which is 24 on the left and 26 on the right.
// layoutChildren() uses the same numbers, so the two must change together. While editing, one line
// gives 34 and the limit of eight gives 146.
VerivuRow::Measure VerivuRow::measure(const VerivuItem& item, double width, bool editing, int editLines,
                                      const std::function<int(double)>& lines) {
    Measure result;
    if (editing) {
        result.height = double(editLines - 1) * 16 + 34;
        return result;
    }
    const bool carriedOpen = item.carriedFrom.has_value() && !item.done;
    // 114 is the 50 of margins plus the tag's 64. At width 286 the text has 172 beside the tag; if
    // it needs more than one line there, the tag goes below and the text gets the full 236.
    result.tagBelow = carriedOpen && !item.text.empty() && lines(width - 114) > 1;
    result.tagWidth = carriedOpen && !result.tagBelow ? tagWidth : 0;
    result.tagDrop = result.tagBelow ? tagDrop : 0;
    if (item.text.empty()) {
        result.height = 32 + result.tagDrop;
        return result;
    }
    const int count = lines(width - 50 - result.tagWidth);
    // One line gives 32, two give 48, and three or more stay at 64 because visibleLines() shows
    // three. A tag below adds 13, so two lines with it make 61.
    result.height = count < 3 ? double(std::max(count, 1) - 1) * 16 + 32 + result.tagDrop : 64 + result.tagDrop;
    return result;
}

VerivuRow::VerivuRow(VerivuItem item, const DialoguePalette& palette, bool faded, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), palette_(palette), faded_(faded) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    const QString text = QString::fromStdString(item_.text);

    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    QFont font = verivuFont(13);
    font.setStrikeOut(item_.done);
    label_->setFont(font);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette colours = label_->palette();
    colours.setColor(QPalette::WindowText, DialoguePainting::color(palette_.ink, item_.done || faded_ ? 0.45 : 1.0));
    label_->setPalette(colours);
    label_->setToolTip(plainToolTip(text));
    // Presses on the text must reach the row, where click() decides by position what they do.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);

    QString name = text;
    if (item_.carriedFrom) name += QStringLiteral(", from yesterday");
    setAccessibleName(name);
    // Role, done state and the Delete action come from the row's own accessible interface.
    VerivuRowAccessible::install();
}

VerivuTextEdit* VerivuRow::ensureEditor() {
    if (editor_) return editor_;
    // Made at the first edit: a text editor per row made opening a long list slow.
    editor_ = new VerivuTextEdit(this);
    editor_->setFont(verivuFont(13));
    editor_->hide();
    editor_->setGeometry(QRectF(20, 5, width() - 22, QWidget::height() - 10).toAlignedRect());
    // endEditing() can lead the owner to delete this row, so after that call the handler touches
    // nothing and only returns a value.
    QPointer<VerivuRow> self(this);
    editor_->onCommand = [self](VerivuTextEdit::Command command) {
        if (!self) return false;
        switch (command) {
        case VerivuTextEdit::Command::insertNewline: self->endEditing(true); return true;
        case VerivuTextEdit::Command::cancel: self->endEditing(false); return true;
        case VerivuTextEdit::Command::moveDown: return false;
        }
        return false;
    };
    QObject::connect(editor_, &QPlainTextEdit::textChanged, this, [this] { editorChanged(); });
    return editor_;
}

// Call this with the new width before resizing the row, since layoutChildren() and paintEvent()
// use the Measure it stores. The name hides QWidget::height(), which is why that one is written
// out in this class.
double VerivuRow::height(double width) {
    measure_ = measure(item_, width, isEditing_, editLines_,
                       [this](double at) { return lineCount(QString::fromStdString(item_.text), at); });
    return measure_.height;
}

// A window remembers its focus widget while inactive, so this can be true where hasFocus() is
// false. While the editor has the focus it is false.
bool VerivuRow::isFirstResponder() const { return window() && window()->focusWidget() == this; }

QRectF VerivuRow::deleteArea() const { return QRectF(width() - 20, 8, 16, 16); }

bool VerivuRow::showsDeleteCross() const { return onDelete && !isEditing_ && (hovered_ || isFirstResponder()); }

void VerivuRow::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    update();
}

void VerivuRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// The label gets the same room the lines were counted at: with one line at width 286 that is 236
// wide, or 172 with the tag beside it. The text is cut anew here because its line breaks depend on
// the width.
void VerivuRow::layoutChildren() {
    const double w = width();
    const double h = QWidget::height();
    const QRectF labelFrame(24, 7.5, w - 50 - measure_.tagWidth, h - 13 - measure_.tagDrop);
    label_->setGeometry(labelFrame.toAlignedRect());
    label_->setText(visibleLines(QString::fromStdString(item_.text), label_->font(), labelFrame.width()));
    if (editor_) editor_->setGeometry(QRectF(20, 5, w - 22, h - 10).toAlignedRect());
}

bool VerivuRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (deleteArea().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Delete"), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void VerivuRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void VerivuRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void VerivuRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    if (auto* area = scrollAreaOf(this)) area->ensureWidgetVisible(this, 0, 0);
}

void VerivuRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void VerivuRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    click(event->position(), 1);
}

void VerivuRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    click(event->position(), 2);
}

void VerivuRow::click(QPointF point, int count) {
    // The cross is tested first because a click there would otherwise count as one on the text.
    // The 3 extra pixels a side make the target 22 wide: at width 286, x from 263 to 285. The row
    // may be gone once onDelete returns, so nothing follows it.
    if (showsDeleteCross() && deleteArea().adjusted(-3, -3, 3, 3).contains(point)) {
        onDelete();
        return;
    }
    if (item_.kind == VerivuItem::Kind::note || point.x() >= tickZone) {
        if (count == 2) {
            beginEditing();
        } else {
            setFocus(Qt::MouseFocusReason);
        }
        return;
    }
    if (onToggle) onToggle();
}

void VerivuRow::keyPressEvent(QKeyEvent* event) {
    const bool option = event->modifiers().testFlag(Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: beginEditing(); return;
    case Qt::Key_Space:
        if (item_.kind == VerivuItem::Kind::task) {
            if (onToggle) onToggle();
            return;
        }
        // A note has nothing to tick, so its Space is passed up with the unused keys.
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (onDelete) onDelete();
        return;
    case Qt::Key_Down:
        if (option) {
            if (onMove) onMove(1);
        } else {
            focusNextChild();
        }
        return;
    case Qt::Key_Up:
        if (option) {
            if (onMove) onMove(-1);
        } else {
            focusPreviousChild();
        }
        return;
    default: break;
    }
    // Passed up to the panel, which takes Ctrl+Z.
    event->ignore();
}

// Needs the editor to exist. Past eight lines the row stops growing.
int VerivuRow::measureEditLines() const {
    const QString text = editor_->text();
    if (text.isEmpty()) return 1;
    return std::clamp(lineCount(text, width() - 32), 1, 8);
}

// isEditing_ and editLines_ are set before onResize because height() reads them when the owner
// measures the row again.
void VerivuRow::beginEditing() {
    ensureEditor();
    isEditing_ = true;
    const QString text = QString::fromStdString(item_.text);
    {
        // Filling the editor would otherwise fire textChanged, and editorChanged() could ask for a
        // resize before the editor is shown.
        const QSignalBlocker quiet(editor_);
        // A note's mark is not part of item_.text, so it is added for the edit, and endEditing()
        // hands the text on with whatever the user left of it.
        editor_->setText(item_.kind == VerivuItem::Kind::note ? QStringLiteral("- ") + text : text);
    }
    editLines_ = measureEditLines();
    QPointer<VerivuRow> self(this);
    if (onResize) onResize();
    if (!self) return;
    label_->hide();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
}

void VerivuRow::editorChanged() {
    if (!isEditing_) return;
    const int lines = measureEditLines();
    // Typing within the same number of lines needs no new layout; going from one line to two
    // raises the row from 34 to 50.
    if (lines == editLines_) return;
    editLines_ = lines;
    if (onResize) onResize();
}

void VerivuRow::endEditing(bool commit) {
    if (!isEditing_) return;
    // Cleared first, so a second call arriving while the editor hides or a callback runs ends at
    // the check above, and height() measures the row at rest.
    isEditing_ = false;
    editor_->hide();
    label_->show();
    const QString text = editor_->text();
    QPointer<VerivuRow> self(this);
    if (commit && text != QString::fromStdString(item_.text)) {
        if (onEdit) onEdit(text);
    } else if (onResize) {
        onResize();
    }
    // The owner may have rebuilt the list meanwhile; a row taken out of it keeps no focus.
    if (self && !isHidden()) setFocus(Qt::OtherFocusReason);
}

void VerivuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    const double w = width();
    const double h = QWidget::height();
    if (hovered_ || isFirstResponder())
        painter.fillPath(DialoguePainting::steppedPath(QRectF(0, 0, w, h), 2), DialoguePainting::color(palette_.hover));
    const QColor mark = DialoguePainting::color(palette_.ink, faded_ ? 0.45 : 1.0);
    if (item_.kind == VerivuItem::Kind::note) {
        painter.fillRect(QRectF(6, 14, 4, 4), mark);
    } else {
        // Four bars make a 12-pixel box from (2, 10) to (14, 22), with sharp edges because
        // antialiasing is off.
        painter.fillRect(QRectF(2, 10, 12, 2), mark);
        painter.fillRect(QRectF(2, 20, 12, 2), mark);
        painter.fillRect(QRectF(2, 10, 2, 12), mark);
        painter.fillRect(QRectF(12, 10, 2, 12), mark);
        if (item_.done) {
            const QColor accent = DialoguePainting::color(palette_.accent);
            // The squares step down to the tick's low point and up again: {5, 8} lands at (6, 17),
            // and all seven stay inside the box's inner 8 by 8 pixels.
            for (const auto& [dx, dy] : {std::pair{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}})
                painter.fillRect(QRectF(dx + 1, dy + 9, 2, 2), accent);
        }
    }
    if (showsDeleteCross()) {
        // Centred in deleteArea(), 3 pixels in from each edge. The two diagonals meet at o = 4.
        const QRectF d(w - 17, 11, 10, 10);
        const QColor cross = DialoguePainting::color(palette_.ink, 0.55);
        for (const int o : {0, 2, 4, 6, 8}) {
            painter.fillRect(QRectF(d.left() + o, d.top() + o, 2, 2), cross);
            painter.fillRect(QRectF(d.right() - 2 - o, d.top() + o, 2, 2), cross);
        }
    }
    painter.restore();
    if (item_.carriedFrom && !item_.done && !isEditing_) {
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        const QFont font = verivuFont(10);
        painter.setFont(font);
        painter.setPen(DialoguePainting::color(palette_.ink, 0.5));
        const QString tag = QStringLiteral("from earlier");
        const QSizeF s = QFontMetricsF(font).size(Qt::TextSingleLine, tag);
        // Below, the tag takes the strip that tagDrop added. Beside the text it ends 26 pixels
        // from the right edge, clear of the delete cross, and is centred in the first 32 pixels.
        const QPointF at = measure_.tagBelow ? QPointF(24, h - s.height() - 7)
                                             : QPointF(w - 22 - s.width() - 4, (32 - s.height()) / 2);
        painter.drawText(QRectF(at, s), Qt::AlignLeft | Qt::AlignTop, tag);
    }
}

VerivuSectionButton::VerivuSectionButton(const QString& title, const DialoguePalette& palette,
                                         std::function<void()> handler_, QWidget* parent)
    : QAbstractButton(parent), handler(std::move(handler_)), palette_(palette) {
    setText(title);
    setFont(verivuFont(11, true));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The handler is looked up at each click, so it can be replaced or emptied after
        // construction.
        if (handler) handler();
    });
}

void VerivuSectionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(DialoguePainting::color(palette_.ink, 0.6));
    painter.setFont(font());
    painter.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        painter.setPen(DialoguePainting::color(palette_.accent));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so 1 is
        // taken off to keep it inside the button.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace quillabode
