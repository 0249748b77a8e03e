#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvel::ui {

// Points, sizes and rectangles in points (doubles), with the platform's rules: a rectangle's min/mid/max read the
// standardised rectangle, the null rectangle (infinite origin) is what an empty intersection gives, and containment
// is half-open, [min, max). Every view is flipped, so y grows downwards inside a view.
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

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
    static Rect null() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return Rect(inf, inf, 0, 0);
    }

    bool operator==(const Rect&) const = default;

    // Inline: the per-frame passes read them many times for every column, segment and item.
    double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    double midX() const { return origin.x + size.width / 2; }
    double maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
    double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    double midY() const { return origin.y + size.height / 2; }
    double maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
    double width() const { return std::abs(size.width); }   // never negative
    double height() const { return std::abs(size.height); } // never negative

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    bool isEmpty() const; // null, or no width or no height
    Rect standardized() const;
    Rect insetBy(double dx, double dy) const; // null when it would turn inside out
    Rect insetBy(EdgeInsets insets) const;    // flipped: top is min y
    Rect offsetBy(double dx, double dy) const;
    Rect unionWith(const Rect& other) const; // a null side does not count
    // Null when they do not meet. Inline: every segment of both bars takes one on every frame.
    Rect intersection(const Rect& other) const {
        if (isNull() || other.isNull())
            return null();
        const double x0 = std::max(minX(), other.minX());
        const double y0 = std::max(minY(), other.minY());
        const double x1 = std::min(maxX(), other.maxX());
        const double y1 = std::min(maxY(), other.maxY());
        if (x1 < x0 || y1 < y0)
            return null();
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    Rect integral() const;            // the smallest whole-point rectangle around it
    bool contains(Point point) const; // minX <= x < maxX, minY <= y < maxY
    bool contains(const Rect& other) const;
};

// Snaps a coordinate to the pixel grid of a backing scale.
double roundToScale(double value, double scale); // round(v × s) / s
double floorToScale(double value, double scale); // floor(v × s) / s

} // namespace tarvel::ui
