#include "Ledger/VerivuPanel.hpp"

#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePainting.hpp"
#include "Ledger/VerivuDayHeading.hpp"
#include "Ledger/VerivuRow.hpp"
#include "Ledger/VerivuTextEdit.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

constexpr double standardWidth = VerivuPanelView::standardWidth;
constexpr double column = VerivuPanelView::columnWidth;
constexpr std::size_t maxAddedLines = 20;

QLabel* makeLabel(QWidget* parent, const QString& text, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

/// Blanks trimmed from each added line: space separators and tabs.
bool isBlank(QChar c) { return c == QChar('\t') || c.category() == QChar::Separator_Space; }

QString trimmedBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

/// The text in one line of the width, or in two broken between words; what the second line cannot hold is cut at
/// its end.
QString fittedLines(const QString& text, const QFontMetricsF& metrics, double width) {
    const auto fits = [&](const QString& line) { return std::ceil(metrics.horizontalAdvance(line)) + 1 <= width; };
    if (fits(text)) return text;
    const QStringList words = text.split(QChar(' '), Qt::SkipEmptyParts);
    QString first;
    qsizetype taken = 0;
    for (; taken < words.size(); ++taken) {
        const QString longer = first.isEmpty() ? words[taken] : first + QChar(' ') + words[taken];
        if (!fits(longer)) break;
        first = longer;
    }
    if (first.isEmpty()) return metrics.elidedText(text, Qt::ElideRight, width - 1);
    return first + QChar('\n') + metrics.elidedText(words.mid(taken).join(QChar(' ')), Qt::ElideRight, width - 1);
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

VerivuPanelView::VerivuPanelView(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler) {
    setGeometry(0, 0, standardWidth, 200);

    field = new VerivuTextEdit;
    field->setPlaceholderText(QStringLiteral("Add a task…  (- for a note)"));
    field->setFont(verivuFont(13));
    field->setAccessibleName(QStringLiteral("Add a task or note"));
    field->setFrameShape(QFrame::StyledPanel);
    QPointer<VerivuPanelView> self(this);
    field->onCommand = [self](VerivuTextEdit::Command command) { return self && self->fieldCommand(int(command)); };
    connect(field, &QPlainTextEdit::textChanged, this, [this] { fieldChanged(); });

    heading = makeLabel(nullptr, QStringLiteral("Verivu"), verivuFont(14, true));
    sub = makeLabel(nullptr, QStringLiteral("Today"), verivuFont(11));
    toast = makeLabel(nullptr, QString(), verivuFont(11));
    toast->hide();

    close = new DialogueButton(QString(), DialogueButton::Treatment::close);
    settings = new DialogueButton(QStringLiteral("Settings"), DialogueButton::Treatment::quiet);
    copy = new DialogueButton(QStringLiteral("Copy"), DialogueButton::Treatment::quiet);
    earlier = new DialogueButton(QStringLiteral("Earlier"), DialogueButton::Treatment::quiet);
    undoButton = new DialogueButton(QStringLiteral("Undo"), DialogueButton::Treatment::quiet);
    undoButton->hide();
    for (auto* button : {close, settings, copy, undoButton, earlier})
        button->setSymbol(DialogueButton::Symbol::none);
    close->setAccessibleName(QStringLiteral("Close Verivu"));
    copy->setToolTip(QStringLiteral("Copy today as Markdown"));
    // Undo and Earlier stay out of the keyboard loop. The others are in it, but a click leaves the keyboard
    // where it was: typing goes on in the entry field after Copy.
    undoButton->setFocusPolicy(Qt::NoFocus);
    earlier->setFocusPolicy(Qt::NoFocus);
    for (auto* button : {close, settings, copy})
        button->setFocusPolicy(Qt::TabFocus);

    list = new QWidget;
    list->setAutoFillBackground(false);
    scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(false);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(list);
    // The scroll area fills its document view by default; the bubble's paper shows through instead.
    list->setAutoFillBackground(false);

    for (QWidget* child : std::initializer_list<QWidget*>{heading, sub, field, scroll, toast, undoButton, earlier, copy,
                                                          settings, close})
        child->setParent(this);

    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (onSettings) onSettings();
    });
    connect(copy, &QAbstractButton::clicked, this, [this] {
        if (onCopyDay) onCopyDay();
    });
    connect(undoButton, &QAbstractButton::clicked, this, [this] {
        QPointer<VerivuPanelView> alive(this);
        if (onUndo) onUndo();
        if (alive) hideToast();
    });
    connect(earlier, &QAbstractButton::clicked, this, [this] { tapEarlier(); });

    applyPalette();
    layoutNow();
}

