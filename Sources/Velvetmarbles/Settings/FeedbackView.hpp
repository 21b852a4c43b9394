#pragma once

#include "Foundation/Scheduler.hpp"
#include "Settings/FeedbackModel.hpp"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

namespace quillabode {

/// The feedback form: the message, an optional reply address and the send button, or the thanks line
/// once the message went out. Holds no state of its own; everything is bound to the model.
class FeedbackView final : public QWidget {
    Q_OBJECT
public:
    /// `close` closes the window holding the form; the scheduler times the close after success.
    FeedbackView(std::shared_ptr<FeedbackModel> model, std::function<void()> close, Scheduler& scheduler,
                 QWidget* parent = nullptr);

    /// Seconds the thanks line stays before the window closes.
    static constexpr double closeDelayAfterSending = 1.6;

    const std::shared_ptr<FeedbackModel>& model() const { return model_; }
    QPlainTextEdit* textEditor() const { return textEditor_; }
    QLineEdit* emailField() const { return emailField_; }
    QLabel* failureLabel() const { return failureLabel_; }
    QLabel* thanksLabel() const { return thanksLabel_; }
    QPushButton* sendButton() const { return sendButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    bool showsThanks() const;

private:
    void refresh();

    std::shared_ptr<FeedbackModel> model_;
    std::function<void()> close_;
    Scheduler& scheduler_;
    Scheduled closeAfterSending_;
    FeedbackModel::State::Kind shownKind_ = FeedbackModel::State::Kind::editing;

    QStackedLayout* pages_ = nullptr;
    QWidget* formPage_ = nullptr;
    QWidget* thanksPage_ = nullptr;
    QPlainTextEdit* textEditor_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QLabel* failureLabel_ = nullptr;
    QLabel* thanksLabel_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace quillabode
