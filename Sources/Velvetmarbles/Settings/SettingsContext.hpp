#pragma once

#include "Settings/SettingsCharacter.hpp"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillabode {

class LoginItem;
class SettingsModel;
class ZozedFocusModeSettings;

/// Everything the settings window's forms read besides the model: the characters, the focus light's
/// Do Not Disturb settings, and the application's identity and outside links.
struct SettingsContext {
    SettingsModel& model;
    std::vector<SettingsCharacter> characters;
    /// The focus light's "While focusing" group; none leaves the group out.
    ZozedFocusModeSettings* focusMode = nullptr;
    LoginItem* login = nullptr;
    /// Opens an address; `done` hears later, on the main thread, whether something opened it.
    std::function<void(const std::string& url, std::function<void(bool opened)> done)> openURL;
    /// Opens the feedback form about nothing in particular.
    std::function<void()> sendFeedback;
    QString appName = QStringLiteral("Quillabode");
    /// The short version; none shows "Development".
    std::optional<std::string> version;
    std::optional<std::filesystem::path> icon;
    /// The product's web page and its support address.
    std::string website;
    std::string supportEmail;
    /// The desktop's own setting against animations.
    std::function<bool()> reduceMotion;
    /// The forms that characters' own subsystems provide, by character id: each call makes a new form
    /// for the character's page. A character with a form of its own but none here shows its header alone.
    std::map<std::string, std::function<QWidget*()>> characterForms;

    std::optional<SettingsCharacter> character(const std::string& id) const {
        return SettingsCharacter::find(characters, id);
    }
};

} // namespace quillabode
