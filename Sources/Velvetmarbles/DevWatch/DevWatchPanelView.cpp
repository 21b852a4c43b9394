/*
 * Draws the watch panel and decides when new rows may change what lies under the pointer. Rows
 * come in through the update call and are compared by text key with those shown; they are then
 * built at once, merged into the rows on screen, or held until the pointer leaves or a press ends.
 * Building makes new row views and carries over scroll offsets and keyboard focus. A question
 * takes the list's place in the same document, and updates are ignored until it is cleared.
 * Forgetting the last key makes the next update build even unchanged rows.
 */
#include "DevWatch/DevWatchPanelView.hpp"

#include "Characters/DialoguePainting.hpp"
#include "DevWatch/DevWatchScroller.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace quillabode {

namespace {

// Cuts the text to the label's present width, so the label must have its geometry first. The whole
// text is kept in a property, from which the layout cuts it again when the width changes.
void setElided(QLabel* label, const QString& text) {
    label->setText(QFontMetricsF(label->font()).elidedText(text, Qt::ElideRight, label->width()));
    label->setToolTip(text);
    label->setProperty("fullText", text);
}

void prepareScroll(QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    // The overlay scroller beside the rows takes no width from them, so the list never scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The document keeps the size it is given when rows are built; one taller than the viewport is
    // what makes the list scroll.
    scroll->setWidgetResizable(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
}

// The inner maximum keeps the upper bound from falling below the lower one, which clamp does not
// allow.
void scrollTo(QScrollBar* bar, int offset) { bar->setValue(std::clamp(offset, 0, std::max(bar->maximum(), 0))); }

std::string rowsKey(const std::vector<DevWatchPanelRow>& rows) {
    std::string key;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) key += '\n';
        key += rows[i].key();
    }
    return key;
}

/// What finds a row again in another sample: its identity; for a heading, its title; for any other row, its
/// place among the rows without an identity under the same heading, and how many of them that heading has, so
/// that such rows are found again only while none came or went there.
std::vector<std::string> matchKeys(const std::vector<DevWatchPanelRow>& rows) {
    // The first pass counts the rows without an identity under each heading; the second needs
    // those totals while it numbers them.
    std::map<std::string, int> anonymous;
    std::string heading;
    for (const DevWatchPanelRow& row : rows) {
        // Both passes step over rows with an identity, headings included, so such a heading does
        // not start a new group and the two agree on their counts.
        if (!row.identity.empty()) continue;
        if (row.section)
            heading = row.title;
        else
            ++anonymous[heading];
    }
    std::vector<std::string> keys;
    std::map<std::string, int> seen;
    heading.clear();
    for (const DevWatchPanelRow& row : rows) {
        if (!row.identity.empty()) {
            // The first letter keeps the three kinds of key apart, so an identity cannot match a
            // heading of the same text.
            keys.push_back("i" + row.identity);
        } else if (row.section) {
            heading = row.title;
            keys.push_back("s" + heading);
        } else {
            // Two such rows under "Busy" get "a0/2 Busy" and "a1/2 Busy". When a third comes they
            // become "a0/3 Busy" and so on, and none matches the earlier keys.
            keys.push_back("a" + std::to_string(seen[heading]++) + "/" + std::to_string(anonymous[heading]) + " " +
                           heading);
        }
    }
    return keys;
}

