/*
 * Turns a stored selection into a pane and back. Feeding the raw value to the constructor gives an
 * equal pane as long as a character id is not one of the three fixed names.
 */
#include "Settings/SettingsPane.hpp"

namespace quillabode {

SettingsPane::SettingsPane(const std::optional<std::string>& selection) : kind_(Kind::general) {
    // The id stays empty for the fixed panes.
    if (!selection || *selection == "general") return;
    if (*selection == "wyle") {
        kind_ = Kind::wyle;
    } else if (*selection == "about") {
        kind_ = Kind::about;
    } else {
        kind_ = Kind::character;
        id_ = *selection;
    }
}

std::string SettingsPane::rawValue() const {
    switch (kind_) {
    case Kind::general: return "general";
    case Kind::character: return id_;
    case Kind::wyle: return "wyle";
    case Kind::about: return "about";
    }
    return "general";
}

std::optional<std::string> SettingsPane::characterID() const {
    if (kind_ == Kind::character) return id_;
    return std::nullopt;
}

} // namespace quillabode
