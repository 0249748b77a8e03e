#include "platform/ui/GraphicsContext.h"

#include <algorithm>

#include <cairo.h>

#include "platform/support/Check.h"
#include "platform/ui/MainThread.h"

namespace tarvel::ui {
namespace {

std::vector<GraphicsContext*>& stack() {
    static auto* contexts = new std::vector<GraphicsContext*>(); // main; never destroyed
    return *contexts;
}

cairo_fill_rule_t cairoRule(GraphicsContext::FillRule rule) {
    return rule == GraphicsContext::FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

} // namespace

GraphicsContext::GraphicsContext(cairo_t* cairo) : m_cairo(cairo_reference(cairo)) {
}

GraphicsContext::~GraphicsContext() {
    cairo_destroy(m_cairo);
}

GraphicsContext* GraphicsContext::current() {
    TARVEL_UI_ASSERT_MAIN();
    return stack().empty() ? nullptr : stack().back();
}

void GraphicsContext::push(GraphicsContext& context) {
    TARVEL_UI_ASSERT_MAIN();
    stack().push_back(&context);
}

void GraphicsContext::pop() {
    TARVEL_UI_ASSERT_MAIN();
    TARVEL_CHECK(!stack().empty());
    stack().pop_back();
}

void GraphicsContext::save() {
    cairo_save(m_cairo);
    m_saved.push_back(m_state);
    m_state.transparencyLayer = false;
}

void GraphicsContext::restore() {
    restoreState(false);
}

void GraphicsContext::restoreState(bool expectLayer) {
    TARVEL_CHECK(!m_saved.empty());
    TARVEL_CHECK(m_saved.back().transparencyLayer == expectLayer);
    cairo_restore(m_cairo);
    m_state = m_saved.back();
    m_state.transparencyLayer = false;
    m_saved.pop_back();
}

void GraphicsContext::translate(double x, double y) {
    cairo_translate(m_cairo, x, y);
}

void GraphicsContext::scale(double sx, double sy) {
    cairo_scale(m_cairo, sx, sy);
}

void GraphicsContext::concat(const AffineTransform& t) {
    // Cairo's matrix maps x' = xx·x + xy·y + x0, y' = yx·x + yy·y + y0.
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(m_cairo, &matrix);
}

AffineTransform GraphicsContext::transform() const {
    cairo_matrix_t m;
    cairo_get_matrix(m_cairo, &m);
    return AffineTransform{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void GraphicsContext::setAlpha(double alpha) {
    m_state.alpha = std::clamp(alpha, 0.0, 1.0);
}

void GraphicsContext::setLineWidth(double width) {
    cairo_set_line_width(m_cairo, width);
}

void GraphicsContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(m_cairo, cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                                : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
}

void GraphicsContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(m_cairo, join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                                 : join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
}

void GraphicsContext::setMiterLimit(double limit) {
    cairo_set_miter_limit(m_cairo, limit);
}

void GraphicsContext::setBlendMode(BlendMode mode) {
    cairo_set_operator(m_cairo, mode == BlendMode::clear ? CAIRO_OPERATOR_CLEAR : CAIRO_OPERATOR_OVER);
}

void GraphicsContext::setPath(const Path& path) {
    cairo_new_path(m_cairo);
    for (const auto& e : path.elements()) {
        switch (e.type) {
        case Path::ElementType::moveTo:
            cairo_move_to(m_cairo, e.points[0].x, e.points[0].y);
            break;
        case Path::ElementType::lineTo:
            cairo_line_to(m_cairo, e.points[0].x, e.points[0].y);
            break;
        case Path::ElementType::curveTo:
            cairo_curve_to(m_cairo, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
            break;
        case Path::ElementType::close:
            cairo_close_path(m_cairo);
            break;
        }
    }
}

void GraphicsContext::setSource(const Color& color) {
    const auto c = color.rgba();
    cairo_set_source_rgba(m_cairo, c.red, c.green, c.blue, c.alpha * m_state.alpha);
    m_drawn = true;
}

void GraphicsContext::fillPath(const Path& path, FillRule rule) {
    setPath(path);
    cairo_set_fill_rule(m_cairo, cairoRule(rule));
    setSource(m_state.fill);
    cairo_fill(m_cairo);
}

void GraphicsContext::strokePath(const Path& path) {
    setPath(path);
    setSource(m_state.stroke);
    cairo_stroke(m_cairo);
}

void GraphicsContext::fillRect(const Rect& rect) {
    const Rect r = rect.standardized();
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, r.origin.x, r.origin.y, r.size.width, r.size.height);
    setSource(m_state.fill);
    cairo_fill(m_cairo);
}

void GraphicsContext::strokeRect(const Rect& rect) {
    const Rect r = rect.standardized();
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, r.origin.x, r.origin.y, r.size.width, r.size.height);
    setSource(m_state.stroke);
    cairo_stroke(m_cairo);
}

void GraphicsContext::clipToRect(const Rect& rect) {
    const Rect r = rect.standardized();
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(m_cairo);
}

void GraphicsContext::clipToPath(const Path& path, FillRule rule) {
    setPath(path);
    cairo_set_fill_rule(m_cairo, cairoRule(rule));
    cairo_clip(m_cairo);
}

Rect GraphicsContext::clipBoundingBox() const {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(m_cairo, &x1, &y1, &x2, &y2);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

void GraphicsContext::beginTransparencyLayer() {
    cairo_save(m_cairo);
    m_saved.push_back(m_state);
    m_saved.back().transparencyLayer = true;
    m_state.alpha = 1;
    cairo_push_group(m_cairo);
}

void GraphicsContext::endTransparencyLayer() {
    TARVEL_CHECK(!m_saved.empty() && m_saved.back().transparencyLayer);
    cairo_pop_group_to_source(m_cairo);
    cairo_paint_with_alpha(m_cairo, m_saved.back().alpha);
    restoreState(true);
}

} // namespace tarvel::ui
