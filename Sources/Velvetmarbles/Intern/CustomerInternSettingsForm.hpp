#pragma once

#include "Intern/CustomerInternViewModel.hpp"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillabode {

class CustomerInternSetupStep;
class SettingsGroup;

/// The calendar assistant's pane in the settings window: the setup checklist with a badge per row, any step
/// opened inline by "Review", and the assistant's privacy rule. At most one row is open; the open row follows
/// the setup step as the inline step moves it on.
class CustomerInternSettingsForm final : public QWidget {
public:
    explicit CustomerInternSettingsForm(CustomerInternViewModel& model, QWidget* parent = nullptr);

    /// The open row; none while every row is closed.
    std::optional<InternSetupItem::ID> expanded() const { return expanded_; }

    struct Row {
        InternSetupItem::ID id;
        QLabel* title;
        QLabel* badge;
        QPushButton* button;
        QLabel* detail;
        CustomerInternSetupStep* step = nullptr;
    };
    const std::vector<Row>& rows() const { return rows_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildRows(const std::vector<InternSetupItem>& items);
    void review(InternSetupItem::ID id);
    void expand(std::optional<InternSetupItem::ID> id);

    CustomerInternViewModel& model_;
    std::optional<InternSetupItem::ID> expanded_;
    SettingsGroup* group_;
    std::vector<Row> rows_;
    std::optional<InternSetupStep> seenStep_;
    Subscription subscription_;
};

} // namespace quillabode
