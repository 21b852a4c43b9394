/*
 * Checks how an artwork picks its art grid, reduces an image file to art pixels and answers size,
 * bounds and click questions. Most tests write a PNG named after the artwork into a temporary
 * folder, construct a SpriteArtwork from that name and folder, then compare the results with
 * numbers worked out by hand. Image rows count down from the top while normalized y counts up from
 * the bottom, so expected positions flip the row. The remaining cases cover missing or undecodable
 * files and fixed colours.
 */
#include "Characters/DedazuDtyle.hpp"
#include "Characters/SpriteArtwork.hpp"
#include "PackFixtures.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

TEST(SpriteArtwork, ChoosesTheGridByName) {
    EXPECT_EQ(SpriteArtwork::gridFor("zozed", Size{960, 1544}), ArtPixelGrid::zozed());
    for (const char* name :
         {"vida-breathing", "vida-breathing-eyes-open", "vida-breathing-eyes-half-closed", "meditation"})
        EXPECT_EQ(SpriteArtwork::gridFor(name, std::nullopt), ArtPixelGrid::vida()) << name;
    EXPECT_EQ(SpriteArtwork::gridFor("intern", std::nullopt), ArtPixelGrid::intern());
    // A name without its own grid takes its canvas from the image size at 8 image pixels per art
    // pixel: 1064 / 8 = 133 and 1256 / 8 = 157.
    EXPECT_EQ(SpriteArtwork::gridFor("cat", Size{1064, 1256}).canvas, (Size{133, 157}));
    EXPECT_EQ(SpriteArtwork::gridFor("cat", std::nullopt).canvas, (Size{16, 28}));
}

TEST(SpriteArtwork, RedrawsAndMeasures) {
    TemporaryFolder resources;
    // A 16 × 28 canvas drawn at 8 image pixels per art pixel; art pixels (4, 2) and (7, 9) opaque,
    // (8, 9) at alpha 20 and (9, 9) at alpha 21.
    RGBAImage big(128, 224);
    // Fills the whole 8 × 8 block of one art pixel, so the reduced value is the same wherever
    // inside the block the reduction samples.
    auto paint = [&big](int ax, int ay, std::uint8_t alpha) {
        for (int y = ay * 8; y < ay * 8 + 8; ++y)
            for (int x = ax * 8; x < ax * 8 + 8; ++x)
                big.setPixel(x, y, RGBAPixel::premultiplied(10, 20, 30, alpha));
    };
    paint(4, 2, 255);
    paint(7, 9, 255);
    // Alphas 20 and 21 sit on either side of the opacity threshold: 20 still counts as
    // transparent, 21 as opaque.
    paint(8, 9, 20);
    paint(9, 12, 21);
    writeImage(resources / "other.png", big);

    const SpriteArtwork artwork("other", resources.path());
    ASSERT_TRUE(artwork.image());
    EXPECT_EQ(artwork.width(), 16);
    EXPECT_EQ(artwork.height(), 28);
    // One alpha value is kept per art pixel, 448 in all, not one per pixel of the 128 × 224 file.
    EXPECT_EQ(artwork.alpha().size(), 16u * 28u);
    EXPECT_FALSE(artwork.lightOutline());
    // Columns 4...9, rows 2...12 from the top: y from 1 − 13/28.
    const Rect n = artwork.normalizedOpaqueRect();
    EXPECT_DOUBLE_EQ(n.minX(), 4.0 / 16);
    EXPECT_DOUBLE_EQ(n.width(), 6.0 / 16);
    EXPECT_DOUBLE_EQ(n.minY(), 1 - 13.0 / 28);
    EXPECT_DOUBLE_EQ(n.height(), 11.0 / 28);

    // Hit test: pixel centres of (8, 9) (alpha 20) and (9, 12) (alpha 21).
    auto centre = [](int column, int row) { return Point{(column + 0.5) / 16, 1 - (row + 0.5) / 28}; };
    EXPECT_FALSE(artwork.opaque(centre(8, 9).x, centre(8, 9).y, false));
    EXPECT_TRUE(artwork.opaque(centre(9, 12).x, centre(9, 12).y, false));
    EXPECT_TRUE(artwork.opaque(centre(7, 9).x, centre(7, 9).y, true));
    // The outline flag changes nothing without an outline.
    EXPECT_FALSE(artwork.opaque(centre(8, 10).x, centre(8, 10).y, true));
    EXPECT_FALSE(artwork.opaque(1, 0.5, false));
    EXPECT_FALSE(artwork.opaque(0.5, 1, false));
}

