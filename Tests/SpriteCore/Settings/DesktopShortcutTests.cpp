/*
 * Checks a keyboard shortcut made of a key code, a modifier mask and a label. make trims the label
 * and refuses values outside the rules, store writes three settings without changing them, and
 * load reads them back under the same limits or falls back to the standard shortcut. The label
 * functions turn a mask into symbols and the symbols into this desktop's modifier names. In the
 * masks 0x1000 is Control, 0x800 Option, 0x200 Shift and 0x100 Command.
 */
#include "Settings/DesktopShortcut.hpp"

#include "Foundation/SettingsStore.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

// These are the characters that the tables below write directly as ⌃, ⌥, ⇧ and ⌘.
const std::string control = "\u2303", option = "\u2325", shift = "\u21E7", command = "\u2318";

// Builds labels right at the limit of 32. The family emoji used with it takes 18 bytes, so 32
// copies make 576 bytes and must still pass: the limit counts user-perceived characters, not
// bytes.
std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(DesktopShortcut, StandardIsControlOptionS) {
    const DesktopShortcut& standard = DesktopShortcut::standard();
    EXPECT_EQ(standard.key, 1u);
    // 6144 is 0x1800, the sum of Control 0x1000 and Option 0x800.
    EXPECT_EQ(standard.modifiers, 6144u);
    EXPECT_EQ(standard.label, control + option + "S");
}

