#include "platform/ui/ShapeLayer.h"

#include "platform/ui/MainThread.h"

namespace tarvel::ui {

std::shared_ptr<ShapeLayer> ShapeLayer::create() {
    return std::make_shared<ShapeLayer>();
}

#define TARVEL_SHAPE_SETTER(Name, member, Type)                                                                        \
    void ShapeLayer::Name(Type value) {                                                                                \
        TARVEL_UI_ASSERT_MAIN();                                                                                       \
        member = std::move(value);                                                                                     \
        noteChange();                                                                                                  \
    }

TARVEL_SHAPE_SETTER(setPath, m_path, std::optional<Path>)
TARVEL_SHAPE_SETTER(setFillColor, m_fillColor, std::optional<Color>)
TARVEL_SHAPE_SETTER(setStrokeColor, m_strokeColor, std::optional<Color>)
TARVEL_SHAPE_SETTER(setLineWidth, m_lineWidth, double)
TARVEL_SHAPE_SETTER(setLineCap, m_lineCap, LineCap)
TARVEL_SHAPE_SETTER(setLineJoin, m_lineJoin, LineJoin)
TARVEL_SHAPE_SETTER(setMiterLimit, m_miterLimit, double)
TARVEL_SHAPE_SETTER(setFillRule, m_fillRule, FillRule)

#undef TARVEL_SHAPE_SETTER

} // namespace tarvel::ui
