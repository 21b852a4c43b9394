/*
 * Checks pixel art produced as lists of coloured rectangles: clock faces set by time zones, and a
 * meter with rolling digits, a gauge needle and a provider mark. Fills are flattened into the set
 * of pixels covered in one colour, so those assertions do not depend on how a shape is split into
 * rectangles; comparisons of whole lists are stricter and include the order. Coordinates are
 * absolute art pixels with y growing downwards, so "up" means a smaller y.
 */
#include "Characters/SeasonOneArtwork.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace quillabode;
namespace Art = SeasonOneArtwork;

namespace {

using Cell = std::pair<std::int64_t, std::int64_t>;

/// Every art pixel a list of fills covers in the colour.
std::set<Cell> cells(const std::vector<ArtFill>& fills, const Color& color) {
    // A set counts a pixel once even where fills overlap, which the exact size checks rely on.
    // Paint order is lost: a pixel later covered by another colour is still counted.
    std::set<Cell> covered;
    for (const auto& fill : fills) {
        if (fill.color != color) continue;
        for (auto y = fill.rect.y; y < fill.rect.y + fill.rect.height; ++y)
            for (auto x = fill.rect.x; x < fill.rect.x + fill.rect.width; ++x)
                covered.insert({x, y});
    }
    return covered;
}

// The right and bottom limits are exclusive. An empty set passes, so a caller must check
// separately that something was drawn.
bool inside(const std::set<Cell>& covered, const ArtPixelRect& rect) {
    for (const auto& [x, y] : covered) {
        if (x < rect.x || x >= rect.x + rect.width || y < rect.y || y >= rect.y + rect.height) return false;
    }
    return true;
}

std::vector<TimeZone> zonesAt(std::initializer_list<int> offsetsInMinutes) {
    std::vector<TimeZone> zones;
    // The offset is passed in seconds and the result is dereferenced unchecked, so list only
    // offsets that fixed accepts.
    for (int minutes : offsetsInMinutes)
        zones.push_back(*TimeZone::fixed(minutes * 60));
    return zones;
}

/// Midnight UTC, so a zone's offset is its wall-clock time.
const Date midnight = TimeZone::utc().date(2024, 3, 1);

} // namespace

TEST(SeasonOneArtwork, NeedleEnds) {
    // The end swings around the hub at (67, 102). Half is straight up, 9 pixels above it; empty
    // and full lie 8 to the side and 5 below. Values outside 0 to 100 are clamped, and NaN counts
    // as 0.
    EXPECT_EQ(Art::dodiNeedle(0), (PixelClockPoint{59, 107}));
    EXPECT_EQ(Art::dodiNeedle(50), (PixelClockPoint{67, 93}));
    EXPECT_EQ(Art::dodiNeedle(100), (PixelClockPoint{75, 107}));
    EXPECT_EQ(Art::dodiNeedle(250), (PixelClockPoint{75, 107}));
    EXPECT_EQ(Art::dodiNeedle(-20), (PixelClockPoint{59, 107}));
    EXPECT_EQ(Art::dodiNeedle(NAN), (PixelClockPoint{59, 107}));
}

TEST(SeasonOneArtwork, ThreeFacesShowThreeZones) {
    // The face centres lie in column 79 at y 84, 110 and 136. At 09:30 the hour hand stands at 9.5
    // × 30 = 285 degrees; with a length of 4 that is 3.9 left and 1.0 up, hence the pixel (75,
    // 109).
    const auto fills = Art::clockFills(midnight, zonesAt({3 * 60, 9 * 60 + 30, 12 * 60}));
    const auto ink = cells(fills, Art::ink);
    EXPECT_EQ(cells(fills, Art::paper).size(), 0u);

    // 03:00: hour hand right, minute hand up.
    EXPECT_TRUE(ink.contains({83, 84}));
    EXPECT_TRUE(ink.contains({79, 78}));
    for (std::int64_t x = 79; x <= 83; ++x)
        EXPECT_TRUE(ink.contains({x, 84})) << x;
    // 09:30: hour hand left and slightly up (between 9 and 10), minute hand down.
    EXPECT_TRUE(ink.contains({75, 109}));
    for (std::int64_t y = 110; y <= 116; ++y)
        EXPECT_TRUE(ink.contains({79, y})) << y;
    // 12:00: both hands up.
    for (std::int64_t y = 130; y <= 136; ++y)
        EXPECT_TRUE(ink.contains({79, y})) << y;
    // One pixel below the third centre stays clear, so neither hand has a tail or points down.
    EXPECT_FALSE(ink.contains({79, 137}));

    for (const auto& face : Art::clockFaces()) {
        // Twelve ticks at distance 6.
        EXPECT_TRUE(ink.contains({face.center.x + 6, face.center.y}));
        EXPECT_TRUE(ink.contains({face.center.x - 6, face.center.y}));
        EXPECT_TRUE(ink.contains({face.center.x, face.center.y + 6}));
        // The one o'clock tick: 6 × sin 30° = 3 across and 6 × cos 30° = 5.2 up, rounded to 5.
        EXPECT_TRUE(ink.contains({face.center.x + 3, face.center.y - 5}));
        // Nothing outside the face's radius.
        EXPECT_TRUE(
            inside(cells(Art::clockFills(midnight, zonesAt({0, 0, 0})), Art::ink), ArtPixelRect{72, 77, 15, 67}));
    }
}

