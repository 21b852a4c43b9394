#include "Characters/QuickActionsPanel.hpp"

#include "Dodi/DodiUsagePanelView.hpp"

#include <QPointer>

namespace quillabode {

QuickActionsPanel::QuickActionsPanel() : QtPanelWindow(Keys::accepted) {
    setWindowTitle(QStringLiteral("Character quick actions"));
    // No shadow and no title bar: the bubble draws its own shadow. Mouse moves reach the buttons for hover.
    setMouseTracking(true);
    resize(QuickActionsView::standardWidth, QuickActionsView::standardHeight);
    controls = new QuickActionsView(this);
    dodiContent = new DodiUsagePanelView(this);
    dodiContent->hide();

    QPointer<QuickActionsPanel> panel(this);
    dodiContent->onSettings = [panel] {
        if (panel && panel->controls->onSettings) panel->controls->onSettings();
    };
    dodiContent->onSessions = [panel](QWidget* anchor) {
        if (panel && panel->onDodiSessions) panel->onDodiSessions(anchor);
    };
    dodiContent->onClose = [panel] {
        if (panel && panel->controls->onClose) panel->controls->onClose();
    };
}

void QuickActionsPanel::resizeEvent(QResizeEvent* event) {
    QtPanelWindow::resizeEvent(event);
    // Both contents follow the panel's size.
    controls->setGeometry(rect());
    dodiContent->setGeometry(rect());
}

void QuickActionsPanel::setFrame(const Rect& frame) {
    QtPanelWindow::setFrame(frame);
    // A hidden window hears of its new size only when it shows; the contents must be laid out before that.
    const QRect bounds(0, 0, qRound(frame.width()), qRound(frame.height()));
    controls->setGeometry(bounds);
    dodiContent->setGeometry(bounds);
}

void QuickActionsPanel::positionPointer(bool onLeft, double y) {
    controls->setPointerOnLeft(onLeft);
    controls->setPointerY(y);
    dodiContent->pointerOnLeft = onLeft;
    dodiContent->pointerY = y;
    dodiContent->relayout();
}

void QuickActionsPanel::showDodiContent(bool shown) {
    controls->setHidden(shown);
    dodiContent->setHidden(!shown);
}

bool QuickActionsPanel::showsDodiContent() const { return !dodiContent->isHidden(); }

void QuickActionsPanel::focusContent() {
    if (showsDodiContent()) {
        dodiContent->sessions->setFocus(Qt::OtherFocusReason);
    } else {
        controls->primary->setFocus(Qt::OtherFocusReason);
    }
}

void QuickActionsPanel::resignKey() {
    if (onDismiss) onDismiss();
}

void QuickActionsPanel::cancelOperation() { controls->dismiss(); }

} // namespace quillabode
