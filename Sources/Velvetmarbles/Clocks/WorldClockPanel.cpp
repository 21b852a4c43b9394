#include "Clocks/WorldClockPanel.hpp"

#include <QKeyEvent>
#include <QWindow>

namespace quillabode {

WorldClockPanel::WorldClockPanel() : QtPanelWindow(Keys::accepted) {
    setWindowTitle(QStringLiteral("Ziruru Vira · World clocks"));
    setMouseTracking(true);
    resize(WorldClockPanelView::standardWidth, WorldClockPanelView::standardHeight);
    clockView = new WorldClockPanelView(this);
    clockView->setGeometry(0, 0, WorldClockPanelView::standardWidth, WorldClockPanelView::standardHeight);
}

void WorldClockPanel::setFrame(const Rect& frame) {
    QtPanelWindow::setFrame(frame);
    // A hidden window hears of its new size only when it shows; the content is laid out before that.
    clockView->setGeometry(0, 0, qRound(frame.width()), qRound(frame.height()));
}

void WorldClockPanel::resizeEvent(QResizeEvent* event) {
    QtPanelWindow::resizeEvent(event);
    clockView->setGeometry(rect());
}

bool WorldClockPanel::eventFilter(QObject* watched, QEvent* event) {
    // The window hears every key before the focused widget does.
    if (watched == windowHandle() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool closeHasFocus = clockView->closeButton()->hasFocus();
        if (clockView->handleWindowKey(key->key(), key->modifiers(), key->isAutoRepeat(), closeHasFocus)) {
            event->accept();
            return true;
        }
    }
    return QtPanelWindow::eventFilter(watched, event);
}

void WorldClockPanel::resignKey() {
    if (onDismiss) onDismiss();
}

void WorldClockPanel::cancelOperation() { clockView->cancel(); }

} // namespace quillabode
