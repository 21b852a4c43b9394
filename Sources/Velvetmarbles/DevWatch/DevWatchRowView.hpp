#pragma once

#include "Characters/DialogueButton.hpp"
#include "Characters/DialoguePalette.hpp"
#include "DevWatch/DevWatchPanelRow.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;

namespace quillabode {

class DevWatchScroller;

/// The plain document of the watch's scrolling lists.
class DevWatchListView : public QWidget {
public:
    using QWidget::QWidget;
};

/// One row of the watch panel: title, detail and meta, an optional action button, an optional click-to-open
/// on the row itself, or a nested scrolling list of rows.
class DevWatchRowView : public QWidget {
public:
    DevWatchRowView(const DevWatchPanelRow& row, const DialoguePalette& palette, bool hairline, const QRect& frame,
                    QWidget* parent = nullptr);

    /// The row's height at a width: 32 for a section, 48 with a detail, 34 otherwise; a nested list is as
    /// high as its first eight rows.
    static double heightFor(const DevWatchPanelRow& row, double width);
    /// How far a row's texts and icon stand in from its left edge, clear of the hover fill's edge and the focus
    /// ring; section headings stay flush with the panel's heading.
    static constexpr int textInset = 6;

    /// The keyboard-reachable controls of this row and its nested rows, with their ids.
    const std::vector<std::pair<std::string, QWidget*>>& keyControls() const { return keyControls_; }
    const std::string& identity() const { return identity_; }
    QScrollArea* childScroll() const { return childScroll_; }
    DevWatchScroller* childScroller() const { return childScroller_; }
    DialogueButton* button() const { return button_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }
    QLabel* metaLabel() const { return meta_; }
    bool openable() const { return static_cast<bool>(open_); }
    bool hovered() const { return hovered_; }
    bool hairline() const { return hairline_; }
    /// The nested rows' views, for a row with children.
    const std::vector<DevWatchRowView*>& children() const { return children_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void runOpen();

    DialogueButton* button_ = nullptr;
    std::string identity_;
    std::function<void()> callback_;
    std::function<void()> open_;
    DialoguePalette palette_;
    bool hairline_;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* meta_ = nullptr;
    QString originalMeta_;
    std::optional<std::string> openHint_;
    QScrollArea* childScroll_ = nullptr;
    DevWatchScroller* childScroller_ = nullptr;
    std::vector<DevWatchRowView*> children_;
    bool hovered_ = false;
    bool pressedForOpen_ = false;
    std::vector<std::pair<std::string, QWidget*>> keyControls_;
};

} // namespace quillabode
