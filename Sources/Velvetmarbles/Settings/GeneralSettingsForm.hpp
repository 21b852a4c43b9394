#pragma once

#include "Settings/Observable.hpp"

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace quillabode {

struct SettingsContext;
class RecorderButton;
class SettingsNote;
class SettingsRow;
class SettingsSizeSlider;
class SettingsToggle;

/// The "General" pane: the focused character's size, the show/hide shortcut, interface sounds and
/// their volume, launch at login, and the tutorial once more.
class GeneralSettingsForm : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsForm(SettingsContext& context, QWidget* parent = nullptr);

    SettingsRow* sizeRow() const { return sizeRow_; }
    SettingsSizeSlider* sizeSlider() const { return sizeSlider_; }
    QLabel* sizeText() const { return sizeText_; }
    RecorderButton* recorder() const { return recorder_; }
    SettingsNote* shortcutNote() const { return shortcutNote_; }
    SettingsNote* shortcutScopeNote() const { return shortcutScopeNote_; }
    SettingsToggle* soundsToggle() const { return soundsToggle_; }
    QSlider* volumeSlider() const { return volumeSlider_; }
    QLabel* volumeText() const { return volumeText_; }
    QPushButton* previewButton() const { return previewButton_; }
    SettingsToggle* loginToggle() const { return loginToggle_; }
    SettingsNote* loginNote() const { return loginNote_; }
    SettingsNote* previewNote() const { return previewNote_; }
    QPushButton* tutorialButton() const { return tutorialButton_; }

    /// "320 pt" for 320.7: the height cut to whole points.
    static QString sizeLabel(double height);
    /// "45%" for 0.455: the volume cut to whole percent.
    static QString volumeLabel(double volume);
    /// "Try sound" is enabled with sounds on, a volume above nothing and a preview allowed now.
    static bool previewEnabled(bool interfaceSounds, double volume, bool canPreview);

private:
    void refresh();

    SettingsContext& context_;
    SettingsRow* sizeRow_;
    SettingsSizeSlider* sizeSlider_;
    QLabel* sizeText_;
    RecorderButton* recorder_;
    SettingsNote* shortcutNote_;
    SettingsNote* shortcutScopeNote_;
    SettingsToggle* soundsToggle_;
    QSlider* volumeSlider_;
    QLabel* volumeText_;
    QPushButton* previewButton_;
    SettingsToggle* loginToggle_;
    SettingsNote* loginNote_;
    SettingsNote* previewNote_;
    QPushButton* tutorialButton_;
    Subscription subscription_;
};

} // namespace quillabode
