/*
 * Rectangle arithmetic, and the conversion of points, sizes and rectangles to text and back.
 * Writing nests the number format into braces; parsing walks the same shape with a small cursor
 * that accepts spaces, tabs and newlines between the parts. A parser either consumes its whole
 * text or returns nullopt.
 */
#include "Foundation/Geometry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace quillabode {

bool Rect::intersects(const Rect& other) const {
    if (isEmpty() || other.isEmpty()) return false;
    // Strict comparisons: rectangles that only touch do not intersect. With x ranges 0 to 10 and
    // 10 to 20, the test 10 < 10 fails.
    return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
}

Rect Rect::intersection(const Rect& other) const {
    // Without this check, disjoint rectangles would give a negative width or height below.
    if (!intersects(other)) return Rect();
    const double x0 = std::max(minX(), other.minX());
    const double y0 = std::max(minY(), other.minY());
    const double x1 = std::min(maxX(), other.maxX());
    const double y1 = std::min(maxY(), other.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& other) const {
    // An empty rectangle adds nothing, so its origin does not stretch the result. When both are
    // empty, the other one is returned as it is.
    if (isEmpty()) return other;
    if (other.isEmpty()) return *this;
    const double x0 = std::min(minX(), other.minX());
    const double y0 = std::min(minY(), other.minY());
    const double x1 = std::max(maxX(), other.maxX());
    const double y1 = std::max(maxY(), other.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string formatNumber(double value) {
    if (value == 0) return "0"; // also folds -0
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back to the same double,
    // regardless of locale; 64 characters are ample for that.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string toString(Point p) { return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}"; }
std::string toString(Size s) { return "{" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}"; }
std::string toString(const Rect& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }

namespace {

// Reads the numbers of a "{a, b}" or "{{a, b}, {c, d}}" text, checking the braces and commas.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n'))
            ++at_;
    }
    // Moves past the character only when it matches; skipped white space stays skipped either way.
    bool expect(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool number(double& out) {
        skipSpace();
        // from_chars takes a minus sign but no plus sign, so a plus is stepped over here.
        if (at_ < text_.size() && text_[at_] == '+') ++at_;
        const char* begin = text_.data() + at_;
        const char* end = text_.data() + text_.size();
        const auto result = std::from_chars(begin, end, out);
        // from_chars also reads "inf" and "nan", which the finite check turns away.
        if (result.ec != std::errc() || !std::isfinite(out)) return false;
        at_ += static_cast<size_t>(result.ptr - begin);
        return true;
    }
    // Stops at the first part that does not fit, so a may already be written when this returns
    // false; the callers then drop the whole value.
    bool pair(double& a, double& b) { return expect('{') && number(a) && expect(',') && number(b) && expect('}'); }
    bool atEnd() {
        skipSpace();
        return at_ == text_.size();
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

} // namespace

std::optional<Point> pointFromString(std::string_view text) {
    Reader reader(text);
    Point p;
    if (!reader.pair(p.x, p.y) || !reader.atEnd()) return std::nullopt;
    return p;
}

std::optional<Size> sizeFromString(std::string_view text) {
    Reader reader(text);
    Size s;
    if (!reader.pair(s.width, s.height) || !reader.atEnd()) return std::nullopt;
    return s;
}

std::optional<Rect> rectFromString(std::string_view text) {
    Reader reader(text);
    Rect r;
    // For "{{1, 2}, {3, 4}}" the outer brace is taken first, then the pair 1 and 2, the comma, the
    // pair 3 and 4, and the closing brace.
    if (!reader.expect('{') || !reader.pair(r.origin.x, r.origin.y) || !reader.expect(',') ||
        !reader.pair(r.size.width, r.size.height) || !reader.expect('}') || !reader.atEnd())
        return std::nullopt;
    return r;
}

} // namespace quillabode
