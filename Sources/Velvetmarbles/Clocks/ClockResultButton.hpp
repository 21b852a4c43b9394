#pragma once

#include "Characters/DialoguePalette.hpp"

#include <QAbstractButton>

#include <functional>
#include <string>

namespace quillabode {

/// One city found while replacing a clock: its name, region and time, drawn by the button itself. It lights up
/// under the pointer, with the keyboard focus, and while it is the panel's keyboard selection.
class ClockResultButton : public QAbstractButton {
public:
    ClockResultButton(std::string city, std::string region, std::string time, const DialoguePalette& palette,
                      QWidget* parent = nullptr);

    const std::string& city() const { return city_; }
    const std::string& region() const { return region_; }
    const std::string& time() const { return time_; }
    bool hovered() const { return hovered_; }

    /// The panel's keyboard selection.
    bool selected = false;
    /// The button took the keyboard focus.
    std::function<void()> onFocus;

    /// Where the region is drawn (y down), narrowed so that it gives way to the time.
    QRectF regionRect() const;
    /// The font the time is drawn in.
    QFont timeFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QFont nameFont() const;
    QFont regionFont() const;

    std::string city_;
    std::string region_;
    std::string time_;
    DialoguePalette palette_;
    bool hovered_ = false;
};

} // namespace quillabode
