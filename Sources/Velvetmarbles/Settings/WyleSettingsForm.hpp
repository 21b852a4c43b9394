#pragma once

#include "Settings/Observable.hpp"

#include <QWidget>

#include <map>
#include <string>

class QLabel;
class QPushButton;

namespace quillabode {

struct SettingsContext;

/// The "Wyle" pane, the character collection: one row per character with its picture, name and
/// role, and on the right "Active" for a character on the desktop or "Use" to put it there.
class WyleSettingsForm : public QWidget {
    Q_OBJECT
public:
    explicit WyleSettingsForm(SettingsContext& context, QWidget* parent = nullptr);

    /// The row's state: "Active" shown, "Use" shown, or neither (no runtime in this run).
    struct RowState {
        QLabel* active = nullptr;
        QPushButton* use = nullptr;
    };
    const std::map<std::string, RowState>& rows() const { return rows_; }
    /// The ids of the rows, top to bottom.
    const std::vector<std::string>& order() const { return order_; }

private:
    void refresh();

    SettingsContext& context_;
    std::map<std::string, RowState> rows_;
    std::vector<std::string> order_;
    Subscription subscription_;
};

} // namespace quillabode