/// The rows on screen, each with what `sampled` now says of it as long as its kind and height stay: no row comes,
/// goes or moves.
std::vector<DevWatchPanelRow> changedInPlace(const std::vector<DevWatchPanelRow>& shown,
                                             const std::vector<DevWatchPanelRow>& sampled, int width) {
    // The largest value of the type, which cannot be the place of a real row.
    constexpr std::size_t ambiguous = static_cast<std::size_t>(-1);
    const std::vector<std::string> sampledKeys = matchKeys(sampled);
    std::map<std::string, std::size_t> found;
    for (std::size_t i = 0; i < sampledKeys.size(); ++i) {
        const auto [place, added] = found.emplace(sampledKeys[i], i);
        // A key found twice in the sample could mean either row, so neither is used and the shown
        // row stays as it is.
        if (!added) place->second = ambiguous;
    }
    const std::vector<std::string> shownKeys = matchKeys(shown);
    // Starts from the shown rows, so one that has gone from the sample, or that cannot be matched,
    // keeps its old content.
    std::vector<DevWatchPanelRow> rows = shown;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto match = found.find(shownKeys[i]);
        if (match == found.end() || match->second == ambiguous) continue;
        const DevWatchPanelRow& now = sampled[match->second];
        const DevWatchPanelRow& before = shown[i];
        // Also makes sure that both rows have children before the two lists are read below.
        if (now.section != before.section || now.children.has_value() != before.children.has_value()) continue;
        DevWatchPanelRow changed = now;
        // The nested list is treated the same way: it keeps the shown children and their order,
        // taking only new content for them.
        if (now.children) changed.children = changedInPlace(*before.children, *now.children, width);
        // Heights as the list lays rows out, in whole points.
        if (static_cast<int>(DevWatchRowView::heightFor(changed, width)) !=
            static_cast<int>(DevWatchRowView::heightFor(before, width)))
            continue;
        // The whole row is replaced, callbacks and icon included, so a click acts on the newer
        // sample.
        rows[i] = std::move(changed);
    }
    return rows;
}

} // namespace

DevWatchSwitch::DevWatchSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Keep awake"));
}

void DevWatchSwitch::setDialoguePalette(const DialoguePalette& palette) {
    palette_ = palette;
    QWidget::update();
}

void DevWatchSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    painter.fillPath(DialoguePainting::steppedPath(track, 3), DialoguePainting::color(palette_.ink));
    painter.fillPath(DialoguePainting::steppedPath(track.adjusted(2, 2, -2, -2), 2),
                     isChecked() ? DialoguePainting::color(palette_.accent) : DialoguePainting::color(palette_.paper));
    // In a 38 by 24 switch the track runs from 2 to 36 across and is 16 high, so the knob is 10
    // wide; it starts at 5 when off and at 23 when on.
    const double knob = track.height() - 6;
    const double x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    painter.fillRect(QRectF(x, track.top() + 3, knob, knob), DialoguePainting::color(palette_.ink));
    if (hasFocus()) {
        // In ink: the accent already fills a switched-on track.
        painter.setPen(QPen(DialoguePainting::color(palette_.ink), 1));
        // The half-point inset centres the one-point line on whole pixels, so it is neither
        // blurred nor cut at the edge.
        painter.drawPath(DialoguePainting::steppedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3));
    }
}

void DevWatchSwitch::keyPressEvent(QKeyEvent* event) {
    // A Qt button answers to the space bar by itself but not to Return. Going through click
    // toggles the switch and emits the same signal as the mouse.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

DevWatchConfirmationButtons::DevWatchConfirmationButtons(const DialoguePalette& palette, const QString& title,
                                                         std::function<void()> proceed, std::function<void()> cancel,
                                                         QWidget* parent)
    : QWidget(parent), onCancel_(std::move(cancel)), onProceed_(std::move(proceed)) {
    cancel_ = new DialogueButton(QStringLiteral("Cancel"), DialogueButton::Treatment::quiet, this);
    cancel_->setFocusStyle(DialogueButton::FocusStyle::underline);
    proceed_ = new DialogueButton(title, DialogueButton::Treatment::primary, this);
    for (DialogueButton* button : {cancel_, proceed_}) {
        button->setDialoguePalette(palette);
        button->setSymbol(DialogueButton::Symbol::none);
        button->setFont(DialoguePainting::font(13, QFont::DemiBold));
        button->setActivatesOnReturn(true);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    // The callbacks may end the question, which deletes these buttons: they run after the click has finished.
    QObject::connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (const auto run = onCancel_) run();
    });
    QObject::connect(proceed_, &QAbstractButton::clicked, this, [this] {
        if (const auto run = onProceed_) run();
    });
}

