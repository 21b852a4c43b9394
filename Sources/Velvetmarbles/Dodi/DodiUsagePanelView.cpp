#include "Dodi/DodiUsagePanelView.hpp"

#include "Characters/DialoguePainting.hpp"

#include <QLabel>
#include <QPainter>

namespace quillabode {

DodiUsagePanelView::DodiUsagePanelView(QWidget* parent) : QWidget(parent) {
    resize(QuickActionsView::standardWidth, QuickActionsView::standardHeight);
    name_ = new QLabel(QStringLiteral("Dodi"), this);
    state_ = new QLabel(QStringLiteral("No usage yet"), this);
    for (QLabel* label : {name_, state_}) {
        label->setTextFormat(Qt::PlainText);
        DialoguePainting::setTextColor(*label, DialoguePainting::color(DialoguePalette::zozed.ink));
    }
    name_->setFont(DialoguePainting::font(14, QFont::DemiBold));
    state_->setFont(DialoguePainting::font(12));

    sessions = new DialogueButton(QStringLiteral("Sessions"), DialogueButton::Treatment::quiet, this);
    settings = new DialogueButton(QStringLiteral("Settings"), DialogueButton::Treatment::quiet, this);
    close = new DialogueButton(QString(), DialogueButton::Treatment::close, this);
    close->setAccessibleName(QStringLiteral("Close quick actions"));
    QObject::connect(sessions, &QAbstractButton::clicked, this, [this] {
        if (onSessions) onSessions(sessions);
    });
    QObject::connect(settings, &QAbstractButton::clicked, this, [this] {
        if (onSettings) onSettings();
    });
    QObject::connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    relayout();
}

void DodiUsagePanelView::update(const QuickActionsView::Character& character) {
    name_->setText(QString::fromStdString(character.name));
}

void DodiUsagePanelView::setSessionCount(int count) {
    if (count == sessionCount_) return;
    sessionCount_ = count;
    QWidget::update();
}

Rect DodiUsagePanelView::bubble() const { return Rect(pointerOnLeft ? 17 : 4, 7, width() - 22, height() - 12); }

void DodiUsagePanelView::relayout() {
    const Rect b = bubble();
    const double h = height();
    const double x0 = b.minX() + 16;
    const auto place = [h](QWidget* view, const Rect& frame) {
        view->setGeometry(DialoguePainting::flipped(frame, h).toRect());
    };
    place(name_, Rect(x0, b.maxY() - 36, 156, 20));
    place(state_, Rect(x0, b.maxY() - 56, b.width() - 32, 18));
    place(close, Rect(b.maxX() - 38, b.maxY() - 37, 30, 30));
    place(sessions, Rect(x0 - 8, 15, 86, 30));
    place(settings, Rect(b.maxX() - 94, 15, 86, 30));
    QWidget::update();
}

void DodiUsagePanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void DodiUsagePanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DialoguePainting::drawBubble(painter, bubble(), height(), DialoguePalette::zozed, pointerOnLeft, pointerY);
}

} // namespace quillabode