TEST(SeasonOneArtwork, OnlyFacesWithAZoneAreDrawn) {
    const auto one = cells(Art::clockFills(midnight, zonesAt({0})), Art::ink);
    EXPECT_FALSE(one.empty());
    // The first centre, (79, 84), with 7 pixels on each side: 72 to 86 across and 77 to 91 down.
    EXPECT_TRUE(inside(one, ArtPixelRect{72, 77, 15, 15}));
    EXPECT_TRUE(Art::clockFills(midnight, {}).empty());
    // Zones are paired with faces in order, so the fourth and fifth have no face and are ignored.
    EXPECT_EQ(Art::clockFills(midnight, zonesAt({0, 60, 120, 180, 240})),
              Art::clockFills(midnight, zonesAt({0, 60, 120})));
}

TEST(SeasonOneArtwork, WithoutAFigureTheMeterShowsDashesAndAFlatGauge) {
    // The last two arguments are the previous digits and the rows rolled so far; without previous
    // digits nothing rolls.
    const auto fills = Art::dodiFills(std::nullopt, U'C', false, std::nullopt, 7);
    const auto paper = cells(fills, Art::paper);
    // "---": the middle row of each large glyph, two art pixels high.
    for (std::int64_t slot = 0; slot < 3; ++slot) {
        // Slots are 10 pixels apart and glyphs 6 wide, which gives columns 52 to 57, 62 to 67 and
        // 72 to 77.
        for (std::int64_t x = 52 + 10 * slot; x < 58 + 10 * slot; ++x) {
            EXPECT_TRUE(paper.contains({x, 70}) && paper.contains({x, 71})) << x;
            EXPECT_FALSE(paper.contains({x, 66})) << x;
        }
    }
    EXPECT_TRUE(inside(paper, Art::dodiDisplay));
    const auto ink = cells(fills, Art::ink);
    for (std::int64_t x = 64; x <= 70; ++x)
        EXPECT_TRUE(ink.contains({x, 102})) << x;
    // Seven ticks at distance 10, the dash and nothing more.
    EXPECT_EQ(ink.size(), 7u + 7u);
    // The top tick, 10 above the hub. The exact ink count also rules out a needle drawn in ink.
    EXPECT_TRUE(ink.contains({67, 92}));
    EXPECT_TRUE(cells(fills, Art::amberNeedle).empty());
    EXPECT_TRUE(cells(fills, Art::redNeedle).empty());
}

TEST(SeasonOneArtwork, TheNeedleTakesTheLampsColour) {
    struct Case {
        double left;
        Color color;
        PixelClockPoint end;
    };
    // The row for 12 takes its end from dodiNeedle, so it checks the colour and that the needle is
    // drawn that far, not the position itself.
    for (const auto& c : {Case{100, Art::ink, {75, 107}}, Case{50, Art::ink, {67, 93}},
                          Case{12, Art::amberNeedle, Art::dodiNeedle(12)}, Case{0, Art::redNeedle, {59, 107}}}) {
        const auto fills = Art::dodiFills(c.left, U'X', true, std::nullopt, 7);
        const auto needle = cells(fills, c.color);
        EXPECT_TRUE(needle.contains({c.end.x, c.end.y})) << c.left;
        // This holds beside an amber or red needle because cells ignores paint order; the check on
        // the last fill shows which colour ends up on top.
        EXPECT_TRUE(cells(fills, Art::ink).contains({67, 102})) << "hub";
        // The hub is drawn last, over the needle's first cell.
        EXPECT_EQ(fills.back(), (ArtFill{{67, 102, 1, 1}, Art::ink}));
    }
}

