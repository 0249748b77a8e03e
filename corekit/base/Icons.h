#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/ui/Geometry.h"
#include "platform/ui/GraphicsContext.h"

// The icons drawn straight into a context rather than built as shapes: the program's sharing items, the share and
// mark-all-read bar items, the check and cross glyphs, the onboarding ring and tinted named images. Each scales a
// fixed design to the rectangle's height and draws in the context's fill and stroke colours unless it names one.
// They leave alpha, blend mode, line width, caps and joins as they set them (the template image excepted), so draw
// each in its own image context or saved state. Thread: main.
namespace tarvel::corekit::icons {

void drawLinkIcon(ui::GraphicsContext& context, const ui::Rect& rect, double ratio = 0.28); // ends clearing
void drawReadLaterIcon(ui::GraphicsContext& context, const ui::Rect& rect, double ratio = 0.28);
void drawInstapaperIcon(ui::GraphicsContext& context, const ui::Rect& rect, double ratio = 0.4);
void drawPocketIcon(ui::GraphicsContext& context, const ui::Rect& rect, double ratio = 0.4);
void drawReadingListIcon(ui::GraphicsContext& context, const ui::Rect& rect, double ratio = 0.25);
void drawShareIcon(ui::GraphicsContext& context, const ui::Rect& rect);
void drawCrossCircleIcon(ui::GraphicsContext& context, const ui::Rect& rect);               // black
void drawCheckCircleIcon(ui::GraphicsContext& context, const ui::Rect& rect, bool checked); // black
void drawMarkAllReadIcon(ui::GraphicsContext& context, const ui::Rect& rect);               // ends clearing
void drawCheckDiscIcon(ui::GraphicsContext& context, const ui::Rect& rect, bool on);
void drawCheckRingIcon(ui::GraphicsContext& context, const ui::Rect& rect);
// The program's image of that name, fitted into the rectangle less 15 % on each side, as its shape in the fill
// colour; nothing, and no change to the context, without such an image.
void drawTemplateImage(ui::GraphicsContext& context, std::string_view name, const ui::Rect& rect);

// The icons' strokes: the width with round caps and joins.
void setLineWidth(ui::GraphicsContext& context, double width);
// One open stroke through the points.
void strokeLine(ui::GraphicsContext& context, std::initializer_list<ui::Point> points);

} // namespace tarvel::corekit::icons
