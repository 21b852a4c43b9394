/*
 * Lays out one row of the watch list inside a fixed frame and turns clicks and keys on it into the
 * row's callbacks. The height is worked out from the row's data alone, then the constructor places
 * labels and button by the frame it is given, so both must agree on insets and widths. A row with
 * children becomes a scrolling group of further row views and passes their key controls up as its
 * own. Opening runs from a click or a key on the row itself, the action only from its button.
 */
#include "DevWatch/DevWatchRowView.hpp"

#include "Characters/DialoguePainting.hpp"
#include "DevWatch/DevWatchScroller.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

// Plain text keeps a title or detail that contains markup from being rendered as rich text.
QLabel* makeLabel(QWidget* parent, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    DialoguePainting::setTextColor(*label, colour);
    // Clicks on the texts belong to the row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Cuts the text to the label's present width and font, so both must be set before the call. A
// later resize does not elide anew.
void setElided(QLabel* label, const QString& text, Qt::TextElideMode mode) {
    label->setText(QFontMetricsF(label->font()).elidedText(text, mode, label->width()));
}

} // namespace

// Checks run from the most special kind of row to the plainest, so a section stays 32 high even
// with a detail. An empty group still gets 34.
double DevWatchRowView::heightFor(const DevWatchPanelRow& row, double width) {
    if (row.children) {
        double total = 0;
        // Only the first eight children count towards a group's height: ten plain rows of 34 give
        // 272, not 340, and the rest is reached by scrolling.
        const std::size_t shown = std::min<std::size_t>(row.children->size(), 8);
        for (std::size_t i = 0; i < shown; ++i)
            total += heightFor((*row.children)[i], width);
        return std::max(total, 34.0);
    }
    if (row.section) return 32;
    if (row.fullDetails) {
        const QFontMetricsF metrics(DialoguePainting::font(11));
        // This width must equal the one the constructor gives the full detail label, or the text
        // would wrap differently from what was measured. Text 42 high gives a row of 74, whose
        // label gets 74 - 28 = 46.
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width - 8 - textInset, 2000), Qt::TextWrapAnywhere,
                                                   QString::fromStdString(row.detail));
        return std::max(std::ceil(bounds.height()) + 32, 48.0);
    }
    if (!row.detail.empty()) return 48;
    return 34;
}

