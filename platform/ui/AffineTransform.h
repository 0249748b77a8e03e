#pragma once

#include <optional>

#include "platform/ui/Geometry.h"

namespace tarvel::ui {

// The 2-D transform drawing uses: x' = a·x + c·y + tx, y' = b·x + d·y + ty. As with the 3-D transform, concat(other)
// applies this one first.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool operator==(const AffineTransform&) const = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double tx, double ty);
    static AffineTransform makeScale(double sx, double sy);
    static AffineTransform makeRotation(double angle);

    // Each applies the new step first, then this transform.
    AffineTransform translated(double tx, double ty) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double angle) const;
    AffineTransform concat(const AffineTransform& other) const;
    std::optional<AffineTransform> inverse() const; // absent when singular
    bool isIdentity() const { return *this == identity(); }

    Point apply(Point p) const;
    Size apply(Size s) const;        // without the translation
    Rect apply(const Rect& r) const; // the bounding box of the transformed corners
};

} // namespace tarvel::ui
