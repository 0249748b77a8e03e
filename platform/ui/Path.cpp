#include "platform/ui/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvel::ui {
namespace {

// The control-point distance that makes a cubic follow a quarter circle most closely.
constexpr double kKappa = 0.5522847498307936;

int pointCount(Path::ElementType type) {
    switch (type) {
    case Path::ElementType::moveTo:
    case Path::ElementType::lineTo:
        return 1;
    case Path::ElementType::curveTo:
        return 3;
    case Path::ElementType::close:
        return 0;
    }
    return 0;
}

} // namespace

bool Path::Element::operator==(const Element& other) const {
    if (type != other.type)
        return false;
    for (int i = 0; i < pointCount(type); ++i)
        if (points[i] != other.points[i])
            return false;
    return true;
}

void Path::moveTo(Point p) {
    m_elements.push_back({ElementType::moveTo, {p}});
    m_subpathStart = p;
}

void Path::lineTo(Point p) {
    m_elements.push_back({ElementType::lineTo, {p}});
}

void Path::curveTo(Point control1, Point control2, Point end) {
    m_elements.push_back({ElementType::curveTo, {control1, control2, end}});
}

void Path::close() {
    m_elements.push_back({ElementType::close, {}});
}

std::optional<Point> Path::currentPoint() const {
    if (m_elements.empty())
        return std::nullopt;
    const auto& last = m_elements.back();
    switch (last.type) {
    case ElementType::moveTo:
    case ElementType::lineTo:
        return last.points[0];
    case ElementType::curveTo:
        return last.points[2];
    case ElementType::close:
        return m_subpathStart;
    }
    return std::nullopt;
}

void Path::addRect(const Rect& rect) {
    const Rect r = rect.standardized();
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

void Path::addEllipse(const Rect& rect) {
    const Rect r = rect.standardized();
    const double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    const double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    close();
}

void Path::addRoundedRect(const Rect& rect, double radiusX, double radiusY) {
    const Rect r = rect.standardized();
    const double rx = std::clamp(radiusX, 0.0, r.width() / 2);
    const double ry = std::clamp(radiusY, 0.0, r.height() / 2);
    if (rx == 0 || ry == 0) {
        addRect(r);
        return;
    }
    const double kx = rx * (1 - kKappa), ky = ry * (1 - kKappa);
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    moveTo({x0 + rx, y0});
    lineTo({x1 - rx, y0});
    curveTo({x1 - kx, y0}, {x1, y0 + ky}, {x1, y0 + ry});
    lineTo({x1, y1 - ry});
    curveTo({x1, y1 - ky}, {x1 - kx, y1}, {x1 - rx, y1});
    lineTo({x0 + rx, y1});
    curveTo({x0 + kx, y1}, {x0, y1 - ky}, {x0, y1 - ry});
    lineTo({x0, y0 + ry});
    curveTo({x0, y0 + ky}, {x0 + kx, y0}, {x0 + rx, y0});
    close();
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    constexpr double kTwoPi = 2 * std::numbers::pi;
    double sweep = endAngle - startAngle;
    // The platform's rule: the arc runs in its direction from start to end, at most one full turn.
    if (clockwise) {
        if (sweep > 0)
            sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
        sweep = std::max(sweep, -kTwoPi);
    } else {
        if (sweep < 0)
            sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
        sweep = std::min(sweep, kTwoPi);
    }
    const Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    if (m_elements.empty() || m_elements.back().type == ElementType::close)
        moveTo(start);
    else
        lineTo(start);
    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4) * radius;
    double angle = startAngle;
    for (int i = 0; i < segments; ++i) {
        const double next = angle + step;
        const double c0 = std::cos(angle), s0 = std::sin(angle), c1 = std::cos(next), s1 = std::sin(next);
        curveTo({center.x + radius * c0 - k * s0, center.y + radius * s0 + k * c0},
                {center.x + radius * c1 + k * s1, center.y + radius * s1 - k * c1},
                {center.x + radius * c1, center.y + radius * s1});
        angle = next;
    }
}

Rect Path::boundingBox() const {
    Rect box = Rect::null();
    for (const auto& element : m_elements)
        for (int i = 0; i < pointCount(element.type); ++i)
            box = box.unionWith(Rect(element.points[i], Size{}));
    return box;
}

} // namespace tarvel::ui