void DevWatchConfirmationButtons::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int natural =
        static_cast<int>(std::ceil(QFontMetricsF(proceed_->font()).horizontalAdvance(proceed_->text())));
    // Leaves 24 points around the text but at least 72 in all: a text 41 wide gives 72, one 90
    // wide gives 114.
    const int pw = std::max(natural + 24, 72);
    proceed_->setGeometry(width() - pw, 8, pw, 32);
    // Placed from the right edge, 12 points left of the other button. In a width of 300 with a 72
    // wide button that one starts at 228 and this one at 144.
    cancel_->setGeometry(width() - pw - 12 - 72, 8, 72, 32);
}

DevWatchPanelView::DevWatchPanelView(QWidget* parent) : QWidget(parent) {
    resize(standardWidth, 164);
    heading_ = new QLabel(this);
    heading_->setTextFormat(Qt::PlainText);
    heading_->setFont(DialoguePainting::font(14, QFont::DemiBold));
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    QFont statusFont = DialoguePainting::font(11);
    statusFont.setStyleHint(QFont::Monospace);
    status_->setFont(statusFont);
    scroll_ = new QScrollArea(this);
    prepareScroll(scroll_);
    // Created without a parent; the scroll area takes ownership when it is set as its widget.
    document_ = new DevWatchListView();
    document_->resize(listWidth, 0);
    scroll_->setWidget(document_);
    // The scroll area paints its document's background unless told not to: the bubble shows through.
    document_->setAutoFillBackground(false);
    scroller_ = new DevWatchScroller(scroll_, palette_, this);
    awake_ = new DevWatchSwitch(this);
    awakeLabel_ = new QLabel(QStringLiteral("Keep awake"), this);
    awakeLabel_->setFont(DialoguePainting::font(12));
    awakeNote_ = new QLabel(QString::fromUtf8(awakeNoteText), this);
    awakeNote_->setFont(DialoguePainting::font(10));
    settings_ = new DialogueButton(QStringLiteral("Settings"), DialogueButton::Treatment::quiet, this);
    close_ = new DialogueButton(QString(), DialogueButton::Treatment::close, this);
    settings_->setSymbol(DialogueButton::Symbol::none);
    close_->setSymbol(DialogueButton::Symbol::none);
    close_->setAccessibleName(QStringLiteral("Close Dev watch"));
    for (QWidget* control : std::initializer_list<QWidget*>{settings_, close_})
        control->setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Zozuz, Dev watch"));
    setFocusPolicy(Qt::NoFocus);

    QObject::connect(close_, &QAbstractButton::clicked, this, [this] {
        // Runs a copy, so the callback may replace or clear the member while it is running.
        if (const auto run = onClose) run();
    });
    QObject::connect(settings_, &QAbstractButton::clicked, this, [this] {
        if (const auto run = onSettings) run();
    });
    // Listens to clicks and not to the checked state, so that setting the switch from code does
    // not call back.
    QObject::connect(awake_, &QAbstractButton::clicked, this, [this](bool checked) {
        if (const auto run = onAwake) run(checked);
    });

    // Comes before the texts, which are cut to the widths set here.
    relayout();
    setElided(heading_, QStringLiteral("Zozuz"));
    setElided(status_, QStringLiteral("Reading network\u2026"));
    applyPalette();
    linkKeyViews();
}

// The side with the pointer gets the wider margin, 17 points on the left or 18 on the right, and
// the other side 4 or 5. The layout uses the same numbers, so the two must change together.
Rect DevWatchPanelView::bubble() const { return Rect(pointerOnLeft_ ? 17 : 4, 7, width() - 22, height() - 12); }

void DevWatchPanelView::applyPalette() {
    const QColor ink = DialoguePainting::color(palette_.ink);
    const QColor dim = DialoguePainting::color(palette_.ink, 0.62);
    DialoguePainting::setTextColor(*heading_, ink);
    DialoguePainting::setTextColor(*awakeLabel_, ink);
    DialoguePainting::setTextColor(*status_, dim);
    DialoguePainting::setTextColor(*awakeNote_, dim);
    close_->setDialoguePalette(palette_);
    settings_->setDialoguePalette(palette_);
    awake_->setDialoguePalette(palette_);
    scroller_->setDialoguePalette(palette_);
}

