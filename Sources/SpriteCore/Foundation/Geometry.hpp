#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// Global desktop points: origin at the bottom left of the primary screen, y upwards.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return size.width; }
    double height() const { return size.height; }

    /// No area (a zero or negative width or height).
    bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& other) const;
    /// The overlap; an empty rectangle at the origin when there is none.
    Rect intersection(const Rect& other) const;
    Rect unionWith(const Rect& other) const;
    Rect insetBy(double dx, double dy) const {
        return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
    }
    Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }

    bool operator==(const Rect&) const = default;
};

/// The stored text forms "{x, y}", "{w, h}" and "{{x, y}, {w, h}}".
std::string toString(Point point);
std::string toString(Size size);
std::string toString(const Rect& rect);
/// Parse the forms above; nullopt when the text does not have that shape or a number is not finite.
std::optional<Point> pointFromString(std::string_view text);
std::optional<Size> sizeFromString(std::string_view text);
std::optional<Rect> rectFromString(std::string_view text);

/// A number as the stored texts write it: shortest form that reads back exactly ("12", "0.5").
std::string formatNumber(double value);

} // namespace quillabode
