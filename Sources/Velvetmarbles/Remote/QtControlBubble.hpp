#pragma once

#include "Foundation/Scheduler.hpp"
#include "Platform/QtPanelWindow.hpp"
#include "Remote/ControlBubble.hpp"

#include <memory>

class QLabel;
class QPushButton;

namespace quillabode {

/// A plain notice bubble: the notice's text, the update button when asked, and a close button, in a
/// panel of its own. Transient notices hide by themselves after 10 seconds.
class QtControlBubble final : public ControlBubble {
public:
    static constexpr double transientSeconds = 10;

    explicit QtControlBubble(Scheduler& scheduler);
    ~QtControlBubble() override;

    void show(const std::string& text, bool requiresUpdate, bool transient) override;
    void hide() override;
    bool isVisible() const override { return panel_->isVisible(); }
    PanelWindow& panel() override { return *panel_; }
    /// The plain bubble draws no pointer.
    void setPointer(bool, double) override {}

    QLabel& text() { return *text_; }
    QPushButton& updateButton() { return *update_; }
    QPushButton& closeButton() { return *close_; }

private:
    Scheduler& scheduler_;
    std::unique_ptr<QtPanelWindow> panel_;
    QLabel* text_;
    QPushButton* update_;
    QPushButton* close_;
    /// Cancelled with the bubble: it never fires late.
    Scheduled autoHide_;
};

} // namespace quillabode