void DevWatchPanelView::setDialoguePalette(const DialoguePalette& palette) {
    palette_ = palette;
    applyPalette();
    // Row views get their colours when they are built. Without a last key the next update builds
    // them anew, even if the texts are equal and the pointer is inside.
    lastRowsKey_.reset();
    // Named in full because this class has an update of its own, which takes rows and hides the
    // repaint.
    QWidget::update();
}

void DevWatchPanelView::setPointerOnLeft(bool onLeft) {
    pointerOnLeft_ = onLeft;
    relayout();
    QWidget::update();
}

void DevWatchPanelView::setPointerY(double y) {
    pointerY_ = y;
    QWidget::update();
}

// Places everything from the current size, the pointer's side and whether a question is open, so
// it has to run again after a change to any of these.
void DevWatchPanelView::relayout() {
    const int W = width();
    const int H = height();
    const int rx = pointerOnLeft_ ? 17 : 4;
    const int rw = W - 22;
    const int left = rx + 16;
    const int right = rx + rw;
    heading_->setGeometry(left, 18, rw - 68, 20);
    status_->setGeometry(left, 39, rw - 64, 15);
    close_->setGeometry(right - 38, 12, 30, 30);
    // Keeps 62 points above the list and 64 below for the footer: a height of 174 leaves 48. A
    // question has a fixed strip of 44, the height of its buttons.
    const int listHeight = confirming_ ? 44 : std::max(H - 62 - 64, 0);
    scroll_->setGeometry(left, 62, listWidth, listHeight);
    // In the bubble's margin right of the rows, clear of every text and button in them.
    scroller_->setGeometry(left + listWidth + 3, 62, DevWatchScroller::thickness, listHeight);
    awakeLabel_->setGeometry(left, H - 50, 78, 18);
    awake_->setGeometry(left + 80, H - 54, 38, 24);
    awakeNote_->setGeometry(left, H - 29, 210, 14);
    settings_->setGeometry(right - 94, H - 50, 86, 30);
    // Widths may have changed: cut the texts again from what they hold in full.
    for (QLabel* label : {heading_, status_}) {
        const QVariant full = label->property("fullText");
        if (full.isValid())
            label->setText(QFontMetricsF(label->font()).elidedText(full.toString(), Qt::ElideRight, label->width()));
    }
}

void DevWatchPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void DevWatchPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double H = height();
    const Rect body = bubble();
    DialoguePainting::drawBubble(painter, body, H, palette_, pointerOnLeft_, pointerY_);
    // This line parts the list from the footer, which is hidden during a question.
    if (!confirming_) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(body.minX() + 16, H - 64, body.width() - 32, 1),
                         DialoguePainting::color(palette_.ink, 0.1));
    }
}

void DevWatchPanelView::keyPressEvent(QKeyEvent* event) {
    // Escape with a modifier is left to the default handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        cancelOperation();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DevWatchPanelView::cancelOperation() {
    // The first Escape answers an open question with cancel and leaves the panel open; without a
    // question it closes the panel.
    if (confirming_) {
        // The copy matters here: the callback may clear the question, which empties this member
        // while the callback is still running.
        if (const auto cancel = cancelConfirmation_) cancel();
        return;
    }
    if (const auto close = onClose) close();
}

void DevWatchPanelView::setStatus(const std::string& status) { setElided(status_, QString::fromStdString(status)); }

void DevWatchPanelView::setAwake(bool on) { awake_->setChecked(on); }

void DevWatchPanelView::setAwakeNote(const std::string& note) {
    const QString text = QString::fromStdString(note);
    if (awakeNote_->text() != text) awakeNote_->setText(text);
}

void DevWatchPanelView::update(const std::vector<DevWatchPanelRow>& rows, const std::string& status, bool awake,
                               Cause cause) {
    // Drops the status and the switch's state as well, since the status line shows the question's
    // detail. The next update after the question brings fresh ones.
    if (confirming_) return;
    setStatus(status);
    setAwake(awake);
    // These rows are newer than any held ones.
    heldRows_.reset();
    // Only rows from a regular sample may wait; an update with another cause shows at once, even
    // under the pointer.
    showRows(rows, cause == Cause::sample);
}

