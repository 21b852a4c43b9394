#pragma once

#include "Abilities/StandInAbility.hpp"
#include "Audio/InterfaceSoundCue.hpp"

#include <filesystem>
#include <functional>
#include <optional>

namespace quillabode {

/// The ledger character's ability, standing in until the ledger's panel comes. It takes no drops yet: a
/// dropped text with nowhere to go would be lost.
class VerivuController final : public StandInAbility {
public:
    /// No store: the default ledger file.
    VerivuController(std::weak_ptr<ManifestCharacterController> runtime,
                     std::optional<std::filesystem::path> store = std::nullopt)
        : StandInAbility(std::move(runtime)), store_(std::move(store)) {}

    const std::optional<std::filesystem::path>& store() const { return store_; }
    /// Whether the ledger panel is open.
    bool panelVisible() const { return false; }
    /// Places the ledger panel beside the character; false when no place fits.
    bool anchor() { return false; }
    /// Moves open tasks into a new day when the day changed.
    void rollover() {}
    /// Shows the ledger as it stands.
    void refresh() {}
    /// Makes the placed panel key and front and gives its text field the keyboard.
    void takeKeyboard() {}
    /// Orders the panel out.
    void closePanel() {}
    /// Ends every row edit in progress, committing or not.
    void endEditing(bool commit) { (void)commit; }

    std::function<void()> onClose;
    std::function<void()> onDismiss;
    std::function<void()> onSettings;
    std::function<void(InterfaceSoundCue)> onSound;

private:
    std::optional<std::filesystem::path> store_;
};

} // namespace quillabode
