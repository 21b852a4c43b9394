/*
 * Validates, loads and stores the show/hide shortcut and builds its labels. Stored values pass
 * through make on loading, and anything it refuses is replaced by standard(). makeLabel writes
 * modifiers as symbols, and displayLabel turns leading symbols into names for display.
 */
#include "Settings/DesktopShortcut.hpp"

#include "Foundation/SettingsStore.hpp"
#include "Foundation/UnicodeText.hpp"

#include <utility>

namespace quillabode {

const DesktopShortcut& DesktopShortcut::standard() {
    static const DesktopShortcut shortcut{CarbonKeyCodes::s, CarbonModifiers::controlKey | CarbonModifiers::optionKey,
                                          "\u2303\u2325S"};
    return shortcut;
}

std::optional<DesktopShortcut> DesktopShortcut::make(std::int64_t key, std::int64_t modifiers, std::string_view label) {
    std::string trimmed = UnicodeText::trimmed(label);
    // The range is tested on the 64-bit value, before the narrowing below could wrap a huge stored
    // number into a valid key.
    if (key < 0 || key > 127 || key == CarbonKeyCodes::tab || key == CarbonKeyCodes::escape) return std::nullopt;
    // Zero, negative and unknown bits are refused, then Shift alone: 0x200 lies within the mask
    // but shares no bit with required. Control with Option, 0x1800, passes.
    if (modifiers < 1 || (modifiers & ~static_cast<std::int64_t>(CarbonModifiers::all)) != 0 ||
        (modifiers & CarbonModifiers::required) == 0)
        return std::nullopt;
    const std::size_t length = UnicodeText::graphemeCount(trimmed);
    if (length == 0 || length > 32) return std::nullopt;
    return DesktopShortcut{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(modifiers), std::move(trimmed)};
}

DesktopShortcut DesktopShortcut::load(const SettingsStore& defaults) {
    const auto key = defaults.integer(keyKey);
    const auto modifiers = defaults.integer(modifiersKey);
    const auto label = defaults.string(labelKey);
    // One missing entry discards the other two, so a stored key is never paired with default
    // modifiers.
    if (!key || !modifiers || !label) return standard();
    return make(*key, *modifiers, *label).value_or(standard());
}

// Nothing is validated here: a combination that make refuses would be written, and load would then
// return standard().
void DesktopShortcut::store(SettingsStore& defaults, std::uint32_t key, std::uint32_t modifiers,
                            std::string_view label) {
    defaults.setInteger(keyKey, key);
    defaults.setInteger(modifiersKey, modifiers);
    defaults.setString(labelKey, label);
}

std::string DesktopShortcut::makeLabel(std::uint32_t modifiers, std::string_view characters) {
    std::string label;
    if (modifiers & CarbonModifiers::controlKey) label += "\u2303";
    if (modifiers & CarbonModifiers::optionKey) label += "\u2325";
    if (modifiers & CarbonModifiers::shiftKey) label += "\u21E7";
    if (modifiers & CarbonModifiers::cmdKey) label += "\u2318";
    return label + UnicodeText::uppercased(characters);
}

std::string DesktopShortcut::displayLabel(std::string_view label) {
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"\u2303", "Ctrl+"}, {"\u2325", "Alt+"}, {"\u21E7", "Shift+"}, {"\u2318", "Super+"}};
    std::string shown;
    for (bool found = true; found && !label.empty();) {
        found = false;
        for (const auto& [symbol, name] : names) {
            if (!label.starts_with(symbol)) continue;
            shown += name;
            label.remove_prefix(symbol.size());
            found = true;
        }
    }
    return shown + std::string(label);
}

} // namespace quillabode
