/*
 * Keeps one borrowed widget stretched over the whole panel, when it is set and again at each
 * resize.
 */
#include "Characters/SpritePanel.hpp"

#include <QResizeEvent>

namespace quillabode {

SpritePanel::SpritePanel() : QtPanelWindow(Keys::refused) { setFrame(Rect(0, 0, 208, 328)); }

void SpritePanel::setTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void SpritePanel::setContentView(QWidget* view) {
    if (contentView_ == view) return;
    // Only a view still parented here is detached, so one that has since moved to another parent
    // stays there.
    if (contentView_ != nullptr && contentView_->parentWidget() == this) contentView_->setParent(nullptr);
    contentView_ = view;
    if (view == nullptr) return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

void SpritePanel::resizeEvent(QResizeEvent* event) {
    QtPanelWindow::resizeEvent(event);
    if (contentView_ != nullptr) contentView_->setGeometry(rect());
}

} // namespace quillabode
