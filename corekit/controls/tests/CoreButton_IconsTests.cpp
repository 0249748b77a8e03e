/*
 * Renders a CoreButton for one icon identifier after another and compares the bitmap with that of
 * a second button whose drawing handler is written here. The helpers build those reference
 * handlers from shapes and icon routines, and the table in cases() pairs them with identifiers and
 * a selected state. Both buttons come from barButton and both bitmaps from picture, so a
 * difference points to the handler. Two further tests cover handlers that follow state changes and
 * a template that gets a handler without counting as an icon.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/Icons.h"
#include "corekit/base/Shape.h"
#include "corekit/controls/CoreButton.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/GraphicsContext.h"

namespace tarvel::corekit {
namespace {

using ui::Rect;
using Handler = CoreButton::DrawingHandler;
using Align = ImageAlignment;

// The frame is fixed because bitmaps are compared whole: buttons of different sizes would differ
// even with the same icon.
std::shared_ptr<CoreButton> barButton(bool selected) {
    auto b = CoreButton::create();
    b->setFrame(Rect(0, 0, 48, 34));
    b->setSelected(selected);
    return b;
}

// A failed snapshot is recorded as a test failure and yields an empty bitmap, so the remaining
// cases still run.
ui::Bitmap picture(CoreButton& b) {
    const auto shot = b.snapshotImageWithScale(2);
    EXPECT_TRUE(shot);
    return shot.value_or(ui::Bitmap{});
}

bool hasInk(const ui::Bitmap& bitmap) {
    // Alpha sits in the top 8 bits, so 0x01000000 already counts as ink.
    for (const auto pixel : bitmap.pixels)
        if (pixel >> 24)
            return true;
    return false;
}

// The references draw what each icon should be, through the foundation's shapes and routines.
Handler shape(std::function<Shape(CoreButton&, double)> build, Align alignment = Align::center) {
    // The shape is built at each drawing, from the height the button has then. The captures are
    // copies, since the handler outlives this call.
    return [=](CoreButton& b, ui::GraphicsContext&, Rect) { build(b, b.drawingHeight()).draw(b, alignment); };
}
// Takes factories of a height alone, such as &Shape::more. The inner lambda captures, so it cannot
// become a function pointer and the call reaches the overload above instead of coming back here.
Handler shape(Shape (*factory)(double), Align alignment = Align::center) {
    return shape([=](CoreButton&, double h) { return factory(h); }, alignment);
}
Handler routine(std::function<void(ui::GraphicsContext&, const Rect&)> draw) {
    return [=](CoreButton& b, ui::GraphicsContext& g, Rect band) {
        // Both colours are set so that the routine may fill or stroke; save and restore keep them
        // out of later drawing.
        g.save();
        g.setFillColor(face(b)->buttonColor(b));
        g.setStrokeColor(face(b)->buttonColor(b));
        draw(g, band);
        g.restore();
    };
}
Shape stroked(ui::Path path, double h, Shape::FillRule rule, Shape::FillMode mode) {
    return Shape(std::make_shared<const ui::Path>(std::move(path)), rule, h, mode, 2.0);
}
// Both diagonals of the dot square through its centre, at scale 2.
Shape cross(CoreButton&, double h) {
    const Rect dot = Shape::dotRect(std::nullopt, h);
    // Half the width is rounded to half points, then multiplied by the cosine of 45° to get the
    // reach along each axis. A width of 16.6 is rounded to 17, halved to 8.5 and becomes about
    // 6.01.
    const double half = std::round(dot.width() / 2 * 2) / 2 * std::sqrt(0.5);
    ui::Path path;
    path.moveTo({dot.midX() - half, dot.midY() - half});
    path.lineTo({dot.midX() + half, dot.midY() + half});
    path.moveTo({dot.midX() + half, dot.midY() - half});
    path.lineTo({dot.midX() - half, dot.midY() + half});
    return stroked(std::move(path), h, Shape::FillRule::winding, Shape::FillMode::none);
}

struct Case {
    std::string identifier;
    bool selected;
    Handler reference; // none: no icon
    std::string group; // cases of one group must draw alike, cases of different groups differently
};

std::vector<Case> cases() {
    using Mode = Shape::FillMode;
    using Rule = Shape::FillRule;
    // The name close alone has no icon, though close.* has one. Both navback entries use the same
    // chevron, but the compact one is drawn at 0.8 of the height and trailing, so it has a group
    // of its own.
    return {
        {"settings.general", false, shape(&Shape::settings), "settings"},
        {"error.*", false,
         [](CoreButton& b, ui::GraphicsContext&, Rect) {
             const double h = b.drawingHeight();
             // The disc goes first, or it would cover the bolt.
             Shape::disc(h).draw(b, Align::center, true, face(b)->errorColor().withAlpha(0.75));
             Shape(std::make_shared<const ui::Path>(Shape::boltPath(std::nullopt, h)), Rule::winding, h, Mode::always,
                   std::nullopt)
                 .draw(b, Align::center, true, ui::Color::white().withAlpha(0.85));
         },
         "error"},
        {"more.*", false, shape(&Shape::more), "more"},
        {"add.*", false, shape([](CoreButton&, double h) {
             return stroked(Shape::dotPath(std::nullopt, h, 2), h, Rule::winding, Mode::none);
         }),
         "add"},
        {"close.centered.sheet", false, shape(&cross), "cross"},
        {"close.*", false, shape(&cross), "cross"},
        {"close", false, nullptr, "none"},
        {"search.items", true, shape([](CoreButton&, double h) { return Shape::search(h, true); }), "search on"},
        {"search.items", false, shape([](CoreButton&, double h) { return Shape::search(h, false); }), "search"},
        {"reload.browser", true, shape(&cross), "cross"},
        {"reload.browser", false, shape(&Shape::sync), "sync"},
        {"navback.compact", false,
         shape([](CoreButton&, double h) { return Shape::navigationBack(0.8 * h); }, Align::trailing), "compact"},
        {"navback.import", false, shape(&Shape::navigationBack), "chevron"},
        {"navforward.x", false, shape(&Shape::navigationForward, Align::leading), "navforward"},
        {"next.article", false, shape(&Shape::next), "next"},
        {"back.browser", false, shape(&Shape::back), "back"},
        {"forward.browser", false, shape(&Shape::forward), "forward"},
        {"toggle-unread.article", false, shape([](CoreButton&, double h) { return Shape::circle(h, 1.5); }), "unread"},
        {"toggle-starred.article", false, shape([](CoreButton&, double h) { return Shape::star(h, 1.5); }), "starred"},
        {"tag.article", false, shape([](CoreButton&, double h) {
             return stroked(Shape::tagPath(std::nullopt, h, 2), h, Rule::evenOdd, Mode::always);
         }),
         "tag"},
        {"delete.x", false, shape(&cross), "cross"},
        {"service.com.tarvelapp.internal.ReadLater", false,
         routine([](auto& g, const Rect& r) { icons::drawReadLaterIcon(g, r); }), "read later"},
        {"service.com.tarvelapp.internal.Instapaper", false,
         routine([](auto& g, const Rect& r) { icons::drawInstapaperIcon(g, r); }), "instapaper"},
        {"service.com.tarvelapp.internal.ReadingList", false,
         routine([](auto& g, const Rect& r) { icons::drawReadingListIcon(g, r); }), "reading list"},
        {"service.com.tarvelapp.internal.Pocket", false,
         routine([](auto& g, const Rect& r) { icons::drawPocketIcon(g, r); }), "pocket"},
        {"service.com.example.mail", false, nullptr, "none"},
        {"read-all.items", false, routine(&icons::drawMarkAllReadIcon), "read all"},
        {"share.browser", false, routine(&icons::drawShareIcon), "share"},
        // The checked disc is the mark-all-read disc: both cut the same check out of the same disc.
        {"ok.sheet", false, routine([](auto& g, const Rect& r) { icons::drawCheckDiscIcon(g, r, true); }), "read all"},
        {"mystery.items", false, nullptr, "none"},
    };
}

// Each icon is checked against its own reference and then against the pictures of earlier cases,
// which finds two groups that look the same.
TEST(CoreButtonIcons, EachIdentifierDrawsTheIconItsFirstMatchingRuleNames) {
    std::vector<std::pair<std::string, ui::Bitmap>> drawn; // by group
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.identifier + (c.selected ? " (selected)" : ""));
        auto b = barButton(c.selected);
        const bool installed = b->configureIcon(c.identifier);
        EXPECT_EQ(b->drawingHandlerIdentifier, c.identifier);
        EXPECT_EQ(installed, c.reference != nullptr);
        EXPECT_EQ(static_cast<bool>(b->drawingHandler()), c.reference != nullptr);
        // Cases without an icon end here, so the group "none" takes no part in the comparison
        // below.
        if (!c.reference)
            continue;
        const ui::Bitmap shown = picture(*b);
        auto expected = barButton(c.selected);
        expected->setDrawingHandler(c.reference);
        EXPECT_TRUE(shown == picture(*expected)) << "drawn as another icon";
        EXPECT_TRUE(hasInk(shown));
        // Equality must hold both ways. The selected reload.browser has to equal close.*, both
        // being crosses, so selection by itself may not alter that picture; add.* has to differ
        // from them.
        for (const auto& [group, other] : drawn)
            EXPECT_EQ(group == c.group, other == shown) << "against " << group;
        // Stored after the loop, so that a picture is not compared with itself.
        drawn.emplace_back(c.group, shown);
    }
}

TEST(CoreButtonIcons, TheRulesFollowTheButtonsStateAtEveryDrawing) {
    auto reload = barButton(false);
    reload->configureIcon("reload.browser");
    const auto arrow = picture(*reload);
    // The icon is not configured again: the installed handler has to choose between arrow and
    // cross when it draws.
    reload->setSelected(true);
    const auto stop = picture(*reload);
    EXPECT_NE(arrow, stop);
    reload->setSelected(false);
    EXPECT_EQ(picture(*reload), arrow) << "back to the sync arrow";

    auto pocket = barButton(false);
    pocket->configureIcon("service.com.tarvelapp.internal.Pocket");
    const auto normal = picture(*pocket);
    pocket->setEnabled(false);
    EXPECT_NE(picture(*pocket), normal) << "drawn in the disabled button colour";
}

// In the table test the result of configureIcon and the presence of a handler agree. Here they
// part, so a caller cannot take false to mean that no handler was installed.
TEST(CoreButtonIcons, TheBrowserTemplateIsInstalledButNotReportedAsAnIcon) {
    auto b = barButton(false);
    EXPECT_FALSE(b->configureIcon("template.browser"));
    EXPECT_TRUE(b->drawingHandler());
    EXPECT_FALSE(b->configureIcon("template.browser.x")) << "only the exact identifier";
}

} // namespace
} // namespace tarvel::corekit
