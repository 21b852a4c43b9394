/*
 * Builds the settings form for the ledger and turns each choice into a notification. The
 * constructor loads the ledger once for its starting values; the form never writes the ledger
 * itself. Changes and actions go through post() as a one-key message, which a listener has to
 * carry out. carryOver_ and keepDays_ hold the last known values, so choosing the same one again
 * posts nothing. The quick add note comes from the settings store instead and is read again
 * whenever the form is shown.
 */
#include "Ledger/VerivuSettingsForm.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Foundation/TimeZone.hpp"
#include "Ledger/VerivuStore.hpp"
#include "Settings/DestructiveQuestion.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"
#include "Settings/SettingsWriteLock.hpp"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillabode {

namespace {

constexpr const char* settingsChanged = "quillabode.verivuSettingsChanged";
const QString worksNote =
    QStringLiteral("Works from any app while Verivu is on your desktop. Start a line with - for a note.");
const QString takenNote = QStringLiteral("Another app is using Ctrl+Alt+N, so quick add is off.");
const QString eraseQuestion = QStringLiteral("Erase all of Verivu's tasks and notes?");

} // namespace

VerivuSettingsForm::VerivuSettingsForm(const std::filesystem::path& ledgerFile, const SettingsStore& defaults,
                                       NotificationCenter& notifications, Date now, QWidget* parent)
    : QWidget(parent), defaults_(defaults), notifications_(notifications) {
    // A ledger file that is there but cannot be read is not shown as a new ledger's settings: the form says why
    // and takes no change, which Verivu would refuse anyway.
    std::optional<QString> unreadable;
    try {
        const VerivuLedger ledger = VerivuStore(ledgerFile).load(now, TimeZone::current());
        carryOver_ = ledger.carryOver();
        // A ledger with no limit reads as 0, which is the value behind "Forever" in the picker
        // below.
        keepDays_ = ledger.keepDays().value_or(0);
    } catch (const FileError& error) {
        // The form is still built after a failed read; the text kept here leads to the note at the
        // top and to the two disabled groups at the end.
        unreadable = QString::fromStdString(fileProblem("read", ledgerFile, error));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    if (unreadable) {
        problemNote_ = new SettingsNote(*unreadable);
        problemNote_->setToolTip(QString::fromStdString(ledgerFile.string()));
        layout->addWidget(problemNote_);
    }

    auto* capture = new SettingsGroup(QStringLiteral("Capture"));
    auto* keys = SettingsStyle::label(QStringLiteral("Ctrl+Alt+N"), 13, QFont::Normal, true);
    QFont mono = keys->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    keys->setFont(mono);
    capture->addRow(new SettingsRow(QStringLiteral("Quick add"), std::nullopt, keys));
    captureNote_ = new SettingsNote(worksNote);
    capture->addRow(captureNote_);
    layout->addWidget(capture);
    refreshCaptureNote();

    auto* day = new SettingsGroup(QStringLiteral("Each new day"));
    Binding<bool> carry{[this] { return carryOver_; },
                        [this](bool value) {
                            // Setting the value already held posts nothing, so listeners hear of
                            // real changes only.
                            if (value == carryOver_) return;
                            carryOver_ = value;
                            post("carryOver", value);
                        },
                        nullptr};
    auto* toggle = new SettingsToggle(QStringLiteral("Carry over unfinished tasks"),
                                      QStringLiteral("They stay on today's list, marked \"from earlier\""), carry);
    carrySwitch_ = toggle->control();
    day->addRow(toggle);
    keepPicker_ = new QComboBox;
    keepPicker_->setFixedWidth(140);
    keepPicker_->setAccessibleName(QStringLiteral("Keep finished items"));
    keepPicker_->addItem(QStringLiteral("7 days"), 7);
    keepPicker_->addItem(QStringLiteral("30 days"), 30);
    keepPicker_->addItem(QStringLiteral("Forever"), 0);
    // Selected before the signal is connected, so building the form posts no change. A stored
    // value outside the list, such as 14, would give index -1 and leave the picker blank until the
    // user chooses.
    keepPicker_->setCurrentIndex(keepPicker_->findData(QVariant::fromValue(int(keepDays_))));
    connect(keepPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        // The item's data is the number of days, not its place in the list: with 7 held, choosing
        // "30 days" at index 1 reads 30 and posts keepDays 30.
        const std::int64_t value = keepPicker_->itemData(index).toInt();
        if (value == keepDays_) return;
        keepDays_ = value;
        post("keepDays", QVariant::fromValue(qint64(value)));
    });
    day->addRow(new SettingsRow(QStringLiteral("Keep finished items"), std::nullopt, keepPicker_));
    layout->addWidget(day);

    auto* yours = new SettingsGroup(QStringLiteral("Your ledger"));
    exportButton_ = new QPushButton(QStringLiteral("Save as Markdown…"));
    SettingsWriteLock::markWritesNoSettings(exportButton_);
    connect(exportButton_, &QPushButton::clicked, this, [this] { post("action", QStringLiteral("export")); });
    yours->addRow(new SettingsRow(QStringLiteral("Export everything"), std::nullopt, exportButton_));
    eraseButton_ = new QPushButton(QStringLiteral("Erase…"));
    QPalette destructive = eraseButton_->palette();
    // Red while it takes a click; greyed like any button while it does not.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        destructive.setColor(group, QPalette::ButtonText, QColor(0xd7, 0x3a, 0x2f));
    eraseButton_->setPalette(destructive);
    connect(eraseButton_, &QPushButton::clicked, this, [this] {
        // Nothing is posted unless the question is answered with yes; the erasing itself is left
        // to whoever receives the action.
        if (askToErase()) post("action", QStringLiteral("erase"));
    });
    yours->addRow(new SettingsRow(QStringLiteral("Erase everything"), std::nullopt, eraseButton_));
    layout->addWidget(yours);
    // Both groups depend on the ledger, so they are disabled when it could not be read. The
    // Capture group does not and stays enabled.
    day->setEnabled(!unreadable);
    yours->setEnabled(!unreadable);
    layout->addWidget(new SettingsNote(QStringLiteral("Stays on this computer. Nothing is sent anywhere.")));
    layout->addStretch(1);
}

