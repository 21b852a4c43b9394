/*
 * Builds the bubble's widgets once and afterwards shows, hides and relabels them to match the
 * model. Clicks and typing call the model, and refresh(), registered as the model's observer,
 * carries its state back to the widgets. The setup step is the exception: it is created when the
 * mode becomes setup and dropped when the mode leaves it. Keyboard focus needs state of its own,
 * so typing_ and fieldTookText_ carry from one refresh to the next whether the question field
 * should own the keyboard. The scroll areas and the question field size themselves from their
 * text, so the layout follows content and width.
 */
#include "Intern/CustomerInternBubbleContent.hpp"

#include "Characters/DialoguePainting.hpp"
#include "Intern/CustomerInternSetupStep.hpp"
#include "Intern/CustomerInternStyle.hpp"
#include "Intern/InternActionButton.hpp"
#include "Intern/InternFlatButton.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace quillabode {

namespace {

using CustomerInternStyle::fontOf;
using CustomerInternStyle::localized;
using CustomerInternStyle::row;

// With pixels left at 0 the button keeps its raised look and inherits the bubble's font; a
// positive size makes it flat with a font of its own. It starts without a parent, so the caller
// must put it in a layout that ends up on a widget.
QPushButton* plainButton(const char* english, int pixels = 0) {
    auto* button = new QPushButton(localized(english));
    button->setAutoDefault(false);
    if (pixels > 0) {
        button->setFlat(true);
        button->setFont(fontOf(pixels));
    }
    return button;
}

/// The bubble's paper shows through the scroll area and what it holds.
void seeThrough(QScrollArea* area) {
    // Must run after setWidget(), because QScrollArea turns on the background fill of the widget
    // it is given. On an area that holds nothing yet, only the viewport is changed.
    area->viewport()->setAutoFillBackground(false);
    if (QWidget* held = area->widget()) held->setAutoFillBackground(false);
}

/// A scroll area as high as its text needs at its width, up to `maximum`: a short text takes a short box
/// and a long one scrolls only once it reaches the cap. A plain scroll area keeps its own small size
/// hint whatever it holds.
class FittedScrollArea final : public QScrollArea {
public:
    explicit FittedScrollArea(int maximum) : maximum_(maximum) {
        // Maximum makes the size hint an upper bound: the layout may shrink the area towards its
        // minimum hint but does not stretch it past its text.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        setMaximumHeight(maximum);
    }
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), fittedHeight()}; }
    QSize minimumSizeHint() const override {
        // Room for a few lines when the bubble is short of space; never more than the text needs.
        return {QScrollArea::minimumSizeHint().width(), std::min(fittedHeight(), fontMetrics().lineSpacing() * 3)};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // The wrapped height depends on the width alone, so only a new width asks the layout to
        // read the hints again. Asking on height changes too would answer each layout pass with
        // another one.
        if (event->oldSize().width() != event->size().width()) updateGeometry();
    }

private:
    // With a cap of 220 and no frame, a text that needs 90 pixels gives 90 and one that needs 400
    // gives 220. An area without a widget gives 0.
    int fittedHeight() const {
        const QWidget* held = widget();
        if (!held) return 0;
        const int frame = 2 * frameWidth();
        // Before the first layout the width may be smaller than the frame; heightForWidth() needs
        // a positive width.
        const int inner = std::max(1, width() - frame);
        const int needed = held->hasHeightForWidth() ? held->heightForWidth(inner) : held->sizeHint().height();
        return std::min(maximum_, needed + frame);
    }

    int maximum_;
};

/// A vertical scroll area at most `maximum` high around a selectable, wrapped, plain text.
QScrollArea* scrolled(QLabel*& text, int maximum) {
    // The label goes back through the reference while the area is the return value, so one call
    // sets both of the caller's pointers. The area owns the label.
    text = new QLabel;
    // Without this the label would guess the format, and a reply containing tags could be rendered
    // as rich text instead of shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* area = new FittedScrollArea(maximum);
    area->setWidget(text);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // After setWidget(), which would otherwise undo it for the label.
    seeThrough(area);
    return area;
}

// Spaces and line breaks alone count as blank, so " \n" is as blank as an empty string.
bool blank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

} // namespace

InternQuestionField::InternQuestionField(QWidget* parent) : QPlainTextEdit(parent) {
    setPlaceholderText(localized("What's my day?"));
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] { fitLines(); });
    fitLines();
}

void InternQuestionField::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // Made before the bubble's font reaches it: one line of the first font is too short for the
    // second, and would show a scroll bar in an empty field.
    if (event->type() == QEvent::FontChange) fitLines();
}

void InternQuestionField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // Wrapped lines change with the width.
    if (event->oldSize().width() != event->size().width()) fitLines();
}

