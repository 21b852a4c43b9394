/*
 * Runs a panel with two modes, told apart by whether editingID_ holds an id: browsing, with the
 * clock rows and the Settings button, and replacing, with a search field and up to three result
 * buttons. beginEditing and endEditing switch between them. Text in the field leads to
 * refreshResults, which asks onSearch; a click or Return leads to choose, which returns to
 * browsing and then calls onReplace. Geometry is worked out in relayout, in coordinates that run
 * upwards and are flipped for Qt.
 */
#include "Clocks/WorldClockPanelView.hpp"

#include "Characters/DialoguePainting.hpp"
#include "Foundation/UnicodeText.hpp"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <set>

namespace quillabode {

namespace {

const QString browsingHint = QStringLiteral("Choose a city to change it");

/// The hint's width while browsing, beside Settings, in a view `width` wide.
double browsingHintWidth(int width) { return width - 22 - 122; }

} // namespace

WorldClockPanelView::WorldClockPanelView(QWidget* parent) : QWidget(parent) {
    // Qt holds back the resize event of a hidden widget until it is shown, so this call does not
    // reach relayout while the child pointers below are still unset.
    resize(standardWidth, standardHeight);
    title_ = new QLabel(QStringLiteral("Ziruru Vira"), this);
    hint_ = new QLabel(browsingHint, this);
    search_ = new QLineEdit(this);
    empty_ = new QLabel(QStringLiteral("No match. Try a country or time zone."), this);
    settings_ = new DialogueButton(QStringLiteral("Settings"), DialogueButton::Treatment::quiet, this);
    close_ = new DialogueButton(QString(), DialogueButton::Treatment::close, this);
    // City names and problem texts come from outside; as plain text, a name with angle brackets is
    // shown as written and not read as markup.
    for (QLabel* label : {title_, hint_, empty_})
        label->setTextFormat(Qt::PlainText);
    title_->setFont(DialoguePainting::font(14, QFont::DemiBold));
    hint_->setFont(DialoguePainting::font(11));
    empty_->setFont(DialoguePainting::font(11));
    empty_->setWordWrap(true);
    empty_->hide();
    search_->setFont(DialoguePainting::font(13));
    search_->setPlaceholderText(QStringLiteral("Type a city"));
    search_->setAccessibleName(QStringLiteral("Search for a city"));
    search_->hide();
    settings_->setSymbol(DialogueButton::Symbol::none);
    close_->setAccessibleName(QStringLiteral("Close world clocks"));
    setAccessibleName(QStringLiteral("Ziruru Vira world clocks"));
    // The view takes the focus when it is given, not on Tab: Tab goes round the rows and buttons.
    setFocusPolicy(Qt::ClickFocus);
    applyLabelColours();

    QObject::connect(settings_, &QAbstractButton::clicked, this, [this] {
        if (onSettings) onSettings();
    });
    QObject::connect(close_, &QAbstractButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    QObject::connect(search_, &QLineEdit::textChanged, this, [this] { refreshResults(); });
    setRowKeyLoop();
    relayout();
}

void WorldClockPanelView::applyLabelColours() {
    DialoguePainting::setTextColor(*title_, DialoguePainting::color(palette_.ink));
    DialoguePainting::setTextColor(*hint_, DialoguePainting::color(palette_.ink, 0.62));
    DialoguePainting::setTextColor(*empty_, DialoguePainting::color(palette_.ink, 0.62));
}

// The bubble gives up a strip on the pointer's side. At 300 by 262 with the pointer on the right
// it covers x 4 to 282 and y 7 to 257; with the pointer on the left, x 17 to 295 at the same size.
Rect WorldClockPanelView::bubble() const { return Rect(pointerOnLeft_ ? 17 : 4, 7, width() - 22, height() - 12); }

void WorldClockPanelView::update(const std::vector<ClockPanelRow>& rows) {
    if (rows == rows_ && rowViews_.size() == rows.size()) return;
    rows_ = rows;
    if (rowViews_.size() != rows_.size()) {
        // deleteLater leaves a view alive until control is back in the event loop, since this can
        // run within that view's own click; hiding and unparenting take it out of the panel at
        // once.
        for (ClockRowView* view : rowViews_)
            view->deleteLater(), view->hide(), view->setParent(nullptr);
        rowViews_.clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            auto* view = new ClockRowView(palette_, this);
            QPointer<ClockRowView> weakRow(view);
            QPointer<WorldClockPanelView> weakPanel(this);
            // The id is read at the click and not captured, because a view is kept for another
            // clock when the rows change but their number does not.
            view->onClick = [weakRow, weakPanel] {
                if (weakRow && weakRow->row && weakPanel) weakPanel->beginEditing(weakRow->row->id);
            };
            view->setVisible(!editingID_);
            rowViews_.push_back(view);
        }
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rowViews_[i]->row = rows_[i];
        rowViews_[i]->apply();
    }
    if (!editingID_) setRowKeyLoop();
    relayout();
}

void WorldClockPanelView::setRowKeyLoop() {
    QWidget* first = rowViews_.empty() ? static_cast<QWidget*>(settings_) : rowViews_.front();
    QWidget* previous = this;
    for (ClockRowView* view : rowViews_) {
        QWidget::setTabOrder(previous, view);
        previous = view;
    }
    QWidget::setTabOrder(previous, settings_);
    QWidget::setTabOrder(settings_, close_);
    (void)first;
}

void WorldClockPanelView::setDialoguePalette(const DialoguePalette& palette) {
    palette_ = palette;
    applyLabelColours();
    settings_->setDialoguePalette(palette);
    close_->setDialoguePalette(palette);
    for (ClockRowView* view : rowViews_)
        view->hide(), view->setParent(nullptr), view->deleteLater();
    rowViews_.clear();
    // A row view gets its palette when it is made, so the views are dropped and update builds new
    // ones. The rows are moved out first: update then sees a changed list and a differing count,
    // and its argument does not alias the member it assigns.
    const std::vector<ClockPanelRow> old = std::move(rows_);
    rows_.clear();
    update(old);
    // Qualified, because this class's own update takes rows and hides Qt's repaint request.
    QWidget::update();
}

void WorldClockPanelView::setPointerOnLeft(bool onLeft) {
    if (onLeft == pointerOnLeft_) return;
    pointerOnLeft_ = onLeft;
    relayout();
}

void WorldClockPanelView::setPointerY(double y) {
    if (y == pointerY_) return;
    pointerY_ = y;
    // The pointer's height changes the painting alone, so a repaint is enough; its side shifts the
    // bubble by 13 and needs a relayout.
    QWidget::update();
}

void WorldClockPanelView::beginEditing(const std::string& id) {
    const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const ClockPanelRow& r) { return r.id == id; });
    if (row == rows_.end()) return;
    if (row->isHome) {
        if (onSettings) onSettings();
        return;
    }
    const int before = preferredHeight(width());
    editingID_ = id;
    const QString city = QString::fromStdString(row->city);
    {
        // Clearing would start a search of its own if text was left from last time, and none if
        // the field was empty already. With the signal blocked, the one call below searches once
        // in both cases.
        const QSignalBlocker quiet(search_);
        search_->clear();
    }
    search_->setPlaceholderText(QStringLiteral("Replace ") + city + QStringLiteral(" with\u2026"));
    hint_->setText(QStringLiteral("Replacing ") + city + QStringLiteral(" · Esc to cancel"));
    search_->show();
    for (ClockRowView* view : rowViews_)
        view->hide();
    settings_->hide();
    if (window()->isVisible()) search_->setFocus(Qt::OtherFocusReason);
    refreshResults();
    relayout();
    reportPreferredHeight(before);
}

