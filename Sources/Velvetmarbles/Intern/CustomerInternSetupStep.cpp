/*
 * Shows one setup step as a column of content, error line and footer buttons. Model notifications
 * run refresh(), which compares signature() with the one last built and calls rebuild() only when
 * they differ; otherwise just the error line and the enabled flags change. The buttons call the
 * model, whose notifications lead back to refresh(). Old controls are deleted later, as a rebuild
 * can start inside their own click, while label rows are carried over through rows_. A builder
 * that reads something new from the model needs it in signature() too, or the screen goes stale.
 */
#include "Intern/CustomerInternSetupStep.hpp"

#include "Intern/CustomerInternCalendarRow.hpp"
#include "Intern/CustomerInternStyle.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillabode {

namespace {

using CustomerInternStyle::fontOf;
using CustomerInternStyle::localized;
using CustomerInternStyle::row;

/// Wrapped plain text in the view's font, a title's or a note's.
QLabel* line(const QString& text, int pixels = 13, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text);
    // Some of these strings come from the model at run time; plain text shows angle brackets as
    // they are instead of reading them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(fontOf(pixels, weight));
    return label;
}
QLabel* title(const char* english) { return line(localized(english), 14, QFont::Medium); }
QLabel* note(const char* english) { return line(localized(english), 11); }
QLabel* text(const char* english) { return line(localized(english)); }

// Keeps the model's order, which becomes the order of the label rows and of the choices for new
// events.
std::vector<InternCalendar> writable(const std::vector<InternCalendar>& calendars) {
    std::vector<InternCalendar> result;
    std::copy_if(calendars.begin(), calendars.end(), std::back_inserter(result),
                 [](const InternCalendar& calendar) { return calendar.writable; });
    return result;
}

} // namespace

CustomerInternSetupStep::CustomerInternSetupStep(CustomerInternViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setFont(fontOf(13));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    error_ = line(QString(), 12);
    // Parented by hand, because no layout holds it until rebuild() places it. It is made once and
    // outlives the content around it.
    error_->setParent(this);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(Qt::red));
    error_->setPalette(red);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    subscription_ = model_.observe([this] { refresh(); });
    // built_ starts empty and a signature never is, so the first refresh() always builds the
    // controls.
    refresh();
}

std::vector<CustomerInternCalendarRow*> CustomerInternSetupStep::calendarRows() const {
    std::vector<CustomerInternCalendarRow*> result;
    // Walks the model's list because rows_ is sorted by id. Outside the labels step rows_ is
    // empty, and so is the result.
    for (const auto& calendar : model_.calendars())
        if (const auto found = rows_.find(calendar.id); found != rows_.end() && calendar.writable)
            result.push_back(found->second);
    return result;
}

