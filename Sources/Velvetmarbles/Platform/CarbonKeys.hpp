#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quillabode {

/// The one translation between stored key codes (US-layout key positions 0...127, as recorded
/// shortcuts keep them) and X11 keysyms, and from stored modifier bits to X11 modifier masks.
namespace CarbonKeys {

/// The keysym of the key at that position on a US layout, unshifted; nullopt for codes with no key
/// on a PC keyboard (Fn, the Japanese-only keys, unassigned codes).
std::optional<std::uint32_t> keysym(std::uint32_t keyCode);

/// The key code for a keysym, for turning a pressed key back into the stored form. Upper-case
/// letters count as their lower-case keys.
std::optional<std::uint32_t> keyCode(std::uint32_t keysym);

/// X11 modifier mask for stored modifier bits: Control, Option → Mod1 (Alt), Shift, Command →
/// Mod4 (Super). nullopt when a bit outside those four is set.
std::optional<std::uint16_t> x11Modifiers(std::uint32_t modifiers);

} // namespace CarbonKeys

/// The server's keyboard mapping: keysyms per keycode, as GetKeyboardMapping returns them.
struct X11KeyboardMap {
    std::uint8_t minKeycode = 8;
    std::uint8_t keysymsPerKeycode = 0;
    /// keysymsPerKeycode entries for each keycode from minKeycode on.
    std::vector<std::uint32_t> keysyms;

    /// The keycode that produces the keysym, preferring keys where it needs no shift level.
    std::optional<std::uint8_t> keycode(std::uint32_t keysym) const;
    /// The keysym in a column of a keycode; nullopt outside the map or when the slot is empty.
    std::optional<std::uint32_t> keysym(std::uint8_t keycode, int column = 0) const;
};

/// The modifier mask (Mod1...Mod5) that Num Lock sets, found in the server's modifier mapping
/// (keycodesPerModifier keycodes for each of the eight modifiers); 0 when no modifier carries it.
std::uint16_t numLockMask(const X11KeyboardMap& map, const std::vector<std::uint8_t>& modifierKeycodes,
                          int keycodesPerModifier);

} // namespace quillabode
