/*
 * Checks, as one table, where a click on a character leads: the surface shown, the primary and
 * secondary button actions, and whether the primary action also shows the collection. Each row is
 * run twice through the same pure functions, once enabled against the row's expectations and once
 * disabled, where the notice replaces both actions.
 */
#include "Host/QuickActionRoute.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::QuickActionRoute;

namespace {

// The first two fields are the input and the rest the expected routes. The rows use positional
// initialisation, so a new or moved field means changing each row.
struct Row {
    Kind kind;
    bool usesTimer;
    Surface surface;
    Primary primary;
    bool showsCollection;
    Secondary secondary;
};

} // namespace

// One row per kind of character: what a click presents and where each button leads.
TEST(QuickActionRoute, RoutesEachKindOfCharacter) {
    // The timer flag matters for some kinds only. Meter and pack go from openSettings to
    // packPrimary when it is set, while snake and other give the same route either way, so those
    // kinds appear with both values.
    const Row rows[] = {
        {Kind::focusLight, false, Surface::sharedPanel, Primary::focusLight, true, Secondary::focusLightReset},
        {Kind::breathingGuide, false, Surface::sharedPanel, Primary::breathingGuide, true,
         Secondary::breathingGuideEnd},
        {Kind::personalIntern, false, Surface::sharedPanel, Primary::talk, true, Secondary::type},
        {Kind::meter, false, Surface::sharedPanel, Primary::openSettings, true, Secondary::packReset},
        {Kind::meter, true, Surface::sharedPanel, Primary::packPrimary, true, Secondary::packReset},
        {Kind::snake, false, Surface::sharedPanel, Primary::snakePlay, true, Secondary::packReset},
        {Kind::snake, true, Surface::sharedPanel, Primary::snakePlay, true, Secondary::packReset},
        {Kind::pack, true, Surface::sharedPanel, Primary::packPrimary, true, Secondary::packReset},
        {Kind::pack, false, Surface::sharedPanel, Primary::openSettings, true, Secondary::packReset},
        {Kind::dancer, false, Surface::dancer, Primary::dancerToggle, false, Secondary::packReset},
        {Kind::calendarAssistant, false, Surface::calendarAssistant, Primary::presentOwnSurface, false,
         Secondary::packReset},
        {Kind::clock, false, Surface::clock, Primary::presentOwnSurface, true, Secondary::packReset},
        {Kind::ledger, false, Surface::ledger, Primary::presentOwnSurface, false, Secondary::packReset},
        {Kind::devWatch, true, Surface::devWatch, Primary::presentOwnSurface, false, Secondary::packReset},
        {Kind::other, false, Surface::sharedPanel, Primary::openSettings, true, Secondary::packReset},
        {Kind::other, true, Surface::sharedPanel, Primary::openSettings, true, Secondary::packReset},
    };
    for (const Row& row : rows) {
        // The third value is the enabled switch: true here, false for the second pass below.
        const Subject subject{row.kind, row.usesTimer, true};
        // Names the kind and the timer flag in a failure message, since all rows share the same
        // assertions.
        SCOPED_TRACE(std::string(toString(row.kind)) + (row.usesTimer ? " with timer" : ""));
        EXPECT_EQ(surface(row.kind), row.surface);
        EXPECT_EQ(primary(subject), row.primary);
        EXPECT_EQ(primaryShowsCollection(subject), row.showsCollection);
        EXPECT_EQ(secondary(subject), row.secondary);

        // Switched off by the configuration: both buttons show the notice, nothing else happens.
        const Subject off{row.kind, row.usesTimer, false};
        // The switch is tested before kind and timer, so a disabled character gives the same three
        // answers on each row. The surface is not asked again because it depends on the kind
        // alone.
        EXPECT_EQ(primary(off), Primary::controlNotice);
        EXPECT_FALSE(primaryShowsCollection(off));
        EXPECT_EQ(secondary(off), Secondary::controlNotice);
    }
}
