/*
 * Shows the intern's settings and passes each change to his runtime. The model holds a copy of
 * what the runtime reports, and the form builds its page from that copy alone. A choice travels
 * from the control to a model setter and on to the runtime; refresh then reads everything back and
 * calls onChanged, and the form rebuilds the page on a later turn of the event loop. Showing the
 * page or activating its window goes through readAgain instead, which also has the settings file
 * checked and stays quiet when nothing differs.
 */
#include "Intern/InternSettingsForm.hpp"

#include "Intern/OrlekInternRuntime.hpp"
#include "Orlek/Texts.hpp"
#include "Orlek/WordRules.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"
#include "Settings/SettingsWriteLock.hpp"

#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace quillabode {

// MARK: Model

void InternSettingsModel::read() {
    // Without a runtime the fields keep their last values, and the setters below change nothing.
    if (!runtime) return;
    settingsProblem = runtime->settingsProblem().value_or("");
    settingsLocked = runtime->settingsLocked();
    account = runtime->account();
    model = runtime->model();
    effort = runtime->effort();
    muted = runtime->muted();
    connection = runtime->connectionMessage();
    connecting = runtime->isConnectingEmail();
    hasEmail = runtime->hasEmailPermission();
    brainTrouble = runtime->brainTrouble().value_or("");
}

// Reads back what the runtime now holds instead of assuming the change was taken, so the page
// shows the real outcome.
void InternSettingsModel::refresh() {
    read();
    if (onChanged) onChanged();
}

void InternSettingsModel::readAgain() {
    const auto shown = [this] {
        // make_tuple copies the values, which the comparison needs: references would follow read()
        // and always look equal. A new field shown on the page belongs both here and in read().
        return std::make_tuple(settingsProblem, settingsLocked, account, model, effort, muted, connection, connecting,
                               hasEmail, brainTrouble);
    };
    const auto before = shown();
    // Only here is the file tried again: every other read comes after a change, whose save is on its way.
    if (runtime) runtime->checkSettingsFile();
    read();
    // Without this test each activation of the window would rebuild the page and replace controls
    // the user may be working with.
    if (shown() != before && onChanged) onChanged();
}

std::vector<std::string> InternSettingsModel::models() const { return orlek::brainModels(); }

std::vector<std::string> InternSettingsModel::efforts() const { return orlek::brainEfforts(); }

void InternSettingsModel::setAccount(const std::string& name) {
    if (runtime) runtime->setAccount(name);
    refresh();
}

void InternSettingsModel::setModel(const std::string& name) {
    if (runtime) runtime->setModel(name);
    refresh();
}

void InternSettingsModel::setEffort(const std::string& name) {
    if (runtime) runtime->setEffort(name);
    refresh();
}

void InternSettingsModel::setVoice(bool on) {
    if (runtime) runtime->setMuted(!on);
    refresh();
}

void InternSettingsModel::connectEmail() {
    if (runtime) runtime->connectEmail();
    refresh();
}

// MARK: Form

namespace {

QComboBox* picker(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& current) {
    auto* box = new QComboBox;
    box->setFixedWidth(160);
    for (const auto& [value, title] : entries)
        box->addItem(QString::fromStdString(title), QString::fromStdString(value));
    // A value that is not among the entries gives index -1, which leaves the picker blank. The
    // pickers are connected to `activated`, which fires for the user's choices only, so setting
    // the index here writes nothing back.
    box->setCurrentIndex(box->findData(QString::fromStdString(current)));
    return box;
}

} // namespace

std::string InternSettingsForm::effortTitle(const std::string& effort) {
    // The other efforts are readable once capitalized; this one needs a title of its own.
    return effort == "xhigh" ? "Extra high" : orlek::capitalized(effort);
}

InternSettingsForm::InternSettingsForm(std::shared_ptr<InternSettingsModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(20);
    rebuild();
    // The model can outlive the form, so the callback checks this pointer, both when it is called
    // and when the timer fires.
    QPointer<InternSettingsForm> self(this);
    // A change can come from a control of this page, so the page is rebuilt once that control is done.
    model_->onChanged = [self] {
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self) self->rebuild();
            });
    };
}

// The model outlives its pages; the newest page listens, guarded by its pointer.
InternSettingsForm::~InternSettingsForm() = default;

bool InternSettingsForm::event(QEvent* event) {
    // The window passes its activation down to its pages: the user may come back with his file mended.
    if (event->type() == QEvent::WindowActivate) model_->readAgain();
    return QWidget::event(event);
}

void InternSettingsForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->readAgain();
}

