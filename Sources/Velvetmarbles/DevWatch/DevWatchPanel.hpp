#pragma once

#include "DevWatch/DevWatchPanelView.hpp"
#include "Platform/QtPanelWindow.hpp"

#include <functional>

namespace quillabode {

/// The floating window beside Zozuz that holds the watch panel. It takes the keyboard; Escape goes to the
/// panel view, and losing the keyboard runs `onDismiss`.
class DevWatchPanel : public QtPanelWindow {
public:
    DevWatchPanel();

    void setFrame(const Rect& frame) override;

    DevWatchPanelView* controls;
    std::function<void()> onDismiss;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void resignKey() override;
    void cancelOperation() override;
};

} // namespace quillabode