TEST(DesktopShortcut, ValidatesKeyModifiersAndLabel) {
    // A family emoji is one user-perceived character of many bytes.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // Key and modifiers are signed and wide here so that a row can pass a value such as -1, which
    // the stored 32-bit unsigned fields cannot hold.
    struct Case {
        const char* name;
        std::int64_t key;
        std::int64_t modifiers;
        std::string label;
        std::optional<std::string> accepted; // the stored label, or nullopt when refused
    };
    // Keys run from 0 to 127, with Tab (48) and Escape (53) refused. The mask needs Control,
    // Option or Command; Shift counts only beside one of them. A bit outside 0x1B00 refuses the
    // whole shortcut instead of being dropped: 0x1C00 carries the extra 0x400 and 0x1801 the extra
    // 1. The label is measured after trimming, so one of only spaces counts as empty.
    const Case cases[] = {
        {"standard", 1, 0x1800, "⌃⌥S", "⌃⌥S"},
        {"Tab", 48, 0x1800, "⌃⌥⇥", std::nullopt},
        {"Escape", 53, 0x1800, "⌃⌥⎋", std::nullopt},
        {"key 128", 128, 0x1800, "x", std::nullopt},
        {"negative key", -1, 0x1800, "x", std::nullopt},
        {"key 127", 127, 0x1800, "x", "x"},
        {"key 0", 0, 0x100, "⌘A", "⌘A"},
        {"no modifiers", 1, 0, "S", std::nullopt},
        {"Shift alone", 1, 0x200, "⇧S", std::nullopt},
        {"caps-lock bit", 1, 0x1C00, "x", std::nullopt},
        {"bit outside the four", 1, 0x1801, "x", std::nullopt},
        {"Control Option Shift", 1, 0x1A00, "⌃⌥⇧S", "⌃⌥⇧S"},
        {"Command alone", 1, 0x100, "⌘S", "⌘S"},
        {"label trimmed", 40, 0x100, "  ⌘K  ", "⌘K"},
        {"label trimmed of line breaks", 40, 0x100, "\n\t⌘K\r\n", "⌘K"},
        {"label only spaces", 40, 0x100, "   ", std::nullopt},
        {"empty label", 40, 0x100, "", std::nullopt},
        {"label of 32", 40, 0x100, repeated("K", 32), repeated("K", 32)},
        {"label of 33", 40, 0x100, repeated("K", 33), std::nullopt},
        {"32 emoji", 40, 0x100, repeated(family, 32), repeated(family, 32)},
        {"33 emoji", 40, 0x100, repeated(family, 33), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto shortcut = DesktopShortcut::make(c.key, c.modifiers, c.label);
        // This has to stop the test on a mismatch, because the label check below reads c.accepted,
        // which is empty for refused rows.
        ASSERT_EQ(shortcut.has_value(), c.accepted.has_value()) << c.name;
        if (!shortcut) continue;
        // The casts lose nothing, as an accepted key lies in 0 to 127 and an accepted mask within
        // 0x1B00.
        EXPECT_EQ(shortcut->key, static_cast<std::uint32_t>(c.key)) << c.name;
        EXPECT_EQ(shortcut->modifiers, static_cast<std::uint32_t>(c.modifiers)) << c.name;
        EXPECT_EQ(shortcut->label, *c.accepted) << c.name;
    }
}

TEST(DesktopShortcut, LoadFallsBackToStandardOnAnythingMissingWrongOrInvalid) {
    struct Case {
        const char* name;
        Json stored;
        DesktopShortcut expected;
    };
    const DesktopShortcut standard = DesktopShortcut::standard();
    // The three settings stand or fall together: key 40 with a missing label gives the whole
    // standard shortcut, not a mixture. A double is accepted when it is a whole number, so 40.0
    // reads as 40. 64.5 must be refused and not cut to 64, which would be a valid key.
    const Case cases[] = {
        {"nothing stored", Json::object(), standard},
        {"valid",
         {{"collection.shortcutKey", 40}, {"collection.shortcutModifiers", 0x100}, {"collection.shortcutLabel", "⌘K"}},
         {40, 0x100, "⌘K"}},
        {"label trimmed on load",
         {{"collection.shortcutKey", 40},
          {"collection.shortcutModifiers", 0x100},
          {"collection.shortcutLabel", "  ⌘K  "}},
         {40, 0x100, "⌘K"}},
        {"whole number stored as a double",
         {{"collection.shortcutKey", 40.0},
          {"collection.shortcutModifiers", 256.0},
          {"collection.shortcutLabel", "⌘K"}},
         {40, 0x100, "⌘K"}},
        {"key as text",
         {{"collection.shortcutKey", "1"}, {"collection.shortcutModifiers", 0x1800}, {"collection.shortcutLabel", "x"}},
         standard},
        {"key 64.5",
         {{"collection.shortcutKey", 64.5},
          {"collection.shortcutModifiers", 0x1800},
          {"collection.shortcutLabel", "x"}},
         standard},
        {"label missing", {{"collection.shortcutKey", 40}, {"collection.shortcutModifiers", 0x100}}, standard},
        {"modifiers missing", {{"collection.shortcutKey", 40}, {"collection.shortcutLabel", "⌘K"}}, standard},
        {"label not text",
         {{"collection.shortcutKey", 40}, {"collection.shortcutModifiers", 0x100}, {"collection.shortcutLabel", 5}},
         standard},
        {"Escape",
         {{"collection.shortcutKey", 53}, {"collection.shortcutModifiers", 0x1800}, {"collection.shortcutLabel", "x"}},
         standard},
        {"Shift alone",
         {{"collection.shortcutKey", 1}, {"collection.shortcutModifiers", 0x200}, {"collection.shortcutLabel", "x"}},
         standard},
        {"label of 33",
         {{"collection.shortcutKey", 1},
          {"collection.shortcutModifiers", 0x1800},
          {"collection.shortcutLabel", repeated("x", 33)}},
         standard},
    };
    for (const Case& c : cases) {
        MemorySettingsStore defaults(c.stored);
        EXPECT_EQ(DesktopShortcut::load(defaults), c.expected) << c.name;
        // The row with spaces around its label shows the point: load returns the trimmed text
        // while the store keeps the spaces.
        EXPECT_EQ(defaults.document(), c.stored) << c.name << ": loading never rewrites the stored keys";
    }
}

TEST(DesktopShortcut, StoresIntegersAndTheLabelAsGiven) {
    MemorySettingsStore defaults;
    // The label is passed with spaces on purpose. store keeps them, and the trimming happens only
    // when load reads the label back.
    DesktopShortcut::store(defaults, 40, 0x100, " ⌘K ");
    EXPECT_EQ(defaults.document(), (Json{{"collection.shortcutKey", 40},
                                         {"collection.shortcutModifiers", 256},
                                         {"collection.shortcutLabel", " ⌘K "}}));
    // JSON numbers compare by value, so 40.0 would pass the comparison above. The type needs its
    // own check.
    EXPECT_TRUE(defaults.document()["collection.shortcutKey"].is_number_integer());
    EXPECT_EQ(DesktopShortcut::load(defaults), (DesktopShortcut{40, 0x100, "⌘K"}));
}

TEST(DesktopShortcut, LabelsListModifiersInControlOptionShiftCommandOrder) {
    // 0x1A00 is 0x1000 + 0x800 + 0x200, hence Control, Option, Shift. 0x900 is 0x800 + 0x100,
    // hence Option and Command.
    EXPECT_EQ(DesktopShortcut::makeLabel(0x1A00, "k"), control + option + shift + "K");
    EXPECT_EQ(DesktopShortcut::makeLabel(0x900, "p"), option + command + "P");
    // Upper-casing follows the full Unicode rules, where ß becomes the two letters SS, so a label
    // can grow longer than the key text.
    EXPECT_EQ(DesktopShortcut::makeLabel(0x1B00, "ß"), control + option + shift + command + "SS");
    EXPECT_EQ(DesktopShortcut::makeLabel(0x1000, "1"), control + "1");
}

TEST(DesktopShortcut, DisplayLabelsNameTheModifiersAsThisDesktopDoes) {
    // Symbols are replaced from the front, each by its name and a plus sign, until a character
    // comes that is not a modifier. ⌃⌥S thus gives Ctrl+, then Alt+, then S.
    const std::pair<std::string, std::string> cases[] = {
        {control + option + "S", "Ctrl+Alt+S"},
        {control + option + shift + command + "K", "Ctrl+Alt+Shift+Super+K"},
        {command + "A", "Super+A"},
        {shift + control + "F5", "Shift+Ctrl+F5"},        // a label stored in another order keeps it
        {control + option + "\u21E5", "Ctrl+Alt+\u21E5"}, // a key's own symbol stays
        {"S", "S"},
        {"", ""},
        {"K" + control, "K" + control}, // only leading symbols are modifiers
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(DesktopShortcut::displayLabel(stored), shown) << stored;
}
