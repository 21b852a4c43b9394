#pragma once

#include "Intern/CustomerInternViewModel.hpp"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace quillabode {

/// One writable calendar in setup: its title and account, a field for its label ("Work", "Personal",
/// "Family" or the user's own word) and a button that confirms the label as typed.
class CustomerInternCalendarRow final : public QWidget {
public:
    /// The field starts from the stored label; later changes of the stored labels only retitle the button.
    CustomerInternCalendarRow(CustomerInternViewModel& model, InternCalendar calendar, QWidget* parent = nullptr);

    const InternCalendar& calendar() const { return calendar_; }
    QLineEdit* field() const { return field_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    void refresh();

    CustomerInternViewModel& model_;
    InternCalendar calendar_;
    QLineEdit* field_;
    QPushButton* choose_;
    QPushButton* confirm_;
    Subscription subscription_;
};

} // namespace quillabode
