/*
 * Lays out the general settings in groups and ties each control to the shared settings model. A
 * control writes its new value to the model and then calls the matching optional hook, so the rest
 * of the application can act on it. In the other direction, a model observer calls one refresh,
 * which rewrites labels, notes and enabled states. The volume slider needs care because it is both
 * written by that refresh and a source of changes itself.
 */
#include "Settings/GeneralSettingsForm.hpp"

#include "Platform/LoginItem.hpp"
#include "Settings/RecorderButton.hpp"
#include "Settings/SettingsContext.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsModel.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsSizeSlider.hpp"
#include "Settings/SettingsSlider.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsSwitch.hpp"
#include "Settings/SettingsToggle.hpp"
#include "Settings/SettingsWriteLock.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quillabode {

namespace {

/// A box of the content's side by side, as a row's control.
QWidget* sideBySide(std::initializer_list<QWidget*> widgets) {
    // Created without a parent; adding the widgets to the layout makes them children of this box,
    // which then owns them.
    auto* box = new QWidget();
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (auto* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    return box;
}

// Fixed width, right alignment and equally wide digits keep the number and the slider beside it
// from shifting while the value changes.
QLabel* numberText(int width) {
    auto* text = new QLabel();
    text->setTextFormat(Qt::PlainText);
    text->setFont(SettingsStyle::monospacedDigitFont(13));
    text->setFixedWidth(width);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return text;
}

/// A note that keeps 8 points free below it.
SettingsNote* paddedNote() {
    auto* note = new SettingsNote(QString());
    note->setContentsMargins(0, 0, 0, 8);
    return note;
}

// Falls back to the raw id when the context knows no such character, so the size row still has a
// title.
QString characterName(const SettingsContext& context, const std::string& id) {
    const auto character = context.character(id);
    return QString::fromStdString(character ? character->name : id);
}

} // namespace

// NaN and infinity become 0 first, because converting them to an integer is undefined behaviour.
QString GeneralSettingsForm::sizeLabel(double height) {
    const long long whole = std::isfinite(height) ? static_cast<long long>(std::trunc(height)) : 0;
    return QString::asprintf("%lld pt", whole);
}

// Cuts instead of rounding, so 0.999 gives 99.9 and reads "99%"; "100%" appears only at full
// volume. Values that are not finite read "0%".
QString GeneralSettingsForm::volumeLabel(double volume) {
    const long long whole = std::isfinite(volume) ? static_cast<long long>(std::trunc(volume * 100)) : 0;
    return QString::asprintf("%lld%%", whole);
}

// Compares with exactly zero, not with the label: the slider's lowest step, 0.001, reads "0%" but
// still allows a preview.
bool GeneralSettingsForm::previewEnabled(bool interfaceSounds, double volume, bool canPreview) {
    if (!interfaceSounds) return false;
    if (volume == 0) return false;
    return canPreview;
}

GeneralSettingsForm::GeneralSettingsForm(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    // The handlers below capture this reference, so the context must outlive the form.
    auto& model = context.model;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    // On desktop.
    auto* desktop = new SettingsGroup(QStringLiteral("On desktop"));
    // The setter stores the height before calling the hook, so a handler that reads the model
    // finds the new value. The second callback passes on the slider's editing flag apart from the
    // values.
    sizeSlider_ = new SettingsSizeSlider(Binding<double>{[&model] { return model.height.get(); },
                                                         [&model](double height) {
                                                             model.height = height;
                                                             if (model.onSize) model.onSize(height);
                                                         },
                                                         &model},
                                         [&model](bool editing) {
                                             if (model.onSizeEditing) model.onSizeEditing(editing);
                                         });
    sizeSlider_->setFixedSize(180, 24);
    sizeText_ = numberText(56);
    sizeRow_ = new SettingsRow(QString(), std::nullopt, sideBySide({sizeSlider_, sizeText_}));
    desktop->addRow(sizeRow_);
    recorder_ = new RecorderButton();
    recorder_->setFixedSize(140, 26);
    recorder_->setModel(&model);
    desktop->addRow(new SettingsRow(QStringLiteral("Show/hide shortcut"), std::nullopt, recorder_));
    shortcutNote_ = paddedNote();
    desktop->addRow(shortcutNote_);
    shortcutScopeNote_ = paddedNote();
    desktop->addRow(shortcutScopeNote_);
    layout->addWidget(desktop);

    // Sound.
    auto* sound = new SettingsGroup(QStringLiteral("Sound"));
    soundsToggle_ = new SettingsToggle(QStringLiteral("Interface sounds"), std::nullopt,
                                       Binding<bool>{[&model] { return model.interfaceSounds.get(); },
                                                     [&model](bool enabled) {
                                                         model.interfaceSounds = enabled;
                                                         if (model.onSounds) model.onSounds(enabled);
                                                     },
                                                     &model});
    sound->addRow(soundsToggle_);
    volumeSlider_ = new SettingsSlider;
    // QSlider holds integers only, so the volume of 0 to 1 is spread over 1000 steps: position 455
    // stands for 0.455.
    volumeSlider_->setRange(0, 1000);
    volumeSlider_->setFixedWidth(180);
    volumeSlider_->setAccessibleName(QStringLiteral("Interface volume"));
    // Reached by user changes only, since refresh() blocks the slider's signals while it sets the
    // position.
    connect(volumeSlider_, &QSlider::valueChanged, this, [&model](int value) {
        const double volume = value / 1000.0;
        model.volume = volume;
        if (model.onVolume) model.onVolume(volume);
    });
    volumeText_ = numberText(40);
    sound->addRow(new SettingsRow(QStringLiteral("Volume"), std::nullopt, sideBySide({volumeSlider_, volumeText_})));
    previewButton_ = new QPushButton(QStringLiteral("Try sound"));
    // A click only calls the preview hook and assigns nothing in the model.
    SettingsWriteLock::markWritesNoSettings(previewButton_);
    connect(previewButton_, &QPushButton::clicked, this, [&model] {
        if (model.onPreview) model.onPreview();
    });
    sound->addRow(new SettingsRow(QStringLiteral("Preview"), std::nullopt, previewButton_));
    previewNote_ = paddedNote();
    sound->addRow(previewNote_);
    layout->addWidget(sound);

    // Startup.
    auto* startup = new SettingsGroup(QStringLiteral("Startup"));
    // The switch reads as on for the enabled status alone; every other status shows as off.
    // Flipping it goes through setLogin() and does not assign the status here, so what it shows
    // still depends on the status the model reports.
    loginToggle_ =
        new SettingsToggle(QStringLiteral("Launch at login"), std::nullopt,
                           Binding<bool>{[&model] { return model.loginStatus.get() == LoginItemStatus::enabled; },
                                         [&model](bool enabled) { model.setLogin(enabled); }, &model});
    // The login entry is a file of the desktop's own, not a setting.
    SettingsWriteLock::markWritesNoSettings(loginToggle_->control());
    startup->addRow(loginToggle_);
    loginNote_ = paddedNote();
    startup->addRow(loginNote_);
    layout->addWidget(startup);

    // Tutorial, outside any group.
    tutorialButton_ = new QPushButton(QStringLiteral("Show tutorial again"));
    connect(tutorialButton_, &QPushButton::clicked, this, [&model] {
        if (model.onTutorial) model.onTutorial();
    });
    // The tutorial runs from what the application holds; a settings file that cannot be written keeps its own.
    SettingsWriteLock::markWritesNoSettings(tutorialButton_);
    layout->addWidget(new SettingsRow(QStringLiteral("Tutorial"), std::nullopt, tutorialButton_));

    // Subscribing comes last because refresh() uses the widget pointers, which have no value until
    // created above. The direct call then fills in what was built empty, such as the size row's
    // title and the notes.
    subscription_ = model.observe([this] { refresh(); });
    refresh();
}

// Covers the parts without a binding of their own; the size slider, the switches and the recorder
// were given the model or a binding when built and are not touched here.
void GeneralSettingsForm::refresh() {
    const auto& model = context_.model;
    sizeRow_->titleLabel()->setText(characterName(context_, model.active.get()) + QStringLiteral(" size"));
    sizeText_->setText(sizeLabel(model.height.get()));
    const auto& shortcutError = model.shortcutError.get();
    shortcutNote_->setText(shortcutError ? QString::fromStdString(*shortcutError) : QString());
    // A note without text is hidden, not just emptied, so that its padding takes no room in the
    // group. The other notes follow the same pattern.
    shortcutNote_->setVisible(shortcutError.has_value());
    const auto& shortcutScope = model.shortcutScope.get();
    shortcutScopeNote_->setText(shortcutScope ? QString::fromStdString(*shortcutScope) : QString());
    shortcutScopeNote_->setVisible(shortcutScope.has_value());

    volumeSlider_->setEnabled(model.interfaceSounds.get());
    // While the user holds the handle, its position is left alone, so a refresh set off by the
    // drag cannot move it under the pointer.
    if (!volumeSlider_->isSliderDown()) {
        // Without the blocker, setValue() would emit valueChanged and write the rounded step back:
        // a stored 0.4556 becomes position 456, and the model would turn into 0.456 with the
        // volume hook called, though nobody moved the slider.
        const QSignalBlocker blocker(volumeSlider_);
        const double volume = model.volume.get();
        // Rounds to the nearest step, so a product that falls just short of a whole number still
        // finds its position. QSlider clamps to its range: 1.2 gives 1200 and lands on 1000.
        volumeSlider_->setValue(std::isfinite(volume) ? static_cast<int>(std::lround(volume * 1000)) : 0);
    }
    // Taken from the model, not the slider, so the text also follows during a drag, when the
    // position above is skipped.
    volumeText_->setText(volumeLabel(model.volume.get()));
    previewButton_->setEnabled(previewEnabled(model.interfaceSounds.get(), model.volume.get(), model.canPreview.get()));

    const auto& previewError = model.previewError.get();
    previewNote_->setText(previewError ? QString::fromStdString(*previewError) : QString());
    previewNote_->setVisible(previewError.has_value());

    const auto& loginError = model.loginError.get();
    loginNote_->setText(loginError ? QString::fromStdString(*loginError) : QString());
    loginNote_->setVisible(loginError.has_value());
}

} // namespace quillabode
