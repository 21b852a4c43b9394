#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quillabode {

/// The pane the settings window shows: the general settings, the collection, the About pane or
/// one character's page.
class SettingsPane {
public:
    enum class Kind { general, character, wyle, about };

    static SettingsPane general() { return SettingsPane(Kind::general, {}); }
    static SettingsPane character(std::string id) { return SettingsPane(Kind::character, std::move(id)); }
    static SettingsPane wyle() { return SettingsPane(Kind::wyle, {}); }
    static SettingsPane about() { return SettingsPane(Kind::about, {}); }

    /// Never fails: none or "general" is the general pane, "wyle" and "about" their panes, any other
    /// text (the empty one too) a character's page with that id.
    explicit SettingsPane(const std::optional<std::string>& selection);

    Kind kind() const { return kind_; }
    /// The stored name: "general", "wyle", "about" or the character id.
    std::string rawValue() const;
    std::optional<std::string> characterID() const;

    bool operator==(const SettingsPane&) const = default;

private:
    SettingsPane(Kind kind, std::string id) : kind_(kind), id_(std::move(id)) {}
    Kind kind_;
    std::string id_;
};

} // namespace quillabode

template <> struct std::hash<quillabode::SettingsPane> {
    std::size_t operator()(const quillabode::SettingsPane& pane) const noexcept {
        return std::hash<std::string>()(pane.rawValue()) ^ static_cast<std::size_t>(pane.kind());
    }
};
