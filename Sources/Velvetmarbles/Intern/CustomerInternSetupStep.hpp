#pragma once

#include "Intern/CustomerInternViewModel.hpp"

#include <QWidget>

#include <map>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillabode {

class CustomerInternCalendarRow;

/// The step of the assistant's setup that the model's state names, with what that step depends on, the
/// model's error in red, and the buttons that move setup on. Decides nothing itself: it shows the model and
/// calls it. Return presses the step's forward button ("Set me up", "Continue" or "Done") unless it is
/// disabled.
class CustomerInternSetupStep final : public QWidget {
public:
    explicit CustomerInternSetupStep(CustomerInternViewModel& model, QWidget* parent = nullptr);

    /// The tool whose state the brain step describes; never saved.
    InternBrainKind provider() const { return provider_; }
    /// The button Return presses; none while no step shows one.
    QPushButton* defaultButton() const { return defaultButton_; }
    QLabel* errorLine() const { return error_; }
    /// The label rows of the labels step, in the calendars' order.
    std::vector<CustomerInternCalendarRow*> calendarRows() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void rebuild();
    std::string signature() const;
    QPushButton* button(const QString& title, std::function<void()> action);
    void buildWelcome(QVBoxLayout* into);
    void buildCalendar(QVBoxLayout* into);
    void buildLabels(QVBoxLayout* into);
    void buildBrain(QVBoxLayout* into);
    void buildVoice(QVBoxLayout* into);
    void buildMail(QVBoxLayout* into);
    void buildDone(QVBoxLayout* into);

    CustomerInternViewModel& model_;
    InternBrainKind provider_ = InternBrainKind::claudeCode;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    QLabel* error_;
    QWidget* footer_ = nullptr;
    QPushButton* defaultButton_ = nullptr;
    // Disabled while the model is busy.
    std::vector<QWidget*> busyDisabled_;
    std::map<std::string, CustomerInternCalendarRow*> rows_;
    std::string built_;
    Subscription subscription_;
};

} // namespace quillabode