void DevWatchPanelView::showRows(const std::vector<DevWatchPanelRow>& rows, bool mayWait) {
    std::string key = rowsKey(rows);
    // Rows that differ only in what the key leaves out, such as icons and callbacks, do not
    // replace the ones shown.
    if (lastRowsKey_ && key == *lastRowsKey_) return;
    // Without a last key nothing waits: the first rows, and those after a palette change or a
    // question, are built directly.
    if (mayWait && pointerInside_ && lastRowsKey_) {
        // A press in the panel awaiting its release holds every change, so the click lands where it was aimed.
        if (pressing_) {
            heldRows_ = rows;
            return;
        }
        if (movesShownRows(rows, placesKey(rows))) {
            // Rows that would come, go or move wait for the pointer to leave; the rows on screen show their new
            // texts and states now.
            heldRows_ = rows;
            // The merged rows may not wait, so this call does not come back here, and the full
            // sample stays held. If the merge changed no text, the equal key ends the call.
            showRows(changedInPlace(shownRows_, rows, listWidth), false);
            return;
        }
    }
    rebuild(rows, std::move(key));
}

void DevWatchPanelView::setPointerInside(bool inside) {
    pointerInside_ = inside;
    // Only leaving releases held rows; entering changes nothing on screen.
    if (!inside) showHeldRows();
}

void DevWatchPanelView::showHeldRows() {
    if (!heldRows_ || confirming_) return;
    const std::vector<DevWatchPanelRow> rows = std::move(*heldRows_);
    // Emptied before the rows are shown, because showing them may hold them again, as after a
    // release with the pointer still inside.
    heldRows_.reset();
    showRows(rows, true);
    // Held again means that the rows on screen have not taken their new places, so the reflow is
    // not announced yet.
    if (heldRows_) return;
    if (const auto reflowed = onRowsReflowed) reflowed();
}

bool DevWatchPanelView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Qt reports the second press of a double click as an event of its own, not as another press.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // The filter sits on the application and sees events of other windows too; only presses on
        // this view or the widgets inside it count.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && (widget == this || isAncestorOf(widget)))
            pressing_ = true;
    } else if (type == QEvent::MouseButtonRelease && pressing_) {
        // A release is taken from any object, so a press dragged out of the panel ends too. The
        // same release passing on to further objects finds the flag already cleared.
        pressing_ = false;
        // After the release has been handled, so that the click it completes counts first.
        QTimer::singleShot(0, this, [this] { showHeldRows(); });
    }
    return QWidget::eventFilter(watched, event);
}

void DevWatchPanelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Presses anywhere in the panel, its buttons and rows included, while it shows.
    qApp->installEventFilter(this);
}

void DevWatchPanelView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setPointerInside(true);
}

void DevWatchPanelView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setPointerInside(false);
}

void DevWatchPanelView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Matches the filter set on showing, so a hidden panel does not look at the application's
    // events.
    qApp->removeEventFilter(this);
    // A hidden panel gets no leave or release: the next update shows the rows at once.
    pointerInside_ = false;
    pressing_ = false;
}

bool DevWatchPanelView::movesShownRows(const std::vector<DevWatchPanelRow>& rows, const std::string& places) const {
    if (places == lastPlacesKey_) return false;
    // Each row's place ends its line of the key, so a key that goes on from the one shown adds rows below the last.
    if (!places.starts_with(lastPlacesKey_)) return true;
    int listHeight = 0;
    for (const DevWatchPanelRow& row : rows)
        listHeight += static_cast<int>(DevWatchRowView::heightFor(row, listWidth));
    // Rows added below the last one move nothing unless the panel grows. A list going from 400 to
    // 440 keeps the height of 510, while one going from 200 to 240 would go from 326 to 366 and
    // has to wait.
    return heightForList(listHeight) != preferredHeight_;
}

double DevWatchPanelView::heightForList(int listHeight) {
    // The 126 is the room above and below the list in the layout. A list of 30 gives 174, one of
    // 200 gives 326, and from 384 on the height stays 510 and the list scrolls.
    return listHeight < 48 ? 174 : std::min(listHeight, 384) + 126;
}

