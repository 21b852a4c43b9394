#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace quillabode {

/// A titled group: the title in secondary semibold, then a box holding the rows one below the other
/// across the full width.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(const QString& title, QWidget* parent = nullptr);

    /// Appends a row (or any other widget) to the box, which takes ownership.
    void addRow(QWidget* row);

    QLabel* titleLabel() const { return title_; }
    QFrame* box() const { return box_; }

private:
    QLabel* title_;
    QFrame* box_;
    QVBoxLayout* rows_;
};

} // namespace quillabode
