/*
 * Decodes small fixture images of different PNG colour types and compares single pixels with known
 * colours, then sends images through encode and decode and expects them back unchanged. Pixels are
 * held premultiplied, so expected colours at partial alpha are already scaled down unless a check
 * converts them back first. Broken input has to end in an exception, and a declared size is tested
 * against limits before decoding. The last tests cover the image type itself: nearest-neighbour
 * scaling and the rounding of premultiplied colour.
 */
#include "Foundation/AtomicFile.hpp"
#include "Foundation/PNGCodec.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

const std::filesystem::path fixtures = std::filesystem::path(QUILLABODE_TEST_DATA) / "Foundation" / "png";

RGBAPixel straight(const RGBAImage& image, int x, int y) { return image.pixel(x, y).unpremultiplied(); }

} // namespace

TEST(PNGCodec, DecodesEveryColourTypeToTheSameRGBA) {
    // Row 0: red, green, half-transparent blue. Row 1: transparent, white, black.
    for (const char* name : {"rgba8.png", "rgba16.png"}) {
        // Adds the fixture's name to a failure message, since both files run through the same
        // checks.
        SCOPED_TRACE(name);
        const RGBAImage image = PNGCodec::decode(fixtures / name);
        // ASSERT rather than EXPECT: with a wrong size, the pixel reads below could fall outside
        // the image.
        ASSERT_EQ(image.width(), 3);
        ASSERT_EQ(image.height(), 2);
        EXPECT_EQ(image.pixel(0, 0), (RGBAPixel{255, 0, 0, 255}));
        EXPECT_EQ(image.pixel(1, 0), (RGBAPixel{0, 255, 0, 255}));
        // Premultiplied: blue 255 at alpha 128 is stored as 128.
        EXPECT_EQ(image.pixel(2, 0), (RGBAPixel{0, 0, 128, 128}));
        EXPECT_EQ(image.pixel(0, 1).alpha, 0);
        EXPECT_EQ(image.pixel(1, 1), (RGBAPixel{255, 255, 255, 255}));
        EXPECT_EQ(image.pixel(2, 1), (RGBAPixel{0, 0, 0, 255}));
    }
}

TEST(PNGCodec, ExpandsPalettesWithTransparency) {
    const RGBAImage image = PNGCodec::decode(fixtures / "palette.png"); // 2-bit indices with tRNS
    ASSERT_EQ(image.width(), 3);
    EXPECT_EQ(image.pixel(0, 0), (RGBAPixel{255, 0, 0, 255}));
    EXPECT_EQ(image.pixel(2, 0), (RGBAPixel{0, 0, 128, 128}));
    EXPECT_EQ(image.pixel(0, 1), (RGBAPixel{0, 0, 0, 0}));
    EXPECT_EQ(image.pixel(2, 1), (RGBAPixel{0, 255, 0, 255}));
}

TEST(PNGCodec, ExpandsGreyScales) {
    const RGBAImage grey = PNGCodec::decode(fixtures / "grey8.png");
    EXPECT_EQ(grey.pixel(0, 0), (RGBAPixel{0, 0, 0, 255}));
    EXPECT_EQ(grey.pixel(1, 0), (RGBAPixel{255, 255, 255, 255}));
    EXPECT_EQ(grey.pixel(2, 1), (RGBAPixel{128, 128, 128, 255}));

    const RGBAImage bits = PNGCodec::decode(fixtures / "grey1.png"); // 1 bit per pixel, 8 × 2
    ASSERT_EQ(bits.width(), 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
            // The black pixels sit at both ends and inside a row, so a reversed bit order would
            // show: x = 3 would turn up at 7 − 3 = 4.
            const bool black = (x == 0 && y == 0) || (x == 3 && y == 1) || (x == 7 && y == 1);
            EXPECT_EQ(bits.pixel(x, y), black ? (RGBAPixel{0, 0, 0, 255}) : (RGBAPixel{255, 255, 255, 255}))
                << x << "," << y;
        }

    const RGBAImage withAlpha = PNGCodec::decode(fixtures / "greyalpha.png");
    // Grey 128 at alpha 128 is held as 64; going back, 64 × 255 / 128 = 127.5 rounds up to 128.
    EXPECT_EQ(straight(withAlpha, 2, 0), (RGBAPixel{128, 128, 128, 128}));
    const RGBAImage deep = PNGCodec::decode(fixtures / "greyalpha16.png"); // 16-bit grey and alpha
    EXPECT_EQ(deep.pixel(0, 0), (RGBAPixel{128, 128, 128, 255}));
    EXPECT_EQ(deep.pixel(1, 0).alpha, 0);
}

TEST(PNGCodec, InterlacedDecodesLikeItsPlainTwin) {
    const RGBAImage interlaced = PNGCodec::decode(fixtures / "interlaced.png");
    EXPECT_EQ(interlaced, PNGCodec::decode(fixtures / "noninterlaced.png"));
    EXPECT_EQ(interlaced.pixel(8, 8), (RGBAPixel{0, 128, 255, 255}));
    EXPECT_EQ(interlaced.pixel(0, 0).alpha, 0);
}

