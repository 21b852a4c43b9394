#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

class SettingsStore;

/// Modifier bits of a stored shortcut. The stored form keeps the classic Mac hot-key masks so that
/// recorded shortcuts keep their meaning; the hot-key backing translates them.
namespace CarbonModifiers {
inline constexpr std::uint32_t cmdKey = 0x100;
inline constexpr std::uint32_t shiftKey = 0x200;
inline constexpr std::uint32_t optionKey = 0x800;
inline constexpr std::uint32_t controlKey = 0x1000;
/// Every bit a shortcut may hold.
inline constexpr std::uint32_t all = cmdKey | shiftKey | optionKey | controlKey;
/// Bits of which a shortcut needs at least one: Shift alone is not enough.
inline constexpr std::uint32_t required = cmdKey | optionKey | controlKey;
} // namespace CarbonModifiers

/// Key codes of the stored form that the rules below name (US layout positions, 0 to 127).
namespace CarbonKeyCodes {
inline constexpr std::uint32_t s = 1;
inline constexpr std::uint32_t n = 45;
inline constexpr std::uint32_t tab = 48;
inline constexpr std::uint32_t escape = 53;
} // namespace CarbonKeyCodes

/// The global show/hide shortcut: a key code, a modifier mask and the label the settings show.
struct DesktopShortcut {
    std::uint32_t key = 0;
    std::uint32_t modifiers = 0;
    std::string label;

    bool operator==(const DesktopShortcut&) const = default;

    static constexpr std::string_view keyKey = "collection.shortcutKey";
    static constexpr std::string_view modifiersKey = "collection.shortcutModifiers";
    static constexpr std::string_view labelKey = "collection.shortcutLabel";

    /// Control-Option-S, "⌃⌥S".
    static const DesktopShortcut& standard();

    /// A valid shortcut, or nullopt: key 0...127 but not Tab (48) or Escape (53); modifiers only the
    /// four bits, at least one of Command, Option and Control; the label trimmed of white space and
    /// line breaks, 1 to 32 user-perceived characters.
    static std::optional<DesktopShortcut> make(std::int64_t key, std::int64_t modifiers, std::string_view label);

    /// The stored shortcut when all three keys are present, of the right type and valid; else standard().
    static DesktopShortcut load(const SettingsStore& defaults);

    /// Stores key and modifiers as integers and the label exactly as given. Only the application
    /// controller calls this, after the system accepted the hot key.
    static void store(SettingsStore& defaults, std::uint32_t key, std::uint32_t modifiers, std::string_view label);

    /// The label for a recorded combination: the symbols of the modifiers held in the order
    /// ⌃ ⌥ ⇧ ⌘, then the key's characters in upper case ("⌃⌥⇧K").
    static std::string makeLabel(std::uint32_t modifiers, std::string_view characters);

    /// A stored label as a Linux desktop writes shortcuts: the leading modifier symbols become "Ctrl+",
    /// "Alt+", "Shift+" and "Super+" ("⌃⌥S" → "Ctrl+Alt+S"); the rest is kept as it is.
    static std::string displayLabel(std::string_view label);
};

} // namespace quillabode