void InternSettingsForm::rebuild() {
    // takeAt hands over the layout item, which is deleted at once, but not its widget. Widgets go
    // through deleteLater so that events still under way for them can finish. The closing stretch
    // is an item without a widget.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    InternSettingsModel& m = *model_;
    // Controls hold the model weakly: one that is still waiting for its deletion neither keeps the
    // model alive nor calls it once it is gone.
    const std::weak_ptr<InternSettingsModel> weak = model_;
    // Said above the settings it holds. While his file did not read, they take no change: a change would be made
    // on his defaults and written over the user's own, and a sign-in would be for the account they name.
    const bool locked = m.settingsLocked;
    // Cleared because the note of the previous build is on its way to deletion and a new one is
    // made only when there is a problem.
    fileNote_ = nullptr;
    if (!m.settingsProblem.empty()) {
        fileNote_ = new SettingsNote(QString::fromStdString(m.settingsProblem));
        fileNote_->setToolTip(QString::fromStdString(OrlekInternRuntime::settingsFile().string()));
        layout_->addWidget(fileNote_);
    }

    auto* accountGroup = new SettingsGroup(QStringLiteral("Account"));
    account_ = picker({{"work", "Work"}, {"personal", "Personal"}}, m.account);
    // The account also stays fixed while a sign-in runs, as the sign-in is for the account that
    // was chosen when it began.
    account_->setEnabled(!m.connecting && !locked);
    connect(account_, &QComboBox::activated, this, [this, weak](int index) {
        if (auto shared = weak.lock()) shared->setAccount(account_->itemData(index).toString().toStdString());
    });
    accountGroup->addRow(new SettingsRow(QStringLiteral("Account"), std::nullopt, account_));
    // A message from the connection goes before the general "ready" text. With neither, the row
    // has no note.
    std::optional<QString> note;
    if (!m.connection.empty())
        note = QString::fromStdString(m.connection);
    else if (m.hasEmail)
        note = QStringLiteral("Email access ready");
    // Connecting is tested first, so signing in again with access already granted reads
    // "Connecting…" and not "Reconnect email".
    email_ = new QPushButton(m.connecting ? QStringLiteral("Connecting…")
                             : m.hasEmail ? QStringLiteral("Reconnect email")
                                          : QStringLiteral("Connect email"));
    email_->setEnabled(!m.connecting && m.runtime && !locked);
    connect(email_, &QPushButton::clicked, this, [weak] {
        if (auto shared = weak.lock()) shared->connectEmail();
    });
    emailRow_ = new SettingsRow(QStringLiteral("Email"), note, email_);
    accountGroup->addRow(emailRow_);
    layout_->addWidget(accountGroup);

    auto* voiceGroup = new SettingsGroup(QStringLiteral("Voice"));
    voice_ = new SettingsToggle(QStringLiteral("Voice"), std::nullopt,
                                Binding<bool>{[weak] {
                                                  // The switch shows the opposite of `muted`, and
                                                  // reads as off once the model is gone.
                                                  auto shared = weak.lock();
                                                  return shared && !shared->muted;
                                              },
                                              [weak](bool on) {
                                                  if (auto shared = weak.lock()) shared->setVoice(on);
                                              }});
    voice_->control()->setEnabled(!locked);
    voiceGroup->addRow(voice_);
    layout_->addWidget(voiceGroup);

    auto* modelGroup = new SettingsGroup(QStringLiteral("Model"));
    std::vector<std::pair<std::string, std::string>> models;
    for (const auto& each : m.models())
        models.emplace_back(each, orlek::capitalized(each));
    modelPicker_ = picker(models, m.model);
    modelPicker_->setEnabled(!locked);
    connect(modelPicker_, &QComboBox::activated, this, [this, weak](int index) {
        if (auto shared = weak.lock()) shared->setModel(modelPicker_->itemData(index).toString().toStdString());
    });
    modelGroup->addRow(new SettingsRow(QStringLiteral("Model"), std::nullopt, modelPicker_));
    std::vector<std::pair<std::string, std::string>> efforts;
    for (const auto& each : m.efforts())
        efforts.emplace_back(each, effortTitle(each));
    effort_ = picker(efforts, m.effort);
    effort_->setEnabled(!locked);
    connect(effort_, &QComboBox::activated, this, [this, weak](int index) {
        if (auto shared = weak.lock()) shared->setEffort(effort_->itemData(index).toString().toStdString());
    });
    modelGroup->addRow(new SettingsRow(QStringLiteral("Effort"), std::nullopt, effort_));
    layout_->addWidget(modelGroup);
    brainNote_ = nullptr;
    if (!m.brainTrouble.empty()) {
        brainNote_ = new SettingsNote(QString::fromStdString(m.brainTrouble));
        layout_->addWidget(brainNote_);
    }
    // Takes up the spare height below the groups, so that they stay together at the top.
    layout_->addStretch();
    // They write his own file (the sign-in, his token), never the application's settings file: they stay usable
    // while that one cannot be read.
    for (QWidget* control : std::initializer_list<QWidget*>{account_, email_, voice_->control(), modelPicker_, effort_})
        SettingsWriteLock::markWritesNoSettings(control);
}

} // namespace quillabode
