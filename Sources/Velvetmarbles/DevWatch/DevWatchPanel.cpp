#include "DevWatch/DevWatchPanel.hpp"

namespace quillabode {

DevWatchPanel::DevWatchPanel() : QtPanelWindow(Keys::accepted) {
    setWindowTitle(QStringLiteral("Zozuz, Dev watch"));
    setMouseTracking(true);
    resize(DevWatchPanelView::standardWidth, 164);
    controls = new DevWatchPanelView(this);
    controls->setGeometry(0, 0, DevWatchPanelView::standardWidth, 164);
}

void DevWatchPanel::setFrame(const Rect& frame) {
    QtPanelWindow::setFrame(frame);
    // A hidden window hears of its new size only when it shows; the content is laid out before that.
    controls->setGeometry(0, 0, qRound(frame.width()), qRound(frame.height()));
}

void DevWatchPanel::resizeEvent(QResizeEvent* event) {
    QtPanelWindow::resizeEvent(event);
    controls->setGeometry(rect());
}

void DevWatchPanel::resignKey() {
    if (const auto run = onDismiss) run();
}

void DevWatchPanel::cancelOperation() { controls->cancelOperation(); }

} // namespace quillabode
