#pragma once

#include "Platform/QtPanelWindow.hpp"

#include <functional>

namespace quillabode {

/// The borderless floating panel of the tutorial card and the notice bubble. It can take the keyboard
/// without bringing the application's other windows forward; Escape that reaches it calls `onEscape`.
class TutorialPanel : public QtPanelWindow {
public:
    TutorialPanel();

    /// Puts the content in the panel, replacing the earlier one, and sizes it to the panel.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    std::function<void()> onEscape;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void cancelOperation() override;

private:
    QWidget* content_ = nullptr;
};

} // namespace quillabode
