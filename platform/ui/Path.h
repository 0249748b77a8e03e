#pragma once

#include <optional>
#include <vector>

#include "platform/ui/Geometry.h"

namespace tarvel::ui {

// A drawing path as a list of elements, comparable as a value; curves are cubic. The builders append closed
// subpaths (an arc stays open). Angles are in radians from +x towards +y.
class Path final {
public:
    enum class ElementType { moveTo, lineTo, curveTo, close };
    struct Element {
        ElementType type = ElementType::moveTo;
        Point points[3]; // moveTo, lineTo: [0]; curveTo: control 1, control 2, end; close: none
        bool operator==(const Element& other) const;
    };

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point control1, Point control2, Point end);
    void close();

    void addRect(const Rect& rect);
    void addEllipse(const Rect& rect);
    void addRoundedRect(const Rect& rect, double radiusX, double radiusY);
    // Clockwise means decreasing angle; a line joins the current point to the arc's start, as the platform does.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);

    const std::vector<Element>& elements() const { return m_elements; }
    bool isEmpty() const { return m_elements.empty(); }
    std::optional<Point> currentPoint() const;
    // Every point of the elements, control points included; the null rectangle for an empty path.
    Rect boundingBox() const;

    bool operator==(const Path&) const = default;

private:
    std::vector<Element> m_elements;
    Point m_subpathStart;
};

} // namespace tarvel::ui
