#pragma once

#include "Characters/DialoguePalette.hpp"
#include "Clocks/ClockPanelRow.hpp"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quillabode {

/// One clock in the world-clock panel: name and detail on the left, the time large on the right. A pinned
/// row lights up under the pointer; every row lights up with the keyboard focus and answers a click, Return
/// and keypad Enter through `onClick`.
class ClockRowView : public QWidget {
public:
    /// A time text cut for drawing: the figures large and, for a 12-hour time, the day period small.
    struct TimeText {
        QString large;
        /// Empty when the whole text is drawn large.
        QString small;
        bool operator==(const TimeText&) const = default;
    };

    explicit ClockRowView(const DialoguePalette& palette, QWidget* parent = nullptr);

    std::optional<ClockPanelRow> row;
    /// Shows `row`; nothing without one.
    void apply();
    std::function<void()> onClick;

    /// "9:41 PM" (any white space, narrow or not) gives 9:41 large and PM small; a 24-hour time, a second piece
    /// holding a digit, or three pieces stay whole.
    static TimeText timeText(const QString& time);
    /// The time as rich text for the time label: the pieces escaped, the small one after a thin space.
    static QString timeHTML(const TimeText& text, const DialoguePalette& palette);

    bool hovered() const { return hovered_; }
    const DialoguePalette& dialoguePalette() const { return palette_; }
    QLabel* cityLabel() const { return city_; }
    QLabel* detailLabel() const { return detail_; }
    QLabel* timeLabel() const { return time_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutLabels();

    QLabel* city_;
    QLabel* detail_;
    QLabel* time_;
    DialoguePalette palette_;
    bool hovered_ = false;
};

} // namespace quillabode
