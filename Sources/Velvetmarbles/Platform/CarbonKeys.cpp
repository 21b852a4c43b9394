/*
 * Translates key codes to keysyms and back through one table indexed by key code, and stored
 * modifier bits to an X11 mask. X11KeyboardMap then links keysyms to the keycodes of the actual
 * keyboard by searching the server's flat mapping, in which each keycode owns a row of
 * keysymsPerKeycode columns. numLockMask reads the modifier mapping through that same map. Lookups
 * that find nothing answer nullopt, except numLockMask, which answers 0.
 */
#include "Platform/CarbonKeys.hpp"

#include "Settings/DesktopShortcut.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <array>

namespace quillabode {

namespace {

// Index = key code. 0 marks a code with no key of its own on a PC keyboard with a US layout.
constexpr std::array<std::uint32_t, 128> table = {
    XK_a,                    // 0
    XK_s,                    // 1
    XK_d,                    // 2
    XK_f,                    // 3
    XK_h,                    // 4
    XK_g,                    // 5
    XK_z,                    // 6
    XK_x,                    // 7
    XK_c,                    // 8
    XK_v,                    // 9
    XK_section,              // 10 ISO section key; exists only on layouts that have §
    XK_b,                    // 11
    XK_q,                    // 12
    XK_w,                    // 13
    XK_e,                    // 14
    XK_r,                    // 15
    XK_y,                    // 16
    XK_t,                    // 17
    XK_1,                    // 18
    XK_2,                    // 19
    XK_3,                    // 20
    XK_4,                    // 21
    XK_6,                    // 22
    XK_5,                    // 23
    XK_equal,                // 24
    XK_9,                    // 25
    XK_7,                    // 26
    XK_minus,                // 27
    XK_8,                    // 28
    XK_0,                    // 29
    XK_bracketright,         // 30
    XK_o,                    // 31
    XK_u,                    // 32
    XK_bracketleft,          // 33
    XK_i,                    // 34
    XK_p,                    // 35
    XK_Return,               // 36
    XK_l,                    // 37
    XK_j,                    // 38
    XK_apostrophe,           // 39
    XK_k,                    // 40
    XK_semicolon,            // 41
    XK_backslash,            // 42
    XK_comma,                // 43
    XK_slash,                // 44
    XK_n,                    // 45
    XK_m,                    // 46
    XK_period,               // 47
    XK_Tab,                  // 48
    XK_space,                // 49
    XK_grave,                // 50
    XK_BackSpace,            // 51 Delete
    0,                       // 52
    XK_Escape,               // 53
    XK_Super_R,              // 54 right Command
    XK_Super_L,              // 55 Command
    XK_Shift_L,              // 56
    XK_Caps_Lock,            // 57
    XK_Alt_L,                // 58 Option
    XK_Control_L,            // 59
    XK_Shift_R,              // 60
    XK_Alt_R,                // 61 right Option
    XK_Control_R,            // 62
    0,                       // 63 Fn
    XK_F17,                  // 64
    XK_KP_Decimal,           // 65
    0,                       // 66
    XK_KP_Multiply,          // 67
    0,                       // 68
    XK_KP_Add,               // 69
    0,                       // 70
    XK_Clear,                // 71 keypad Clear
    XF86XK_AudioRaiseVolume, // 72
    XF86XK_AudioLowerVolume, // 73
    XF86XK_AudioMute,        // 74
    XK_KP_Divide,            // 75
    XK_KP_Enter,             // 76
    0,                       // 77
    XK_KP_Subtract,          // 78
    XK_F18,                  // 79
    XK_F19,                  // 80
    XK_KP_Equal,             // 81
    XK_KP_0,                 // 82
    XK_KP_1,                 // 83
    XK_KP_2,                 // 84
    XK_KP_3,                 // 85
    XK_KP_4,                 // 86
    XK_KP_5,                 // 87
    XK_KP_6,                 // 88
    XK_KP_7,                 // 89
    XK_F20,                  // 90
    XK_KP_8,                 // 91
    XK_KP_9,                 // 92
    0,                       // 93 Japanese Yen
    0,                       // 94 Japanese underscore
    0,                       // 95 Japanese keypad comma
    XK_F5,                   // 96
    XK_F6,                   // 97
    XK_F7,                   // 98
    XK_F3,                   // 99
    XK_F8,                   // 100
    XK_F9,                   // 101
    0,                       // 102 Japanese Eisu
    XK_F11,                  // 103
    0,                       // 104 Japanese Kana
    XK_F13,                  // 105
    XK_F16,                  // 106
    XK_F14,                  // 107
    0,                       // 108
    XK_F10,                  // 109
    XK_Menu,                 // 110 context menu
    XK_F12,                  // 111
    0,                       // 112
    XK_F15,                  // 113
    XK_Insert,               // 114 Help, where PC keyboards have Insert
    XK_Home,                 // 115
    XK_Prior,                // 116 Page Up
    XK_Delete,               // 117 forward delete
    XK_F4,                   // 118
    XK_End,                  // 119
    XK_F2,                   // 120
    XK_Next,                 // 121 Page Down
    XK_F1,                   // 122
    XK_Left,                 // 123
    XK_Right,                // 124
    XK_Down,                 // 125
    XK_Up,                   // 126
    0,                       // 127
};

// These four values are the X11 protocol's own bits for Shift, Control, Mod1 and Mod4, so they
// must not be renumbered.
constexpr std::uint16_t shiftMask = 1 << 0;
constexpr std::uint16_t controlMask = 1 << 2;
constexpr std::uint16_t mod1Mask = 1 << 3;
constexpr std::uint16_t mod4Mask = 1 << 6;

} // namespace

namespace CarbonKeys {

std::optional<std::uint32_t> keysym(std::uint32_t keyCode) {
    // The size test must come first, since it guards the indexing: 128 is refused before the table
    // is read, and 52 is refused because its entry is 0.
    if (keyCode >= table.size() || table[keyCode] == 0) return std::nullopt;
    return table[keyCode];
}

std::optional<std::uint32_t> keyCode(std::uint32_t keysym) {
    // Without this test 0 would match the first blank entry and come back as key code 52.
    if (keysym == 0) return std::nullopt;
    // The table holds only lower-case letters. XK_B (0x42) becomes XK_b (0x62) and is found at
    // code 11. Other shifted symbols, such as the exclamation mark, are not folded and give
    // nullopt.
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    // No keysym stands in the table twice, so a code that keysym() translates comes back as the
    // same code.
    for (std::uint32_t code = 0; code < table.size(); ++code)
        if (table[code] == keysym) return code;
    return std::nullopt;
}

std::optional<std::uint16_t> x11Modifiers(std::uint32_t modifiers) {
    // One unknown bit refuses the whole combination; dropping it would yield a different shortcut
    // with fewer modifiers.
    if (modifiers & ~CarbonModifiers::all) return std::nullopt;
    std::uint16_t mask = 0;
    if (modifiers & CarbonModifiers::shiftKey) mask |= shiftMask;
    if (modifiers & CarbonModifiers::controlKey) mask |= controlMask;
    if (modifiers & CarbonModifiers::optionKey) mask |= mod1Mask;
    if (modifiers & CarbonModifiers::cmdKey) mask |= mod4Mask;
    // No modifiers at all gives a mask of 0, which is a valid answer and distinct from nullopt.
    return mask;
}

} // namespace CarbonKeys

std::optional<std::uint8_t> X11KeyboardMap::keycode(std::uint32_t wanted) const {
    // Zero columns would divide by zero below, and a wanted 0 would match empty slots.
    if (keysymsPerKeycode == 0 || wanted == 0) return std::nullopt;
    // The division drops an incomplete last row, which keeps every index in the loops inside the
    // vector.
    const std::size_t count = keysyms.size() / keysymsPerKeycode;
    // Columns form the outer loop, so a key that has the keysym in column 0 wins over a lower
    // keycode that has it only in column 1. With minKeycode 8 and two columns, a match at
    // keysyms[5] is row 2, column 1, and gives keycode 10.
    for (int column = 0; column < keysymsPerKeycode; ++column) {
        for (std::size_t index = 0; index < count; ++index) {
            if (keysyms[index * keysymsPerKeycode + static_cast<std::size_t>(column)] != wanted) continue;
            // The sum is made in size_t so that it cannot wrap; a match beyond 255 is passed over
            // and the search goes on.
            const std::size_t code = minKeycode + index;
            if (code <= 255) return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> X11KeyboardMap::keysym(std::uint8_t code, int column) const {
    // A code below minKeycode would make the row number negative. With no columns, every column is
    // out of range, so an empty map answers nullopt.
    if (code < minKeycode || column < 0 || column >= keysymsPerKeycode) return std::nullopt;
    // With minKeycode 8 and four columns, code 10 in column 1 is entry 2 × 4 + 1 = 9.
    const std::size_t index =
        static_cast<std::size_t>(code - minKeycode) * keysymsPerKeycode + static_cast<std::size_t>(column);
    if (index >= keysyms.size() || keysyms[index] == 0) return std::nullopt;
    return keysyms[index];
}

// Walks the eight modifiers in X11's order, Shift, Lock, Control, then Mod1 to Mod5, and returns
// the bit of the first one with a key that carries Num Lock. With four keycodes per modifier, a
// match at entry 17 belongs to modifier 4, so the mask is 1 << 4 = 16, which is Mod2.
std::uint16_t numLockMask(const X11KeyboardMap& map, const std::vector<std::uint8_t>& modifierKeycodes,
                          int keycodesPerModifier) {
    if (keycodesPerModifier <= 0) return 0;
    for (std::size_t modifier = 0; modifier < 8; ++modifier) {
        for (int slot = 0; slot < keycodesPerModifier; ++slot) {
            const std::size_t index =
                modifier * static_cast<std::size_t>(keycodesPerModifier) + static_cast<std::size_t>(slot);
            // A keycode of 0 fills an unused slot, and a list shorter than eight full rows is read
            // only as far as it goes.
            if (index >= modifierKeycodes.size() || modifierKeycodes[index] == 0) continue;
            // Every column is tried, so Num Lock is also found on a key that has it only at a
            // shifted level.
            for (int column = 0; column < map.keysymsPerKeycode; ++column) {
                if (map.keysym(modifierKeycodes[index], column) == XK_Num_Lock)
                    return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return 0;
}

} // namespace quillabode
