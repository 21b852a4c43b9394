#include "Remote/RestingArt.hpp"

#include "Foundation/PNGCodec.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

namespace {

RGBAImage picture(int width, int height, int minX, int minY, int maxX, int maxY, std::uint8_t alpha = 255) {
    RGBAImage image(width, height);
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x)
            image.setPixel(x, y, RGBAPixel::premultiplied(200, 100, 50, alpha));
    return image;
}

} // namespace

TEST(RestingArt, CropsToTheOpaqueBox) {
    // Columns 10 to 19 and rows 5 to 14 from the top of a 100 by 50 picture.
    const RestingArt art(picture(100, 50, 10, 5, 19, 14));
    EXPECT_EQ(art.width(), 10);
    EXPECT_EQ(art.height(), 10);
    const Rect bounds = art.normalizedBounds();
    EXPECT_DOUBLE_EQ(bounds.minX(), 0.1);
    EXPECT_DOUBLE_EQ(bounds.minY(), 0.7);
    EXPECT_DOUBLE_EQ(bounds.width(), 0.1);
    EXPECT_DOUBLE_EQ(bounds.height(), 0.2);
    // Drawn where that crop lies in the character's art, or across the art for a picture without canvas.
    EXPECT_EQ(art.drawingRect(Rect(0, 0, 200, 100), true), Rect(20, 70, 20, 20));
    EXPECT_EQ(art.drawingRect(Rect(0, 0, 200, 100), false), Rect(0, 0, 200, 100));
}

TEST(RestingArt, OpaqueMeansAlphaAboveTwenty) {
    auto image = picture(4, 4, 1, 1, 2, 2, 20); // nothing opaque
    EXPECT_EQ(RestingArt(image).width(), 0);
    EXPECT_EQ(RestingArt(image).normalizedBounds(), Rect(0, 0, 1, 1));
    image.setPixel(3, 0, RGBAPixel::premultiplied(0, 0, 0, 21));
    const RestingArt art(image);
    EXPECT_EQ(art.width(), 1);
    EXPECT_EQ(art.height(), 1);
}

TEST(RestingArt, HitsOnlyOpaquePixels) {
    // A 2 by 2 picture with its top-left pixel clear, drawn at 20 by 20 from (10, 10).
    auto image = picture(2, 2, 0, 0, 1, 1);
    image.setPixel(0, 0, RGBAPixel{});
    const RestingArt art(image);
    const Rect artRect(10, 10, 20, 20);
    struct Case {
        Point point;
        bool hit;
    };
    for (const auto& test : std::vector<Case>{{{15, 25}, false}, // top left, y up
                                              {{25, 25}, true},
                                              {{15, 15}, true},
                                              {{10, 10}, true},  // the corner belongs to the art
                                              {{30, 15}, false}, // the far edge does not
                                              {{9, 15}, false}})
        EXPECT_EQ(art.contains(test.point, artRect), test.hit) << toString(test.point);
    EXPECT_FALSE(RestingArt().contains({15, 15}, artRect));
    EXPECT_FALSE(art.contains({15, 15}, Rect(10, 10, 0, 0)));
}

TEST(RestingArt, AFileThatIsMissingOrBrokenGivesNoPicture) {
    quillabode::testing::TemporaryFolder folder;
    EXPECT_EQ(RestingArt::load(std::nullopt).width(), 0);
    EXPECT_EQ(RestingArt::load(folder / "missing.png").width(), 0);
    quillabode::testing::writeText(folder / "broken.png", "not a picture");
    EXPECT_EQ(RestingArt::load(folder / "broken.png").width(), 0);
    PNGCodec::write(folder / "ok.png", picture(8, 8, 2, 2, 5, 3));
    const auto art = RestingArt::load(folder / "ok.png");
    EXPECT_EQ(art.width(), 4);
    EXPECT_EQ(art.height(), 2);
}
