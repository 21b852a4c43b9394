#pragma once

#include "Clocks/WorldClockPanelView.hpp"
#include "Platform/QtPanelWindow.hpp"

#include <functional>

namespace quillabode {

/// The floating window beside the clock tower that holds the world-clock panel. It takes the keyboard; it
/// sees every key before its content does (Escape, and the arrows and Return of a replacement), and losing
/// the keyboard runs `onDismiss`.
class WorldClockPanel : public QtPanelWindow {
public:
    WorldClockPanel();

    void setFrame(const Rect& frame) override;

    WorldClockPanelView* clockView;
    std::function<void()> onDismiss;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void resignKey() override;
    void cancelOperation() override;
};

} // namespace quillabode
