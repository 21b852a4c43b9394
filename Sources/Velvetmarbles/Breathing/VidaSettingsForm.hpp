/*
 * Declares the page as a widget that shares ownership of its model and keeps plain pointers to the
 * controls it must update later. The constructor fills those pointers, and the private refresh
 * uses them whenever the model reports a change.
 */
#pragma once

#include "Settings/Observable.hpp"

#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QSlider;

namespace quillabode {

class SettingsGroup;
class SettingsNote;
class SettingsNumber;
class SettingsRow;
class SettingsToggle;
class VidaSettingsModel;

/// Vida's settings page: her rhythm, the length of a session (or the rounds of 4-7-8), her sounds and her
/// motion. It follows the model: titles, disabled rows and notes change as the preferences do.
class VidaSettingsForm : public QWidget {
public:
    explicit VidaSettingsForm(std::shared_ptr<VidaSettingsModel> model, QWidget* parent = nullptr);
    ~VidaSettingsForm() override;

    // The controls, for tests.
    QComboBox* modePicker() const { return mode_; }
    // The index must be 0 to 3; it is not checked.
    SettingsNumber* lengthRow(int index) const { return lengths_[static_cast<std::size_t>(index)]; }
    SettingsGroup* roundsGroup() const { return roundsGroup_; }
    SettingsGroup* lengthGroup() const { return lengthGroup_; }
    SettingsNumber* roundsRow() const { return rounds_; }
    SettingsNote* roundsNote() const { return roundsNote_; }
    QComboBox* minutesPicker() const { return minutes_; }
    SettingsNote* pendingNote() const { return pending_; }
    SettingsToggle* soundToggle() const { return sound_; }
    SettingsToggle* voiceToggle() const { return voice_; }
    SettingsToggle* breathToggle() const { return breath_; }
    SettingsRow* volumeRow() const { return volumeRow_; }
    QSlider* volumeSlider() const { return volume_; }
    QLabel* volumeText() const { return volumeText_; }
    SettingsNote* holdNote() const { return holdNote_; }

private:
    void refresh();

    // Shared ownership matters because the controls' bindings reach into the model.
    std::shared_ptr<VidaSettingsModel> model_;
    // This and the control pointers below do not own anything: Qt's parent-child tree deletes the
    // widgets with the page.
    QComboBox* mode_;
    std::array<SettingsNumber*, 4> lengths_{};
    SettingsGroup* roundsGroup_;
    SettingsNumber* rounds_;
    SettingsNote* roundsNote_;
    SettingsGroup* lengthGroup_;
    QComboBox* minutes_;
    SettingsNote* pending_;
    SettingsToggle* sound_;
    SettingsToggle* voice_;
    SettingsToggle* breath_;
    SettingsRow* volumeRow_;
    QSlider* volume_;
    QLabel* volumeText_;
    SettingsNote* holdNote_;
    // Remembers whether the hold note was already reported, so that only its change from hidden to
    // shown calls the model.
    bool holdNoteOnScreen_ = false;
    // Declared last and so destroyed first, while the members its callback uses still exist.
    Subscription subscription_;
};

} // namespace quillabode