VerivuPanelView::~VerivuPanelView() = default;

void VerivuPanelView::applyPalette() {
    DialoguePainting::setTextColor(*heading, DialoguePainting::color(palette.ink));
    DialoguePainting::setTextColor(*sub, DialoguePainting::color(palette.ink, 0.62));
    DialoguePainting::setTextColor(*toast, DialoguePainting::color(palette.ink, 0.7));
    for (auto* button : {close, settings, copy, undoButton, earlier})
        button->setDialoguePalette(palette);
    QWidget::update();
}

void VerivuPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutNow();
}

void VerivuPanelView::layoutNow() {
    const double W = width();
    const double H = height();
    const QRectF R(pointerOnLeft ? 17 : 4, 5, W - 22, H - 12);
    const double x0 = R.left() + 16;
    const double cw = R.width() - 32;
    heading->setGeometry(QRectF(x0, 16, 200, 20).toRect());
    sub->setGeometry(QRectF(x0, 37, cw - 40, 15).toRect());
    sub->setText(
        QFontMetricsF(sub->font()).elidedText(problem_.isEmpty() ? summary_ : problem_, Qt::ElideRight, cw - 40 - 1));
    sub->setToolTip(problem_.isEmpty() ? QString() : problemDetail_);
    close->setGeometry(QRectF(R.right() - 38, 10, 30, 30).toRect());
    field->setGeometry(QRectF(x0, 62, cw, fieldHeight_).toRect());
    const double top = showingEarlier_ ? 62 : fieldHeight_ + 72;
    scroll->setGeometry(QRectF(x0, top, cw, std::max(H - top - 46, 0.0)).toRect());
    const double b = H - 42;
    // The toast keeps to the room left of Copy, Undo right after its text; a longer text takes a second line
    // there and is shortened at its end only should that still not do. Copy and Settings never step aside, so
    // the keyboard is never moved off a button that goes.
    const double copyLeft = R.right() - 160;
    const bool undo = undoButton->isVisibleTo(this);
    const double room = copyLeft - 6 - x0 - (undo ? 62 : 0);
    const QFontMetricsF metrics(toast->font());
    const QString shown = fittedLines(toastText_, metrics, room);
    toast->setText(shown);
    double toastWidth = 0;
    for (const QString& line : shown.split(QChar('\n')))
        toastWidth = std::max(toastWidth, std::ceil(metrics.horizontalAdvance(line)) + 1);
    const bool twoLines = shown.contains(QChar('\n'));
    const double toastHeight = twoLines ? std::ceil(metrics.lineSpacing() * 2) : 15;
    toast->setGeometry(
        QRectF(x0, twoLines ? b + 15 - toastHeight / 2 : b + 8, std::min(toastWidth, room), toastHeight).toRect());
    undoButton->setGeometry(QRectF(x0 + std::min(cw - 200, toastWidth + 6), b, 56, 30).toRect());
    copy->setGeometry(QRectF(copyLeft, b, 60, 30).toRect());
    earlier->setGeometry(QRectF(x0 - 6, b, 72, 30).toRect());
    settings->setGeometry(QRectF(R.right() - 94, b, 86, 30).toRect());
    const bool hasHistory = ledger_ && !ledger_->history().empty();
    earlier->setVisible(!toast->isVisibleTo(this) && (hasHistory || showingEarlier_));
}

void VerivuPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double W = width();
    const double H = height();
    const double x = pointerOnLeft ? 17 : 4;
    // The bubble as the dialogue helpers take it, y up: 5 points from the top and 7 from the bottom.
    const Rect bubble(x, 7, W - 22, H - 12);
    DialoguePainting::drawBubble(painter, bubble, H, palette, pointerOnLeft, pointerY);
    painter.fillRect(QRectF(x + 16, H - 48, W - 22 - 32, 1), DialoguePainting::color(palette.ink, 0.1));
}

void VerivuPanelView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_Z) {
        if (onUndo) onUndo();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VerivuPanelView::update(const VerivuLedger& ledger) {
    ledger_ = ledger;
    const std::set<UUID> previous = std::move(knownIDs_);
    knownIDs_.clear();
    for (const auto& item : ledger.today())
        knownIDs_.insert(item.id);
    for (const auto& item : ledger.history())
        knownIDs_.insert(item.id);
    if (const auto open = ledger.openCount(); open > 0) {
        summary_ = QStringLiteral("Today · %1 open").arg(open);
    } else if (!ledger.doneToday().empty()) {
        summary_ = QStringLiteral("All done for today.");
    } else {
        summary_ = QStringLiteral("Nothing for today. Enjoy it.");
    }
    rebuild();
    if (previous.empty()) return;
    for (auto* row : rows_) {
        if (previous.contains(row->item().id)) continue;
        scroll->ensureVisible(row->x() + row->width() / 2, row->y() + row->QWidget::height() / 2, 0,
                              row->QWidget::height() / 2 + 6);
        break;
    }
}

void VerivuPanelView::clearList() {
    for (QWidget* child : listItems_) {
        // A row or the Done header may be the one whose event led here: it stays where it is, hidden, until
        // its event is over; taking it out of the window now would leave the window's mouse state behind.
        child->hide();
        child->deleteLater();
    }
    listItems_.clear();
    rows_.clear();
}

void VerivuPanelView::rebuild() {
    if (!ledger_) return;
    std::optional<UUID> focusedRow;
    bool headerFocused = false;
    if (QWidget* focus = window()->focusWidget()) {
        for (auto* row : rows_)
            if (row == focus) focusedRow = row->item().id;
        headerFocused = dynamic_cast<VerivuSectionButton*>(focus) != nullptr;
    }
    // Hiding the focused row or header would pass the keyboard along the focus chain onto a footer button, where
    // the next Space copies the day; the view holds it until the list is made anew.
    if (focusedRow || headerFocused) setFocus(Qt::OtherFocusReason);
    // So would hiding the entry field for the earlier days, which have no field: the view holds the keyboard there.
    if (showingEarlier_ && window()->focusWidget() == field) setFocus(Qt::OtherFocusReason);
    clearList();
    double y = 0;
    field->setVisible(!showingEarlier_);
    earlier->setText(showingEarlier_ ? QStringLiteral("Today") : QStringLiteral("Earlier"));
    if (!showingEarlier_ && ledger_->history().empty()) earlier->hide();

    if (!showingEarlier_) {
        for (const auto& item : ledger_->openTasks())
            addRow(item, false, y);
        for (const auto& item : ledger_->notes())
            addRow(item, false, y);
        const auto done = ledger_->doneToday();
        if (!done.empty()) {
            const QString title = QStringLiteral("%1  Done (%2)")
                                      .arg(showDone_ ? QStringLiteral("▾") : QStringLiteral("▸"))
                                      .arg(done.size());
            QPointer<VerivuPanelView> self(this);
            auto* header = new VerivuSectionButton(title, palette, [self] {
                if (!self) return;
                self->showDone_ = !self->showDone_;
                self->rebuild();
            });
            header->setParent(list);
            header->setGeometry(0, int(y), int(column), 28);
            header->show();
            if (headerFocused) header->setFocus(Qt::OtherFocusReason);
            listItems_.push_back(header);
            y += 28;
            if (showDone_)
                for (const auto& item : done)
                    addRow(item, true, y);
        }
        list->setGeometry(0, 0, int(column), int(std::max(y, 1.0)));
        resizeForList(y);
        setKeyLoop();
        giveKeyboard(focusedRow);
        // Today the view never keeps the keyboard itself: held while the list was made anew or in the earlier days,
        // it goes to the entry field (the Done header took it back as it was made).
        if (window()->focusWidget() == this) field->setFocus(Qt::OtherFocusReason);
        return;
    }

    for (const auto& day : ledger_->historyDays()) {
        auto* label = makeLabel(list, QString::fromStdString(verivuDayHeading(day, locale)), verivuFont(11, true));
        DialoguePainting::setTextColor(*label, DialoguePainting::color(palette.ink, 0.6));
        label->setGeometry(0, int(y + 8), int(column), 16);
        label->show();
        listItems_.push_back(label);
        y += 28;
        const auto& history = ledger_->history();
        for (auto item = history.rbegin(); item != history.rend(); ++item) {
            if (item->day != day) continue;
            auto* row = new VerivuRow(*item, palette, true, list);
            QPointer<VerivuPanelView> self(this);
            const UUID id = item->id;
            row->onDelete = [self, id] {
                if (self && self->onDelete) self->onDelete(id);
            };
            const double height = row->height(column);
            row->setGeometry(0, int(y), int(column), int(height));
            row->show();
            rows_.push_back(row);
            listItems_.push_back(row);
            y += height;
        }
    }
    list->setGeometry(0, 0, int(column), int(std::max(y, 1.0)));
    preferredHeight_ = std::min(y, maxListHeight(128)) + 128;
    resize(int(standardWidth), int(preferredHeight_));
    if (panel_) panel_->resize(size());
    summary_ = QStringLiteral("Earlier days");
    layoutNow();
    giveKeyboard(focusedRow);
}

void VerivuPanelView::giveKeyboard(const std::optional<UUID>& focusedRow) {
    if (!focusedRow) return;
    for (auto* row : rows_)
        if (row->item().id == *focusedRow) {
            row->setFocus(Qt::OtherFocusReason);
            return;
        }
    // The row has gone (ticked into the folded Done section, deleted): the entry field takes the keyboard, not a
    // neighbour, so a second Space ticks nothing. The earlier days have no field and the view keeps it, so Escape
    // and Ctrl+Z still reach the panel.
    if (!showingEarlier_) field->setFocus(Qt::OtherFocusReason);
}

void VerivuPanelView::addRow(const VerivuItem& item, bool faded, double& y) {
    auto* row = new VerivuRow(item, palette, faded, list);
    const double height = row->height(column);
    row->setGeometry(0, int(y), int(column), int(height));
    y += height;
    QPointer<VerivuPanelView> self(this);
    const UUID id = item.id;
    row->onResize = [self] {
        if (self) self->relayoutList();
    };
    row->onToggle = [self, id] {
        if (self && self->onToggle) self->onToggle(id);
    };
    row->onEdit = [self, id](const QString& text) {
        if (self && self->onEdit) self->onEdit(id, text);
    };
    row->onDelete = [self, id] {
        if (self && self->onDelete) self->onDelete(id);
    };
    row->onMove = [self, id](int step) {
        if (self && self->onMove) self->onMove(id, step);
    };
    row->show();
    rows_.push_back(row);
    listItems_.push_back(row);
}

void VerivuPanelView::setKeyLoop() {
    // Field, rows, section buttons, then the footer. The rows were just made, in order, at the end of the focus
    // chain; each setTabOrder pass walks back over the widgets that take no focus before the one it moves, and
    // a row moved away leaves its label behind, so moving every row would cost the square of their number.
    // The rows stay where they are and the few other widgets move round them instead.
    std::vector<QWidget*> buttons;
    for (auto* child : listItems_)
        if (qobject_cast<QAbstractButton*>(child)) buttons.push_back(child);
    if (!rows_.empty()) {
        QWidget* beforeFirstRow = rows_.front()->previousInFocusChain();
        while (beforeFirstRow != rows_.front() && beforeFirstRow->focusPolicy() == Qt::NoFocus)
            beforeFirstRow = beforeFirstRow->previousInFocusChain();
        if (beforeFirstRow != field && beforeFirstRow != rows_.front()) QWidget::setTabOrder(beforeFirstRow, field);
    }
    QWidget* previous = rows_.empty() ? static_cast<QWidget*>(field) : rows_.back();
    for (QWidget* next : buttons) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
    std::vector<QWidget*> loop{field};
    loop.insert(loop.end(), rows_.begin(), rows_.end());
    loop.insert(loop.end(), buttons.begin(), buttons.end());
    loop.push_back(copy);
    loop.push_back(settings);
    loop.push_back(close);
    // Now each pair among the rows is in order already, which setTabOrder finds at once.
    for (std::size_t i = 0; i + 1 < loop.size(); ++i)
        QWidget::setTabOrder(loop[i], loop[i + 1]);
}

void VerivuPanelView::relayoutList() {
    const double w = list->width();
    double y = 0;
    for (QWidget* child : listItems_) {
        if (auto* row = dynamic_cast<VerivuRow*>(child)) {
            const double height = row->height(w);
            row->setGeometry(0, int(y), int(w), int(height));
            y += height;
        } else if (qobject_cast<QLabel*>(child)) {
            child->setGeometry(0, int(y + 8), int(w), 16);
            y += 28;
        } else {
            child->setGeometry(0, int(y), int(w), child->height());
            y += child->height();
        }
    }
    list->resize(int(w), int(std::max(y, 1.0)));
    resizeForList(y);
    for (auto* row : rows_)
        if (row->isEditing()) {
            scroll->ensureWidgetVisible(row, 0, 0);
            break;
        }
}

double VerivuPanelView::maxListHeight(double chrome) const {
    std::optional<double> visible;
    if (visibleHeight) {
        visible = visibleHeight();
    } else if (QScreen* screen = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen()) {
        visible = screen->availableGeometry().height();
    }
    return std::clamp(visible.value_or(800) - chrome - 60, 120.0, 340.0);
}

void VerivuPanelView::resizeForList(double content) {
    const double chrome = fieldHeight_ + 128;
    const double m = maxListHeight(chrome + 8);
    const double visible = std::min(content, m);
    preferredHeight_ = visible > 0 ? chrome + visible + 8 : chrome;
    if (std::abs(height() - preferredHeight_) > 0.01) {
        resize(int(standardWidth), int(preferredHeight_));
        if (panel_) {
            panel_->resize(size());
            if (panel_->onResize) panel_->onResize();
        }
    }
    layoutNow();
}

double VerivuPanelView::listContentHeight() const { return list->height() > 1 ? list->height() : 0; }

void VerivuPanelView::fieldChanged() {
    const QString text = field->text();
    double height = 26;
    if (!text.isEmpty()) {
        const int lines = VerivuRow::lineCount(text, 276);
        height = lines < 4 ? double(std::max(lines, 1) - 1) * 16 + 26 : 74;
    }
    if (height == fieldHeight_) return;
    fieldHeight_ = height;
    resizeForList(listContentHeight());
}

bool VerivuPanelView::fieldCommand(int raw) {
    switch (VerivuTextEdit::Command(raw)) {
    case VerivuTextEdit::Command::insertNewline: {
        const QString text = field->text();
        std::vector<QString> pieces;
        QString piece;
        for (const QChar c : text) {
            if (isLineBreak(c)) {
                if (!piece.isEmpty()) pieces.push_back(piece);
                piece.clear();
            } else {
                piece += c;
            }
        }
        if (!piece.isEmpty()) pieces.push_back(piece);
        std::vector<QString> lines;
        for (const auto& each : pieces)
            if (QString trimmed = trimmedBlanks(each); !trimmed.isEmpty()) lines.push_back(std::move(trimmed));
        // Lines past the first twenty stay in the field for the next Return, rather than being lost.
        QStringList rest;
        for (std::size_t i = maxAddedLines; i < lines.size(); ++i)
            rest << lines[i];
        {
            const QSignalBlocker quiet(field);
            field->setText(QString());
        }
        fieldHeight_ = 26;
        QPointer<VerivuPanelView> self(this);
        if (lines.empty()) {
            if (onAdd) onAdd(text);
        } else {
            for (std::size_t i = 0; i < std::min(lines.size(), maxAddedLines) && self; ++i)
                if (onAdd) onAdd(lines[i]);
        }
        if (!self) return true;
        if (!rest.isEmpty()) {
            giveBack(rest.join(QChar('\n')));
        } else if (lines.size() <= 1) {
            resizeForList(listContentHeight());
        }
        return true;
    }
    case VerivuTextEdit::Command::moveDown:
        if (rows_.empty()) return false;
        rows_.front()->setFocus(Qt::TabFocusReason);
        return true;
    case VerivuTextEdit::Command::cancel:
        if (field->text().isEmpty()) {
            if (onClose) onClose();
            return true;
        }
        {
            const QSignalBlocker quiet(field);
            field->setText(QString());
        }
        fieldHeight_ = 26;
        resizeForList(listContentHeight());
        return true;
    }
    return false;
}

void VerivuPanelView::setProblem(const QString& text, const QString& detail) {
    problem_ = text;
    problemDetail_ = detail;
    layoutNow();
}

void VerivuPanelView::giveBack(const QString& line) {
    const QString held = field->text();
    field->setText(held.isEmpty() ? line : held + QChar('\n') + line);
}

void VerivuPanelView::flash(const QString& text, bool undo) {
    toastWork_.cancel();
    toastText_ = text;
    toast->setToolTip(QString());
    toast->show();
    undoButton->setVisible(undo);
    layoutNow();
    QPointer<VerivuPanelView> self(this);
    toastWork_ = scheduler_.after(undo ? 6 : 3, [self] {
        if (self) self->hideToast();
    });
}

void VerivuPanelView::notice(const QString& text, const QString& detail) {
    toastWork_.cancel();
    toastText_ = text;
    toast->setToolTip(detail);
    toast->show();
    undoButton->hide();
    layoutNow();
    QPointer<VerivuPanelView> self(this);
    toastWork_ = scheduler_.after(noticeSeconds, [self] {
        if (self) self->hideToast();
    });
}

void VerivuPanelView::hideToast() {
    toastWork_.cancel();
    toastText_.clear();
    toast->setToolTip(QString());
    toast->hide();
    undoButton->hide();
    layoutNow();
}

void VerivuPanelView::tapEarlier() {
    showingEarlier_ = !showingEarlier_;
    if (!showingEarlier_ && ledger_) {
        const VerivuLedger ledger = *ledger_;
        update(ledger);
    } else {
        rebuild();
    }
    if (panel_ && panel_->onResize) panel_->onResize();
}

VerivuPanel::VerivuPanel(Scheduler& scheduler) : QtPanelWindow(Keys::accepted) {
    setWindowTitle(QStringLiteral("Verivu, today"));
    setMouseTracking(true);
    resize(VerivuPanelView::standardWidth, 200);
    view = new VerivuPanelView(scheduler, this);
    view->panel_ = this;
}

void VerivuPanel::resizeEvent(QResizeEvent* event) {
    QtPanelWindow::resizeEvent(event);
    if (view->size() != size()) view->resize(size());
}

void VerivuPanel::setFrame(const Rect& frame) {
    QtPanelWindow::setFrame(frame);
    // A hidden window hears of its new size only when it shows; the content must be laid out before that.
    view->setGeometry(0, 0, qRound(frame.width()), qRound(frame.height()));
}

void VerivuPanel::cancelOperation() {
    for (auto* row : view->rows())
        if (row->isEditing()) {
            row->endEditing(false);
            return;
        }
    if (view->onClose) view->onClose();
}

void VerivuPanel::resignKey() {
    if (onDismiss) onDismiss();
}

} // namespace quillabode
