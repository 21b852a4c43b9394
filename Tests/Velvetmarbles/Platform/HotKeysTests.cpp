/*
 * Follows a global shortcut from its stored form to a delivered press. Stored key codes and
 * modifier bits are translated to X11 keysyms and masks, a keyboard map turns keysyms into
 * keycodes, and a HotKeys backing registers the combination and reports presses by identity. The
 * translation tests compare against literal tables and hand-built maps, so they need no display.
 * DeferredHotKeys is tested with a FakeHotKeys behind its factory, and the fake then has a test of
 * its own for the refusals and presses the others rely on.
 */
#include "Platform/CarbonKeys.hpp"
#include "Platform/HotKeys.hpp"
#include "Platform/X11HotKeys.hpp"

#include "FakeHotKeys.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <set>

using namespace quillabode;

TEST(CarbonKeys, MapsStoredKeyCodesToUSLayoutKeysyms) {
    struct Case {
        std::uint32_t code;
        std::optional<std::uint32_t> keysym;
    };
    // The last five rows have no keysym: 52, 63 and 127 are gaps below 128, while 128 and 1000
    // check that a code past the table is refused rather than read out of bounds.
    const Case cases[] = {
        {0, XK_a},
        {1, XK_s},
        {6, XK_z},
        {18, XK_1},
        {29, XK_0},
        {36, XK_Return},
        {45, XK_n},
        {48, XK_Tab},
        {49, XK_space},
        {50, XK_grave},
        {51, XK_BackSpace},
        {53, XK_Escape},
        {55, XK_Super_L},
        {82, XK_KP_0},
        {96, XK_F5},
        {117, XK_Delete},
        {122, XK_F1},
        {126, XK_Up},
        {52, std::nullopt},
        {63, std::nullopt},
        {127, std::nullopt},
        {128, std::nullopt},
        {1000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarbonKeys::keysym(c.code), c.keysym) << c.code;
}

TEST(CarbonKeys, EveryMappedCodeHasItsOwnKeysymAndMapsBack) {
    std::set<std::uint32_t> seen;
    int mapped = 0;
    for (std::uint32_t code = 0; code < 128; ++code) {
        const auto keysym = CarbonKeys::keysym(code);
        if (!keysym) continue;
        ++mapped;
        // insert reports false for a keysym already seen. Two codes with one keysym would leave
        // the reverse lookup on the next line without a single answer.
        EXPECT_TRUE(seen.insert(*keysym).second) << "two codes share keysym " << *keysym;
        EXPECT_EQ(CarbonKeys::keyCode(*keysym), code);
    }
    // A lower bound, not an exact count, so codes can be added freely while losing a block of the
    // table still fails.
    EXPECT_GE(mapped, 110);
    EXPECT_EQ(CarbonKeys::keyCode(XK_S), 1u) << "an upper-case letter is its key";
    EXPECT_EQ(CarbonKeys::keyCode(XK_exclam), std::nullopt) << "a shifted symbol is not a key position";
}

TEST(CarbonKeys, TranslatesModifierBits) {
    struct Case {
        std::uint32_t modifiers;
        std::optional<std::uint16_t> mask;
    };
    // Bits are translated one by one and joined: 0x1B00 is 0x1800, 0x200 and 0x100 together, which
    // gives 0xC, 0x1 and 0x40. One bit without a counterpart refuses the whole set, as 0x1801
    // shows, instead of being dropped and grabbing a different combination.
    const Case cases[] = {
        {0x1800, 0x4 | 0x8}, // Control, Mod1
        {0x100, 0x40},       // Mod4
        {0x200, 0x1},        // Shift
        {0x1B00, 0x1 | 0x4 | 0x8 | 0x40},
        {0, 0},
        {0x400, std::nullopt}, // caps lock bit
        {0x1801, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarbonKeys::x11Modifiers(c.modifiers), c.mask) << c.modifiers;
}

TEST(X11KeyboardMap, FindsKeycodesPreferringUnshiftedColumns) {
    X11KeyboardMap map;
    map.minKeycode = 8;
    map.keysymsPerKeycode = 2;
    // keycode 8: "A" over "a"; 9: "a" unshifted; 10: KP_End / KP_1; 11: empty.
    map.keysyms = {XK_A, XK_a, XK_a, XK_A, XK_KP_End, XK_KP_1, 0, 0};
    // XK_a is in the second column of keycode 8 and the first of keycode 9, so a plain scan in
    // keycode order would wrongly answer 8.
    EXPECT_EQ(map.keycode(XK_a), 9);
    EXPECT_EQ(map.keycode(XK_KP_1), 10) << "found in the second column when nowhere else";
    EXPECT_EQ(map.keycode(XK_b), std::nullopt);
    // Zero marks an empty slot. Searched for like any other keysym it would match keycode 11.
    EXPECT_EQ(map.keycode(0), std::nullopt);
    EXPECT_EQ(map.keysym(9), XK_a);
    EXPECT_EQ(map.keysym(10, 1), XK_KP_1);
    EXPECT_EQ(map.keysym(11), std::nullopt);
    // Eight keysyms at two per keycode cover keycodes 8 to 11, so 7 and 12 are the nearest ones
    // outside at either end.
    EXPECT_EQ(map.keysym(7), std::nullopt);
    EXPECT_EQ(map.keysym(12), std::nullopt);
}

TEST(X11KeyboardMap, FindsTheNumLockModifier) {
    X11KeyboardMap map;
    map.minKeycode = 8;
    map.keysymsPerKeycode = 1;
    map.keysyms = {XK_Shift_L, XK_Num_Lock, XK_Alt_L};
    // Two keycodes per modifier: Shift, Lock, Control, Mod1, Mod2, Mod3, Mod4, Mod5.
    const std::vector<std::uint8_t> modifiers = {8, 0, 0, 0, 0, 0, 10, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    // Num Lock is on keycode 9, which stands at index 8 of the modifier list. At two keycodes per
    // modifier that is row 4, Mod2, and its mask is 1 shifted left by 4, or 0x10.
    EXPECT_EQ(numLockMask(map, modifiers, 2), 0x10);
    EXPECT_EQ(numLockMask(map, {8, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2), 0) << "Num Lock unmapped";
}

TEST(HotKeys, SignatureIsPackedFirstCharacterHighest) { EXPECT_EQ(fourCharacterCode("ZUVU"), 0x5A555655u); }

TEST(HotKeys, WithoutX11EveryRegistrationIsRefused) {
    // The test programs run on the offscreen platform.
    EXPECT_EQ(X11HotKeys::create(), nullptr);
    const auto hotKeys = makeSystemHotKeys();
    EXPECT_FALSE(hotKeys->isAvailable());
    EXPECT_EQ(hotKeys->registerHotKey(1, 0x1800, {fourCharacterCode("ZUVU"), 1}), std::nullopt);
}

TEST(DeferredHotKeys, ChoosesItsBackingAtTheFirstUseOnceAndPassesPressesOn) {
    int made = 0;
    quillabode::testing::FakeHotKeys* fake = nullptr;
    DeferredHotKeys hotKeys([&]() -> std::unique_ptr<HotKeys> {
        ++made;
        auto backing = std::make_unique<quillabode::testing::FakeHotKeys>();
        // The backing is owned by hotKeys once returned, so this plain pointer is good only while
        // hotKeys lives.
        fake = backing.get();
        return backing;
    });
    std::vector<HotKeyIdentity> pressed;
    // The handler is set while no backing exists yet, so it has to be kept and handed over when
    // the first registration makes one.
    hotKeys.setPressedHandler([&](HotKeyIdentity identity) { pressed.push_back(identity); });
    // Releasing before anything was registered chooses nothing.
    hotKeys.unregisterHotKey({7});
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(hotKeys.chosen());

    const HotKeyIdentity showHide{fourCharacterCode("ZUVU"), 1};
    const auto registration = hotKeys.registerHotKey(2, 0x1800, showHide);
    ASSERT_TRUE(registration);
    EXPECT_TRUE(hotKeys.isAvailable());
    EXPECT_EQ(made, 1);
    ASSERT_NE(fake, nullptr);
    EXPECT_TRUE(fake->press(2, 0x1800));
    EXPECT_EQ(pressed, std::vector<HotKeyIdentity>{showHide});
    hotKeys.unregisterHotKey(*registration);
    EXPECT_FALSE(fake->press(2, 0x1800));
    EXPECT_EQ(made, 1);
}

TEST(DeferredHotKeys, NoBackingMeansNoHotKeys) {
    DeferredHotKeys hotKeys([] { return std::unique_ptr<HotKeys>(); });
    EXPECT_FALSE(hotKeys.isAvailable());
    EXPECT_EQ(hotKeys.registerHotKey(1, 0, {fourCharacterCode("ZUVU"), 1}), std::nullopt);
}

TEST(FakeHotKeys, RefusesHeldCombinationsAndDeliversPresses) {
    quillabode::testing::FakeHotKeys hotKeys;
    std::vector<HotKeyIdentity> pressed;
    hotKeys.setPressedHandler([&](HotKeyIdentity identity) { pressed.push_back(identity); });
    const HotKeyIdentity showHide{fourCharacterCode("ZUVU"), 1};
    // Stands for a combination that somebody else already holds.
    hotKeys.refused.insert({1, 0x1800});
    EXPECT_EQ(hotKeys.registerHotKey(1, 0x1800, showHide), std::nullopt);
    const auto old = hotKeys.registerHotKey(2, 0x1800, showHide);
    ASSERT_TRUE(old);
    EXPECT_EQ(hotKeys.registerHotKey(2, 0x1800, showHide), std::nullopt) << "already ours";
    EXPECT_TRUE(hotKeys.press(2, 0x1800));
    EXPECT_FALSE(hotKeys.press(1, 0x1800));
    EXPECT_EQ(pressed, std::vector<HotKeyIdentity>{showHide});
    hotKeys.unregisterHotKey(*old);
    EXPECT_TRUE(hotKeys.active.empty());
}