void CustomerInternSetupStep::keyPressEvent(QKeyEvent* event) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A forward button disabled while the model is busy does not swallow the key: it goes to the
    // base class, which passes it on to the parent.
    if (returnKey && defaultButton_ && defaultButton_->isVisibleTo(this) && defaultButton_->isEnabled()) {
        defaultButton_->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::string CustomerInternSetupStep::signature() const {
    // Everything the step's controls are made from; a change of anything else only updates them.
    const auto& state = model_.state();
    std::string result(rawValue(state.step));
    result += "|" + std::to_string(static_cast<int>(model_.access()));
    // The \x1f between the fields keeps neighbours apart: id "ab" with title "c" must not read the
    // same as id "a" with title "bc". The label is included because the choice for new events
    // shows it.
    for (const auto& calendar : writable(model_.calendars()))
        result += "|c" + calendar.id + "\x1f" + calendar.title + "\x1f" + calendar.sourceTitle + "\x1f" +
                  state.calendars.label(calendar.id, model_.calendars());
    // No default and an empty id read the same here, as they do in buildLabels().
    result += "|d" + state.calendars.defaultCalendarID.value_or("");
    for (const auto& brain : model_.brains()) {
        result += "|b" + std::to_string(static_cast<int>(brain.kind)) + std::to_string(int(brain.readiness));
        for (const auto& step : brain.setupSteps)
            result += "\x1f" + step;
    }
    // The one input that is this widget's own and not the model's. Without it, choosing the other
    // tool would not redraw the brain step.
    result += "|p" + std::to_string(static_cast<int>(provider_));
    result += model_.voiceAvailable() ? "|v1" : "|v0";
    result += state.voiceEnabled ? "|e1" : "|e0";
    result += model_.checklist().ready() ? "|r1" : "|r0";
    result += "|a" + model_.calendarServiceAdvice().value_or("");
    result += "|o";
    // One digit per pane, so "|o101" means the first and third can be opened. The names must match
    // those that buildCalendar() and buildVoice() ask about.
    for (const char* pane : {"Calendars", "Microphone", "SpeechRecognition"})
        result += model_.canOpenPrivacy(pane) ? "1" : "0";
    return result;
}

void CustomerInternSetupStep::refresh() {
    if (const std::string now = signature(); now != built_) {
        // Stored before the rebuild, so a notification arriving during it with the same signature
        // does not start a second one.
        built_ = now;
        rebuild();
    }
    // The error and the busy flag are left out of the signature and applied on each pass, so
    // neither costs the user the controls in use.
    const auto& error = model_.error();
    error_->setText(error ? QString::fromStdString(*error) : QString());
    error_->setAccessibleName(error ? QStringLiteral("Setup error: ") + QString::fromStdString(*error) : QString());
    error_->setVisible(error.has_value());
    // Has to follow the rebuild: new buttons start enabled, and this disables them if the model is
    // already busy.
    for (QWidget* widget : busyDisabled_)
        widget->setEnabled(!model_.busy());
}

QPushButton* CustomerInternSetupStep::button(const QString& title, std::function<void()> action) {
    auto* made = new QPushButton(title);
    // In a dialog an auto-default button could answer Return itself; here keyPressEvent() decides
    // which button is pressed.
    made->setAutoDefault(false);
    QObject::connect(made, &QPushButton::clicked, this, [run = std::move(action)] { run(); });
    return made;
}

void CustomerInternSetupStep::rebuild() {
    // The label rows keep what the user typed while the labels step stays; leaving it forgets them.
    const bool labels = model_.state().step == InternSetupStep::labels;
    // The rows are children of the old content and would be deleted with it. Moving them to this
    // widget keeps them alive for buildLabels() to take back.
    for (auto& [id, rowWidget] : rows_) {
        rowWidget->hide();
        rowWidget->setParent(this);
    }
    if (!labels) {
        for (auto& [id, rowWidget] : rows_)
            rowWidget->deleteLater();
        rows_.clear();
    }
    // Later, not now: the button that asked for this change may still be inside its click.
    for (QWidget* old : {content_, footer_}) {
        // There is no content before the first build, and no footer after the welcome step.
        if (!old) continue;
        layout_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // Taken out and added again below, so the order stays content, error, footer.
    layout_->removeWidget(error_);
    // The welcome step makes no footer; a pointer left here would have the next rebuild touch a
    // deleted widget.
    footer_ = nullptr;
    // These point into the controls just given up, so they are emptied before the builders add new
    // ones.
    busyDisabled_.clear();
    defaultButton_ = nullptr;

    // Assigned before the builders run, because buildBrain() makes its button group a child of
    // content_.
    content_ = new QWidget(this);
    auto* into = new QVBoxLayout(content_);
    into->setContentsMargins(0, 0, 0, 0);
    into->setSpacing(12);
    switch (model_.state().step) {
    case InternSetupStep::welcome: buildWelcome(into); break;
    case InternSetupStep::calendar: buildCalendar(into); break;
    case InternSetupStep::labels: buildLabels(into); break;
    case InternSetupStep::brain: buildBrain(into); break;
    case InternSetupStep::voice: buildVoice(into); break;
    case InternSetupStep::mail: buildMail(into); break;
    case InternSetupStep::done: buildDone(into); break;
    }
    layout_->addWidget(content_);
    layout_->addWidget(error_);

    if (model_.state().step != InternSetupStep::welcome) {
        footer_ = new QWidget(this);
        auto* buttons = row();
        footer_->setLayout(buttons);
        const bool done = model_.state().step == InternSetupStep::done;
        auto* forward = button(done ? localized("Done") : localized("Continue"), [this] { model_.next(false); });
        buttons->addWidget(forward);
        buttons->addWidget(button(localized("Skip"), [this] { model_.next(true); }));
        buttons->addStretch(1);
        // Only the forward button waits for the model; Skip stays usable while it is busy.
        busyDisabled_.push_back(forward);
        // Cannot displace another default: buildWelcome() is the only builder that sets one, and
        // that step has no footer.
        defaultButton_ = forward;
        layout_->addWidget(footer_);
    }
}

void CustomerInternSetupStep::buildWelcome(QVBoxLayout* into) {
    into->addWidget(title("Hi, I'm your intern. I look after your calendar."));
    auto* buttons = row();
    defaultButton_ = button(localized("Set me up"), [this] { model_.next(false); });
    buttons->addWidget(defaultButton_);
    // Leaves the setup step where it is and only switches the mode. The flag is set before save(),
    // so that it is there to be saved.
    buttons->addWidget(button(localized("Later"), [this] {
        model_.setHasSeenWelcome(true);
        model_.save();
        model_.setMode(CustomerInternViewModel::Mode::actions);
    }));
    buttons->addStretch(1);
    into->addLayout(buttons);
}

void CustomerInternSetupStep::buildCalendar(QVBoxLayout* into) {
    into->addWidget(text("I read your calendar to plan your day. Changes need your YES."));
    into->addWidget(
        note("Your calendars stay in your calendar app. Relevant event details and your request go to your Claude "
             "Code provider when you ask me something."));
    // Here the calendars' privacy pane is the assistant's own question, asked again: the button is named for that.
    const auto askAgain = [this] {
        return button(localized("Allow Calendar Access"), [this] { model_.openPrivacy("Calendars"); });
    };
    switch (model_.access()) {
    case InternCalendarAccess::notRequested: {
        auto* connect = button(localized("Connect Calendar"), [this] { model_.requestCalendar(); });
        // Keeps a second request from being started with this button while the model is busy.
        busyDisabled_.push_back(connect);
        into->addWidget(connect, 0, Qt::AlignLeft);
        break;
    }
    case InternCalendarAccess::fullAccess: into->addWidget(text("Calendar connected.")); break;
    case InternCalendarAccess::restricted:
        // The calendar service cannot be reached: no setting here changes that, so none is offered; what
        // is missing and how to start it is said instead.
        if (const auto advice = model_.calendarServiceAdvice())
            into->addWidget(line(QString::fromStdString(*advice)));
        else
            into->addWidget(
                text("Calendar access is restricted on this computer. Check with the person who manages it."));
        break;
    // Write-only access counts as refused, because planning the day means reading events. The
    // button appears only where the privacy pane can be opened.
    case InternCalendarAccess::denied:
    case InternCalendarAccess::writeOnly:
        into->addWidget(text("Allow full Calendar access in Settings → Intern."));
        if (model_.canOpenPrivacy("Calendars")) into->addWidget(askAgain(), 0, Qt::AlignLeft);
        break;
    }
    // Offered in every access state. If the answer differs, the signature changes and this page is
    // built again.
    into->addWidget(button(localized("Check again"), [this] { model_.refreshCalendars(); }), 0, Qt::AlignLeft);
}

void CustomerInternSetupStep::buildLabels(QVBoxLayout* into) {
    const auto& all = model_.calendars();
    const auto list = writable(all);
    const auto& labels = model_.state().calendars;
    into->addWidget(title("Which calendars are work and personal?"));
    if (list.empty())
        into->addWidget(text("No writable calendars found. Add an account in your calendar app, then Check again."));

    // Rows still wanted move from rows_ to kept, so what remains in rows_ is out of date. With
    // rows A and B and calendars A and C, A is reused, C is made and B is deleted.
    std::map<std::string, CustomerInternCalendarRow*> kept;
    for (const auto& calendar : list) {
        CustomerInternCalendarRow* made = nullptr;
        // The same id is not enough: a calendar whose data changed gets a new row, and text typed
        // in the old one is lost.
        if (const auto found = rows_.find(calendar.id); found != rows_.end() && found->second->calendar() == calendar) {
            made = found->second;
            rows_.erase(found);
        } else {
            made = new CustomerInternCalendarRow(model_, calendar);
        }
        into->addWidget(made);
        // rebuild() hid the reused rows explicitly, so they would stay hidden without this.
        made->show();
        kept[calendar.id] = made;
    }
    for (auto& [id, gone] : rows_)
        gone->deleteLater();
    rows_ = std::move(kept);

    auto* picker = row();
    picker->addWidget(text("New events go to"));
    auto* choice = new QComboBox;
    choice->addItem(localized("Choose a calendar"), QString());
    for (const auto& calendar : list) {
        const std::string shown =
            labels.label(calendar.id, all) + " · " + calendar.title + " · " + calendar.sourceTitle;
        choice->addItem(QString::fromStdString(shown), QString::fromStdString(calendar.id));
    }
    // findData() gives -1 for a default that is no longer among the writable calendars, and the
    // line below turns that into 0, "Choose a calendar". That entry carries an empty id, so no
    // default finds it too.
    const int current = choice->findData(QString::fromStdString(labels.defaultCalendarID.value_or("")));
    choice->setCurrentIndex(std::max(current, 0));
    // activated comes from the user's choice only, so the correction below does not call this
    // again.
    QObject::connect(choice, &QComboBox::activated, this, [this, choice](int index) {
        const std::string id = choice->itemData(index).toString().toStdString();
        // This may notify and rebuild the step around the box. The box is still valid afterwards
        // because old content is deleted later, not at once.
        model_.setDefault(id);
        // The choice shows the model's answer, not the user's click.
        const int stored =
            choice->findData(QString::fromStdString(model_.state().calendars.defaultCalendarID.value_or("")));
        if (choice->currentIndex() != std::max(stored, 0)) choice->setCurrentIndex(std::max(stored, 0));
    });
    picker->addWidget(choice, 1);
    into->addLayout(picker);
    into->addWidget(button(localized("Check again"), [this] { model_.refreshCalendars(); }), 0, Qt::AlignLeft);
}

void CustomerInternSetupStep::buildBrain(QVBoxLayout* into) {
    auto* picker = row();
    picker->addWidget(text("Think with"));
    auto* group = new QButtonGroup(content_);
    group->setExclusive(true);
    for (const auto& [kind, name] :
         {std::pair{InternBrainKind::claudeCode, "Claude Code"}, std::pair{InternBrainKind::codex, "Codex"}}) {
        auto* segment = new QPushButton(localized(name));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setChecked(kind == provider_);
        group->addButton(segment);
        // The kind is copied, as the list it is bound to ends with the loop. A click on the
        // checked segment changes nothing: the exclusive group keeps it checked and the signature
        // stays equal.
        QObject::connect(segment, &QPushButton::clicked, this, [this, chosen = kind] {
            provider_ = chosen;
            refresh();
        });
        picker->addWidget(segment);
    }
    picker->addStretch(1);
    into->addLayout(picker);

    const auto& brains = model_.brains();
    const auto entry = std::find_if(brains.begin(), brains.end(),
                                    [this](const InternBrainLocation& brain) { return brain.kind == provider_; });
    // No entry for the chosen tool is shown as a check still under way, not as a failure.
    if (entry == brains.end()) {
        into->addWidget(text("Checking your connection…"));
    } else if (entry->readiness == InternBrainReadiness::signedIn) {
        into->addWidget(provider_ == InternBrainKind::claudeCode
                            ? text("Connected. I'll think with your Claude Code.")
                            : text("Codex is installed and signed in. For now I think with Claude Code, which I can "
                                   "run with no tools, so your calendar stays read-only. Codex support is coming."));
    } else {
        for (const auto& step : entry->setupSteps) {
            auto* shown = line(QString::fromStdString(step));
            // Selectable, so the user can copy an instruction instead of typing it.
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
            into->addWidget(shown);
        }
        if (provider_ == InternBrainKind::codex)
            into->addWidget(text("For now I think with Claude Code; Codex support is coming."));
    }
    into->addWidget(note("Uses your own subscription. No API key needed."));
    into->addWidget(button(localized("Check again"), [this] { model_.checkBrain(); }), 0, Qt::AlignLeft);
}

void CustomerInternSetupStep::buildVoice(QVBoxLayout* into) {
    into->addWidget(title("Talk, or just type. Voice is optional."));
    into->addWidget(text("Speech is transcribed on this computer; replies use its voices. Type is always available."));
    // Without speech the switch and the settings buttons are left out. The footer is added by
    // rebuild(), so the step can still be left.
    if (!model_.voiceAvailable()) {
        into->addWidget(text("On-device speech isn't available for this language. Use Type."));
        return;
    }
    auto* use = new QCheckBox(localized("Use voice"));
    use->setChecked(model_.state().voiceEnabled);
    // clicked, not toggled: the setChecked() at the end would set off toggled and run this again.
    QObject::connect(use, &QCheckBox::clicked, this, [this, use](bool on) {
        if (on) {
            // If the model has not turned voice on by the time this returns, the box goes back to
            // off; a later change to voiceEnabled alters the signature and rebuilds it checked.
            model_.enableVoice();
        } else {
            // Speech and listening are stopped before the choice is turned off and saved.
            model_.stopVoice();
            model_.setListening(false);
            model_.setVoiceEnabled(false);
            model_.save();
        }
        // The switch shows the saved choice, never its own.
        use->setChecked(model_.state().voiceEnabled);
    });
    busyDisabled_.push_back(use);
    into->addWidget(use);
    if (model_.state().voiceEnabled) into->addWidget(text("Voice enabled. Choose Talk to start listening."));
    // Only settings this desktop really has are offered.
    if (model_.canOpenPrivacy("Microphone"))
        into->addWidget(button(localized("Open microphone settings"), [this] { model_.openPrivacy("Microphone"); }), 0,
                        Qt::AlignLeft);
    if (model_.canOpenPrivacy("SpeechRecognition"))
        into->addWidget(button(localized("Open speech settings"), [this] { model_.openPrivacy("SpeechRecognition"); }),
                        0, Qt::AlignLeft);
}

void CustomerInternSetupStep::buildMail(QVBoxLayout* into) {
    into->addWidget(title("Mail · Beta, coming soon"));
    into->addWidget(text("Your Claude Gmail connector. Calendar works without mail."));
    auto* connect = button(localized("Connect Mail"), [] {});
    // Disabled here and kept out of busyDisabled_, because refresh() would enable it whenever the
    // model is not busy.
    connect->setEnabled(false);
    into->addWidget(connect, 0, Qt::AlignLeft);
}

void CustomerInternSetupStep::buildDone(QVBoxLayout* into) {
    // Readiness is part of the signature, so this page changes its text if the last requirement is
    // met while it is showing.
    const bool ready = model_.checklist().ready();
    into->addWidget(ready ? title("All set. Try: what's my day?")
                          : title("You can finish setup whenever you're ready."));
    if (!ready)
        into->addWidget(text("Calendar, confirmed calendar labels and Claude Code are needed before I can help."));
}

} // namespace quillabode