void InternQuestionField::fitLines() {
    // An empty field still gets one line and five lines get the height of three, from where the
    // scroll bar takes over.
    const int lines = std::clamp(document()->lineCount(), 1, 3);
    const int margins = static_cast<int>(document()->documentMargin() * 2) + frameWidth() * 2;
    // With a line spacing of 17, two lines, a document margin of 4 and a frame of 1, the height is
    // 34 + 8 + 2 + 2 = 46. The resize this causes keeps the width, so resizeEvent() does not call
    // back into here.
    setFixedHeight(fontMetrics().lineSpacing() * lines + margins + 2);
}

void InternQuestionField::keyPressEvent(QKeyEvent* event) {
    // Covers the main and the keypad key with any modifier, so no key press of Return breaks a
    // line; pasted text can still have several. The event is accepted even without a handler,
    // which keeps it from travelling on to the bubble.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (onSubmit) onSubmit();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

CustomerInternBubbleContent::CustomerInternBubbleContent(CustomerInternViewModel& model,
                                                         std::function<void()> onSettings,
                                                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), model_(model), onSettings_(std::move(onSettings)), onClose_(std::move(onClose)) {
    setFont(fontOf(13));
    QPalette colours = palette();
    const QColor ink = DialoguePainting::color(DialoguePalette::intern.ink);
    colours.setColor(QPalette::WindowText, ink);
    colours.setColor(QPalette::Text, ink);
    colours.setColor(QPalette::ButtonText, ink);
    // Set for every state above: a disabled control must still look disabled.
    QColor faded = ink;
    faded.setAlphaF(0.4);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, faded);
    setPalette(colours);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);

    // Header.
    auto* header = row();
    auto* name = new QLabel(localized("Intern"));
    name->setFont(fontOf(14, QFont::DemiBold));
    header->addWidget(name);
    header->addStretch(1);
    close_ = plainButton("Close", 11);
    QObject::connect(close_, &QPushButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    header->addWidget(close_);
    stack->addLayout(header);

    // Actions.
    actions_ = new QWidget;
    auto* actionStack = new QVBoxLayout(actions_);
    actionStack->setContentsMargins(0, 0, 0, 0);
    actionStack->setSpacing(10);
    talkAction_ = new InternActionButton(localized("Talk"), true, [this] { model_.talk(); });
    typeAction_ = new InternActionButton(localized("Type"), false, [this] { typeAction(); });
    actionStack->addWidget(talkAction_, 0, Qt::AlignLeft);
    actionStack->addWidget(typeAction_, 0, Qt::AlignLeft);
    auto* footer = row();
    setupFooter_ = plainButton("Setup", 11);
    settingsFooter_ = plainButton("Settings", 11);
    // From the welcome step the button goes straight on to the calendar step; from any other it
    // passes no step and leaves the choice to the model.
    QObject::connect(setupFooter_, &QPushButton::clicked, this, [this] {
        if (model_.state().step == InternSetupStep::welcome)
            model_.setup(InternSetupStep::calendar);
        else
            model_.setup(std::nullopt);
    });
    QObject::connect(settingsFooter_, &QPushButton::clicked, this, [this] {
        if (onSettings_) onSettings_();
    });
    footer->addWidget(setupFooter_);
    footer->addStretch(1);
    footer->addWidget(settingsFooter_);
    actionStack->addLayout(footer);
    actionStack->addStretch(1);
    stack->addWidget(actions_);

    // Setup: the step view is made each time setup opens.
    setupArea_ = new QScrollArea;
    setupArea_->setWidgetResizable(true);
    setupArea_->setFrameShape(QFrame::NoFrame);
    setupArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    seeThrough(setupArea_);
    stack->addWidget(setupArea_, 1);

    // Conversation.
    conversation_ = new QWidget;
    auto* talkStack = new QVBoxLayout(conversation_);
    talkStack->setContentsMargins(0, 0, 0, 0);
    talkStack->setSpacing(10);
    // scrolled() also assigns replyText_, so this line sets both members.
    replyArea_ = scrolled(replyText_, 220);
    talkStack->addWidget(replyArea_);
    errorArea_ = scrolled(errorText_, 80);
    // A label paints its plain text in WindowText, so changing that one role of the copied palette
    // is enough.
    QPalette red = errorText_->palette();
    red.setColor(QPalette::WindowText, QColor(Qt::red));
    errorText_->setPalette(red);
    talkStack->addWidget(errorArea_);

    pendingRow_ = new QWidget;
    auto* pending = row(pendingRow_);
    yes_ = new InternPrimaryButton(localized("YES"));
    cancelProposal_ = new InternSecondaryButton(localized("Cancel"));
    QObject::connect(yes_, &QAbstractButton::clicked, this, [this] { model_.confirm(); });
    QObject::connect(cancelProposal_, &QAbstractButton::clicked, this, [this] { model_.cancelProposal(); });
    pending->addWidget(yes_);
    pending->addWidget(cancelProposal_);
    talkStack->addWidget(pendingRow_);

    input_ = new QWidget;
    auto* inputStack = new QVBoxLayout(input_);
    inputStack->setContentsMargins(0, 0, 0, 0);
    inputStack->setSpacing(10);
    listeningLine_ = new QLabel(localized("Listening…"));
    listeningLine_->setFont(fontOf(12));
    inputStack->addWidget(listeningLine_);
    field_ = new InternQuestionField;
    // Return does not go through the Send button, which refresh() disables while the model is
    // busy, so the busy check is repeated here.
    field_->onSubmit = [this] {
        if (!model_.busy()) model_.send();
    };
    // The comparison ends the round trip: when refresh() writes the draft into the field,
    // textChanged fires with a text the model already has, and nothing is sent back.
    QObject::connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        const std::string typed = field_->toPlainText().toStdString();
        if (typed != model_.draft()) model_.setDraft(typed);
    });
    inputStack->addWidget(field_);
    auto* buttons = row();
    send_ = plainButton("Send");
    type_ = plainButton("TYPE");
    talk_ = plainButton("Talk");
    setup_ = plainButton("Setup");
    cancelWork_ = plainButton("Cancel");
    QObject::connect(send_, &QPushButton::clicked, this, [this] { model_.send(); });
    QObject::connect(type_, &QPushButton::clicked, this, [this] { typeAction(); });
    QObject::connect(talk_, &QPushButton::clicked, this, [this] { model_.talk(); });
    QObject::connect(setup_, &QPushButton::clicked, this, [this] { model_.setup(InternSetupStep::calendar); });
    // The reply is set after the cancel, so nothing cancelWork() does to the reply can replace
    // this one.
    QObject::connect(cancelWork_, &QPushButton::clicked, this, [this] {
        model_.cancelWork();
        model_.setReply(localized("Cancelled.").toStdString());
    });
    // All five share one row, and refresh() picks what shows: Send stays, TYPE appears while
    // listening, Talk and Setup while not, and Cancel while busy.
    for (QPushButton* button : {send_, type_, talk_, setup_, cancelWork_})
        buttons->addWidget(button);
    buttons->addStretch(1);
    inputStack->addLayout(buttons);
    talkStack->addWidget(input_);
    talkStack->addStretch(1);
    stack->addWidget(conversation_, 1);

    // Kept last because refresh() uses the widgets created above, and an earlier notification
    // would meet unset pointers. The direct call shows the model's present state without waiting
    // for a change.
    subscription_ = model_.observe([this] { refresh(); });
    refresh();
}