TEST(SpriteArtwork, TheFocusLightGetsAnOutlineThatCountsForClicks) {
    TemporaryFolder resources;
    RGBAImage art(120, 193);
    // With a single opaque pixel, a hit anywhere else can come only from the outline.
    art.setPixel(60, 100, RGBAPixel{50, 50, 50, 255});
    writeImage(resources / "zozed.png", art);
    const SpriteArtwork artwork("zozed", resources.path());
    ASSERT_TRUE(artwork.lightOutline());
    // The stored pixel is premultiplied, so it is converted back before its colour is compared;
    // rounding at alpha 230 is why red gets a tolerance of 1.
    const RGBAPixel rim = artwork.lightOutline()->pixel(60, 100).unpremultiplied();
    EXPECT_EQ(rim.alpha, 230); // 0.9 opacity
    EXPECT_NEAR(rim.red, 201, 1);
    EXPECT_EQ(artwork.lightOutline()->pixel(0, 0).alpha, 0);

    // The diagonal neighbour (61, 101) is transparent: it hits only with the outline.
    const double x = 61.5 / 120, y = 1 - 101.5 / 193;
    // One step right and one step down still hits, so the rim covers diagonal neighbours as well
    // as straight ones.
    EXPECT_TRUE(artwork.opaque(x, y, true));
    EXPECT_FALSE(artwork.opaque(x, y, false));
    // Two pixels away is beyond the rim.
    EXPECT_FALSE(artwork.opaque(62.5 / 120, y, true));
}

TEST(SpriteArtwork, EmptyWhenTheResourceIsMissing) {
    TemporaryFolder resources;
    writeText(resources / "broken.png", "not an image");
    // "zozed" has no file at all and "broken" has one that cannot be decoded; both must end in the
    // same empty state.
    for (const char* name : {"zozed", "broken"}) {
        const SpriteArtwork artwork(name, resources.path());
        EXPECT_FALSE(artwork.image()) << name;
        EXPECT_FALSE(artwork.lightOutline()) << name;
        EXPECT_EQ(artwork.width(), 128);
        EXPECT_EQ(artwork.height(), 224);
        // No alpha values exist here, so the hit test has to answer without looking one up.
        EXPECT_TRUE(artwork.alpha().empty());
        EXPECT_EQ(artwork.normalizedOpaqueRect(), Rect(0, 0, 1, 1));
        // Without an image the area counts as solid, but x = 1 is still outside because that edge
        // is exclusive.
        EXPECT_TRUE(artwork.opaque(0.5, 0.5, false));
        EXPECT_TRUE(artwork.opaque(0, 0, false));
        EXPECT_FALSE(artwork.opaque(1, 0.5, false));
    }
    EXPECT_FALSE(SpriteArtwork("zozed", std::nullopt).image());
}

TEST(SpriteArtwork, FullyTransparentArtMeasuresTheWholeCanvas) {
    TemporaryFolder resources;
    writeImage(resources / "intern.png", RGBAImage(73, 116));
    const SpriteArtwork artwork("intern", resources.path());
    ASSERT_TRUE(artwork.image());
    // No pixel is opaque, so there are no bounds to measure and the unit rectangle stands in.
    // Unlike the missing image above, clicks still miss, because there is real alpha to consult.
    EXPECT_EQ(artwork.normalizedOpaqueRect(), Rect(0, 0, 1, 1));
    EXPECT_FALSE(artwork.opaque(0.5, 0.5, true));
}

TEST(SpriteArtwork, VisibleRectMirrors) {
    TemporaryFolder resources;
    // Columns 4...7 of 16, every row: (0.25, 0, 0.25, 1).
    RGBAImage art(16, 28);
    for (int y = 0; y < 28; ++y)
        for (int x = 4; x < 8; ++x)
            art.setPixel(x, y, RGBAPixel{0, 0, 0, 255});
    // Enlarged eightfold because an unlisted name is reduced by 8 again on loading, which brings
    // back the 16 × 28 strip.
    writeImage(resources / "strip.png", art.resampledNearest(128, 224));
    const SpriteArtwork artwork("strip", resources.path());
    ASSERT_EQ(artwork.normalizedOpaqueRect(), Rect(0.25, 0, 0.25, 1));
    // Mirroring moves the left edge to 1 − 0.25 − 0.25 = 0.5 of the width, hence 50; the width of
    // 25 is unchanged.
    EXPECT_EQ(artwork.visibleRect(Rect(0, 0, 100, 100), true), Rect(50, 0, 25, 100));
    EXPECT_EQ(artwork.visibleRect(Rect(0, 0, 100, 100), false), Rect(25, 0, 25, 100));
}

TEST(DedazuDtyle, NamedColours) {
    EXPECT_EQ(DedazuDtyle::ink, (Color{0.18, 0.2, 0.21, 1}));
    EXPECT_EQ(DedazuDtyle::cream, (Color{0.98, 0.96, 0.88, 1}));
    EXPECT_EQ(DedazuDtyle::muted, (Color{0.45, 0.46, 0.42, 1}));
}
