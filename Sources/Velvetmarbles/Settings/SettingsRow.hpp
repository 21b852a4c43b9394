#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace quillabode {

/// One row of a settings group, exactly 44 tall: the title (and an optional one-line note, its full
/// text in the tooltip) on the left, the control on the right.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 44;

    /// The row takes ownership of the content; it may be null for a row with only a title.
    SettingsRow(const QString& title, const std::optional<QString>& note, QWidget* content, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    /// Null without a note.
    QLabel* noteLabel() const { return note_; }
    QWidget* content() const { return content_; }

private:
    QLabel* title_;
    QLabel* note_ = nullptr;
    QWidget* content_;
};

} // namespace quillabode
