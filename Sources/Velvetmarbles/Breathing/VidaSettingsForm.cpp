/*
 * Builds the settings page once, then keeps it in step with a shared model. A control never stores
 * anything itself: a user's edit goes through a binding or selectMode into the model, and refresh,
 * subscribed to the model, writes the stored preferences back into the controls. That return path
 * must not look like another edit, so the handlers listen for user choices or have their signals
 * blocked. What a mode changes, such as titles, enabled rows and visible groups, is decided in
 * refresh alone.
 */
#include "Breathing/VidaSettingsForm.hpp"

#include "Breathing/VidaSettingsModel.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsNumber.hpp"
#include "Settings/SettingsRow.hpp"
#include "Settings/SettingsSlider.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsToggle.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quillabode {

VidaSettingsForm::VidaSettingsForm(std::shared_ptr<VidaSettingsModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    // The bindings made below come from this object, and model_ keeps it alive for as long as the
    // page exists.
    VidaSettingsModel& m = *model_;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* rhythm = new SettingsGroup(QStringLiteral("Rhythm"));
    mode_ = new QComboBox;
    mode_->setFixedWidth(200);
    mode_->setAccessibleName(QStringLiteral("Mode"));
    for (const BreathingMode mode : allBreathingModes)
        mode_->addItem(QString::fromUtf8(title(mode).data(), static_cast<qsizetype>(title(mode).size())),
                       static_cast<int>(mode));
    // activated fires for a user's choice and not for setCurrentIndex, so refresh can set the
    // picker without selecting the mode again.
    connect(mode_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) model_->selectMode(static_cast<BreathingMode>(mode_->itemData(index).toInt()));
    });
    rhythm->addRow(new SettingsRow(QStringLiteral("Mode"), std::nullopt, mode_));
    for (int index = 0; index < 4; ++index) {
        // The range is set once here, while refresh later replaces only the title. That works
        // because lengthRow varies the title with the mode but never the bounds.
        const auto row = VidaSettingsModel::lengthRow(index, m.preferences->mode);
        lengths_[static_cast<std::size_t>(index)] = new SettingsNumber(
            QString::fromUtf8(row.title), m.phase(index), {row.lower, row.upper}, 0.5, QStringLiteral("sec"));
        rhythm->addRow(lengths_[static_cast<std::size_t>(index)]);
    }
    layout->addWidget(rhythm);

    roundsGroup_ = new SettingsGroup(QStringLiteral("Rounds"));
    const Binding<std::int64_t> roundsValue = m.binding(&VidaPreferences::fourSevenEightRounds);
    // The number row edits doubles and the preference is an integer, so this binding converts both
    // ways around roundsValue.
    rounds_ = new SettingsNumber(QStringLiteral("Rounds"),
                                 Binding<double>{[roundsValue] { return static_cast<double>(roundsValue.get()); },
                                                 [roundsValue](double value) {
                                                     // Only whole rounds from 1 to 8.
                                                     if (!std::isfinite(value) || value < 1 || value > 8 ||
                                                         std::trunc(value) != value)
                                                         return;
                                                     // The cast loses nothing after the checks: 4.0 is
                                                     // stored as 4, while 4.5 differs from its truncation
                                                     // and is dropped.
                                                     roundsValue.set(static_cast<std::int64_t>(value));
                                                 },
                                                 model_.get()},
                                 {1, 8}, 1, QString());
    roundsGroup_->addRow(rounds_);
    roundsNote_ = new SettingsNote(QStringLiteral("Most guides suggest 4 rounds to start"));
    roundsGroup_->addRow(roundsNote_);
    layout->addWidget(roundsGroup_);

    lengthGroup_ = new SettingsGroup(QStringLiteral("Length"));
    minutes_ = new QComboBox;
    minutes_->setFixedWidth(120);
    minutes_->setAccessibleName(QStringLiteral("Length"));
    // Each choice carries its minutes as qint64 item data. The handler reads that data, not the
    // label, and refresh searches for it with the same type.
    for (const std::int64_t minutes : VidaPreferences::minuteChoices)
        minutes_->addItem(QStringLiteral("%1 min").arg(minutes), QVariant::fromValue(qint64(minutes)));
    const Binding<std::int64_t> minutesValue = m.binding(&VidaPreferences::minutes);
    connect(minutes_, &QComboBox::activated, this, [this, minutesValue](int index) {
        if (index >= 0) minutesValue.set(minutes_->itemData(index).toLongLong());
    });
    lengthGroup_->addRow(new SettingsRow(QStringLiteral("Length"), std::nullopt, minutes_));
    layout->addWidget(lengthGroup_);

    pending_ = new SettingsNote(QStringLiteral("Changes apply next session"));
    layout->addWidget(pending_);

    auto* sound = new SettingsGroup(QStringLiteral("Sound"));
    const Binding<bool> muted = m.binding(&VidaPreferences::muted);
    // The preference says muted but the toggle says sound, so both directions are inverted:
    // switching it on writes muted = false.
    sound_ = new SettingsToggle(
        QStringLiteral("Sound"), std::nullopt,
        Binding<bool>{[muted] { return !muted.get(); }, [muted](bool on) { muted.set(!on); }, model_.get()});
    sound->addRow(sound_);
    voice_ = new SettingsToggle(QStringLiteral("Voice cues"), std::nullopt, m.binding(&VidaPreferences::voice));
    sound->addRow(voice_);
    breath_ = new SettingsToggle(QStringLiteral("Breath sounds"), std::nullopt, m.binding(&VidaPreferences::breath));
    sound->addRow(breath_);
    auto* volumeBox = new QWidget;
    auto* volumeLayout = new QHBoxLayout(volumeBox);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    volume_ = new SettingsSlider;
    // The slider holds whole thousandths of the volume, so position 355 stands for 0.355. The
    // factor here, in the handler and in refresh must stay the same.
    volume_->setRange(0, 1000);
    volume_->setFixedWidth(180);
    volume_->setAccessibleName(QStringLiteral("Vida volume"));
    volumeText_ = new QLabel;
    volumeText_->setTextFormat(Qt::PlainText);
    volumeText_->setFixedWidth(40);
    volumeText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    volumeText_->setFont(SettingsStyle::monospacedDigitFont(13));
    volumeLayout->addWidget(volume_);
    volumeLayout->addWidget(volumeText_);
    const Binding<double> volumeValue = m.binding(&VidaPreferences::volume);
    connect(volume_, &QSlider::valueChanged, this, [this, volumeValue](int value) {
        // Only the user's moves: a refresh sets the slider with its signals blocked.
        volumeValue.set(value / 1000.0);
    });
    volumeRow_ = new SettingsRow(QStringLiteral("Volume"), std::nullopt, volumeBox);
    sound->addRow(volumeRow_);
    layout->addWidget(sound);

    auto* desktop = new SettingsGroup(QStringLiteral("On desktop"));
    desktop->addRow(
        new SettingsToggle(QStringLiteral("Reduce motion"), std::nullopt, m.binding(&VidaPreferences::reduceMotion)));
    layout->addWidget(desktop);

    layout->addWidget(new SettingsNote(QStringLiteral("Breathe comfortably. Return to normal if light-headed.")));
    holdNote_ = new SettingsNote(QStringLiteral("Holds are optional. Skip them if uncomfortable."));
    layout->addWidget(holdNote_);
    layout->addStretch();

    // Subscribes before the first refresh, because that refresh can itself change the preferences
    // through holdHintShown.
    subscription_ = m.observe([this] { refresh(); });
    refresh();
}

