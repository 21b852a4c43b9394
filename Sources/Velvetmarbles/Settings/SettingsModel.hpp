#pragma once

#include "Settings/SettingsPane.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillabode {

class CharacterCatalog;
class SettingsStore;

/// The settings window's model: what its panes show, and the actions through which they reach the
/// application controller. An action that is not set does nothing.
class SettingsModel {
public:
    /// Upgrades older settings keys once, then restores the pane shown last. Made on first use while
    /// the application finishes launching: before the collection is first saved and before the
    /// tutorial decides whether to start.
    SettingsModel(SettingsStore& defaults, const CharacterCatalog& characters);

    const std::optional<SettingsPane>& selection() const { return selection_; }
    /// Choosing a pane stores its name; choosing none stores nothing.
    void setSelection(const std::optional<SettingsPane>& pane);

    /// The automatic-updates switch.
    bool automaticUpdates = false;
    /// The label of the show/hide shortcut in force, as stored.
    std::string shortcutLabel;
    /// Why the show/hide shortcut is not in force, or why the last recording was refused.
    std::optional<std::string> shortcutError;

    std::function<void(const std::string& characterID)> onUse;
    std::function<void()> onCheckUpdates;
    std::function<void(bool)> onAutomaticUpdates;
    /// Records a new show/hide shortcut (key code, modifier mask, label); true when it is now in force
    /// and stored.
    std::function<bool(std::uint32_t key, std::uint32_t modifiers, const std::string& label)> onShortcut;

private:
    SettingsStore& defaults_;
    std::optional<SettingsPane> selection_;
};

} // namespace quillabode