// Describes where rows are and not what they say. A row "a" of height 48 gives "a|r|48" and an
// unnamed heading of height 24 gives "|s|24", each followed by a line break; children follow in
// brackets.
std::string DevWatchPanelView::placesKey(const std::vector<DevWatchPanelRow>& rows) {
    std::string key;
    for (const DevWatchPanelRow& row : rows) {
        // A row without an identity of its own (a heading, a busy process) is known by its place alone: its
        // texts may change in place.
        key += row.identity;
        key += row.section ? "|s|" : "|r|";
        key += std::to_string(static_cast<int>(DevWatchRowView::heightFor(row, listWidth)));
        if (row.children) key += "[" + placesKey(*row.children) + "]";
        key += '\n';
    }
    return key;
}

void DevWatchPanelView::rebuild(const std::vector<DevWatchPanelRow>& rows, std::string key) {
    lastRowsKey_ = std::move(key);
    lastPlacesKey_ = placesKey(rows);
    shownRows_ = rows;

    // The offset and the focused row are read before building, which takes the old views away.
    const int offset = scroll_->verticalScrollBar()->value();
    std::optional<std::string> focusedID;
    if (QWidget* focused = window()->focusWidget()) {
        const auto found = std::find(rowButtons_.begin(), rowButtons_.end(), focused);
        // The buttons and their identifiers are parallel lists, so the place in one finds the
        // entry in the other.
        if (found != rowButtons_.end())
            focusedID = rowButtonIDs_[static_cast<std::size_t>(found - rowButtons_.begin())];
    }
    build(rows);
    // Comes after building, when the document has its new height, and is limited to the range that
    // height allows.
    scrollTo(scroll_->verticalScrollBar(), offset);
    if (focusedID) {
        const auto found = std::find(rowButtonIDs_.begin(), rowButtonIDs_.end(), *focusedID);
        // If the focused row has gone, the focus moves to the switch, so the keyboard still has a
        // place in the panel.
        if (found != rowButtonIDs_.end())
            rowButtons_[static_cast<std::size_t>(found - rowButtonIDs_.begin())]->setFocus(Qt::OtherFocusReason);
        else
            awake_->setFocus(Qt::OtherFocusReason);
    }
}

// Hidden views are left out because a view waiting for its deletion is hidden first.
std::vector<DevWatchRowView*> DevWatchPanelView::rowViews() const {
    std::vector<DevWatchRowView*> views;
    for (QObject* child : document_->children())
        if (auto* view = qobject_cast<QWidget*>(child);
            view && dynamic_cast<DevWatchRowView*>(view) && !view->isHidden())
            views.push_back(static_cast<DevWatchRowView*>(view));
    return views;
}

void DevWatchPanelView::clearDocument() {
    // Views go later: the click that led here may still be running in one of them.
    for (QObject* child : document_->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    }
    // These refer to views that are about to be deleted, so they are emptied together before new
    // ones are added.
    confirmation_ = nullptr;
    rowButtons_.clear();
    rowButtonIDs_.clear();
}

void DevWatchPanelView::build(const std::vector<DevWatchPanelRow>& rows) {
    // Saved before the views are cleared, so that a nested list found again by its identity keeps
    // its scroll position.
    std::map<std::string, int> childOffsets;
    for (DevWatchRowView* view : rowViews())
        if (view->childScroll()) childOffsets[view->identity()] = view->childScroll()->verticalScrollBar()->value();
    clearDocument();

    // The rows are as wide as the list shows: nothing to scroll sideways to.
    const int width = listWidth;
    int y = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // The fraction is dropped before adding up, so rows meet at whole points. The place keys
        // and the height check convert in the same way and must stay in step with this.
        const int h = static_cast<int>(DevWatchRowView::heightFor(row, width));
        // A line is drawn only between two plain rows, so neither the first row nor one next to a
        // heading gets it.
        const bool hairline = i > 0 && !row.section && !rows[i - 1].section;
        auto* view = new DevWatchRowView(row, palette_, hairline, QRect(0, y, width, h), document_);
        // A widget added to a parent that is already visible stays hidden until it is shown.
        view->show();
        if (view->childScroll()) {
            const auto found = childOffsets.find(view->identity());
            if (found != childOffsets.end()) scrollTo(view->childScroll()->verticalScrollBar(), found->second);
        }
        // One row may offer several controls for the keyboard; both lists grow together to keep
        // their places equal.
        for (const auto& [id, control] : view->keyControls()) {
            rowButtonIDs_.push_back(id);
            rowButtons_.push_back(control);
        }
        y += h;
    }
    document_->resize(width, y);
    setHeight(heightForList(y));
    linkKeyViews();
}

