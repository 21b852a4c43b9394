#pragma once

#include "Intern/CustomerInternViewModel.hpp"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace quillabode {

class CustomerInternSetupStep;
class InternActionButton;
class InternFlatButton;

/// The question field of the bubble: one to three lines high, and Return submits instead of breaking the line.
class InternQuestionField final : public QPlainTextEdit {
public:
    explicit InternQuestionField(QWidget* parent = nullptr);
    std::function<void()> onSubmit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitLines();
};

/// What the assistant's bubble holds: a header with Close, then by the model's mode the two action buttons,
/// the current setup step, or the conversation (reply, error, and either YES and Cancel for a waiting change
/// or the question field with its buttons).
class CustomerInternBubbleContent final : public QWidget {
public:
    CustomerInternBubbleContent(CustomerInternViewModel& model, std::function<void()> onSettings,
                                std::function<void()> onClose, QWidget* parent = nullptr);

    /// "Type": stops listening, shows the conversation, asks for the bubble and puts the caret in the field.
    void typeAction();
    /// Return where no control takes it: the setup step's forward button ("Set me up", "Continue" or "Done")
    /// while it shows and is enabled. True when it was pressed.
    bool pressDefaultButton();

    // The controls, for the bubble's owner and tests.
    QPushButton* closeButton() const { return close_; }
    InternActionButton* talkAction() const { return talkAction_; }
    InternActionButton* typeActionButton() const { return typeAction_; }
    QPushButton* setupFooter() const { return setupFooter_; }
    QPushButton* settingsFooter() const { return settingsFooter_; }
    QScrollArea* replyArea() const { return replyArea_; }
    QLabel* replyText() const { return replyText_; }
    QScrollArea* errorArea() const { return errorArea_; }
    QLabel* errorText() const { return errorText_; }
    InternFlatButton* yesButton() const { return yes_; }
    InternFlatButton* cancelProposalButton() const { return cancelProposal_; }
    QLabel* listeningLine() const { return listeningLine_; }
    InternQuestionField* questionField() const { return field_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* typeButton() const { return type_; }
    QPushButton* talkButton() const { return talk_; }
    QPushButton* setupButton() const { return setup_; }
    QPushButton* cancelWorkButton() const { return cancelWork_; }
    CustomerInternSetupStep* setupStep() const { return setupStep_; }
    /// The question field holds the keyboard, or gets it back once it can take text again.
    bool typing() const { return typing_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    CustomerInternViewModel& model_;
    std::function<void()> onSettings_;
    std::function<void()> onClose_;
    QPushButton* close_;
    QWidget* actions_;
    InternActionButton* talkAction_;
    InternActionButton* typeAction_;
    QPushButton* setupFooter_;
    QPushButton* settingsFooter_;
    QScrollArea* setupArea_;
    CustomerInternSetupStep* setupStep_ = nullptr;
    QWidget* conversation_;
    QScrollArea* replyArea_;
    QLabel* replyText_;
    QScrollArea* errorArea_;
    QLabel* errorText_;
    QWidget* pendingRow_;
    InternFlatButton* yes_;
    InternFlatButton* cancelProposal_;
    QWidget* input_;
    QLabel* listeningLine_;
    InternQuestionField* field_;
    QPushButton* send_;
    QPushButton* type_;
    QPushButton* talk_;
    QPushButton* setup_;
    QPushButton* cancelWork_;
    bool typing_ = false;
    /// Whether the field could take text at the last refresh.
    bool fieldTookText_ = false;
    Subscription subscription_;
};

} // namespace quillabode