VidaSettingsForm::~VidaSettingsForm() = default;

// Rewrites everything that depends on the preferences, in one pass and from one snapshot. The
// snapshot is a copy, so the values stay consistent even when holdHintShown changes the model near
// the end.
void VidaSettingsForm::refresh() {
    const VidaPreferences preferences = model_->preferences.get();
    const bool custom = preferences.mode == BreathingMode::custom;
    // A mode missing from the picker gives index -1, which leaves it without a selection.
    mode_->setCurrentIndex(mode_->findData(static_cast<int>(preferences.mode)));
    for (int index = 0; index < 4; ++index) {
        SettingsNumber* row = lengths_[static_cast<std::size_t>(index)];
        row->titleLabel()->setText(QString::fromUtf8(VidaSettingsModel::lengthRow(index, preferences.mode).title));
        // A preset's lengths are shown but cannot be edited; only custom opens the rows.
        row->setEnabled(custom);
        row->refresh();
    }
    const bool fourSevenEight = preferences.mode == BreathingMode::fourSevenEight;
    // The 4-7-8 mode is measured in rounds and the others in minutes, so exactly one of the two
    // groups is shown.
    roundsGroup_->setVisible(fourSevenEight);
    lengthGroup_->setVisible(!fourSevenEight);
    // The advice appears from 5 rounds up and is gone at 4. It sits inside the rounds group, so it
    // also disappears with it.
    roundsNote_->setVisible(preferences.fourSevenEightRounds >= 5);
    minutes_->setCurrentIndex(minutes_->findData(QVariant::fromValue(qint64(preferences.minutes))));
    pending_->setVisible(model_->changesPending());
    voice_->setEnabled(!preferences.muted);
    breath_->setEnabled(!preferences.muted);
    volumeRow_->setEnabled(!preferences.muted);
    {
        // Without the blocker, setValue would emit valueChanged and write the rounded position
        // back: a stored 0.3337 would turn into 0.334. The scope ends the block right after the
        // update.
        const QSignalBlocker blocker(volume_);
        volume_->setValue(static_cast<int>(std::lround(preferences.volume * 1000)));
    }
    // Uses the stored volume, not the slider position, and cuts fractions: 0.355 reads 35%.
    volumeText_->setText(QStringLiteral("%1%").arg(VidaSettingsModel::percent(preferences.volume)));
    const bool holds = preferences.rhythm.hold > 0 || preferences.rhythm.rest > 0;
    holdNote_->setVisible(holds);
    // Each time the note comes on screen it may mark the hint seen.
    if (holds && !holdNoteOnScreen_) {
        // Set before the call, since holdHintShown may change the model and bring refresh in
        // again; the nested run then finds the flag set and does not report twice.
        holdNoteOnScreen_ = true;
        model_->holdHintShown();
    } else if (!holds) {
        // A rhythm without holds rearms the flag, so the next rhythm with a hold reports the note
        // again.
        holdNoteOnScreen_ = false;
    }
}

} // namespace quillabode
