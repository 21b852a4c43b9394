#include "Characters/SeasonOneArtworkPainter.hpp"

#include "Characters/ManifestCharacter.hpp"
#include "Foundation/Paths.hpp"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

using namespace quillabode;
namespace Art = SeasonOneArtwork;

namespace {

QRgb artRgb(const Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue))
        .rgba();
}

/// A pack's resting pose at one image pixel per art pixel, or a clear canvas of the given size while the
/// pack is not among the resources.
struct PackArt {
    QImage pose;
    std::shared_ptr<const ManifestCharacter> pack;
};

PackArt packArt(const std::string& name, QSize canvas) {
    const auto folder = Paths::resources() / "characters" / name;
    if (std::filesystem::exists(folder / "manifest.json")) {
        auto pack = std::make_shared<const ManifestCharacter>(folder);
        const auto& images = pack->images();
        const auto found = images.count("idle") ? images.find("idle") : images.begin();
        const RGBAImage& image = found->second;
        QImage pose(image.data(), image.width(), image.height(), int(image.bytesPerRow()),
                    QImage::Format_RGBA8888_Premultiplied);
        return {pose.convertToFormat(QImage::Format_ARGB32_Premultiplied), pack};
    }
    QImage pose(canvas, QImage::Format_ARGB32_Premultiplied);
    pose.fill(Qt::transparent);
    return {pose, nullptr};
}

/// One drawing at a size: the pose and the details drawn into an image of `backingScale` device pixels per
/// point, with the canvas at `artwork` (points, y down) and `unit` points per art pixel.
struct Render {
    QImage pose;
    QImage image;
    double unit;
    double backingScale;
    QRectF artwork;

    int devicePixelsPerArtPixel() const { return int(std::lround(unit * backingScale)); }
    QPoint deviceOrigin() const { return (artwork.topLeft() * backingScale).toPoint(); }
};

/// The sizes a character is drawn at: the pack's own crisp layouts when it is there, else whole and
/// half units with the 16-point margin.
std::vector<std::pair<double, double>> unitsAndScales() { return {{1, 1}, {3, 1}, {4, 1}, {1.5, 2}, {2, 2}}; }

template <typename Draw> Render render(const PackArt& art, double unit, double backingScale, Draw draw) {
    QRectF artwork(16, 16, art.pose.width() * unit, art.pose.height() * unit);
    QSizeF size(artwork.width() + 32, artwork.height() + 32);
    if (art.pack) {
        // The view's own geometry for a desktop height, as the character is drawn on screen; sizes stay
        // within 140 to 600 points, where the caps would make a size that is not crisp.
        const double reference = art.pack->scaleReferenceHeight();
        const double smallest = std::ceil(140 / reference * backingScale) / backingScale;
        const double largest = std::floor(600 / reference * backingScale) / backingScale;
        const auto layout = art.pack->layout(std::clamp(unit, smallest, largest) * reference, backingScale, false);
        unit = layout.unit;
        size = QSizeF(layout.size.width, layout.size.height);
        artwork = QRectF(layout.artwork.minX(), size.height() - layout.artwork.maxY(), layout.artwork.width(),
                         layout.artwork.height());
    }
    Render result{art.pose, QImage((size * backingScale).toSize(), QImage::Format_ARGB32_Premultiplied), unit,
                  backingScale, artwork};
    result.image.setDevicePixelRatio(backingScale);
    result.image.fill(Qt::transparent);
    QPainter painter(&result.image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(artwork, art.pose);
    draw(painter, artwork, unit);
    painter.end();
    return result;
}

/// Every art pixel is one flat colour, and each one is the pose's own or one of the artwork's colours:
/// nothing drawn between two art pixels, no blended edge.
void expectWholeArtPixels(const Render& render, const std::set<QRgb>& inks) {
    const int block = render.devicePixelsPerArtPixel();
    ASSERT_NEAR(render.unit * render.backingScale, block, 1e-9) << "a crisp size";
    const QPoint origin = render.deviceOrigin();
    int drawn = 0;
    for (int artY = 0; artY < render.pose.height(); ++artY) {
        for (int artX = 0; artX < render.pose.width(); ++artX) {
            const QPoint corner = origin + QPoint(artX, artY) * block;
            const QRgb colour = render.image.pixel(corner);
            for (int dy = 0; dy < block; ++dy) {
                for (int dx = 0; dx < block; ++dx) {
                    ASSERT_EQ(render.image.pixel(corner + QPoint(dx, dy)), colour)
                        << "art pixel " << artX << "," << artY << " is not flat";
                }
            }
            if (colour != render.pose.pixel(artX, artY)) {
                ++drawn;
                ASSERT_TRUE(inks.contains(colour)) << "intermediate colour at art pixel " << artX << "," << artY;
            }
        }
    }
    // Nothing lands outside the canvas.
    for (int x = 0; x < render.image.width(); ++x) {
        ASSERT_EQ(qAlpha(render.image.pixel(x, 0)), 0);
        ASSERT_EQ(qAlpha(render.image.pixel(x, render.image.height() - 1)), 0);
    }
    EXPECT_GT(drawn, 0);
}

QRgb artPixel(const Render& render, std::int64_t x, std::int64_t y) {
    const int block = render.devicePixelsPerArtPixel();
    return render.image.pixel(render.deviceOrigin() + QPoint(int(x), int(y)) * block + QPoint(block / 2, block / 2));
}

/// Saved where $QUILLABODE_ARTIFACTS points, for a person to look at.
void keep(const Render& render, const QString& name) {
    const char* folder = std::getenv("QUILLABODE_ARTIFACTS");
    if (folder == nullptr) return;
    QDir().mkpath(QString(folder) + "/season-one");
    render.image.save(QString(folder) + "/season-one/" + name + ".png");
}

std::vector<TimeZone> zonesAt(std::initializer_list<int> minutes) {
    std::vector<TimeZone> zones;
    for (int offset : minutes)
        zones.push_back(*TimeZone::fixed(offset * 60));
    return zones;
}

const Date midnight = TimeZone::utc().date(2024, 3, 1);
const QSize clockCanvas(108, 172);
const QSize dodiCanvas(108, 140);

} // namespace

