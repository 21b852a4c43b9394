/*
 * Hosts one replaceable content widget that fills the panel, and forwards the cancel operation to
 * a callback if one is set.
 */
#include "Settings/TutorialPanel.hpp"

namespace quillabode {

TutorialPanel::TutorialPanel() : QtPanelWindow(Keys::accepted) {
    setWindowTitle(QStringLiteral("Quillabode Tutorial"));
}

void TutorialPanel::setContent(QWidget* content) {
    if (content_ == content) return;
    if (content_) {
        // The old content may be busy delivering the click that replaced it.
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    if (!content_) return;
    // The panel becomes the parent and so the owner. Changing the parent hides a widget, so show()
    // must come after.
    content_->setParent(this);
    content_->setGeometry(rect());
    content_->show();
}

void TutorialPanel::resizeEvent(QResizeEvent* event) {
    QtPanelWindow::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

void TutorialPanel::cancelOperation() {
    if (onEscape) onEscape();
}

} // namespace quillabode