void DevWatchPanelView::setHeight(double height) {
    preferredHeight_ = height;
    resize(standardWidth, static_cast<int>(height));
    // Called directly because Qt sends no resize event when the size stays the same, and puts it
    // off while the widget is hidden.
    relayout();
}

// The rows' controls come first, then the switch, Settings and Close. During a question this gives
// its two buttons and Close.
std::vector<QWidget*> DevWatchPanelView::keyLoop() const {
    std::vector<QWidget*> loop = rowButtons_;
    // Asks whether a control was hidden itself; asking whether it is visible would leave out all
    // of them before the panel is shown.
    for (QWidget* control : std::initializer_list<QWidget*>{awake_, settings_, close_})
        if (!control->isHidden()) loop.push_back(control);
    return loop;
}

void DevWatchPanelView::linkKeyViews() {
    const auto loop = keyLoop();
    // Each call sets only what follows one widget, so the pairs are linked from front to back:
    // first to second, then second to third.
    for (std::size_t i = 1; i < loop.size(); ++i)
        QWidget::setTabOrder(loop[i - 1], loop[i]);
}

void DevWatchPanelView::setFooterVisible(bool visible) {
    for (QWidget* control : std::initializer_list<QWidget*>{awake_, awakeLabel_, awakeNote_, settings_})
        control->setVisible(visible);
}

void DevWatchPanelView::confirm(const std::string& title, const std::string& name, const std::string& detail,
                                std::function<void()> proceed, std::function<void()> cancel) {
    // Set before the height is changed below, because the layout reads it to give the list its
    // fixed strip.
    confirming_ = true;
    // Rows held from before the question would be out of date once it is answered.
    heldRows_.reset();
    // Copied here for Escape, before the original is moved into the buttons further down.
    cancelConfirmation_ = cancel;
    lastRowsKey_.reset();
    // The title serves as the button's text too: "Stop" and "node" read "Stop node?" above a
    // button "Stop".
    setElided(heading_, QString::fromStdString(title + " " + name + "?"));
    setStatus(detail);
    clearDocument();
    confirmation_ = new DevWatchConfirmationButtons(palette_, QString::fromStdString(title), std::move(proceed),
                                                    std::move(cancel), document_);
    confirmation_->setGeometry(0, 0, listWidth, 44);
    confirmation_->show();
    document_->resize(listWidth, 44);
    // Standing in for the rows' controls, the two buttons take part in the same keyboard order.
    rowButtons_ = {confirmation_->cancel(), confirmation_->proceed()};
    rowButtonIDs_ = {"cancel", "proceed"};
    setFooterVisible(false);
    setHeight(128);
    scroll_->verticalScrollBar()->setValue(0);
    linkKeyViews();
    // These buttons answer to Return, so starting on Cancel means that a stray Return does not
    // proceed.
    confirmation_->cancel()->setFocus(Qt::OtherFocusReason);
}

// Only resets the state: the question's buttons stay in the document until the next update, which
// the forgotten key forces to build the rows.
void DevWatchPanelView::clearConfirmation() {
    confirming_ = false;
    cancelConfirmation_ = nullptr;
    setElided(heading_, QStringLiteral("Zozuz"));
    // Setting the text also set a tooltip, which the plain name does not need.
    heading_->setToolTip(QString());
    lastRowsKey_.reset();
    setFooterVisible(true);
    // Gives the list back its full height for the panel's present size, now that no question is
    // open.
    relayout();
}

} // namespace quillabode
