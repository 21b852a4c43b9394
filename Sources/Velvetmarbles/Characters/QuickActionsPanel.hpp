#pragma once

#include "Characters/QuickActionsView.hpp"
#include "Platform/QtPanelWindow.hpp"

#include <functional>

namespace quillabode {

class DodiUsagePanelView;

/// The floating window of a character's quick-actions bubble. It takes the keyboard when asked, without
/// bringing the application's other windows forward; Escape closes the bubble and losing the keyboard
/// dismisses it. For the coding-agent meter it shows the meter's usage content instead of the buttons.
class QuickActionsPanel : public QtPanelWindow {
public:
    QuickActionsPanel();

    /// Both contents take the panel's size at once, shown or not.
    void setFrame(const Rect& frame) override;

    /// Where the bubble's pointer sits: on its left side (the character stands left of it) and how high, in
    /// points above the panel's bottom.
    void positionPointer(bool onLeft, double y);

    /// Shows the meter's usage content instead of the buttons, or the buttons again.
    void showDodiContent(bool shown);
    bool showsDodiContent() const;
    /// Gives the keyboard focus to the usage content when it is shown, else to the primary button.
    void focusContent();

    QuickActionsView* controls;
    DodiUsagePanelView* dodiContent;

    /// The panel stopped having the keyboard.
    std::function<void()> onDismiss;
    /// The usage content's "Sessions" button, given as the anchor of a menu.
    std::function<void(QWidget*)> onDodiSessions;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void resignKey() override;
    void cancelOperation() override;
};

} // namespace quillabode
