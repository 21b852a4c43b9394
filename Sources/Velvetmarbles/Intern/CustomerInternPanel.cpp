#include "Intern/CustomerInternPanel.hpp"

#include "Intern/CustomerInternFrame.hpp"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>

namespace quillabode {

CustomerInternPanel::CustomerInternPanel() : QtPanelWindow(Keys::accepted) {
    setWindowTitle(QStringLiteral("Intern"));
    bubble_ = new CustomerInternFrame(this);
    bubble_->setGeometry(rect());
}

void CustomerInternPanel::setFrame(const Rect& frame) {
    ++frameChanges_;
    QtPanelWindow::setFrame(frame);
    // A hidden window hears of its new size only when it shows; the bubble is laid out before that.
    bubble_->setGeometry(0, 0, qRound(frame.width()), qRound(frame.height()));
    layoutContent();
}

void CustomerInternPanel::host(QWidget* content) {
    content_ = content;
    content_->setParent(bubble_);
    layoutContent();
}

void CustomerInternPanel::layoutContent() {
    if (content_) content_->setGeometry(bubble_->bodyRect());
    updateInputRegion();
}

void CustomerInternPanel::updateInputRegion() {
    // The outline depends on the size, the pointer's side and height and the pixel scale only; the pointer pass
    // lays the content out several times a second while the bubble is open.
    const double scale = std::max(1.0, devicePixelRatioF());
    const RegionKey key{bubble_->width(), bubble_->height(), bubble_->pointerOnLeft(), bubble_->pointerY(), scale};
    if (inputRegion_ && key == regionKey_) return;
    regionKey_ = key;
    // The frame's drawing alone, without the content: the body is filled wherever content can be, so its
    // alpha is the bubble's outline and the margin beside the pointer lets clicks through to the desktop.
    // Painted directly: rendering the widget would lay out the panel again from inside its own resize.
    QImage image(QSize(qRound(bubble_->width() * scale), qRound(bubble_->height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        bubble_->paint(painter);
    }
    ++regionDrawings_;
    inputRegion_ = alphaMap(image);
    setInputRegion(inputRegion_);
}

void CustomerInternPanel::resizeEvent(QResizeEvent* event) {
    QtPanelWindow::resizeEvent(event);
    bubble_->setGeometry(rect());
    layoutContent();
}

bool CustomerInternPanel::eventFilter(QObject* watched, QEvent* event) {
    // The window hears every key before the focused control does; Escape is the panel's alone.
    if (watched == windowHandle() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (onEscape) onEscape();
        event->accept();
        return true;
    }
    return QtPanelWindow::eventFilter(watched, event);
}

void CustomerInternPanel::keyPressEvent(QKeyEvent* event) {
    // Keys a control does not take come up through the content to the window, as does every key while no control
    // has the focus.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && onReturn && onReturn()) {
        event->accept();
        return;
    }
    QtPanelWindow::keyPressEvent(event);
}

void CustomerInternPanel::cancelOperation() {
    if (onEscape) onEscape();
}

} // namespace quillabode