DevWatchRowView::DevWatchRowView(const DevWatchPanelRow& row, const DialoguePalette& palette, bool hairline,
                                 const QRect& frame, QWidget* parent)
    : QWidget(parent), identity_(row.effectiveIdentity()), callback_(row.action), open_(row.open), palette_(palette),
      hairline_(hairline), originalMeta_(QString::fromStdString(row.meta)), openHint_(row.openHint) {
    setGeometry(frame);
    // Rows take no focus by default; only one that can be opened changes this further down.
    setFocusPolicy(Qt::NoFocus);
    const int W = frame.width();
    const int H = frame.height();
    const QColor ink = DialoguePainting::color(palette.ink);
    const QColor dim = DialoguePainting::color(palette.ink, 0.62);

    // A group builds nothing but its nested rows and returns before any title, detail or button is
    // made.
    if (row.children) {
        childScroll_ = new QScrollArea(this);
        childScroll_->setGeometry(0, 0, W, H);
        childScroll_->setFrameShape(QFrame::NoFrame);
        childScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        childScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        childScroll_->setFocusPolicy(Qt::NoFocus);
        childScroll_->viewport()->setAutoFillBackground(false);
        childScroll_->setAutoFillBackground(false);
        childScroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        auto* document = new DevWatchListView();
        document->setAutoFillBackground(false);
        int y = 0;
        // Every child gets a view, also those past the eighth, so the document can be taller than
        // this frame. The first has no hairline, having no row above it.
        for (std::size_t j = 0; j < row.children->size(); ++j) {
            const auto& child = (*row.children)[j];
            const int h = static_cast<int>(heightFor(child, W));
            auto* view = new DevWatchRowView(child, palette, j > 0, QRect(0, y, W, h), document);
            children_.push_back(view);
            // Copied up so that whoever reads this row's key controls finds the nested ones too,
            // in the order they stand.
            for (const auto& control : view->keyControls())
                keyControls_.push_back(control);
            y += h;
        }
        // Sized before it is handed over: the scroll area is not allowed to resize it, so this
        // size is what scrolls.
        document->resize(W, y);
        childScroll_->setWidget(document);
        childScroll_->setWidgetResizable(false);
        // Cleared a second time because QScrollArea::setWidget turns the background fill on.
        document->setAutoFillBackground(false);
        // Over the nested rows' right edge, where only the ends of their buttons lie: no text.
        childScroller_ = new DevWatchScroller(childScroll_, palette, this);
        childScroller_->setGeometry(W - DevWatchScroller::thickness, 0, DevWatchScroller::thickness, H);
        return;
    }

    int bw = 0;
    if (row.actionTitle) {
        button_ = new DialogueButton(QString::fromStdString(*row.actionTitle), DialogueButton::Treatment::quiet, this);
        button_->setSymbol(DialogueButton::Symbol::none);
        button_->setDialoguePalette(palette);
        // Title width rounded up plus 20, but at least 72: a title 60 wide gives 80, one 40 wide
        // gives 72. Without an action the width stays 0 and the texts may use the space.
        bw = std::max(
            static_cast<int>(std::ceil(QFontMetricsF(button_->font()).horizontalAdvance(button_->text()))) + 20, 72);
        QObject::connect(button_, &QAbstractButton::clicked, this, [this] {
            if (callback_) callback_();
        });
    }

    const int inset = row.section ? 0 : textInset;
    // Only the title moves aside for an icon, by 24: 16 for the picture and 8 of gap. The detail
    // keeps the plain inset.
    int io = inset;
    if (row.icon && !row.icon->isNull()) {
        auto* icon = new QLabel(this);
        icon->setGeometry(inset, 9, 16, 16);
        icon->setPixmap(QPixmap::fromImage(row.icon->scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setAccessibleName(QString());
        io = inset + 24;
    }

    title_ = makeLabel(this, DialoguePainting::font(row.section ? 11 : 13, QFont::DemiBold), row.section ? dim : ink);
    const int titleY = row.section ? 12 : (!row.detail.empty() ? 6 : 8);
    title_->setGeometry(io, titleY, std::max(W - bw - io - 6, 0), row.section ? 14 : 17);
    setElided(title_, QString::fromStdString(row.title), Qt::ElideMiddle);

    const QString detailText = QString::fromStdString(row.detail);
    if (!row.detail.empty()) {
        detail_ = makeLabel(this, DialoguePainting::font(11), dim);
        if (row.fullDetails) {
            detail_->setWordWrap(true);
            detail_->setGeometry(inset, 25, W - 8 - inset, H - 28);
            detail_->setText(detailText);
        } else {
            // Button and meta text share the right edge, so the wider of the two is kept free, not
            // their sum. With meta and no button the detail ends at W - 72, 4 short of the meta
            // label at W - 68.
            const int reserve = (!row.meta.empty() || open_) ? 64 : 0;
            detail_->setGeometry(inset, 25, std::max(W - std::max(bw, reserve) - 8 - inset, 0), 15);
            setElided(detail_, detailText, Qt::ElideMiddle);
        }
        // The tooltip and accessible name carry the whole text, as the label may show it elided.
        detail_->setToolTip(detailText);
        detail_->setAccessibleName(detailText);
    }

    // Made even with an empty meta text when there is an open hint, because hovering shows the
    // hint in this label.
    if (!row.meta.empty() || (open_ && openHint_)) {
        QFont font = DialoguePainting::font(11);
        font.setStyleHint(QFont::Monospace);
        meta_ = makeLabel(this, font, dim);
        meta_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        meta_->setGeometry(W - 68, 25, 66, 15);
        meta_->setText(originalMeta_);
    }

    const QString title = QString::fromStdString(row.title);
    if (open_) {
        // The identity plus a suffix tells a row's two controls apart. The row itself comes before
        // its button, which joins only while enabled.
        keyControls_.emplace_back(identity_ + ":open", this);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(row.openLabel
                              ? QString::fromStdString(*row.openLabel)
                              : QStringLiteral("Open localhost, ") + title + QStringLiteral(", ") + detailText);
        setAccessibleDescription(QStringLiteral("button"));
    }
    if (button_) {
        button_->setGeometry(W - bw, row.section ? 5 : 2, bw, 28);
        button_->setEnabled(row.enabled);
        button_->setFocusPolicy(row.enabled ? Qt::StrongFocus : Qt::NoFocus);
        button_->setAccessibleName(button_->text() + QStringLiteral(" ") + title + QStringLiteral(", ") + detailText);
        if (row.enabled) keyControls_.emplace_back(identity_ + ":action", button_);
    }

    QStringList tip;
    for (const std::string* part : {&row.title, &row.detail, &row.meta})
        if (!part->empty()) tip << QString::fromStdString(*part);
    setToolTip(tip.join(QLatin1Char('\n')));
}

// Calls a copy, since the member would be destroyed along with the view while still running.
// Callers must touch no member afterwards.
void DevWatchRowView::runOpen() {
    // The callback may rebuild the list, which deletes this view.
    if (const auto open = open_) open();
}

void DevWatchRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (hovered_ && open_) painter.fillRect(rect(), DialoguePainting::color(palette_.hover, 0.45));
    // The focus frame shows only while the window is active; the hairline is painted last and so
    // stays on top of hover and frame.
    if (hasFocus() && window()->isActiveWindow()) {
        painter.setPen(QPen(DialoguePainting::color(palette_.accent), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(DialoguePainting::steppedPath(QRectF(rect()).adjusted(1, 2, -1, -2), 3));
    }
    if (hairline_) painter.fillRect(QRectF(0, 0, width(), 1), DialoguePainting::color(palette_.ink, 0.1));
}

void DevWatchRowView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!open_) return;
    hovered_ = true;
    // With no hint the label keeps its meta text while hovered.
    if (meta_) meta_->setText(openHint_ ? QString::fromStdString(*openHint_) : originalMeta_);
    update();
}

void DevWatchRowView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!open_) return;
    hovered_ = false;
    if (meta_) meta_->setText(originalMeta_);
    update();
}

// A row that cannot be opened, or another button than the left, leaves the press to QWidget, which
// ignores it so that the parent may receive it.
void DevWatchRowView::mousePressEvent(QMouseEvent* event) {
    if (!open_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressedForOpen_ = true;
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void DevWatchRowView::mouseReleaseEvent(QMouseEvent* event) {
    // Taken and cleared first, so one press serves one release at most. Letting go outside the row
    // opens nothing, which lets the user back out of a click.
    const bool pressed = pressedForOpen_;
    pressedForOpen_ = false;
    if (!open_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (pressed && rect().contains(event->position().toPoint())) runOpen();
}

void DevWatchRowView::keyPressEvent(QKeyEvent* event) {
    if (open_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        // Accepted before the callback runs, as the view may be gone after it. Other keys go on to
        // the parent through QWidget.
        event->accept();
        runOpen();
        return;
    }
    QWidget::keyPressEvent(event);
}

// paintEvent draws the frame according to focus, so gaining it, like losing it below, asks for a
// repaint.
void DevWatchRowView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void DevWatchRowView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace quillabode