void WorldClockPanelView::refreshResults() {
    if (!editingID_) return;
    std::set<std::string> excluded;
    // Cities already on the tower are left out, home and the one being replaced included. This
    // comes before the cut to three: of five hits with two on the tower, three are still offered,
    // where cutting first could leave one.
    for (const auto& row : rows_)
        excluded.insert(row.id);
    const std::string query = search_->text().toStdString();
    std::vector<WorldClockCity> hits = onSearch ? onSearch(query) : std::vector<WorldClockCity>();
    std::erase_if(hits, [&](const WorldClockCity& city) { return excluded.contains(city.identifier); });
    // Three is what fits: at the standard height the result buttons start at y 127, 85 and 43, and
    // a fourth would start at 1, below the bubble's edge at 7.
    if (hits.size() > 3) hits.resize(3);
    results_ = std::move(hits);
    selection_.reset(static_cast<int>(results_.size()));
    empty_->setVisible(results_.empty() && !UnicodeText::trimmed(query).empty());

    for (ClockResultButton* button : resultButtons_)
        button->hide(), button->setParent(nullptr), button->deleteLater();
    resultButtons_.clear();
    for (const auto& result : results_) {
        auto* button =
            new ClockResultButton(result.name, result.region, onTime ? onTime(result) : std::string(), palette_, this);
        button->setAccessibleName(QStringLiteral("Use ") + QString::fromStdString(result.name));
        QPointer<WorldClockPanelView> weakPanel(this);
        QPointer<ClockResultButton> weakButton(button);
        button->onFocus = [weakPanel, weakButton] {
            if (!weakPanel || !weakButton) return;
            auto& buttons = weakPanel->resultButtons_;
            const auto found = std::find(buttons.begin(), buttons.end(), weakButton.data());
            // A removed button lives on until the event loop deletes it, so a late focus event may
            // find it gone from the list.
            if (found == buttons.end()) return;
            weakPanel->selection_.reset(static_cast<int>(weakPanel->results_.size()));
            weakPanel->selection_.move(static_cast<int>(found - buttons.begin()),
                                       static_cast<int>(weakPanel->results_.size()));
            weakPanel->refreshSelectionMarks();
        };
        QObject::connect(button, &QAbstractButton::clicked, this, [weakPanel, weakButton] {
            if (weakPanel && weakButton) weakPanel->pickResult(weakButton.data());
        });
        button->show();
        resultButtons_.push_back(button);
    }
    QWidget* previous = search_;
    for (ClockResultButton* button : resultButtons_) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    QWidget::setTabOrder(previous, close_);
    refreshSelectionMarks();
    relayout();
}

