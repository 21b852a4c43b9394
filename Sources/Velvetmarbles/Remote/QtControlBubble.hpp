#pragma once

#include "Foundation/Scheduler.hpp"
#include "Remote/ControlBubble.hpp"

#include <memory>

class QAbstractButton;
class QLabel;
class QString;

namespace quillabode {

class DialogueButton;
class TutorialFrame;
class TutorialPanel;

/// The notice bubble: a pixel speech bubble with the notice's text, a "Close" button and, for update
/// requests, a "Please update" button, sized for its text. Transient notices hide after 10 seconds;
/// Escape closes it like "Close".
class QtControlBubble final : public ControlBubble {
public:
    static constexpr double transientSeconds = 10;

    explicit QtControlBubble(Scheduler& scheduler);
    ~QtControlBubble() override;

    void show(const std::string& text, bool requiresUpdate, bool transient) override;
    void hide() override;
    bool isVisible() const override;
    PanelWindow& panel() override;
    void setPointer(bool onLeft, double y) override;
    void usePalette(const DialoguePalette& palette) override;

    QLabel& text();
    QAbstractButton& updateButton();
    QAbstractButton& closeButton();
    TutorialFrame& frame();

private:
    void make();
    void layOut(const QString& notice, bool requiresUpdate);
    void dismissFromUser();

    Scheduler& scheduler_;
    std::unique_ptr<TutorialPanel> panel_;
    TutorialFrame* frame_ = nullptr;
    QLabel* text_ = nullptr;
    DialogueButton* close_ = nullptr;
    DialogueButton* update_ = nullptr;
    DialoguePalette palette_;
    /// Cancelled with the bubble: it never fires late.
    Scheduled autoHide_;
};

} // namespace quillabode
