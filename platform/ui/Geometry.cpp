#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cmath>

namespace tarvel::ui {

bool Rect::isEmpty() const {
    return isNull() || size.width == 0 || size.height == 0;
}

Rect Rect::standardized() const {
    if (isNull())
        return *this;
    return Rect(minX(), minY(), width(), height());
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull())
        return *this;
    const Rect r = standardized();
    const Rect inset(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
    if (inset.size.width < 0 || inset.size.height < 0)
        return null();
    return inset;
}

Rect Rect::insetBy(EdgeInsets insets) const {
    if (isNull())
        return *this;
    const Rect r = standardized();
    const Rect inset(r.origin.x + insets.left, r.origin.y + insets.top, r.size.width - insets.left - insets.right,
                     r.size.height - insets.top - insets.bottom);
    if (inset.size.width < 0 || inset.size.height < 0)
        return null();
    return inset;
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull())
        return *this;
    const Rect r = standardized();
    return Rect(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

Rect Rect::unionWith(const Rect& other) const {
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    const double x0 = std::min(minX(), other.minX());
    const double y0 = std::min(minY(), other.minY());
    return Rect(x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0);
}

Rect Rect::integral() const {
    if (isNull())
        return *this;
    const double x0 = std::floor(minX());
    const double y0 = std::floor(minY());
    return Rect(x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0);
}

bool Rect::contains(Point point) const {
    if (isNull())
        return false;
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

bool Rect::contains(const Rect& other) const {
    if (isNull() || other.isNull())
        return false;
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

double roundToScale(double value, double scale) {
    return std::round(value * scale) / scale;
}

double floorToScale(double value, double scale) {
    return std::floor(value * scale) / scale;
}

} // namespace tarvel::ui
