#include "Foundation/Geometry.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(Geometry, StoredTextForms) {
    EXPECT_EQ(toString(Point{10, 20.5}), "{10, 20.5}");
    EXPECT_EQ(toString(Point{-0.0, 1e-3}), "{0, 0.001}");
    EXPECT_EQ(toString(Rect(1, 2, 300, 400.25)), "{{1, 2}, {300, 400.25}}");
    EXPECT_EQ(toString(Size{0.1, 3}), "{0.1, 3}");
}

TEST(Geometry, ParsesStoredTexts) {
    EXPECT_EQ(pointFromString("{10, 20.5}"), (Point{10, 20.5}));
    EXPECT_EQ(pointFromString(" { -3 ,4e1 } "), (Point{-3, 40}));
    EXPECT_EQ(rectFromString("{{1, 2}, {300, 400.25}}"), Rect(1, 2, 300, 400.25));
    for (const char* bad : {"", "{1}", "{1, 2", "1, 2", "{1, 2} x", "{nan, 2}", "{inf, 2}", "{{1, 2}, {3}}", "{a, b}"})
        EXPECT_FALSE(pointFromString(bad)) << bad;
    EXPECT_FALSE(rectFromString("{1, 2}"));
    for (const Rect r : {Rect(0.1, -7, 1e6, 3.3333333333333335), Rect(-1e-300, 5, 0, 0)})
        EXPECT_EQ(rectFromString(toString(r)), r);
}

TEST(Geometry, RectangleOperations) {
    const Rect a(0, 0, 10, 10);
    EXPECT_TRUE(a.intersects(Rect(9, 9, 5, 5)));
    EXPECT_FALSE(a.intersects(Rect(10, 0, 5, 5))); // touching edges do not overlap
    EXPECT_EQ(a.intersection(Rect(5, -5, 10, 10)), Rect(5, 0, 5, 5));
    EXPECT_TRUE(a.intersection(Rect(20, 20, 1, 1)).isEmpty());
    EXPECT_EQ(a.unionWith(Rect(20, 20, 1, 1)), Rect(0, 0, 21, 21));
    EXPECT_EQ(a.insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_TRUE(a.contains(Point{0, 0}));
    EXPECT_FALSE(a.contains(Point{10, 5}));
}
