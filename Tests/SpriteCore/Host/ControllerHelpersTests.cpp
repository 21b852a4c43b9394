#include "Host/ApplicationDisplayName.hpp"
#include "Host/VisibleFrame.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(ApplicationDisplayName, Fallbacks) {
    struct Case {
        const char* info;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"CFBundleDisplayName":"Quill","CFBundleName":"Other"})", "Quill"},
        {R"({"CFBundleDisplayName":"  Quill \n","CFBundleName":"Other"})", "Quill"},
        {R"({"CFBundleDisplayName":"   ","CFBundleName":"Bundle"})", "Bundle"},
        {R"({"CFBundleDisplayName":"   ","CFBundleName":" \t "})", "Quillabode"},
        {R"({"CFBundleDisplayName":7,"CFBundleName":"Bundle"})", "Bundle"},
        {R"({})", "Quillabode"},
        {R"(null)", "Quillabode"},
        {R"(["CFBundleName"])", "Quillabode"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ApplicationDisplayName::resolve(Json::parse(item.info)), item.expected) << item.info;
}

TEST(VisibleFrame, PicksTheScreenUnderThePointAboveTheBottomMiddle) {
    const Rect left(0, 0, 1000, 800), right(1000, 0, 1000, 800);
    // Mostly on the left screen, but the probe point (1010, 108) is on the right one.
    EXPECT_EQ(visibleFrame(Rect(700, 100, 620, 300), {left, right}, std::nullopt), right);
    // The probe 8 points above the bottom edge decides, not the centre.
    const Rect lower(0, 0, 1000, 500), upper(0, 500, 1000, 500);
    EXPECT_EQ(visibleFrame(Rect(100, 495, 200, 400), {upper, lower}, std::nullopt), upper);
    EXPECT_EQ(visibleFrame(Rect(100, 491, 200, 400), {upper, lower}, std::nullopt), lower);
}

TEST(VisibleFrame, OffEveryScreenGoesToTheLargestOverlap) {
    const Rect a(0, 100, 1000, 800), b(1000, 100, 1000, 800);
    // The probe is below both screens; the frame overlaps b more.
    EXPECT_EQ(visibleFrame(Rect(900, 0, 300, 200), {a, b}, std::nullopt), b);
    // An equal overlap goes to the earlier screen.
    EXPECT_EQ(visibleFrame(Rect(900, 0, 200, 200), {a, b}, std::nullopt), a);
    EXPECT_EQ(visibleFrame(Rect(900, 0, 200, 200), {b, a}, std::nullopt), b);
    // No overlap at all: every area counts 0 and the first screen wins.
    EXPECT_EQ(visibleFrame(Rect(5000, 5000, 10, 10), {a, b}, std::nullopt), a);
}

TEST(VisibleFrame, WithoutScreens) {
    const Rect frame(10, 20, 30, 40);
    EXPECT_EQ(visibleFrame(frame, {}, Rect(0, 0, 800, 600)), Rect(0, 0, 800, 600));
    EXPECT_EQ(visibleFrame(frame, {}, std::nullopt), frame);
}
