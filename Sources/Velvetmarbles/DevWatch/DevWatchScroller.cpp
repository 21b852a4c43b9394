#include "DevWatch/DevWatchScroller.hpp"

#include "Characters/DialoguePainting.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quillabode {

DevWatchScroller::DevWatchScroller(QScrollArea* list, const DialoguePalette& palette, QWidget* parent)
    : QWidget(parent), list_(list), palette_(palette) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Scroll the list"));
    linger_.setSingleShot(true);
    linger_.setInterval(lingerMilliseconds);
    // A single-shot timer is already inactive when it reports its timeout, so refresh can hide the
    // scroller here.
    QObject::connect(&linger_, &QTimer::timeout, this, [this] { refresh(); });
    QScrollBar* bar = list_->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::rangeChanged, this, [this] { refresh(); });
    QObject::connect(bar, &QScrollBar::valueChanged, this, [this] {
        linger();
        QWidget::update();
    });
    // Kept as a plain pointer so that the event filter can compare addresses without asking the
    // list.
    viewport_ = list_->viewport();
    viewport_->installEventFilter(this);
    hide();
}

void DevWatchScroller::setDialoguePalette(const DialoguePalette& palette) {
    palette_ = palette;
    QWidget::update();
}

bool DevWatchScroller::scrollable() const { return list_->verticalScrollBar()->maximum() > 0; }

QRect DevWatchScroller::knob() const {
    const QScrollBar* bar = list_->verticalScrollBar();
    if (bar->maximum() <= 0 || height() <= 0) return {};
    const double total = bar->maximum() + bar->pageStep();
    // The knob's share of the height is the page's share of the content, but at least 16. With
    // height 200, page 100 and maximum 300, the content is 400, the length 50 and the travel 150;
    // value 150 puts the top at 75.
    const int length = std::max(static_cast<int>(std::round(height() * bar->pageStep() / total)), 16);
    const int travel = std::max(height() - length, 0);
    const int top = static_cast<int>(std::round(travel * double(bar->value()) / bar->maximum()));
    return QRect(0, top, width(), std::min(length, height()));
}

void DevWatchScroller::linger() {
    // Started before refresh, which reads whether the timer is running.
    linger_.start();
    refresh();
}

void DevWatchScroller::refresh() {
    const bool wanted = scrollable() && (overList_ || overSelf_ || drag_ || linger_.isActive());
    if (wanted == isVisible()) {
        if (wanted) QWidget::update();
        return;
    }
    setVisible(wanted);
    if (wanted) raise();
}

void DevWatchScroller::paintEvent(QPaintEvent*) {
    const QRect thumb = knob();
    if (thumb.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double alpha = drag_ ? 0.6 : overSelf_ ? 0.5 : 0.35;
    painter.fillPath(DialoguePainting::steppedPath(QRectF(thumb), 2), DialoguePainting::color(palette_.ink, alpha));
}

void DevWatchScroller::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !scrollable()) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QScrollBar* bar = list_->verticalScrollBar();
    const int y = static_cast<int>(event->position().y());
    const QRect thumb = knob();
    // Tested at x 0, so only the height of the press counts. A press off the knob moves one page,
    // and the bar clamps the result to its range.
    if (thumb.contains(0, y)) {
        drag_ = std::make_pair(y, bar->value());
        QWidget::update();
    } else if (y < thumb.top()) {
        bar->setValue(bar->value() - bar->pageStep());
    } else {
        bar->setValue(bar->value() + bar->pageStep());
    }
}

void DevWatchScroller::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_) return;
    event->accept();
    QScrollBar* bar = list_->verticalScrollBar();
    // The knob's travel maps onto the bar's whole range: with travel 150 and maximum 300, 10
    // pixels move the list by 20. Measuring from the press rather than from the last move keeps
    // rounding from adding up. No travel would mean dividing by zero.
    const int travel = height() - knob().height();
    if (travel <= 0) return;
    const double moved = event->position().y() - drag_->first;
    bar->setValue(drag_->second + static_cast<int>(std::round(moved * bar->maximum() / travel)));
}

void DevWatchScroller::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Cleared first, so the knob repaints without its drag shade and only the timer or the pointer
    // keeps it up.
    drag_.reset();
    linger();
}

void DevWatchScroller::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    overSelf_ = true;
    refresh();
}

void DevWatchScroller::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    overSelf_ = false;
    linger();
}

bool DevWatchScroller::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: this also comes while the list is being taken down.
    if (watched == viewport_) {
        // Leaving and hiding only start the timer: they also come while the list is being taken down.
        if (event->type() == QEvent::Enter) {
            overList_ = true;
            refresh();
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) {
            overList_ = false;
            linger_.start();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillabode
