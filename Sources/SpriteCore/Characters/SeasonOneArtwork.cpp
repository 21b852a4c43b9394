/*
 * Turns a moment in time or a percentage into a flat list of coloured rectangles in whole art
 * pixels. clockFills and dodiFills each gather their fills in a local Canvas, which cuts every
 * fill to the current clip and keeps the order of the calls. Hands, ticks and needle take their
 * end cells from PixelClockGeometry, so they share one rounding rule. Fills may overlap, so a
 * later one is meant to lie over an earlier one. The font and the face table are built once and
 * then only read.
 */
#include "Characters/SeasonOneArtwork.hpp"

#include "Clocks/PixelClockGeometry.hpp"
#include "Dodi/DodiDigitMotion.hpp"
#include "Dodi/DodiGauge.hpp"
#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace quillabode {

// Takes the larger of the near edges and the smaller of the far edges. Rectangles that only touch
// have right == left or bottom == top and count as not meeting, so a negative width or height
// never comes out.
ArtPixelRect ArtPixelRect::intersected(const ArtPixelRect& other) const {
    const auto left = std::max(x, other.x);
    const auto top = std::max(y, other.y);
    const auto right = std::min(x + width, other.x + other.width);
    const auto bottom = std::min(y + height, other.y + other.height);
    if (right <= left || bottom <= top) return ArtPixelRect{left, top, 0, 0};
    return ArtPixelRect{left, top, right - left, bottom - top};
}

namespace SeasonOneArtwork {

namespace {

using Glyph = std::array<std::string_view, 5>;

// Built on the first call and kept for the whole run, so references to its glyphs stay valid. Each
// row must hold at least three characters, because Canvas::glyph indexes columns 0 to 2 without a
// check.
const std::map<char32_t, Glyph>& font() {
    static const std::map<char32_t, Glyph> glyphs{
        {U'0', {"111", "101", "101", "101", "111"}}, {U'1', {"010", "110", "010", "010", "111"}},
        {U'2', {"111", "001", "111", "100", "111"}}, {U'3', {"111", "001", "111", "001", "111"}},
        {U'4', {"101", "101", "111", "001", "001"}}, {U'5', {"111", "100", "111", "001", "111"}},
        {U'6', {"111", "100", "111", "101", "111"}}, {U'7', {"111", "001", "010", "010", "010"}},
        {U'8', {"111", "101", "111", "101", "111"}}, {U'9', {"111", "101", "111", "001", "111"}},
        {U'-', {"000", "000", "111", "000", "000"}}, {U'%', {"101", "001", "010", "100", "101"}},
        {U'E', {"111", "100", "110", "100", "111"}}, {U'C', {"111", "100", "100", "100", "111"}},
        {U'X', {"101", "101", "010", "101", "101"}},
    };
    return glyphs;
}

/// Collects fills, each cut to the current clip.
class Canvas {
public:
    void setClip(std::optional<ArtPixelRect> clip) { clip_ = clip; }
    const std::optional<ArtPixelRect>& clip() const { return clip_; }

    // Clips first and drops what is left empty, so no fill in the list has a zero or negative
    // size.
    void fill(ArtPixelRect rect, Color color) {
        if (clip_) rect = rect.intersected(*clip_);
        if (!rect.isEmpty()) fills_.push_back(ArtFill{rect, color});
    }
    void fill(PixelClockPoint point, Color color) { fill(ArtPixelRect{point.x, point.y, 1, 1}, color); }

    /// A glyph with each lit cell `scale` art pixels square, its top-left at (x0, y0).
    void glyph(char32_t character, std::int64_t x0, std::int64_t y0, std::int64_t scale, Color color) {
        // The qualified name is needed: inside this class, plain glyph would find the member
        // function instead of the font lookup.
        const auto& rows = SeasonOneArtwork::glyph(character);
        for (std::int64_t row = 0; row < 5; ++row) {
            for (std::int64_t column = 0; column < 3; ++column) {
                if (rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] != '1') continue;
                fill(ArtPixelRect{x0 + scale * column, y0 + scale * row, scale, scale}, color);
            }
        }
    }

    // Moves the list out, so this must be the last use of the canvas.
    std::vector<ArtFill> take() { return std::move(fills_); }

private:
    std::optional<ArtPixelRect> clip_;
    std::vector<ArtFill> fills_;
};

/// The cell at `radius` from the centre, `degrees` clockwise from straight up, by the clock hands' rule.
PixelClockPoint onCircle(PixelClockPoint center, double degrees, std::int64_t radius) {
    // The geometry wants a fraction of a full turn, hence the division. 90 degrees at radius 6
    // from (79, 84) gives (85, 84).
    return PixelClockGeometry::endpoint(degrees / 360, radius, center);
}

} // namespace

const std::array<ClockFace, 3>& clockFaces() {
    static const std::array<ClockFace, 3> faces{ClockFace{{79, 84}, 7}, ClockFace{{79, 110}, 7},
                                                ClockFace{{79, 136}, 7}};
    return faces;
}

const Glyph& glyph(char32_t character) {
    const auto& glyphs = font();
    const auto found = glyphs.find(character);
    // The fallback relies on "-" being in the font; without that entry, at() would throw for every
    // unknown character.
    return found != glyphs.end() ? found->second : glyphs.at(U'-');
}

std::vector<ArtFill> clockFills(Date date, const std::vector<TimeZone>& timeZones) {
    Canvas canvas;
    const auto& faces = clockFaces();
    const std::size_t count = std::min(faces.size(), timeZones.size());
    for (std::size_t index = 0; index < count; ++index) {
        const auto center = faces[index].center;
        // The ticks sit on the minute hand's tip circle.
        for (int tick = 0; tick < 12; ++tick)
            canvas.fill(onCircle(center, tick * 30.0, 6), ink);
        const auto hands =
            PixelClockGeometry::hands(date, timeZones[index], center, ClockFace::hourLength, ClockFace::minuteLength);
        // The line includes both of its ends, so the hour and minute hands each fill the centre
        // cell.
        for (const auto& point : PixelClockGeometry::line(center, hands.hour))
            canvas.fill(point, ink);
        for (const auto& point : PixelClockGeometry::line(center, hands.minute))
            canvas.fill(point, ink);
    }
    return canvas.take();
}

// Spreads 0 to 100 over a 240 degree sweep. 25 gives 0.25 * 240 - 120 = -60 degrees, which at
// radius 9 is 8 cells left and 4.5, rounded to 5, up: (59, 97).
PixelClockPoint dodiNeedle(double leftPercent) {
    double degrees;
    // Tested before the comparison with 100, so positive infinity lands at the empty end and not
    // at the full one.
    if (!std::isfinite(leftPercent)) {
        degrees = -120;
    } else if (leftPercent >= 100) {
        degrees = 120;
    } else {
        degrees = std::max(leftPercent, 0.0) / 100 * 240 - 120;
    }
    return onCircle(dodiGaugeCenter, degrees, 9);
}

std::vector<ArtFill> dodiFills(std::optional<double> leftPercent, char32_t provider, bool /*estimated*/,
                               const std::optional<std::string>& previousDigits, int rollRows) {
    Canvas canvas;
    const std::u32string current = UnicodeText::toUTF32(DodiDigitMotion::glyphs(leftPercent));
    // Without earlier digits the current ones stand in, so no slot differs and nothing rolls.
    const std::u32string previous = previousDigits ? UnicodeText::toUTF32(*previousDigits) : current;
    const int rows = std::clamp(rollRows, 0, DodiDigitMotion::rollRowCount);
    // Turns roll steps into art pixels over the 10-pixel cell height. If rollRowCount is 7, step 3
    // gives 30 / 7 = 4.29, so 4. The clamp above keeps the offset between 0 and 10.
    const std::int64_t offset = std::llround(rows * 10.0 / DodiDigitMotion::rollRowCount);

    canvas.setClip(dodiDisplay);
    for (std::size_t slot = 0; slot < 3 && slot < current.size(); ++slot) {
        // A 3 by 5 glyph at scale 2 fills this 6 by 10 cell exactly. The slots start at 52, 62 and
        // 72, with 4 pixels between them.
        const ArtPixelRect cell{52 + 10 * static_cast<std::int64_t>(slot), 66, 6, 10};
        // Clipping to the slot's own cell hides the parts of the two sliding digits that stick out
        // above and below it.
        canvas.setClip(dodiDisplay.intersected(cell));
        // The size check comes first because it guards previous[slot]. Slots whose digit has not
        // changed stay still while the others roll.
        const bool rolling =
            previous.size() == 3 && previous[slot] != current[slot] && rollRows < DodiDigitMotion::rollRowCount;
        // At offset 4 the old digit starts at 62 and the new one at 72, so the cell, rows 66 to
        // 75, shows the old one's lower 6 rows and the new one's upper 4.
        if (rolling) {
            // The old digit slides up out of the cell while the new one slides in below it.
            if (previous[slot] != U' ') canvas.glyph(previous[slot], cell.x, 66 - offset, 2, paper);
            if (current[slot] != U' ') canvas.glyph(current[slot], cell.x, 76 - offset, 2, paper);
        } else if (current[slot] != U' ') {
            canvas.glyph(current[slot], cell.x, 66, 2, paper);
        }
    }
    // Widens the clip again, since the last digit cell would cut off the marks at x 82.
    canvas.setClip(dodiDisplay);
    if (provider != U' ') canvas.glyph(provider, 82, 65, 1, paper);
    canvas.glyph(U'%', 82, 73, 1, paper);
    // The gauge lies below the display, so a clip left in place would drop all of its fills.
    canvas.setClip(std::nullopt);

    for (const double degrees : {-120.0, -80.0, -40.0, 0.0, 40.0, 80.0, 120.0}) {
        canvas.fill(onCircle(dodiGaugeCenter, degrees, 10), ink);
    }
    const DodiGauge gauge(leftPercent);
    // No fraction means no reading: a dash 7 pixels wide, centred on the hub, replaces the needle,
    // so it can't be taken for 0 %.
    if (!gauge.tankFraction) {
        canvas.fill(ArtPixelRect{64, 102, 7, 1}, ink);
    } else {
        const Color needle = gauge.light == DodiGaugeLight::amber ? amberNeedle
                             : gauge.light == DodiGaugeLight::red ? redNeedle
                                                                  : ink;
        // tankFraction is a fraction while dodiNeedle takes a percentage, hence the factor of 100.
        for (const auto& point : PixelClockGeometry::line(dodiGaugeCenter, dodiNeedle(*gauge.tankFraction * 100))) {
            canvas.fill(point, needle);
        }
    }
    // Comes after the needle because the needle's line starts in this very cell and may be amber
    // or red.
    canvas.fill(dodiGaugeCenter, ink);
    return canvas.take();
}

} // namespace SeasonOneArtwork

} // namespace quillabode