void VerivuSettingsForm::refreshCaptureNote() {
    // Only a stored false means the key was refused; absent or of another type reads as working.
    const auto available = defaults_.boolean(captureShortcutKey);
    // The comparison is with an optional: an empty one is not equal to false, so a missing value
    // shows worksNote.
    captureNote_->setText(available == false ? takenNote : worksNote);
}

void VerivuSettingsForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The stored value may have changed while the form was hidden, so the note is brought up to
    // date each time.
    refreshCaptureNote();
}

// A confirmErase that is set answers in place of the dialog; when it is empty the user is asked.
bool VerivuSettingsForm::askToErase() {
    if (confirmErase) return confirmErase();
    return DestructiveQuestion::ask(eraseQuestion, QStringLiteral("This can't be undone."), QStringLiteral("Erase"),
                                    this);
}

// Sends an object with the single key given, such as {"keepDays": 30} or {"action": "erase"}. The
// value's type picks the JSON type: bool and string have their own cases, and anything else is
// sent as an integer, so a new kind of value needs its own case. Without the bool case carryOver
// would go out as 1 or 0 instead of true or false.
void VerivuSettingsForm::post(const char* key, const QVariant& value) {
    Json info = Json::object();
    switch (value.typeId()) {
    case QMetaType::Bool: info[key] = value.toBool(); break;
    case QMetaType::QString: info[key] = value.toString().toStdString(); break;
    default: info[key] = value.toLongLong(); break;
    }
    notifications_.post(settingsChanged, info);
}

} // namespace quillabode
