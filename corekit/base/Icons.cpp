/*
 * Draws small icons from paths straight into the caller's context, with most sizes derived from
 * the rectangle's height. Gaps and cut-out symbols are made by filling or stroking in clear mode,
 * which erases what is already there, so shapes must be drawn from back to front and the order of
 * calls matters. Colours come from the caller's fill and stroke colours, except in the circle
 * icons, which set black themselves.
 */
#include "corekit/base/Icons.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "corekit/base/ImageDrawing.h"
#include "platform/ui/Image.h"

namespace tarvel::corekit::icons {
namespace {

using Mode = ui::GraphicsContext::BlendMode;
using ui::Point;
using ui::Rect;

// A box of that size centred in rect, on whole points from its origin.
Rect centred(const Rect& rect, double width, double height) {
    // A box larger than rect gets a negative offset, which floor pushes outward: 13 in a width of
    // 10 starts at -2 and overhangs by 2 on the left and 1 on the right.
    return Rect(rect.minX() + std::floor((rect.width() - width) / 2),
                rect.minY() + std::floor((rect.height() - height) / 2), width, height);
}

// A negative amount shrinks the rectangle; each side moves by the amount, so growing by 2 adds 4
// to the width.
Rect grown(const Rect& rect, double by) {
    return Rect(rect.origin.x - by, rect.origin.y - by, rect.size.width + 2 * by, rect.size.height + 2 * by);
}

void fillEllipse(ui::GraphicsContext& context, const Rect& rect) {
    ui::Path path;
    path.addEllipse(rect);
    context.fillPath(path);
}

void fillRoundedRect(ui::GraphicsContext& context, const Rect& rect, double radius) {
    ui::Path path;
    path.addRoundedRect(rect, radius, radius);
    context.fillPath(path);
}

// The check of the disc icons in a square of side d.
void strokeCheck(ui::GraphicsContext& context, const Rect& d) {
    const double s = d.width();
    strokeLine(context,
               {Point{d.minX() + 0.25 * s, d.minY() + 0.53 * s}, Point{d.minX() + 0.44 * s, d.minY() + 0.68 * s},
                Point{d.minX() + 0.75 * s, d.minY() + 0.37 * s}});
}

Rect discRect(const Rect& rect) {
    const double d = 0.45 * rect.height();
    return centred(rect, d, d);
}

// The square of side H across the rectangle and its outline, for the cross and check circles.
Rect outlinedSquare(ui::GraphicsContext& context, const Rect& rect) {
    const double h = rect.height();
    const Rect square = centred(rect, h, h);
    context.setFillColor(ui::Color::black());
    context.setStrokeColor(ui::Color::black());
    const double width = 0.06 * h;
    setLineWidth(context, width);
    ui::Path circle;
    // A stroke straddles its path, so insetting by half the width puts the outer edge on the
    // square: at a height of 50 the line is 3 wide and the inset 1.5.
    circle.addEllipse(square.insetBy(width / 2, width / 2));
    context.strokePath(circle);
    return square;
}

} // namespace

void setLineWidth(ui::GraphicsContext& context, double width) {
    context.setLineWidth(width);
    context.setLineCap(ui::GraphicsContext::LineCap::round);
    context.setLineJoin(ui::GraphicsContext::LineJoin::round);
}

// Strokes the points as one connected path, so inner corners get the line join rather than two
// separate caps.
void strokeLine(ui::GraphicsContext& context, std::initializer_list<Point> points) {
    ui::Path path;
    bool first = true;
    for (const Point& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    context.strokePath(path);
}

void drawLinkIcon(ui::GraphicsContext& context, const Rect& rect, double ratio) {
    const double c = ratio * rect.height();
    const double x = std::ceil(rect.minX() + std::floor((rect.width() - 2 * c) / 2));
    const double y = std::ceil(rect.minY() + std::floor((rect.height() - 1.2 * c) / 2)) + 1;
    // Doubling the floored halves keeps both sizes even, so the front disc's centre falls on whole
    // points and the 2-point bars of the plus have whole edges. With c = 20, w is 40 and h is 24,
    // and the two discs overlap by 8.
    const double w = 2 * std::floor(c), h = 2 * std::floor(0.6 * c);
    context.setAlpha(0.5);
    fillEllipse(context, Rect(x + w - h, y, h, h));
    const Rect front(x, y, h, h);
    context.setAlpha(1);
    context.setBlendMode(Mode::clear);
    fillEllipse(context, grown(front, 2)); // a gap around the front disc
    context.setBlendMode(Mode::normal);
    fillEllipse(context, front);
    context.setBlendMode(Mode::clear);
    // The plus is erased from the front disc, so it must come after that disc is filled.
    fillRoundedRect(context, Rect(front.minX() + 0.2 * h, front.midY() - 1, 0.6 * h, 2), 1);
    fillRoundedRect(context, Rect(front.midX() - 1, front.minY() + 0.2 * h, 2, 0.6 * h), 1);
}

void drawReadLaterIcon(ui::GraphicsContext& context, const Rect& rect, double ratio) {
    const double c = ratio * rect.height();
    const Rect box = centred(rect, 2 * c, c).offsetBy(1, 0);
    const auto disc = [&](double dx) { return Rect(box.minX() + dx, box.minY(), c, c); };
    context.setAlpha(0.33);
    fillEllipse(context, disc(c));
    // Goes from the middle disc to the front one; the rear disc is already down. Each pass erases
    // a disc 2 points larger before filling, which leaves a gap and stops the translucent discs
    // from blending where they overlap. With c = 20 the discs start at 20, 10 and 0.
    for (const auto& [dx, alpha] : {std::pair{c / 2, 0.66}, std::pair{0.0, 1.0}}) {
        context.setAlpha(1);
        context.setBlendMode(Mode::clear);
        fillEllipse(context, grown(disc(dx), 2));
        context.setBlendMode(Mode::normal);
        context.setAlpha(alpha);
        fillEllipse(context, disc(dx));
    }
}

void drawInstapaperIcon(ui::GraphicsContext& context, const Rect& rect, double ratio) {
    const double c = ratio * rect.height();
    const double s = 2 * std::ceil(c / 2);
    const Rect q(rect.minX() + std::ceil((rect.width() - s) / 2), rect.minY() + std::ceil((rect.height() - s) / 2), s,
                 s);
    fillRoundedRect(context, q, 0.15 * s);
    context.setBlendMode(Mode::clear);
    const double t = std::ceil(0.1 * s), e = t + 1, b = 2 * t - 2;
    context.fillRect(Rect(q.midX() - b / 2, q.minY() + e, b, s - 2 * e));
    const double serifX = q.midX() - b / 2 - t + 1;
    context.fillRect(Rect(serifX, q.minY() + e, b + 2 * t - 2, t));
    context.fillRect(Rect(serifX, q.maxY() - e - t, b + 2 * t - 2, t));
    context.setBlendMode(Mode::normal);
}

void drawPocketIcon(ui::GraphicsContext& context, const Rect& rect, double ratio) {
    const double c = ratio * rect.height();
    double h = 2 * std::round(0.45 * c), w = 2 * std::ceil(0.5 * c);
    if (std::fmod(rect.width(), 2) == 1) { // one point less keeps an odd width centred on a whole pixel
        h -= 1;
        w -= 1;
    }
    const double x = rect.minX() + std::ceil((rect.width() - w) / 2);
    const double y = rect.minY() + std::ceil((rect.height() - h) / 2);
    const double half = std::ceil(h / 2);
    ui::Path pocket;
    pocket.addRoundedRect(Rect(x, y, w, half), 0.15 * w, 0.15 * w);
    // The ellipse is widest at y + half, where the rectangle ends, so its lower arc forms the
    // rounded bottom.
    pocket.addEllipse(Rect(x, y, w, 2 * half));
    context.fillPath(pocket);
    context.setBlendMode(Mode::clear);
    setLineWidth(context, 2.5);
    const Point m{x + w / 2, y + 0.6 * 2 * half};
    strokeLine(context, {Point{m.x - 0.2 * w, m.y - 0.2 * w}, m, Point{m.x + 0.2 * w, m.y - 0.2 * w}});
    context.setBlendMode(Mode::normal);
}

void drawReadingListIcon(ui::GraphicsContext& context, const Rect& rect, double ratio) {
    const double c = ratio * rect.height();
    const Rect box = centred(rect, std::min(rect.width(), 3 * c), c);
    const Rect lens = Rect(box.minX(), box.minY(), c, c).insetBy(1, 1);
    setLineWidth(context, 2);
    // The bar goes in first so that the lenses can erase it from their insides. With c = 20 the
    // lenses are 18 wide and the bar 46: it passes each lens by 3 points and bridges the 4 between
    // them.
    fillRoundedRect(context, Rect(box.midX() - lens.width() - 5, std::floor(box.midY()) - 2, 2 * lens.width() + 10, 2),
                    1);
    for (const double x : {box.midX() - lens.width() - 2, box.midX() + 2}) {
        ui::Path ellipse;
        ellipse.addEllipse(Rect(x, lens.minY(), lens.width(), lens.height()));
        context.setBlendMode(Mode::clear);
        context.fillPath(ellipse);
        context.setBlendMode(Mode::normal);
        context.strokePath(ellipse);
    }
}

void drawShareIcon(ui::GraphicsContext& context, const Rect& rect) {
    const double w = 2 * std::ceil(0.17 * rect.height());
    // At a height of 40, w is 14 and h is floor(12.44) = 12. The box then sits 2 points below
    // centre, towards balancing the arrow that rises above it.
    const double h = std::floor(w / 9 * 8);
    const Rect box(std::floor(rect.minX() + std::floor((rect.width() - w) / 2)),
                   std::floor(rect.minY() + std::floor((rect.height() - h) / 2)) + 2, w, h);
    setLineWidth(context, 2);
    ui::Path outline;
    outline.addRoundedRect(box, 1, 1);
    context.strokePath(outline);
    context.setBlendMode(Mode::clear);
    context.fillRect(Rect(box.midX() - 2, box.minY() - 2, 4, 4)); // the gap in the top edge
    context.setBlendMode(Mode::normal);
    // With h = 12 the tip is 12.6 above the box's middle, 6.6 above its top edge. The shaft passes
    // through the gap, so it must be stroked after the gap is erased.
    const double apex = box.midY() - 1 - (0.8 * h + 2);
    strokeLine(context, {Point{box.midX(), box.midY() - 1}, Point{box.midX(), apex}});
    strokeLine(context, {Point{box.midX() - 0.3 * h, apex + 0.25 * h}, Point{box.midX(), apex},
                         Point{box.midX() + 0.3 * h, apex + 0.25 * h}});
}

void drawCrossCircleIcon(ui::GraphicsContext& context, const Rect& rect) {
    const Rect s = outlinedSquare(context, rect);
    // Starting 35% in from both sides leaves the cross the middle 30% of the square: from 14 to 26
    // at a height of 40.
    const double k = 0.35 * rect.height();
    // Replaces the thinner outline width that outlinedSquare left in the context; the black stroke
    // colour it set still applies.
    setLineWidth(context, 0.1 * rect.height());
    strokeLine(context, {Point{s.minX() + k, s.minY() + k}, Point{s.maxX() - k, s.maxY() - k}});
    strokeLine(context, {Point{s.minX() + k, s.maxY() - k}, Point{s.maxX() - k, s.minY() + k}});
}

void drawCheckCircleIcon(ui::GraphicsContext& context, const Rect& rect, bool checked) {
    const Rect s = outlinedSquare(context, rect);
    const Rect i = s.insetBy(0.1 * rect.height(), 0.1 * rect.height());
    setLineWidth(context, 0.1 * rect.height());
    if (checked)
        strokeLine(context, {Point{i.minX() + 0.25 * i.width(), i.minY() + 0.53 * i.height()},
                             Point{i.minX() + 0.44 * i.width(), i.minY() + 0.68 * i.height()},
                             Point{i.minX() + 0.75 * i.width(), i.minY() + 0.37 * i.height()}});
    else
        strokeLine(context,
                   {Point{i.minX() + 0.25 * i.width(), i.midY()}, Point{i.minX() + 0.75 * i.width(), i.midY()}});
}

void drawMarkAllReadIcon(ui::GraphicsContext& context, const Rect& rect) {
    const Rect d = discRect(rect);
    fillEllipse(context, d);
    // The check is cut out of the disc, so what lies behind the icon shows through it.
    context.setBlendMode(Mode::clear);
    setLineWidth(context, 0.12 * d.width());
    strokeCheck(context, d);
}

void drawCheckDiscIcon(ui::GraphicsContext& context, const Rect& rect, bool on) {
    if (on) {
        drawMarkAllReadIcon(context, rect);
        return;
    }
    // The off state is a faint disc in the same place and size as the on state, so switching does
    // not move the icon.
    context.setAlpha(0.05);
    fillEllipse(context, discRect(rect));
}

void drawCheckRingIcon(ui::GraphicsContext& context, const Rect& rect) {
    const Rect d = discRect(rect);
    fillEllipse(context, grown(d, 2));
    context.setBlendMode(Mode::clear);
    fillEllipse(context, grown(d, -1)); // a ring 3 points wide
    // Back to normal so that the check is painted inside the hollow ring, not erased like the one
    // in the solid disc.
    context.setBlendMode(Mode::normal);
    setLineWidth(context, 4);
    strokeCheck(context, d);
}

void drawTemplateImage(ui::GraphicsContext& context, std::string_view name, const Rect& rect) {
    const auto image = ui::Image::named(name);
    // A missing or empty image draws nothing, and the fit below never gets an empty size.
    if (!image || image->isEmpty())
        return;
    // 15% off each side leaves 70% of the width and height, and the image is fitted into that.
    const Rect target = rect.insetBy(0.15 * rect.width(), 0.15 * rect.height());
    const Rect fitted = aspectFitRect(ui::Size(image->pixelWidth(), image->pixelHeight()), target);
    context.save();
    drawTintedImage(context, *image, fitted, context.fillColor());
    context.restore();
}

} // namespace tarvel::corekit::icons
