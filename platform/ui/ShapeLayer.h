#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Path.h"

namespace tarvel::ui {

// A layer that shows a path, filled and stroked; the defaults are the platform's (black fill, no stroke, width 1).
class ShapeLayer : public Layer {
public:
    enum class LineCap { butt, round, square };
    enum class LineJoin { miter, round, bevel };
    enum class FillRule { nonZero, evenOdd };

    static std::shared_ptr<ShapeLayer> create();

    const std::optional<Path>& path() const { return m_path; }
    void setPath(std::optional<Path> path);
    const std::optional<Color>& fillColor() const { return m_fillColor; }
    void setFillColor(std::optional<Color> color);
    const std::optional<Color>& strokeColor() const { return m_strokeColor; }
    void setStrokeColor(std::optional<Color> color);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    LineCap lineCap() const { return m_lineCap; }
    void setLineCap(LineCap cap);
    LineJoin lineJoin() const { return m_lineJoin; }
    void setLineJoin(LineJoin join);
    double miterLimit() const { return m_miterLimit; }
    void setMiterLimit(double limit);
    FillRule fillRule() const { return m_fillRule; }
    void setFillRule(FillRule rule);

private:
    std::optional<Path> m_path;
    std::optional<Color> m_fillColor = Color::black();
    std::optional<Color> m_strokeColor;
    double m_lineWidth = 1;
    LineCap m_lineCap = LineCap::butt;
    LineJoin m_lineJoin = LineJoin::miter;
    double m_miterLimit = 10;
    FillRule m_fillRule = FillRule::nonZero;
};

} // namespace tarvel::ui
