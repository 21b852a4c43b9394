#pragma once

#include "Characters/DialoguePalette.hpp"

#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

class QScrollArea;

namespace quillabode {

/// A thin vertical scroller for one of the watch's lists that takes no width from the rows: it stands over
/// them, or beside them, wherever its owner places it. It shows only while the list can scroll and the pointer
/// is over the list or the scroller, or for a moment after the list moved, and hides itself otherwise. Drag the
/// knob to scroll, click above or below it to move a page.
class DevWatchScroller : public QWidget {
public:
    static constexpr int thickness = 6;
    /// How long it stays after the pointer left or the list last moved.
    static constexpr int lingerMilliseconds = 1200;

    DevWatchScroller(QScrollArea* list, const DialoguePalette& palette, QWidget* parent);

    void setDialoguePalette(const DialoguePalette& palette);
    /// The knob in this widget's coordinates; empty while there is nothing to scroll.
    QRect knob() const;
    /// Whether the list is taller than what it shows.
    bool scrollable() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void linger();
    void refresh();

    QScrollArea* list_;
    QWidget* viewport_;
    DialoguePalette palette_;
    QTimer linger_;
    bool overList_ = false;
    bool overSelf_ = false;
    /// While the knob is dragged: where the press was, and the list's offset then.
    std::optional<std::pair<int, int>> drag_;
};

} // namespace quillabode