TEST(SeasonOneArtwork, ChangedDigitsRollUpThroughTheirCell) {
    // 42 → 41 with three of seven rows rolled: the roll is 4 art pixels along.
    const auto rolling = Art::dodiFills(41, U'C', false, std::string(" 42"), 3);
    // Previous digits equal to the current ones leave nothing to roll, so this is the resting
    // picture even at row 3.
    const auto still = Art::dodiFills(41, U'C', false, std::string(" 41"), 3);
    const auto paper = cells(rolling, Art::paper);
    const auto paperStill = cells(still, Art::paper);

    // The first two slots are drawn still.
    for (const auto& cell : paperStill) {
        // Columns below 72 belong to the first two slots, whose characters are the same in both
        // readings.
        if (cell.first < 72) {
            EXPECT_TRUE(paper.contains(cell)) << cell.first << "," << cell.second;
        }
    }
    // The last slot: "2" moved up 4 (its top row at 62 is clipped away), "1" enters at 72.
    const ArtPixelRect lastCell{72, 66, 6, 10};
    std::set<Cell> last;
    for (const auto& cell : paper)
        if (cell.first >= 72 && cell.first < 78) last.insert(cell);
    // Covers both ends of the roll: the old digit is cut off above y 66 and the new one below y
    // 75.
    EXPECT_TRUE(inside(last, lastCell));
    EXPECT_TRUE(last.contains({72, 66}) && last.contains({77, 66})) << "the 2's middle bar, was at 70";
    EXPECT_TRUE(last.contains({74, 72}) && last.contains({75, 73})) << "the 1's top, at 72";
    EXPECT_FALSE(last.contains({72, 72})) << "the 1 has no left cell in its top row";

    // Seven rows complete the roll, and a larger count stays at the finished picture.
    EXPECT_EQ(Art::dodiFills(41, U'C', false, std::string(" 42"), 7), still);
    EXPECT_EQ(Art::dodiFills(41, U'C', false, std::string(" 42"), 12), still);
    // Previous digits that are not three characters do not roll.
    EXPECT_EQ(Art::dodiFills(41, U'C', false, std::string("42"), 3), still);
}

TEST(SeasonOneArtwork, ProviderMarkAndPercentSign) {
    const auto marks = [](char32_t provider) {
        std::set<Cell> found;
        // The last digit slot ends at column 77, so starting at 82 keeps digits out of the counts.
        for (const auto& cell : cells(Art::dodiFills(80, provider, false, std::nullopt, 7), Art::paper))
            if (cell.first >= 82) found.insert(cell);
        return found;
    };
    const auto none = marks(U' ');
    // Only the percent sign, at (82, 73).
    EXPECT_TRUE(inside(none, ArtPixelRect{82, 73, 3, 5}));
    // A space adds no mark, so these 7 pixels are the base for the sums that follow.
    EXPECT_EQ(none.size(), 7u);
    const auto claude = marks(U'C');
    // The mark is a 3 by 5 glyph at single size with its corner at (82, 65). A C takes 3 + 1 + 1 +
    // 1 + 3 = 9 pixels.
    EXPECT_EQ(claude.size(), 7u + 9u);
    EXPECT_TRUE(claude.contains({82, 65}) && claude.contains({84, 69}));
    // A character the font lacks is drawn as "-".
    const auto unknown = marks(U'Q');
    EXPECT_EQ(unknown.size(), 7u + 3u);
    EXPECT_TRUE(unknown.contains({82, 67}) && unknown.contains({84, 67}));
    EXPECT_EQ(Art::glyph(U'é'), Art::glyph(U'-'));
}

TEST(SeasonOneArtwork, EstimatesLookTheSame) {
    // Only the third argument differs, and the lists must match fill by fill.
    EXPECT_EQ(Art::dodiFills(33.3, U'C', true, std::nullopt, 7), Art::dodiFills(33.3, U'C', false, std::nullopt, 7));
}