void WorldClockPanelView::refreshSelectionMarks() {
    for (std::size_t i = 0; i < resultButtons_.size(); ++i) {
        ClockResultButton* button = resultButtons_[i];
        const bool selected = selection_.index && *selection_.index == static_cast<int>(i);
        const bool changed = button->selected != selected;
        button->selected = selected;
        // The accessible value reads "Selected" from the flag; listeners hear of the change.
        if (changed && QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(button, selected ? QStringLiteral("Selected") : QString());
            QAccessible::updateAccessibility(&event);
        }
        button->QWidget::update();
    }
}

void WorldClockPanelView::setProblem(const QString& problem) {
    // Measured before problem_ changes, as the height depends on it; otherwise
    // reportPreferredHeight would see no difference.
    const int before = preferredHeight(width());
    problem_ = problem;
    // During a replacement the hint names the city being replaced; the problem waits in problem_
    // until endEditing shows it.
    if (!editingID_) hint_->setText(problem_.isEmpty() ? browsingHint : problem_);
    relayout();
    reportPreferredHeight(before);
}

bool WorldClockPanelView::problemNeedsTwoLines(int width) const {
    // Only a problem is long enough. The panel keeps the line for as long as the problem stands, a replacement
    // included (whose hint has the panel's width to itself), so the panel does not jump at each search.
    if (problem_.isEmpty()) return false;
    // At the standard width the limit is 300 - 22 - 122 = 156. relayout gives the hint the same
    // width as b.width() - 122, so the two must change together.
    return QFontMetricsF(hint_->font()).horizontalAdvance(problem_) > browsingHintWidth(width);
}

int WorldClockPanelView::preferredHeight(int width) const {
    return standardHeight + (problemNeedsTwoLines(width) ? hintLineHeight : 0);
}

void WorldClockPanelView::reportPreferredHeight(int before) {
    if (preferredHeight(width()) != before && onPreferredHeightChange) onPreferredHeightChange();
}

void WorldClockPanelView::endEditing() {
    const int before = preferredHeight(width());
    // The id is needed once more below, to return the focus to the row the replacement started
    // from. If that row has gone meanwhile, the view itself takes the focus.
    const std::optional<std::string> old = editingID_;
    editingID_.reset();
    search_->hide();
    empty_->hide();
    results_.clear();
    hint_->setText(problem_.isEmpty() ? browsingHint : problem_);
    for (ClockResultButton* button : resultButtons_)
        button->hide(), button->setParent(nullptr), button->deleteLater();
    resultButtons_.clear();
    for (ClockRowView* view : rowViews_)
        view->show();
    settings_->show();
    setRowKeyLoop();
    if (window()->isVisible()) {
        const auto row = std::find_if(rowViews_.begin(), rowViews_.end(),
                                      [&](ClockRowView* view) { return old && view->row && view->row->id == *old; });
        if (row != rowViews_.end())
            (*row)->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
    relayout();
    reportPreferredHeight(before);
}

void WorldClockPanelView::choose(const WorldClockCity& city) {
    if (!editingID_) return;
    const std::string old = *editingID_;
    // The city may be one of the results, which leaving the search clears.
    const std::string chosen = city.identifier;
    // Browsing mode is back before the owner hears of the choice, so rows it sends from within
    // onReplace are shown at once.
    endEditing();
    if (onReplace) onReplace(old, chosen);
}

void WorldClockPanelView::pickResult(ClockResultButton* button) {
    const auto found = std::find(resultButtons_.begin(), resultButtons_.end(), button);
    if (found == resultButtons_.end()) return;
    const auto index = static_cast<std::size_t>(found - resultButtons_.begin());
    if (index < results_.size()) choose(results_[index]);
}

void WorldClockPanelView::chooseSelection() {
    if (!selection_.index || *selection_.index < 0 || static_cast<std::size_t>(*selection_.index) >= results_.size())
        return;
    choose(results_[static_cast<std::size_t>(*selection_.index)]);
}

bool WorldClockPanelView::handleWindowKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat,
                                          bool closeHasFocus) {
    // Escape is taken before the tests below, so it works with Close focused, while browsing and
    // with modifiers held.
    if (key == Qt::Key_Escape) {
        cancel();
        return true;
    }
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // With Close focused, the keys go on to that button; with Control, Alt or Meta held, they are
    // left to the field's own shortcuts.
    if (!editingID_ || closeHasFocus || !plain) return false;
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        selection_.move(key == Qt::Key_Down ? 1 : -1, static_cast<int>(results_.size()));
        refreshSelectionMarks();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key repeats; the city is chosen once.
        if (!autoRepeat) chooseSelection();
        return true;
    default: return false;
    }
}