TEST(PNGCodec, FailsCleanlyOnBadFiles) {
    EXPECT_THROW(PNGCodec::decode(fixtures / "not-a-png.png"), PNGError);
    EXPECT_THROW(PNGCodec::decode(fixtures / "truncated.png"), PNGError);
    // A file that cannot be read raises FileError, not PNGError, so a caller has two types to
    // handle.
    EXPECT_THROW(PNGCodec::decode(fixtures / "missing.png"), FileError);
    // The eight signature bytes alone: a valid start with no header chunk after it.
    EXPECT_THROW(PNGCodec::decodeBytes(std::string_view("\x89PNG\r\n\x1a\n")), PNGError);
    EXPECT_THROW(PNGCodec::decodeBytes(std::string_view("")), PNGError);
}

TEST(PNGCodec, ChecksTheDeclaredSizeBeforeDecoding) {
    // The header claims 70000 × 70000; nothing of that size is ever allocated.
    EXPECT_EQ(PNGCodec::readHeader(fixtures / "huge-header.png"), (PNGHeader{70000, 70000}));
    try {
        PNGCodec::decode(fixtures / "huge-header.png");
        // Reached only if decode returns. An exception of another type passes the handler below
        // and fails the test too.
        FAIL() << "decoded a 70000 × 70000 image";
    } catch (const PNGError& error) {
        EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos) << error.what();
    }
    // The image is 3 × 2. A side limit of 2 refuses its width and a total of 5 refuses its 6
    // pixels, while limits of 3 and 6 are met exactly and pass, so both bounds are inclusive.
    EXPECT_THROW(PNGCodec::decode(fixtures / "rgba8.png", PNGLimits{2, 100}), PNGError);
    EXPECT_THROW(PNGCodec::decode(fixtures / "rgba8.png", PNGLimits{100, 5}), PNGError);
    EXPECT_NO_THROW(PNGCodec::decode(fixtures / "rgba8.png", PNGLimits{3, 6}));
}

TEST(PNGCodec, WritesWhatItReads) {
    RGBAImage image(4, 3);
    image.setPixel(0, 0, RGBAPixel::premultiplied(200, 100, 50, 255));
    image.setPixel(3, 2, RGBAPixel::premultiplied(10, 250, 90, 255));
    // PNG stores straight colour, so partial alpha can lose precision on the way. Black is zero at
    // any alpha and comes back exactly.
    image.setPixel(1, 1, RGBAPixel::premultiplied(0, 0, 0, 21));
    quillabode::testing::TemporaryFolder folder;
    PNGCodec::write(folder / "round.png", image);
    EXPECT_EQ(PNGCodec::decode(folder / "round.png"), image);
    EXPECT_EQ(PNGCodec::decodeBytes(PNGCodec::encode(image)), image);
    EXPECT_THROW(PNGCodec::encode(RGBAImage()), PNGError);
}

TEST(RGBAImage, NearestNeighbourKeepsTheCentreOfEveryBlock) {
    // A 2 × 1 source doubled and tripled, then brought back down.
    RGBAImage source(2, 1);
    source.setPixel(0, 0, RGBAPixel{255, 0, 0, 255});
    source.setPixel(1, 0, RGBAPixel{0, 0, 255, 255});
    const RGBAImage tripled = source.resampledNearest(6, 3);
    // Columns 0 to 2 must repeat source column 0, and 3 to 5 column 1, here in the last of the
    // three rows.
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(tripled.pixel(x, 2), source.pixel(x / 3, 0));
    EXPECT_EQ(tripled.resampledNearest(2, 1), source);

    // A 4-pixel block whose centre differs from its corner: the centre wins.
    RGBAImage block(4, 4);
    // The centre of the single target pixel lies at 0.5 × 4 / 1 = 2, so column 2 and row 2 are
    // sampled.
    block.setPixel(2, 2, RGBAPixel{9, 9, 9, 255});
    EXPECT_EQ(block.resampledNearest(1, 1).pixel(0, 0), (RGBAPixel{9, 9, 9, 255}));
    EXPECT_TRUE(RGBAImage(0, 5).isEmpty());
}

TEST(RGBAImage, PremultipliesAndBack) {
    // 128 × 128 / 255 = 64.25 is stored as 64.
    EXPECT_EQ(RGBAPixel::premultiplied(255, 128, 0, 128), (RGBAPixel{128, 64, 0, 128}));
    EXPECT_EQ(RGBAPixel::premultiplied(255, 255, 255, 0), (RGBAPixel{0, 0, 0, 0}));
    EXPECT_EQ((RGBAPixel{128, 64, 0, 128}).unpremultiplied(), (RGBAPixel{255, 128, 0, 128}));
}