TEST(SeasonOneArtworkRender, ClockFacesAtThreeTimes) {
    const PackArt tower = packArt("clock", clockCanvas);
    struct Case {
        QString name;
        std::vector<TimeZone> zones;
    };
    const Case cases[] = {
        {"clock-03h00-09h30-12h00", zonesAt({3 * 60, 9 * 60 + 30, 12 * 60})},
        {"clock-03h00", zonesAt({3 * 60, 3 * 60, 3 * 60})},
        {"clock-09h30", zonesAt({9 * 60 + 30, 9 * 60 + 30, 9 * 60 + 30})},
        {"clock-12h00", zonesAt({12 * 60, 12 * 60, 12 * 60})},
        {"clock-home-only", zonesAt({9 * 60 + 30})},
    };
    for (const auto& c : cases) {
        for (const auto& [unit, scale] : unitsAndScales()) {
            const auto result = render(tower, unit, scale, [&](QPainter& painter, QRectF artwork, double u) {
                SeasonOneArtworkPainter::drawClocks(painter, artwork, u, midnight, c.zones);
            });
            SCOPED_TRACE(c.name.toStdString() + " at unit " + std::to_string(unit) + " ×" + std::to_string(scale));
            expectWholeArtPixels(result, {artRgb(Art::ink)});
            if (unit == 4) keep(result, c.name);
        }
    }

    const auto mixed = render(tower, 4, 1, [&](QPainter& painter, QRectF artwork, double u) {
        SeasonOneArtworkPainter::drawClocks(painter, artwork, u, midnight, cases[0].zones);
    });
    // 03:00 points right and up; 09:30 left (slightly up) and down; 12:00 up.
    EXPECT_EQ(artPixel(mixed, 83, 84), artRgb(Art::ink));
    EXPECT_EQ(artPixel(mixed, 79, 78), artRgb(Art::ink));
    EXPECT_EQ(artPixel(mixed, 75, 109), artRgb(Art::ink));
    EXPECT_EQ(artPixel(mixed, 79, 116), artRgb(Art::ink));
    EXPECT_EQ(artPixel(mixed, 79, 130), artRgb(Art::ink));
}

TEST(SeasonOneArtworkRender, MeterNeedleAtEachReading) {
    const PackArt meter = packArt("dodi", dodiCanvas);
    const std::set<QRgb> inks{artRgb(Art::ink), artRgb(Art::paper), artRgb(Art::amberNeedle), artRgb(Art::redNeedle)};
    struct Case {
        QString name;
        std::optional<double> left;
        PixelClockPoint end;
        Color needle;
    };
    const Case cases[] = {
        {"dodi-needle-000", 0.0, {59, 107}, Art::redNeedle},
        {"dodi-needle-050", 50.0, {67, 93}, Art::ink},
        {"dodi-needle-100", 100.0, {75, 107}, Art::ink},
        {"dodi-needle-nan", NAN, {0, 0}, Art::ink},
    };
    for (const auto& c : cases) {
        for (const auto& [unit, scale] : unitsAndScales()) {
            const auto result = render(meter, unit, scale, [&](QPainter& painter, QRectF artwork, double u) {
                SeasonOneArtworkPainter::drawDodi(painter, artwork, u, c.left, U'C', true, std::nullopt, 7);
            });
            SCOPED_TRACE(c.name.toStdString() + " at unit " + std::to_string(unit) + " ×" + std::to_string(scale));
            expectWholeArtPixels(result, inks);
            if (unit != 4) continue;
            keep(result, c.name);
            EXPECT_EQ(artPixel(result, 67, 102), artRgb(Art::ink)) << "hub";
            if (c.left && std::isfinite(*c.left)) {
                EXPECT_EQ(artPixel(result, c.end.x, c.end.y), artRgb(c.needle));
            } else {
                // No figure: a flat dash and no needle.
                for (int x = 64; x <= 70; ++x)
                    EXPECT_EQ(artPixel(result, x, 102), artRgb(Art::ink));
                EXPECT_NE(artPixel(result, 59, 107), artRgb(Art::ink));
            }
        }
    }

    const auto rolling = render(meter, 4, 1, [](QPainter& painter, QRectF artwork, double u) {
        SeasonOneArtworkPainter::drawDodi(painter, artwork, u, 41, U'C', false, std::string(" 42"), 3);
    });
    expectWholeArtPixels(rolling, inks);
    keep(rolling, "dodi-roll-42-to-41");
}
