#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <cairo.h>

#include "platform/support/Check.h"
#include "platform/ui/Image.h"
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

cairo_operator_t cairoOperator(GraphicsContext::BlendMode mode) {
    using Mode = GraphicsContext::BlendMode;
    switch (mode) {
    case Mode::normal:
        return CAIRO_OPERATOR_OVER;
    case Mode::clear:
        return CAIRO_OPERATOR_CLEAR;
    case Mode::copy:
        return CAIRO_OPERATOR_SOURCE;
    case Mode::sourceIn:
        return CAIRO_OPERATOR_IN;
    case Mode::sourceOut:
        return CAIRO_OPERATOR_OUT;
    case Mode::sourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case Mode::destinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case Mode::destinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case Mode::destinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case Mode::multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case Mode::screen:
        return CAIRO_OPERATOR_SCREEN;
    case Mode::darken:
        return CAIRO_OPERATOR_DARKEN;
    case Mode::lighten:
        return CAIRO_OPERATOR_LIGHTEN;
    }
    return CAIRO_OPERATOR_OVER;
}

// Cairo lets these act on the whole clip, clearing what lies outside the shape; the platform only where it draws.
bool actsOutsideTheShape(GraphicsContext::BlendMode mode) {
    using Mode = GraphicsContext::BlendMode;
    return mode == Mode::sourceIn || mode == Mode::sourceOut || mode == Mode::destinationIn;
}

// Three box blurs in each direction, close to a Gaussian of the given deviation, over an A8 buffer in place.
void blurAlpha(unsigned char* data, int width, int height, int stride, double sigma) {
    const int box = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
    if (box < 2)
        return;
    const int radius = box / 2;
    const int span = 2 * radius + 1;
    std::vector<unsigned char> line(static_cast<std::size_t>(std::max(width, height)));
    const auto blurLine = [&](unsigned char* first, int count, std::ptrdiff_t step) {
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < count; ++i)
                line[static_cast<std::size_t>(i)] = first[i * step];
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += i >= 0 && i < count ? line[static_cast<std::size_t>(i)] : 0;
            for (int i = 0; i < count; ++i) {
                first[i * step] = static_cast<unsigned char>(sum / span);
                const int out = i - radius, in = i + radius + 1;
                sum += (in < count ? line[static_cast<std::size_t>(in)] : 0) -
                       (out >= 0 ? line[static_cast<std::size_t>(out)] : 0);
            }
        }
    };
    for (int y = 0; y < height; ++y)
        blurLine(data + static_cast<std::ptrdiff_t>(y) * stride, width, 1);
    for (int x = 0; x < width; ++x)
        blurLine(data + x, height, stride);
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
    m_state.blendMode = mode;
    cairo_set_operator(m_cairo, cairoOperator(mode));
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

void GraphicsContext::fillCurrentPath() {
    m_drawn = true;
    if (!actsOutsideTheShape(m_state.blendMode)) {
        cairo_fill(m_cairo);
        return;
    }
    cairo_save(m_cairo);
    cairo_clip_preserve(m_cairo);
    cairo_fill(m_cairo);
    cairo_restore(m_cairo);
}

void GraphicsContext::fillPath(const Path& path, FillRule rule) {
    setPath(path);
    cairo_set_fill_rule(m_cairo, cairoRule(rule));
    setSource(m_state.fill);
    fillCurrentPath();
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
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    setSource(m_state.fill);
    fillCurrentPath();
}