void WorldClockPanelView::cancel() {
    if (editingID_)
        endEditing();
    else if (onClose)
        onClose();
}

void WorldClockPanelView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WorldClockPanelView::relayout() {
    // Frames are written with y upwards and turned over by place: the title, at 219 to 239 in a
    // view 262 high, lands 23 below the top.
    const Rect b = bubble();
    const double h = height();
    const auto place = [h](QWidget* view, const Rect& frame) {
        view->setGeometry(DialoguePainting::flipped(frame, h).toRect());
    };
    const bool replacing = editingID_.has_value();
    place(title_, Rect(b.minX() + 16, b.maxY() - 38, 160, 20));
    place(close_, Rect(b.maxX() - 38, b.maxY() - 44, 30, 30));
    // Rows are 54 high and start 56 apart. At the standard height the first covers y 149 to 203
    // and the second 93 to 147; paintEvent repeats these numbers for the line between them.
    for (std::size_t i = 0; i < rowViews_.size(); ++i)
        place(rowViews_[i], Rect(b.minX() + 8, b.maxY() - 108 - 56.0 * static_cast<double>(i), b.width() - 16, 54));
    if (replacing) {
        place(search_, Rect(b.minX() + 16, b.maxY() - 86, b.width() - 32, 26));
        // This note shares the first result's place, and is shown when there are none.
        place(empty_, Rect(b.minX() + 16, b.maxY() - 140, b.width() - 32, 42));
        for (std::size_t i = 0; i < resultButtons_.size(); ++i)
            place(resultButtons_[i],
                  Rect(b.minX() + 8, b.maxY() - 130 - 42.0 * static_cast<double>(i), b.width() - 16, 40));
    }
    // A problem too long for one line gets a second, in the line the owner adds to the panel's height for it; the
    // rows keep their place from the top. One too long even for two ends in an ellipsis, the whole as its tip.
    const bool twoLines = !replacing && problemNeedsTwoLines(width());
    const double hintWidth = replacing ? b.width() - 32 : b.width() - 122;
    bool cut = false;
    // Fitted from problem_ and not from the label's present text, so words cut at a narrow width
    // come back when the view widens.
    if (!replacing && !problem_.isEmpty())
        hint_->setText(DialoguePainting::fittedLines(problem_, hint_->font(), hintWidth, twoLines ? 2 : 1, cut));
    hint_->setToolTip(cut ? problem_ : QString());
    place(hint_, Rect(b.minX() + 16, b.minY() + 15, hintWidth, twoLines ? 2 * hintLineHeight : hintLineHeight));
    place(settings_, Rect(b.maxX() - 94, b.minY() + 8, 86, 30));
    QWidget::update();
}

void WorldClockPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void WorldClockPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Rect b = bubble();
    DialoguePainting::drawBubble(painter, b, height(), palette_, pointerOnLeft_, pointerY_);
    if (editingID_ || rowViews_.size() < 2) return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor separator = DialoguePainting::color(palette_.ink, 0.12);
    // One line less than there are rows: three rows get two. At the standard height the first lies
    // at y 148 to 149, in the gap under the first row.
    for (std::size_t i = 0; i + 1 < rowViews_.size(); ++i) {
        const double rowBottom = b.maxY() - 108 - 56.0 * static_cast<double>(i);
        painter.fillRect(DialoguePainting::flipped(Rect(b.minX() + 16, rowBottom - 1, b.width() - 32, 1), height()),
                         separator);
    }
}

} // namespace quillabode
