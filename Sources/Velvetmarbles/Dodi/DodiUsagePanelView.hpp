#pragma once

#include "Characters/DialogueButton.hpp"
#include "Characters/QuickActionsView.hpp"

#include <QWidget>

#include <functional>

class QLabel;

namespace quillabode {

/// The coding-agent meter's usage content inside its quick-actions panel. This stands in until the meter
/// arrives: the meter's name in the same bubble, the sessions, settings and close buttons, and no usage yet.
class DodiUsagePanelView : public QWidget {
public:
    explicit DodiUsagePanelView(QWidget* parent = nullptr);

    /// Shows the character's name; the usage itself comes with the meter.
    void update(const QuickActionsView::Character& character);
    int sessionCount() const { return sessionCount_; }
    void setSessionCount(int count);

    bool pointerOnLeft = false;
    double pointerY = 116;
    /// Lays the content out again for the pointer's side and redraws.
    void relayout();

    DialogueButton* sessions;
    DialogueButton* settings;
    DialogueButton* close;

    std::function<void()> onSettings;
    /// Given the "Sessions" button, as the anchor of the sessions menu.
    std::function<void(QWidget*)> onSessions;
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Rect bubble() const;

    QLabel* name_;
    QLabel* state_;
    int sessionCount_ = 0;
};

} // namespace quillabode
