#pragma once

#include <optional>

#include "platform/ui/Geometry.h"

namespace tarvel::ui {

struct AffineTransform;

// A 4 × 4 layer transform as the platform has it: points are row vectors multiplied from the left (p' = p · M), so the
// translation sits in m41..m43 and concat(a, b) applies a first, then b. Equality compares all sixteen entries.
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    bool operator==(const Transform3D&) const = default;

    static Transform3D identity() { return {}; }
    static Transform3D makeTranslation(double tx, double ty, double tz);
    static Transform3D makeScale(double sx, double sy, double sz);
    // Rotation by an angle in radians about the axis (x, y, z); a zero axis gives the identity. About z, a positive
    // angle turns +x towards +y.
    static Transform3D makeRotation(double angle, double x, double y, double z);
    static Transform3D makeAffine(const AffineTransform& transform);

    // Each applies the new step first, then this transform: t.translated(...) is concat(translation, t).
    Transform3D translated(double tx, double ty, double tz) const;
    Transform3D scaled(double sx, double sy, double sz) const;
    Transform3D rotated(double angle, double x, double y, double z) const;
    // this first, then other.
    Transform3D concat(const Transform3D& other) const;
    // Absent when the matrix is singular (a scale of 0, as a collapsing bar or a cube face uses).
    std::optional<Transform3D> inverse() const;
    // The platform's invert: a singular matrix comes back unchanged.
    Transform3D inverted() const;

    bool isIdentity() const;
    bool isAffine() const;
    AffineTransform affine() const; // m11, m12, m21, m22, m41, m42

    // The point (x, y, 0) through the matrix with the perspective divide; absent when it maps to infinity (w = 0).
    std::optional<Point> apply(Point point) const;
};

inline Transform3D concat(const Transform3D& a, const Transform3D& b) {
    return a.concat(b);
}

} // namespace tarvel::ui
