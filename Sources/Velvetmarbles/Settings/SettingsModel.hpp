#pragma once

#include "Settings/SettingsPane.hpp"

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

    std::function<void(const std::string& characterID)> onUse;
    std::function<void()> onCheckUpdates;
    std::function<void(bool)> onAutomaticUpdates;

private:
    SettingsStore& defaults_;
    std::optional<SettingsPane> selection_;
};

} // namespace quillabode
