#pragma once

#include "Characters/QuickActionsView.hpp"

class QWidget;

namespace quillabode {

class DodiUsagePanelView;

/// The meter's own content of the shared quick actions: the usage panel it fills and the sessions menu under
/// its button. The application asks a character's ability for it; only the meter has it.
class DodiUsageContent {
public:
    virtual ~DodiUsageContent() = default;

    /// Fills the usage content of the quick actions before they show.
    virtual void updateUsagePanel(DodiUsagePanelView& view, const QuickActionsView::Character& who) = 0;
    /// Pops up the sessions menu from the quick actions' button.
    virtual void showSessionsMenu(QWidget* anchor) = 0;
};

} // namespace quillabode