void CustomerInternBubbleContent::typeAction() {
    model_.stopVoice();
    model_.setListening(false);
    model_.setMode(CustomerInternViewModel::Mode::conversation);
    model_.runOnPresent();
    // Set after the mode change, since a refresh in any other mode clears it, and before the focus
    // call, which does nothing on a disabled field. In that case typing_ stays true and refresh()
    // moves the focus once the field takes text.
    typing_ = true;
    field_->setFocus(Qt::OtherFocusReason);
}

bool CustomerInternBubbleContent::pressDefaultButton() {
    if (model_.mode() != CustomerInternViewModel::Mode::setup || !setupStep_) return false;
    QPushButton* forward = setupStep_->defaultButton();
    // isVisibleTo() asks whether the button is hidden within the step, whether or not the bubble
    // itself is on screen.
    if (!forward || !forward->isVisibleTo(setupStep_) || !forward->isEnabled()) return false;
    // The click may end setup and make refresh() clear setupStep_, so neither the step nor the
    // button is touched afterwards.
    forward->click();
    return true;
}

// Receives keys while the bubble itself has the focus, and those that a focused child leaves
// unhandled.
void CustomerInternBubbleContent::keyPressEvent(QKeyEvent* event) {
    // The exit command: Escape, or Control-period as the desktop's counterpart of Command-period.
    const bool period = event->key() == Qt::Key_Period && event->modifiers().testFlag(Qt::ControlModifier);
    if (event->key() == Qt::Key_Escape || period) {
        if (onClose_) onClose_();
        event->accept();
        return;
    }
    // While a question is answered the bubble holds the keyboard for the field: what is typed meanwhile is
    // kept in the draft, and Space presses no button.
    if (typing_ && model_.busy() && model_.mode() == CustomerInternViewModel::Mode::conversation) {
        // Shift is not in the list, so capitals are typed as usual; a character key with one of
        // these modifiers goes to the base class.
        const auto control = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        QString draft = QString::fromStdString(model_.draft());
        // With "hel" in the draft, p makes it "help" and Backspace makes it "hel" again; on an
        // empty draft chop() does nothing. Return carries a control character, which is not
        // printable, so it is not added.
        if (event->key() == Qt::Key_Backspace) {
            draft.chop(1);
        } else if (!(event->modifiers() & control) && !event->text().isEmpty() && event->text().at(0).isPrint()) {
            draft += event->text();
        } else {
            QWidget::keyPressEvent(event);
            return;
        }
        model_.setDraft(draft.toStdString());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Order matters here. The focus is settled first, because hiding or disabling the focused field
// makes Qt move the focus by itself, and it is given back last, once the field is enabled again.
// Repeated runs do no harm to the user's work: the step is created only when there is none and the
// field is rewritten only when it differs from the draft.
void CustomerInternBubbleContent::refresh() {
    using Mode = CustomerInternViewModel::Mode;
    const Mode mode = model_.mode();
    // Disabled or hidden with the keyboard, the field would hand it to the next button, where Space presses
    // Talk: the bubble keeps it instead, and gives it back to the field once the field takes text again. Only
    // a move the user made while the field could take text ends that.
    const QWidget* focused = window()->focusWidget();
    // Example: a question is sent from the field. The first busy refresh finds the field focused,
    // keeps typing_ true and moves the focus to the bubble; later ones find the bubble focused and
    // change nothing; when busy ends, the last line returns the focus. Had the user tabbed to Talk
    // while the field was usable, typing_ would have become false.
    const bool fieldTakesText = mode == Mode::conversation && !model_.hasPending() && !model_.busy();
    if (mode != Mode::conversation)
        typing_ = false;
    else if (focused == field_)
        typing_ = true;
    else if (focused != this && fieldTookText_)
        typing_ = false;
    // Stored only after the test above, which needs the value from the previous refresh.
    fieldTookText_ = fieldTakesText;
    if (typing_ && !fieldTakesText && focused == field_) setFocus(Qt::OtherFocusReason);
    actions_->setVisible(mode == Mode::actions);
    setupArea_->setVisible(mode == Mode::setup);
    conversation_->setVisible(mode == Mode::conversation);

    if (mode == Mode::setup && !setupStep_) {
        setupStep_ = new CustomerInternSetupStep(model_);
        setupArea_->setWidget(setupStep_);
        // Needed for each new step, because setWidget() has just switched its background fill on.
        seeThrough(setupArea_);
    } else if (mode != Mode::setup && setupStep_) {
        // Later: a control of the step may be inside its click.
        setupArea_->takeWidget();
        // takeWidget() gave up ownership, so deleteLater() is now what frees the step. Clearing
        // the pointer makes the next visit build a new one and stops pressDefaultButton() from
        // reaching the old one.
        setupStep_->hide();
        setupStep_->deleteLater();
        setupStep_ = nullptr;
    }

    const std::string& reply = model_.reply();
    replyText_->setText(QString::fromStdString(reply));
    replyArea_->setVisible(!reply.empty());
    // The area's size hint follows its label's text, and the layout has to be told to read it
    // again.
    replyArea_->updateGeometry();
    // Unlike the reply, which shows when its text is not empty, the error box shows whenever an
    // error is set.
    const auto& error = model_.error();
    errorText_->setText(error ? QString::fromStdString(*error) : QString());
    errorArea_->setVisible(error.has_value());
    errorArea_->updateGeometry();

    const bool pending = model_.hasPending();
    const bool listening = model_.listening();
    const bool busy = model_.busy();
    pendingRow_->setVisible(pending);
    input_->setVisible(!pending);
    listeningLine_->setVisible(listening);
    // setPlainText() resets the caret and the undo history, so it is skipped while field and draft
    // agree, as they do during ordinary typing. They differ after keyPressEvent() has added keys
    // to the draft; the caret then goes to the end so that typing continues there.
    if (field_->toPlainText().toStdString() != model_.draft()) {
        field_->setPlainText(QString::fromStdString(model_.draft()));
        field_->moveCursor(QTextCursor::End);
    }
    field_->setEnabled(!busy);
    // Only the caption changes while listening; the click still calls send().
    send_->setText(listening ? localized("Done") : localized("Send"));
    send_->setEnabled(!busy && !blank(model_.draft()));
    type_->setVisible(listening);
    talk_->setVisible(!listening);
    setup_->setVisible(!listening);
    cancelWork_->setVisible(busy);
    // Must follow setEnabled() above, as a disabled field refuses the focus.
    if (typing_ && fieldTakesText && window()->focusWidget() != field_) field_->setFocus(Qt::OtherFocusReason);
}

} // namespace quillabode
