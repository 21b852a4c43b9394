#pragma once

#include "Settings/Observable.hpp"
#include "Settings/SettingsCharacter.hpp"

#include <QWidget>

namespace quillabode {

struct SettingsContext;
class SettingsNote;

/// The form below a character's header, chosen by the character's id: the focus light's timer and
/// desktop rows, the developer watch's fixed rows, the dancer's notes, and for any other character
/// its role. Characters whose forms their own subsystems provide show their header alone until then.
class CharacterSettingsForm : public QWidget {
    Q_OBJECT
public:
    /// What a character's page shows below its header.
    enum class Kind { zozed, ownForm, zeredo, devwatch, role };
    static Kind kind(const std::string& characterID);

    CharacterSettingsForm(SettingsContext& context, const SettingsCharacter& character, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    /// The focus light's "Changes apply next session"; null on other pages.
    SettingsNote* pendingNote() const { return pending_; }

private:
    void buildZozed(SettingsContext& context);
    void refresh();

    Kind kind_;
    SettingsContext& context_;
    SettingsNote* pending_ = nullptr;
    /// Why the timer file cannot be read or saved; hidden while it can.
    SettingsNote* timerFileNote_ = nullptr;
    /// The lengths and the rests switch, which live in the timer file.
    QWidget* cycle_ = nullptr;
    Subscription subscription_;
};

} // namespace quillabode
