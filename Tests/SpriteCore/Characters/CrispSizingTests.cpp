#include "Characters/CrispSizing.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace quillabode;

namespace {

// A pack of 32 × 48 art pixels whose reference height is 40 rows.
CrispSizing pack(double backingScale) { return CrispSizing{{32, 48}, 0, 0, 40, backingScale}; }

} // namespace

TEST(CrispSizing, SnapsToTheNearestWholeNumberOfDevicePixelsPerArtPixel) {
    struct Case {
        CrispSizing sizing;
        double request;
        double expected;
    };
    const CrispSizing tall{{400, 400}, 0, 0, 400, 1};
    for (const Case& c : {
             Case{pack(2), 330, 340},                          // 16.5 device pixels per art pixel rounds up to 17
             Case{pack(2), 320, 320}, Case{pack(1), 330, 320}, // whole points per art pixel only
             Case{pack(2), 90, 140}, Case{pack(2), 700, 600},
             Case{tall, 330, 400}, // the only crisp height of 400 rows at scale 1
             Case{tall, 200, 140}, // 140 is nearer than 400
         })
        EXPECT_DOUBLE_EQ(c.sizing.crispHeight(c.request), c.expected)
            << c.request << " at scale " << c.sizing.backingScale;
}

TEST(CrispSizing, ACharacterWithoutAPackMeasuresItsRowsFromTheDrawing) {
    // Visible art 250 points of a 320-point canvas of 64 rows: 50 rows, 5 points each.
    const CrispSizing drawn{{64, 64}, 320, 250, std::nullopt, 2};
    EXPECT_DOUBLE_EQ(drawn.referenceRows(), 50);
    // 330 points are 13.2 device pixels per row: 13 gives 325.
    EXPECT_DOUBLE_EQ(drawn.crispHeight(330), 325);
    // A canvas not drawn yet measures nothing; the height still stays within its limits.
    const CrispSizing undrawn{{64, 64}, 0, 0, std::nullopt, 2};
    const double height = undrawn.crispHeight(330);
    EXPECT_GE(height, 140);
    EXPECT_LE(height, 600);
}

TEST(CrispSizing, StepsOneDevicePixelPerArtPixel) {
    // A pack of reference height 40 shown at 320 points: 8 points per art pixel.
    EXPECT_DOUBLE_EQ(CrispSizing::steppedPackHeight(8, 40, 2, +1), 340);
    EXPECT_DOUBLE_EQ(CrispSizing::steppedPackHeight(8, 40, 2, -1), 300);
    EXPECT_DOUBLE_EQ(CrispSizing::steppedPackHeight(8, 40, 1, +1), 360);

    // Others: 32 rows on a 320-point canvas are 10 points, 20 device pixels at scale 2, per art pixel; 300
    // points of art are 30 rows, which become 10.5 points each.
    const CrispSizing drawn{{32, 32}, 320, 300, std::nullopt, 2};
    EXPECT_DOUBLE_EQ(drawn.steppedHeight(+1), 315);
    EXPECT_DOUBLE_EQ(drawn.steppedHeight(-1), 285);
}
