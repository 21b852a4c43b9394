#pragma once

#include "Platform/QtPanelWindow.hpp"

#include <QPointer>

#include <string>

namespace quillabode {

/// The borderless, transparent panel a character stands in: 208 × 328 points at first, never takes the
/// keyboard, floats above ordinary windows and shows on every workspace. Its content view fills it.
class SpritePanel final : public QtPanelWindow {
public:
    SpritePanel();

    void setTitle(const std::string& title);
    /// Makes the widget the panel's content, filling it from (0, 0); the panel does not own it.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return contentView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Cleared by Qt when the view goes first.
    QPointer<QWidget> contentView_;
};

} // namespace quillabode
