#include "Characters/DialoguePainting.hpp"
#include "Intern/CustomerInternFrame.hpp"
#include "Intern/CustomerInternPanel.hpp"
#include "Platform/AlphaMap.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace quillabode;

namespace {

struct Drawn {
    QImage image;
    /// The colour of the pixel whose span starts at (x, y) counted with y up.
    QColor at(int x, int yUp) const { return image.pixelColor(x, image.height() - 1 - yUp); }
};

Drawn draw(bool onLeft, double pointerY, int width = 246, int height = 160) {
    CustomerInternFrame frame;
    frame.resize(width, height);
    frame.setPointer(onLeft, pointerY);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    frame.render(&image, {}, {}, QWidget::DrawChildren);
    return {image};
}

const QColor ink = DialoguePainting::color(DialoguePalette::intern.ink);
const QColor accent = DialoguePainting::color(DialoguePalette::intern.accent);
const QColor paper = DialoguePainting::color(DialoguePalette::intern.paper);
const QColor clear = QColor(0, 0, 0, 0);

} // namespace

TEST(CustomerInternFrame, TheBodyAndPointerSpanTheirSide) {
    const int w = 246;
    struct Probe {
        int x;
        int yUp;
        QColor expected;
    };
    struct Case {
        bool onLeft;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // Body from x 17 to W - 5; pointer from x 5 to 17 around the clamped height 64.
        {true,
         {{17, 80, ink},
          {20, 80, accent},
          {23, 80, paper},
          {w - 6, 80, ink},
          {w - 5, 80, clear},
          {5, 64, ink},
          {4, 64, clear},
          {9, 58, ink},
          {9, 57, clear},
          {11, 64, accent},
          {10, 64, ink}}},
        // Body from x 4 to W - 18; pointer from W - 18 to W - 6.
        {false,
         {{4, 80, ink},
          {3, 80, clear},
          {w - 19, 80, ink},
          {w - 7, 64, ink},
          {w - 6, 64, clear},
          {w - 18 + 5, 64, accent},
          {w - 18 + 6, 64, ink}}},
    };
    for (const auto& c : cases) {
        const Drawn drawn = draw(c.onLeft, 64);
        for (const auto& probe : c.probes)
            EXPECT_EQ(drawn.at(probe.x, probe.yUp).rgba(), probe.expected.rgba())
                << "left " << c.onLeft << " at " << probe.x << "," << probe.yUp;
    }
}

TEST(CustomerInternFrame, ThePointerStaysTwentyFourInsideTheBubble) {
    const std::pair<double, int> cases[] = {{10, 24}, {150, 136}, {-500, 24}, {80, 80}};
    for (const auto& [wanted, centre] : cases) {
        const Drawn drawn = draw(true, wanted);
        // The accent tip covers the four rows around the centre, the 12-wide ink band six.
        EXPECT_EQ(drawn.at(12, centre - 2).rgba(), accent.rgba()) << wanted;
        EXPECT_EQ(drawn.at(12, centre + 1).rgba(), accent.rgba()) << wanted;
        EXPECT_EQ(drawn.at(12, centre + 2).rgba(), ink.rgba()) << wanted;
        EXPECT_EQ(drawn.at(5, centre - 3).rgba(), ink.rgba()) << wanted;
        EXPECT_EQ(drawn.at(5, centre + 3).rgba(), clear.rgba()) << wanted;
    }
}

TEST(CustomerInternFrame, DrawsOnlyPaletteColoursAndTransparency) {
    const Drawn drawn = draw(false, 100, 420, 420);
    std::set<QRgb> seen;
    for (int y = 0; y < drawn.image.height(); ++y)
        for (int x = 0; x < drawn.image.width(); ++x)
            seen.insert(drawn.image.pixel(x, y));
    EXPECT_EQ(seen, (std::set<QRgb>{ink.rgba(), accent.rgba(), paper.rgba(), clear.rgba()}));
}

TEST(CustomerInternFrame, TheBodyRectFollowsThePointerSide) {
    CustomerInternFrame frame;
    frame.resize(246, 160);
    frame.setPointer(true, 64);
    EXPECT_EQ(frame.bodyRect(), QRect(17, 5, 224, 148));
    frame.setPointer(false, 64);
    EXPECT_EQ(frame.bodyRect(), QRect(4, 5, 224, 148));
}

TEST(CustomerInternPanel, TakesClicksOnlyOnTheDrawnBubble) {
    struct Case {
        bool onLeft;
        int x;
        int yUp;
        bool takes;
    };
    const int w = 246;
    const int h = 160;
    // Drawn pixels take clicks; the margin beside the pointer and around the body does not, even where the
    // content (a child that fills the body) would be drawn.
    const Case cases[] = {
        {true, 5, 64, true},     {true, 4, 64, false},     {true, 5, 120, false},    {true, 30, 80, true},
        {true, w - 6, 80, true}, {true, w - 5, 80, false}, {false, w - 7, 64, true}, {false, w - 7, 120, false},
        {false, 3, 80, false},   {false, 4, 80, true},
    };
    for (const auto& c : cases) {
        CustomerInternPanel panel;
        auto* content = new QWidget;
        content->setAutoFillBackground(true);
        panel.host(content);
        panel.bubble().setPointer(c.onLeft, 64);
        panel.setFrame(Rect(0, 0, w, h));
        const auto& region = panel.inputRegion();
        ASSERT_NE(region, nullptr);
        ASSERT_EQ(region->width(), w);
        ASSERT_EQ(region->height(), h);
        EXPECT_EQ(region->opaque(c.x, h - 1 - c.yUp), c.takes) << "left " << c.onLeft << " at " << c.x << "," << c.yUp;
    }
}

TEST(CustomerInternPanel, TheInputRegionFollowsThePointerSide) {
    // Above the pointer, x 5 is margin while the pointer is on the left and body once it is on the right;
    // x W - 6 the other way round.
    const int w = 246;
    const int h = 160;
    CustomerInternPanel panel;
    panel.bubble().setPointer(true, 64);
    panel.setFrame(Rect(0, 0, w, h));
    EXPECT_FALSE(panel.inputRegion()->opaque(5, h - 1 - 100));
    EXPECT_TRUE(panel.inputRegion()->opaque(w - 6, h - 1 - 100));
    panel.bubble().setPointer(false, 64);
    panel.layoutContent();
    EXPECT_TRUE(panel.inputRegion()->opaque(5, h - 1 - 100));
    EXPECT_FALSE(panel.inputRegion()->opaque(w - 6, h - 1 - 100));
}
