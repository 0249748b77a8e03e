#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/base/BackingScale.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/Icons.h"
#include "corekit/base/Shape.h"
#include "corekit/controls/CoreButton.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/GraphicsContext.h"

namespace tarvel::corekit {
namespace {

using ui::Rect;
using FillMode = Shape::FillMode;
using FillRule = Shape::FillRule;
using Handler = CoreButton::DrawingHandler;

constexpr double kIconStroke = 2;
constexpr double kToggleStroke = 1.5;
constexpr double kCompactBackScale = 0.8;

Shape make(ui::Path path, FillRule rule, double size, FillMode mode, std::optional<double> stroke) {
    return Shape(std::make_shared<const ui::Path>(std::move(path)), rule, size, mode, stroke);
}

// Two diagonals through the dot square's centre, half as long as its side on the pixel grid, times 1/√2.
Shape cross(double size) {
    static auto* shapes = new std::map<std::pair<double, double>, Shape>(); // main; by size and scale
    const double scale = currentBackingScale();
    const auto key = std::make_pair(size, scale);
    if (const auto found = shapes->find(key); found != shapes->end())
        return found->second;
    const Rect dot = Shape::dotRect(std::nullopt, size);
    const double half = std::round(dot.width() / 2 * scale) / scale * 0.7071067811865476;
    const ui::Point c{dot.midX(), dot.midY()};
    ui::Path path;
    path.moveTo({c.x - half, c.y - half});
    path.lineTo({c.x + half, c.y + half});
    path.moveTo({c.x + half, c.y - half});
    path.lineTo({c.x - half, c.y + half});
    return shapes->emplace(key, make(std::move(path), FillRule::winding, size, FillMode::none, kIconStroke))
        .first->second;
}

bool isSelected(const CoreButton& button) {
    return (button.state() & roles::Control::selected) != 0;
}

// A shape built at every drawing for the button's drawing height, so it follows the bar and the state.
Handler shapeIcon(std::function<Shape(const CoreButton&, double)> build,
                  ImageAlignment alignment = ImageAlignment::center) {
    return [build = std::move(build), alignment](CoreButton& button, ui::GraphicsContext&, Rect) {
        build(button, button.drawingHeight()).draw(button, alignment);
    };
}

Handler shapeIcon(Shape (*factory)(double), ImageAlignment alignment = ImageAlignment::center) {
    return shapeIcon([factory](const CoreButton&, double h) { return factory(h); }, alignment);
}

// A routine drawing into the band in the button's colour; saved around it, as routines leave their state behind.
Handler drawnIcon(std::function<void(ui::GraphicsContext&, const Rect&)> routine) {
    return [routine = std::move(routine)](CoreButton& button, ui::GraphicsContext& context, Rect band) {
        const ui::Color ink = face(button)->buttonColor(button);
        context.save();
        context.setFillColor(ink);
        context.setStrokeColor(ink);
        routine(context, band);
        context.restore();
    };
}

void drawErrorBadge(CoreButton& button, ui::GraphicsContext&, Rect) {
    const double h = button.drawingHeight();
    Shape::disc(h).draw(button, ImageAlignment::center, true, face(button)->errorColor().withAlpha(0.75));
    make(Shape::boltPath(std::nullopt, h), FillRule::winding, h, FillMode::always, std::nullopt)
        .draw(button, ImageAlignment::center, true, ui::Color::white().withAlpha(0.85));
}

enum class Test { prefix, suffix, exact };

struct Rule {
    Test test;
    std::string_view text;
    std::function<Handler()> handler;
};

const std::array<Rule, 26>& rules() {
    static const std::array<Rule, 26> table = {{
        {Test::prefix, "settings.", [] { return shapeIcon(&Shape::settings); }},
        {Test::prefix, "error.", [] { return Handler(&drawErrorBadge); }},
        {Test::prefix, "more.", [] { return shapeIcon(&Shape::more); }},
        {Test::prefix, "add.",
         [] {
             return shapeIcon([](const CoreButton&, double h) {
                 return make(Shape::dotPath(std::nullopt, h, kIconStroke), FillRule::winding, h, FillMode::none,
                             kIconStroke);
             });
         }},
        {Test::prefix, "close.centered.", [] { return shapeIcon(&cross); }},
        {Test::prefix, "close.", [] { return shapeIcon(&cross); }},
        {Test::prefix, "search.",
         [] { return shapeIcon([](const CoreButton& b, double h) { return Shape::search(h, isSelected(b)); }); }},
        // The browser selects its reload button while a page loads: the cross then stops the load.
        {Test::prefix, "reload.",
         [] {
             return shapeIcon([](const CoreButton& b, double h) { return isSelected(b) ? cross(h) : Shape::sync(h); });
         }},
        {Test::prefix, "navback.compact",
         [] {
             return shapeIcon([](const CoreButton&, double h) { return Shape::navigationBack(kCompactBackScale * h); },
                              ImageAlignment::trailing);
         }},
        {Test::prefix, "navback.", [] { return shapeIcon(&Shape::navigationBack); }},
        {Test::prefix, "navforward.", [] { return shapeIcon(&Shape::navigationForward, ImageAlignment::leading); }},
        {Test::prefix, "next.", [] { return shapeIcon(&Shape::next); }},
        {Test::prefix, "back.", [] { return shapeIcon(&Shape::back); }},
        {Test::prefix, "forward.", [] { return shapeIcon(&Shape::forward); }},
        {Test::prefix, "toggle-unread.",
         [] { return shapeIcon([](const CoreButton&, double h) { return Shape::circle(h, kToggleStroke); }); }},
        {Test::prefix, "toggle-starred.",
         [] { return shapeIcon([](const CoreButton&, double h) { return Shape::star(h, kToggleStroke); }); }},
        {Test::prefix, "tag.",
         [] {
             return shapeIcon([](const CoreButton&, double h) {
                 return make(Shape::tagPath(std::nullopt, h, kIconStroke), FillRule::evenOdd, h, FillMode::always,
                             kIconStroke);
             });
         }},
        {Test::prefix, "delete.", [] { return shapeIcon(&cross); }},
        {Test::suffix, "com.tarvelapp.internal.ReadLater",
         [] { return drawnIcon([](auto& g, const Rect& r) { icons::drawReadLaterIcon(g, r); }); }},
        {Test::suffix, "com.tarvelapp.internal.Instapaper",
         [] { return drawnIcon([](auto& g, const Rect& r) { icons::drawInstapaperIcon(g, r); }); }},
        {Test::suffix, "com.tarvelapp.internal.ReadingList",
         [] { return drawnIcon([](auto& g, const Rect& r) { icons::drawReadingListIcon(g, r); }); }},
        {Test::suffix, "com.tarvelapp.internal.Pocket",
         [] { return drawnIcon([](auto& g, const Rect& r) { icons::drawPocketIcon(g, r); }); }},
        {Test::prefix, "read-all.", [] { return drawnIcon(&icons::drawMarkAllReadIcon); }},
        {Test::prefix, "share.", [] { return drawnIcon(&icons::drawShareIcon); }},
        // The disc with its check mark cut out.
        {Test::prefix, "ok.",
         [] { return drawnIcon([](auto& g, const Rect& r) { icons::drawCheckDiscIcon(g, r, true); }); }},
        {Test::exact, "template.browser",
         [] { return drawnIcon([](auto& g, const Rect& r) { icons::drawTemplateImage(g, "Browser", r); }); }},
    }};
    return table;
}

bool matches(const Rule& rule, std::string_view identifier) {
    switch (rule.test) {
    case Test::prefix:
        return identifier.starts_with(rule.text);
    case Test::suffix:
        return identifier.ends_with(rule.text);
    case Test::exact:
        return identifier == rule.text;
    }
    return false;
}

} // namespace

std::string CoreButton::iconAccessibilityName(std::string_view identifier) {
    struct Name {
        Test test;
        std::string_view text;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {Test::prefix, "add.", platform::localizable("Add")},
        {Test::prefix, "close.", platform::localizable("Close")},
        {Test::prefix, "search.", platform::localizable("Search")},
        {Test::prefix, "reload.", platform::localizable("Refresh")},
        {Test::prefix, "navback.", platform::localizable("Back")},
        {Test::prefix, "navforward.", platform::localizable("Forward")},
        {Test::prefix, "next.", platform::localizable("Next")},
        {Test::prefix, "back.", platform::localizable("Previous Article")},
        {Test::prefix, "forward.", platform::localizable("Next Article")},
        {Test::prefix, "toggle-unread.", platform::localizable("Mark as Read or Unread")},
        {Test::prefix, "toggle-starred.", platform::localizable("Star or Unstar")},
        {Test::prefix, "tag.", platform::localizable("Tags\u2026")},
        {Test::prefix, "delete.", platform::localizable("Delete")},
        {Test::prefix, "read-all.", platform::localizable("Mark All as Read")},
        {Test::prefix, "share.", platform::localizable("Share\u2026")},
        {Test::prefix, "ok.", platform::localizable("Done")},
        {Test::prefix, "more.", platform::localizable("More")},
        {Test::prefix, "settings.", platform::localizable("Settings")},
        {Test::prefix, "error.", platform::localizable("View feeds with errors during the last sync")},
        {Test::suffix, "com.tarvelapp.internal.ReadLater", platform::localizable("Read Later")},
        {Test::suffix, "com.tarvelapp.internal.Instapaper", platform::localizable("Instapaper")},
        {Test::suffix, "com.tarvelapp.internal.ReadingList", platform::localizable("Reading List")},
        {Test::suffix, "com.tarvelapp.internal.Pocket", platform::localizable("Pocket")},
        {Test::exact, "template.browser", platform::localizable("Open in Browser")},
    };
    for (const auto& entry : kNames)
        if (matches(Rule{entry.test, entry.text, {}}, identifier))
            return platform::localizedString(entry.name);
    return {};
}

bool CoreButton::configureIcon(std::string_view identifier) {
    drawingHandlerIdentifier = std::string(identifier);
    for (const auto& rule : rules()) {
        if (!matches(rule, identifier))
            continue;
        setDrawingHandler(rule.handler());
        return rule.text != "template.browser"; // its image may not exist
    }
    return false;
}

} // namespace tarvel::corekit
