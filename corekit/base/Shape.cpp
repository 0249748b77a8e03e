#include "corekit/base/Shape.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_map>

#include "corekit/base/BackingScale.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/Roles.h"
#include "platform/support/Check.h"
#include "platform/ui/View.h"

namespace tarvel::corekit {
namespace {

using ui::Path;
using ui::Point;
using ui::Rect;
using FillMode = Shape::FillMode;
using FillRule = Shape::FillRule;

constexpr double kPi = std::numbers::pi;

std::unordered_map<std::string, Shape>& cache() {
    static auto* shapes = new std::unordered_map<std::string, Shape>(); // main; never destroyed
    return *shapes;
}

void appendNumber(std::string& out, double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    out += text;
    if (text.find_first_of(".en") == std::string_view::npos)
        out += ".0";
}

template <typename Build> Shape cached(std::string key, Build build) {
    auto& shapes = cache();
    if (const auto found = shapes.find(key); found != shapes.end())
        return found->second;
    Shape shape = build();
    shapes.emplace(std::move(key), shape);
    return shape;
}

std::string key(std::string_view prefix, double size) {
    std::string text(prefix);
    appendNumber(text, size);
    return text;
}

Shape make(Path path, FillRule rule, double size, FillMode mode, std::optional<double> stroke) {
    return Shape(std::make_shared<const Path>(std::move(path)), rule, size, mode, stroke);
}

// The size × size design box, centred on the rect when there is one.
Rect box(const std::optional<Rect>& rect, double s) {
    if (!rect)
        return Rect(0, 0, s, s);
    return Rect(rect->midX() - s / 2, rect->midY() - s / 2, s, s);
}

// The box inset to a square of side ratio × s; kept as plain numbers, since small sizes may turn it inside out.
Rect inner(const std::optional<Rect>& rect, double s, double ratio) {
    const Rect b = box(rect, s);
    const double inset = (s - ratio * s) / 2;
    return Rect(b.origin.x + inset, b.origin.y + inset, ratio * s, ratio * s);
}

// Origin rounded down, size rounded up.
Rect outward(const Rect& r) {
    return Rect(std::floor(r.origin.x), std::floor(r.origin.y), std::ceil(r.size.width), std::ceil(r.size.height));
}

Rect inset(const Rect& r, double dx, double dy) {
    return Rect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

double maxX(const Rect& r) {
    return r.origin.x + r.size.width;
}
double maxY(const Rect& r) {
    return r.origin.y + r.size.height;
}
double midX(const Rect& r) {
    return r.origin.x + r.size.width / 2;
}
double midY(const Rect& r) {
    return r.origin.y + r.size.height / 2;
}

Path chevron(double s, double ratio, bool centred, bool towardMaxX) {
    const Rect in = inner(std::nullopt, s, ratio);
    const double h = in.size.height;
    const Rect c(centred ? in.origin.x + (in.size.width - h / 2) / 2 : in.origin.x, in.origin.y, h / 2, h);
    Path path;
    if (towardMaxX) {
        path.moveTo({c.origin.x, c.origin.y});
        path.lineTo({maxX(c), midY(c)});
        path.lineTo({c.origin.x, maxY(c)});
    } else {
        path.moveTo({maxX(c), c.origin.y});
        path.lineTo({c.origin.x, midY(c)});
        path.lineTo({maxX(c), maxY(c)});
    }
    return path;
}

Path openV(double s, double ratio) {
    const Rect in = inner(std::nullopt, s, ratio);
    const double lift = 0.28125 * in.size.height;
    Path path;
    path.moveTo({in.origin.x, in.origin.y + lift});
    path.lineTo({midX(in), maxY(in) - lift});
    path.lineTo({maxX(in), in.origin.y + lift});
    return path;
}

// The small square (ratio 0.35) and the disc square (0.45): centred, its origin snapped and its size grown to
// keep the centre.
Rect snappedSquare(const std::optional<Rect>& rect, double s, double ratio) {
    const Rect b = rect ? *rect : Rect(0, 0, s, s);
    const double d = ratio * s;
    const double x = (maxX(b) - d) / 2;
    const double y = (maxY(b) - d) / 2;
    const double sx = pixelSnapped(x);
    const double sy = pixelSnapped(y);
    return Rect(sx, sy, d + 2 * (x - sx), d + 2 * (y - sy));
}

Path frame(const std::optional<Rect>& rect, double s, double ratio, Rect& innerFrame) {
    const Rect a = inset(outward(inner(rect, s, ratio)), 2, 2);
    innerFrame = inset(a, 2, 2);
    Path path;
    path.addRoundedRect(a, 2, 2);
    path.addRoundedRect(innerFrame, 1, 1);
    return path;
}

} // namespace

Shape::Shape(std::shared_ptr<const ui::Path> path, FillRule fillRule, double size, FillMode fillMode,
             std::optional<double> stroke)
    : m_path(std::move(path)), m_fillRule(fillRule), m_size(size), m_fillMode(fillMode), m_stroke(stroke) {
}

bool Shape::operator==(const Shape& other) const {
    return m_fillRule == other.m_fillRule && *m_path == *other.m_path && m_size == other.m_size &&
           m_fillMode == other.m_fillMode && m_stroke == other.m_stroke;
}

Shape Shape::forward(double s) {
    return cached(key("forward/", s),
                  [&] { return make(chevron(s, 0.4, true, true), FillRule::winding, s, FillMode::none, 2); });
}
Shape Shape::back(double s) {
    return cached(key("back/", s),
                  [&] { return make(chevron(s, 0.4, true, false), FillRule::winding, s, FillMode::none, 2); });
}
Shape Shape::navigationForward(double s) {
    return cached(key("navforward/", s),
                  [&] { return make(chevron(s, 0.38, false, true), FillRule::winding, s, FillMode::none, 2); });
}
Shape Shape::navigationBack(double s) {
    return cached(key("navback/", s),
                  [&] { return make(chevron(s, 0.38, false, false), FillRule::winding, s, FillMode::none, 2); });
}
Shape Shape::next(double s) {
    return cached(key("next/", s), [&] { return make(openV(s, 0.4), FillRule::winding, s, FillMode::none, 2); });
}
Shape Shape::popup(double s) {
    return cached(key("popup/", s), [&] { return make(openV(s, 0.3), FillRule::winding, s, FillMode::none, 2); });
}

Shape Shape::circle(double s, std::optional<double> stroke) {
    auto k = key("circle/", s) + "/";
    appendNumber(k, stroke.value_or(0));
    return cached(std::move(k), [&] {
        Path path;
        path.addEllipse(inner(std::nullopt, s, 0.28));
        return make(std::move(path), FillRule::winding, s, FillMode::selected, stroke);
    });
}

Shape Shape::star(double s, std::optional<double> stroke) {
    auto k = key("star/", s) + "/";
    appendNumber(k, stroke.value_or(0));
    return cached(std::move(k),
                  [&] { return make(starPath(std::nullopt, s), FillRule::winding, s, FillMode::selected, stroke); });
}

Shape Shape::list(double s) {
    return cached(key("list/", s),
                  [&] { return make(listPath(std::nullopt, s), FillRule::winding, s, FillMode::always, {}); });
}

Shape Shape::search(double s, bool flag) {
    return cached(key("search/", s) + (flag ? "/true" : "/false"),
                  [&] { return make(searchPath(std::nullopt, s, flag), FillRule::winding, s, FillMode::none, 2); });
}

Shape Shape::archive(double s) {
    return cached(key("archive/", s),
                  [&] { return make(archivePath(std::nullopt, s), FillRule::evenOdd, s, FillMode::always, {}); });
}
Shape Shape::videos(double s) {
    return cached(key("videos/", s),
                  [&] { return make(videosPath(std::nullopt, s), FillRule::evenOdd, s, FillMode::always, {}); });
}
Shape Shape::images(double s) {
    return cached(key("images/", s),
                  [&] { return make(imagesPath(std::nullopt, s), FillRule::evenOdd, s, FillMode::always, {}); });
}
Shape Shape::articles(double s) {
    return cached(key("articles/", s),
                  [&] { return make(articlesPath(std::nullopt, s), FillRule::evenOdd, s, FillMode::always, {}); });
}
Shape Shape::sync(double s) {
    return cached(key("sync/", s),
                  [&] { return make(syncArrowPath(std::nullopt, s, 2), FillRule::winding, s, FillMode::always, {}); });
}

Shape Shape::more(double s) {
    return cached(key("more/", s), [&] {
        const double d = 0.1 * s;
        Path path;
        for (int k = -1; k <= 1; ++k)
            path.addEllipse(Rect(s / 2 - d / 2 + k * 1.5 * d, s / 2 - d / 2, d, d));
        return make(std::move(path), FillRule::evenOdd, s, FillMode::always, {});
    });
}

Shape Shape::settings(double s) {
    return cached(key("settings/", s),
                  [&] { return make(settingsPath(std::nullopt, s), FillRule::evenOdd, s, FillMode::always, {}); });
}

Shape Shape::disc(double s) {
    Path path;
    path.addEllipse(discRect(std::nullopt, s));
    return make(std::move(path), FillRule::winding, s, FillMode::always, {});
}

Path Shape::starPath(std::optional<Rect> rect, double s, double ratio) {
    const Rect b = box(rect, s);
    const double r = ratio * s / 2;
    const Point c{midX(b), midY(b)};
    Point tips[6];
    for (int i = 1; i <= 5; ++i) {
        const double angle = i * 4 * kPi / 5;
        tips[i] = {c.x + r * std::sin(angle), c.y - r * std::cos(angle)};
    }
    const double shift = pixelSnapped(tips[2].y) - tips[2].y; // P2 on the pixel grid, the others along
    for (int i = 1; i <= 5; ++i)
        tips[i].y += shift;
    constexpr int kOrder[5][2] = {{1, 5}, {3, 2}, {5, 4}, {2, 1}, {4, 3}}; // a tip and the one its notch leans to
    constexpr double kNotch = 0.3819660113;
    Path path;
    for (const auto& [a, b2] : kOrder) {
        const Point tip = tips[a];
        const Point toward = tips[b2];
        if (path.isEmpty())
            path.moveTo(tip);
        else
            path.lineTo(tip);
        path.lineTo({tip.x + (toward.x - tip.x) * kNotch, tip.y + (toward.y - tip.y) * kNotch});
    }
    path.close();
    return path;
}

Path Shape::tagPath(std::optional<Rect> rect, double s, std::optional<double> lineWidth, double ratio) {
    const Rect in = inner(rect, s, ratio);
    const Rect t(std::ceil(0.9 * in.origin.x), std::floor(in.origin.y), std::ceil(1.1 * in.size.width),
                 std::ceil(1.1 * in.size.height));
    Path path;
    path.moveTo({t.origin.x, midY(t)});
    path.lineTo({t.origin.x, t.origin.y});
    path.lineTo({midX(t), t.origin.y});
    path.lineTo({maxX(t), midY(t)});
    path.lineTo({midX(t), maxY(t)});
    path.close();
    const double radius = 0.15 * t.size.width + (lineWidth ? *lineWidth / 2 : 0);
    const Point hole{(t.origin.x + midX(t)) / 2, (t.origin.y + midY(t)) / 2};
    path.addEllipse(Rect(hole.x - radius, hole.y - radius, 2 * radius, 2 * radius));
    return path;
}

Path Shape::syncArrowPath(std::optional<Rect> rect, double s, double lw, double ratio) {
    const Rect in = inner(rect, s, ratio);
    const Point c{midX(in), midY(in)};
    const double radius = in.size.width / 2;
    const double half = lw / 2;
    Path path;
    path.moveTo({c.x + 3 * lw, in.origin.y});
    path.lineTo({c.x, in.origin.y - 2 * lw});
    path.lineTo({c.x, in.origin.y + 2 * lw});
    path.close();
    // The stroke of the arc from 3π/2 clockwise to 0 with round caps: the outer edge, the cap at the end, the
    // inner edge back, the cap at the start. A single arc has no joins.
    constexpr double start = 3 * kPi / 2;
    constexpr double end = 0;
    const Point endCentre{c.x + radius * std::cos(end), c.y + radius * std::sin(end)};
    const Point startCentre{c.x + radius * std::cos(start), c.y + radius * std::sin(start)};
    path.moveTo({c.x + (radius + half) * std::cos(start), c.y + (radius + half) * std::sin(start)});
    path.addArc(c, radius + half, start, end, true);
    path.addArc(endCentre, half, end, end - kPi, true);
    if (radius > half)
        path.addArc(c, radius - half, end, start, false);
    else
        path.lineTo(c);
    path.addArc(startCentre, half, start + kPi, start, true);
    path.close();
    return path;
}

Rect Shape::dotRect(std::optional<Rect> rect, double s) {
    return snappedSquare(rect, s, 0.35);
}

Path Shape::dotPath(std::optional<Rect> rect, double s, double lw) {
    const Rect r = dotRect(rect, s);
    const double cx = pixelSnapped(midX(r) + lw / 2) - lw / 2;
    const double cy = pixelSnapped(midY(r) + lw / 2) - lw / 2;
    const double a = pixelSnapped(r.size.width / 2);
    Path path;
    path.moveTo({cx, cy - a});
    path.lineTo({cx, cy + a});
    path.moveTo({cx - a, cy});
    path.lineTo({cx + a, cy});
    return path;
}

Rect Shape::discRect(std::optional<Rect> rect, double s) {
    return snappedSquare(rect, s, 0.45);
}

Path Shape::boltPath(std::optional<Rect> rect, double s) {
    const Rect r = inset(discRect(rect, s), 4, 1);
    Path path;
    path.moveTo({midX(r), r.origin.y});
    path.lineTo({r.origin.x, midY(r) + 1});
    path.lineTo({midX(r) + 0.5, midY(r) + 1});
    path.lineTo({midX(r), maxY(r)});
    path.lineTo({maxX(r), midY(r) - 1});
    path.lineTo({midX(r) - 0.5, midY(r) - 1});
    return path;
}

Path Shape::listPath(std::optional<Rect> rect, double s, double ratio) {
    const Rect b = box(rect, s);
    const double g = std::ceil((ratio * s - 6) / 4);
    const double q = 4 * g + 6;
    const Rect square(midX(b) - q / 2, midY(b) - q / 2, q, q);
    Path path;
    double y = square.origin.y + g;
    for (double width : {0.8 * q, q, 0.6 * q}) {
        path.addRoundedRect(Rect(square.origin.x, y, width, 2), 1, 1);
        y += 2 + g;
    }
    return path;
}

Path Shape::searchPath(std::optional<Rect> rect, double s, bool flag, double ratio) {
    const Rect in = inner(rect, s, ratio);
    const Rect lens(in.origin.x, in.origin.y, 0.75 * in.size.width, 0.75 * in.size.height);
    const Rect handle(in.origin.x + 0.75 * in.size.width, in.origin.y + 0.75 * in.size.height, 0.25 * in.size.width,
                      0.25 * in.size.height);
    Path path;
    path.moveTo({0.95 * handle.origin.x, 0.95 * handle.origin.y});
    path.lineTo({maxX(handle), maxY(handle)});
    path.addEllipse(lens);
    if (flag)
        path.addEllipse(Rect(midX(lens) - 1, midY(lens) - 1, 2, 2));
    return path;
}

Path Shape::archivePath(std::optional<Rect> rect, double s, double ratio) {
    const Rect r = outward(inner(rect, s, ratio));
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    Path path;
    path.addRect(Rect(x - 1, y, w + 2, 2));
    path.addRect(Rect(x, y + 3, w, h - 3));
    path.addRect(Rect(x + 4, std::floor(y + 3 + (h - 3) / 2 - 2), w - 8, 2));
    return path;
}

Path Shape::videosPath(std::optional<Rect> rect, double s, double ratio) {
    Rect b;
    Path path = frame(rect, s, ratio, b);
    const double left = std::ceil(b.origin.x + 0.3 * b.size.width);
    path.moveTo({left, std::floor(b.origin.y + 0.25 * b.size.height)});
    path.lineTo({left, std::ceil(maxY(b) - 0.25 * b.size.height)});
    path.lineTo({std::floor(maxX(b) - 0.25 * b.size.width), midY(b)});
    path.close();
    return path;
}

Path Shape::imagesPath(std::optional<Rect> rect, double s, double ratio) {
    Rect b;
    Path path = frame(rect, s, ratio, b);
    const Rect m = inset(b, 1, 1);
    const double w = m.size.width, h = m.size.height;
    path.moveTo({m.origin.x, maxY(m)});
    path.lineTo({m.origin.x, maxY(m) - 0.2 * h});
    path.lineTo({m.origin.x + 0.25 * w, midY(m) + 0.1 * h});
    path.lineTo({m.origin.x + 0.375 * w, maxY(m) - 0.325 * h});
    path.lineTo({m.origin.x + 0.75 * w, maxY(m) - 0.65 * h});
    path.lineTo({maxX(m), midY(m) + 0.05 * h});
    path.lineTo({maxX(m), maxY(m)});
    path.close();
    const Rect sun = inset(m, 1, 1);
    const double d = std::floor(0.35 * sun.size.height);
    path.addEllipse(Rect(sun.origin.x, sun.origin.y, d, d));
    return path;
}

Path Shape::articlesPath(std::optional<Rect> rect, double s, double ratio) {
    const Rect a = inset(outward(inner(rect, s, ratio)), 2, 2);
    const Rect t = a.size.width >= 16 ? inset(a, 2, 2) : inset(a, 1, 0);
    const int lines = static_cast<int>(std::floor(t.size.height / 4));
    Path path;
    if (lines <= 0 || t.size.width <= 0)
        return path;
    double y = t.origin.y + std::floor((t.size.height - 4 * lines) / 2) + 1;
    for (int i = 0; i < lines; ++i, y += 4)
        path.addRoundedRect(Rect(t.origin.x, y, i + 1 == lines ? t.size.width / 2 : t.size.width, 2), 1, 1);
    return path;
}

Path Shape::settingsPath(std::optional<Rect> rect, double s, double ratio) {
    const Rect in = inner(rect, s, ratio);
    const double x = in.origin.x, w = in.size.width;
    const double y = std::floor(in.origin.y), h = std::ceil(in.size.height);
    const Rect track(x - w / 4, y, 1.5 * w, h);
    const Rect hollow = inset(track, 2, 2);
    const Rect knob = inset(hollow, 1.5, 1.5);
    Path path;
    path.addRoundedRect(track, h / 2, h / 2);
    path.addRoundedRect(hollow, hollow.size.height / 2, hollow.size.height / 2);
    path.addEllipse(Rect(maxX(knob) - knob.size.height, knob.origin.y, knob.size.height, knob.size.height));
    return path;
}

void Shape::draw(const Rect& rect, ImageAlignment alignment, bool fill) const {
    auto* context = ui::GraphicsContext::current();
    if (!context)
        return;
    const Rect r = rect.standardized();
    const double y = r.origin.y + (r.size.height - m_size) / 2;
    const double x = alignment == ImageAlignment::leading  ? 3
                     : alignment == ImageAlignment::center ? r.origin.x + (r.size.width - m_size) / 2
                                                           : r.origin.x + r.size.width - m_size;
    context->translate(x, y);
    if (m_stroke) {
        context->save();
        context->setLineCap(ui::GraphicsContext::LineCap::round);
        context->setLineJoin(ui::GraphicsContext::LineJoin::round);
        context->setLineWidth(*m_stroke);
        context->strokePath(*m_path);
        context->restore();
        if (fill) {
            // Erase the stroke's inner half, so a translucent colour is not laid twice.
            context->save();
            context->setBlendMode(ui::GraphicsContext::BlendMode::clear);
            context->fillPath(*m_path, m_fillRule);
            context->restore();
        }
    }
    if (fill)
        context->fillPath(*m_path, m_fillRule);
    context->translate(-x, -y);
}

void Shape::draw(const ui::View& button, ImageAlignment alignment, std::optional<bool> fill,
                 std::optional<ui::Color> color) const {
    const auto* control = dynamic_cast<const roles::Control*>(&button);
    TARVEL_CHECK(control);
    auto* context = ui::GraphicsContext::current();
    if (!context)
        return;
    Rect rect = button.bounds();
    if (const auto* withHeight = dynamic_cast<const roles::Button*>(&button)) {
        const double d = withHeight->drawingHeight();
        if (d < rect.size.height) {
            rect.origin.y += (rect.size.height - d) / 2;
            rect.size.height = d;
        }
    }
    const ui::Color ink = color ? *color : face(button)->buttonColor(*control);
    const bool filled = fill ? *fill
                             : m_fillMode == FillMode::always ||
                                   (m_fillMode == FillMode::selected && (control->state() & roles::Control::selected));
    context->save();
    context->setFillColor(ink);
    context->setStrokeColor(ink);
    draw(rect, alignment, filled);
    context->restore();
}

} // namespace tarvel::corekit