void GraphicsContext::strokeRect(const Rect& rect) {
    const Rect r = rect.standardized();
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, r.origin.x, r.origin.y, r.size.width, r.size.height);
    setSource(m_state.stroke);
    cairo_stroke(m_cairo);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect) {
    const Rect r = rect.standardized();
    if (image.isEmpty() || !(r.size.width > 0) || !(r.size.height > 0))
        return;
    cairo_save(m_cairo);
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(m_cairo);
    cairo_translate(m_cairo, r.origin.x, r.origin.y);
    cairo_scale(m_cairo, r.size.width / image.pixelWidth(), r.size.height / image.pixelHeight());
    cairo_set_source_surface(m_cairo, image.surface(), 0, 0);
    // Edge pixels repeat outwards, so a stretched image does not fade into transparency at its border.
    cairo_pattern_set_extend(cairo_get_source(m_cairo), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(m_cairo, m_state.alpha);
    cairo_restore(m_cairo);
    m_drawn = true;
}

void GraphicsContext::fillPathWithLinearGradient(const Path& path, const std::vector<GradientStop>& stops, double angle,
                                                 FillRule rule) {
    const Rect box = path.boundingBox();
    if (stops.empty() || box.isNull())
        return;
    const double radians = angle * M_PI / 180;
    const double dx = std::cos(radians), dy = std::sin(radians);
    const double half = (std::abs(box.size.width * dx) + std::abs(box.size.height * dy)) / 2;
    const double cx = box.origin.x + box.size.width / 2, cy = box.origin.y + box.size.height / 2;
    cairo_pattern_t* gradient =
        cairo_pattern_create_linear(cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half);
    for (const auto& stop : stops) {
        const auto c = stop.color.rgba();
        cairo_pattern_add_color_stop_rgba(gradient, stop.location, c.red, c.green, c.blue, c.alpha * m_state.alpha);
    }
    setPath(path);
    cairo_set_fill_rule(m_cairo, cairoRule(rule));
    cairo_set_source(m_cairo, gradient);
    cairo_pattern_destroy(gradient);
    fillCurrentPath();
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

Rect GraphicsContext::convertToDeviceSpace(const Rect& rect) const {
    const Rect r = rect.standardized();
    double xs[4] = {r.origin.x, r.origin.x + r.size.width, r.origin.x, r.origin.x + r.size.width};
    double ys[4] = {r.origin.y, r.origin.y, r.origin.y + r.size.height, r.origin.y + r.size.height};
    for (int i = 0; i < 4; ++i)
        cairo_user_to_device(m_cairo, &xs[i], &ys[i]);
    const auto [minX, maxX] = std::minmax_element(xs, xs + 4);
    const auto [minY, maxY] = std::minmax_element(ys, ys + 4);
    return Rect(*minX, *minY, *maxX - *minX, *maxY - *minY);
}

void GraphicsContext::beginTransparencyLayer() {
    cairo_save(m_cairo);
    m_saved.push_back(m_state);
    m_saved.back().transparencyLayer = true;
    // The layer is composited with the alpha, blend mode and shadow of the begin; inside, drawing starts plain.
    m_state.alpha = 1;
    m_state.shadow.reset();
    cairo_push_group(m_cairo);
    setBlendMode(BlendMode::normal);
}

void GraphicsContext::endTransparencyLayer() {
    TARVEL_CHECK(!m_saved.empty() && m_saved.back().transparencyLayer);
    cairo_pattern_t* layer = cairo_pop_group(m_cairo);
    const State& outer = m_saved.back();
    if (outer.shadow)
        castShadow(*outer.shadow, layer, outer.alpha);
    cairo_set_source(m_cairo, layer);
    cairo_paint_with_alpha(m_cairo, outer.alpha);
    cairo_pattern_destroy(layer);
    restoreState(true);
}

void GraphicsContext::castShadow(const Shadow& shadow, cairo_pattern_t* layer, double alpha) {
    cairo_surface_t* group = nullptr;
    if (cairo_pattern_get_surface(layer, &group) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_surface_t* pixels = cairo_surface_map_to_image(group, nullptr);
    if (cairo_image_surface_get_format(pixels) != CAIRO_FORMAT_ARGB32) {
        cairo_surface_unmap_image(group, pixels);
        return;
    }
    cairo_matrix_t m;
    cairo_get_matrix(m_cairo, &m);
    const double scale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
    const double sigma = shadow.blur / 2 * scale;
    const int margin = static_cast<int>(std::ceil(3 * sigma));
    const int width = cairo_image_surface_get_width(pixels), height = cairo_image_surface_get_height(pixels);
    // The layer's coverage alone, widened by the blur's reach, blurred, then painted in the shadow's colour.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width + 2 * margin, height + 2 * margin);
    if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(pixels);
        cairo_surface_flush(mask);
        const unsigned char* in = cairo_image_surface_get_data(pixels);
        unsigned char* out = cairo_image_surface_get_data(mask);
        const int inStride = cairo_image_surface_get_stride(pixels), outStride = cairo_image_surface_get_stride(mask);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(in + static_cast<std::ptrdiff_t>(y) * inStride);
            unsigned char* target = out + static_cast<std::ptrdiff_t>(y + margin) * outStride + margin;
            for (int x = 0; x < width; ++x)
                target[x] = static_cast<unsigned char>(row[x] >> 24);
        }
        blurAlpha(out, width + 2 * margin, height + 2 * margin, outStride, sigma);
        cairo_surface_mark_dirty(mask);
        double ox = 0, oy = 0;
        cairo_surface_get_device_offset(group, &ox, &oy);
        const auto c = shadow.color.rgba();
        cairo_save(m_cairo);
        cairo_identity_matrix(m_cairo);
        cairo_set_source_rgba(m_cairo, c.red, c.green, c.blue, c.alpha * alpha);
        cairo_mask_surface(m_cairo, mask, -ox - margin + shadow.offset.width * scale,
                           -oy - margin + shadow.offset.height * scale);
        cairo_restore(m_cairo);
    }
    cairo_surface_destroy(mask);
    cairo_surface_unmap_image(group, pixels);
}

} // namespace tarvel::ui
