/*
 * Builds a feedback form and a thanks page in one stack and keeps them in step with a shared
 * model. Typing goes from the fields into the model, Send asks the model to start, and the model's
 * change signal leads back to one refresh that redraws everything. Reaching the sent state swaps
 * the page and schedules the window's close. The model can outlive the form while a request runs,
 * so the form reads its text, address and state from the model instead of keeping copies.
 */
#include "Settings/FeedbackView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quillabode {

namespace {

/// Sizes are in screen points, the unit of every other length here (not typographic points).
QFont systemFont(int points, QFont::Weight weight = QFont::Normal) {
    // Pixel size, not point size, keeps the text in the same unit as the margins and minimum
    // heights, whatever the screen's DPI.
    QFont font;
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

QColor secondaryColor(const QWidget* widget) { return widget->palette().color(QPalette::PlaceholderText); }

} // namespace

FeedbackView::FeedbackView(std::shared_ptr<FeedbackModel> model, std::function<void()> close, Scheduler& scheduler,
                           QWidget* parent)
    : QWidget(parent), model_(std::move(model)), close_(std::move(close)), scheduler_(scheduler) {
    pages_ = new QStackedLayout(this);
    pages_->setContentsMargins(0, 0, 0, 0);

    formPage_ = new QWidget(this);
    auto* form = new QVBoxLayout(formPage_);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(12);

    auto* prompt = new QLabel(QStringLiteral("Ideas, bugs, anything. It goes straight to Orlek."), formPage_);
    prompt->setTextFormat(Qt::PlainText);
    prompt->setFont(systemFont(13));
    prompt->setWordWrap(true);
    QPalette promptPalette = prompt->palette();
    promptPalette.setColor(QPalette::WindowText, secondaryColor(this));
    prompt->setPalette(promptPalette);
    form->addWidget(prompt);

    textEditor_ = new QPlainTextEdit(formPage_);
    textEditor_->setFont(systemFont(13));
    textEditor_->setMinimumHeight(120);
    // Tab moves on to the email field; by default the editor would take it as a typed tab
    // character.
    textEditor_->setTabChangesFocus(true);
    QColor border = secondaryColor(this);
    border.setAlphaF(0.3);
    // HexArgb writes the colour as #AARRGGBB, so the 0.3 alpha reaches the style sheet; the
    // default name format would drop it and draw a solid border.
    textEditor_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; }")
                                   .arg(border.name(QColor::HexArgb)));
    form->addWidget(textEditor_, 1);

    emailField_ = new QLineEdit(formPage_);
    emailField_->setPlaceholderText(QStringLiteral("Email for a reply (optional)"));
    form->addWidget(emailField_);

    // The server's words: shown as plain text, never as markup.
    failureLabel_ = new QLabel(formPage_);
    failureLabel_->setTextFormat(Qt::PlainText);
    failureLabel_->setWordWrap(true);
    failureLabel_->setFont(systemFont(12));
    QPalette failurePalette = failureLabel_->palette();
    failurePalette.setColor(QPalette::WindowText, Qt::red);
    failureLabel_->setPalette(failurePalette);
    failureLabel_->hide();
    form->addWidget(failureLabel_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), formPage_);
    // Buttons in a dialog are auto-default, so Cancel would take over the Return key once focused.
    // Turning this off leaves Send as the default button.
    cancelButton_->setAutoDefault(false);
    sendButton_ = new QPushButton(QStringLiteral("Send"), formPage_);
    // Return in the email field presses Send, while in the message editor it starts a new line.
    // When refresh() has disabled the button, Return sends nothing.
    sendButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(sendButton_);
    form->addLayout(buttons);
    pages_->addWidget(formPage_);

    thanksPage_ = new QWidget(this);
    auto* thanks = new QVBoxLayout(thanksPage_);
    thanks->setContentsMargins(20, 20, 20, 20);
    thanks->addStretch(1);
    thanksLabel_ = new QLabel(QStringLiteral("Thanks. Orlek reads every one."), thanksPage_);
    thanksLabel_->setTextFormat(Qt::PlainText);
    thanksLabel_->setAlignment(Qt::AlignCenter);
    thanksLabel_->setFont(systemFont(15, QFont::Medium));
    thanks->addWidget(thanksLabel_);
    thanks->addStretch(1);
    pages_->addWidget(thanksPage_);

    // Connected before the fields are filled below, so that first fill already passes through
    // these handlers and writes the model's own text back to it.
    connect(textEditor_, &QPlainTextEdit::textChanged, this,
            [this] { model_->setText(textEditor_->toPlainText().toStdString()); });
    connect(emailField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->setEmail(text.toStdString()); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (close_) close_();
    });
    connect(sendButton_, &QPushButton::clicked, this, [this] { model_->send(); });
    // Passing this as the receiver ends the connection with the view; a model kept alive by a
    // request would otherwise signal a deleted form.
    connect(model_.get(), &FeedbackModel::changed, this, &FeedbackView::refresh);

    textEditor_->setPlainText(QString::fromStdString(model_->text()));
    emailField_->setText(QString::fromStdString(model_->email()));
    refresh();
}

bool FeedbackView::showsThanks() const { return pages_->currentWidget() == thanksPage_; }

// Runs once from the constructor and then on every change signal, including those caused by the
// form's own typing, so it must be harmless to repeat.
void FeedbackView::refresh() {
    using Kind = FeedbackModel::State::Kind;
    const auto& state = model_->state();

    // Written only on a real difference: setPlainText() moves the cursor to the start, clears the
    // undo history and emits textChanged, which would disturb the user at each keystroke.
    if (textEditor_->toPlainText().toStdString() != model_->text()) {
        textEditor_->setPlainText(QString::fromStdString(model_->text()));
    }
    if (emailField_->text().toStdString() != model_->email()) {
        emailField_->setText(QString::fromStdString(model_->email()));
    }
    const bool sending = state.kind == Kind::sending;
    sendButton_->setText(sending ? QStringLiteral("Sending\u2026") : QStringLiteral("Send"));
    sendButton_->setEnabled(model_->canSend());
    failureLabel_->setVisible(state.kind == Kind::failed);
    failureLabel_->setText(state.kind == Kind::failed ? QString::fromStdString(state.failureText) : QString());
    // Only the sent state shows the thanks page; a failure stays on the form, with the typed text
    // still there for another try.
    pages_->setCurrentWidget(state.kind == Kind::sent ? thanksPage_ : formPage_);

    // Only the step into sent starts the timer, so further refreshes in that state do not push the
    // close back by another 1.6 seconds.
    if (state.kind == Kind::sent && shownKind_ != Kind::sent) {
        closeAfterSending_ = scheduler_.after(closeDelayAfterSending, [this] {
            if (close_) close_();
        });
    }
    // Updated last, because the check above needs the kind from the previous refresh.
    shownKind_ = state.kind;
}

} // namespace quillabode
