#include <filesystem>
#include <functional>
#include <string>

#include <cairo.h>
#include <gtest/gtest.h>

#include "corekit/base/Icons.h"
#include "corekit/base/ImageContext.h"

namespace tarvel::corekit::icons {
namespace {

using ui::Bitmap;
using ui::Color;
using ui::GraphicsContext;
using ui::Rect;
using ui::Size;

using Drawer = std::function<void(GraphicsContext&, const Rect&)>;

Bitmap draw(Size size, const Drawer& drawer, const Rect& rect) {
    return makeImage(size, 1,
                     [&](GraphicsContext& g) {
                         g.setFillColor(Color::sRGB(1, 0, 0));
                         g.setStrokeColor(Color::sRGB(1, 0, 0));
                         drawer(g, rect);
                     })
        ->bitmap();
}

int alphaAt(const Bitmap& bitmap, int x, int y) {
    return static_cast<int>(bitmap.pixel(x, y) >> 24);
}

// The columns of a row where the drawing is at least half opaque.
std::pair<int, int> inkedSpan(const Bitmap& bitmap, int y) {
    int first = -1, last = -1;
    for (int x = 0; x < bitmap.width; ++x)
        if (alphaAt(bitmap, x, y) >= 128) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last + 1};
}

TEST(Icons, DrawsEveryIconInItsCell) {
    struct Case {
        const char* name;
        Drawer drawer;
        int inkX, inkY; // a point the icon covers, in its 40 × 40 cell
        int gapX, gapY; // one it leaves empty (a cut-out or a gap)
    };
    const Case cases[] = {
        {"link", [](auto& g, auto& r) { drawLinkIcon(g, r); }, 10, 16, 14, 20},
        {"read later", [](auto& g, auto& r) { drawReadLaterIcon(g, r); }, 14, 20, 19, 14},
        {"instapaper", [](auto& g, auto& r) { drawInstapaperIcon(g, r); }, 14, 20, 20, 20},
        {"pocket", [](auto& g, auto& r) { drawPocketIcon(g, r); }, 20, 16, 19, 20},
        {"reading list", [](auto& g, auto& r) { drawReadingListIcon(g, r); }, 20, 19, 15, 20},
        {"share", [](auto& g, auto& r) { drawShareIcon(g, r); }, 19, 14, 24, 18},
        {"cross circle", [](auto& g, auto& r) { drawCrossCircleIcon(g, r); }, 20, 20, 20, 10},
        {"check circle", [](auto& g, auto& r) { drawCheckCircleIcon(g, r, true); }, 16, 24, 20, 10},
        {"dash circle", [](auto& g, auto& r) { drawCheckCircleIcon(g, r, false); }, 20, 20, 20, 25},
        {"mark all read", [](auto& g, auto& r) { drawMarkAllReadIcon(g, r); }, 20, 13, 18, 22},
        {"check ring", [](auto& g, auto& r) { drawCheckRingIcon(g, r); }, 11, 20, 20, 14},
        {"browser", [](auto& g, auto& r) { drawTemplateImage(g, "Browser", r); }, 20, 20, 27, 20},
    };
    const int count = static_cast<int>(std::size(cases));
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40 * count, 40);
    cairo_t* cairo = cairo_create(sheet);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    for (int i = 0; i < count; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto image = makeImage(Size(40, 40), 1, [&](GraphicsContext& g) {
            g.setFillColor(Color::sRGB(1, 0, 0));
            g.setStrokeColor(Color::sRGB(1, 0, 0));
            c.drawer(g, Rect(0, 0, 40, 40));
        });
        cairo_set_source_surface(cairo, image->surface(), 40 * i, 0);
        cairo_paint(cairo);
        const auto bitmap = image->bitmap();
        EXPECT_GE(alphaAt(bitmap, c.inkX, c.inkY), 200) << "ink at the named point";
        EXPECT_LE(alphaAt(bitmap, c.gapX, c.gapY), 40) << "the cut-out or gap";
    }
    cairo_destroy(cairo);
    cairo_surface_write_to_png(sheet, (std::filesystem::current_path() / "icons.png").c_str());
    cairo_surface_destroy(sheet);
}

TEST(Icons, DrawTheirFixedColoursAndAlphas) {
    const auto cross = draw(
        Size(40, 40), [](auto& g, auto& r) { drawCrossCircleIcon(g, r); }, Rect(0, 0, 40, 40));
    EXPECT_EQ(cross.pixel(20, 20), 0xff000000u) << "black, whatever the context's colour";
    const auto off = draw(
        Size(40, 40), [](auto& g, auto& r) { drawCheckDiscIcon(g, r, false); }, Rect(0, 0, 40, 40));
    EXPECT_NEAR(alphaAt(off, 20, 20), 13, 1) << "a faint disc";
    EXPECT_NEAR(alphaAt(off, 17, 23), 13, 1) << "without the check";
    EXPECT_EQ(alphaAt(off, 5, 20), 0);
    const auto on = draw(
        Size(40, 40), [](auto& g, auto& r) { drawCheckDiscIcon(g, r, true); }, Rect(0, 0, 40, 40));
    EXPECT_EQ(on, draw(
                      Size(40, 40), [](auto& g, auto& r) { drawMarkAllReadIcon(g, r); }, Rect(0, 0, 40, 40)));
}

TEST(Icons, AnOddWidthMakesThePocketIconOnePointNarrower) {
    const auto even = draw(
        Size(41, 40), [](auto& g, auto& r) { drawPocketIcon(g, r); }, Rect(0, 0, 40, 40));
    const auto odd = draw(
        Size(41, 40), [](auto& g, auto& r) { drawPocketIcon(g, r); }, Rect(0, 0, 41, 40));
    EXPECT_EQ(inkedSpan(even, 16), std::make_pair(12, 28)) << "16 wide, centred on 20";
    EXPECT_EQ(inkedSpan(odd, 16), std::make_pair(13, 28)) << "15 wide, centred on 20.5";
}

// Each service has a drawing of its own, not a placeholder disc: Inoreader's is an open book, hollow between its
// covers and its spine (drawn in the rect's middle 70 %).
TEST(Icons, TheInoreaderIconIsAnOpenBook) {
    const auto book = draw(
        Size(64, 64), [](auto& g, auto& r) { drawTemplateImage(g, "ServiceInoreader", r); }, Rect(0, 0, 64, 64));
    EXPECT_GE(alphaAt(book, 32, 36), 200) << "the spine";
    EXPECT_GE(alphaAt(book, 14, 32), 200) << "the left cover's edge";
    EXPECT_EQ(alphaAt(book, 23, 32), 0) << "the left page is open";
    EXPECT_EQ(alphaAt(book, 41, 32), 0) << "the right page is open";
    EXPECT_EQ(alphaAt(book, 32, 12), 0) << "nothing above the book";
}

TEST(Icons, AMissingTemplateImageLeavesTheContextUntouched) {
    for (const char* name : {"NoSuchImage", "../images/Browser"}) {
        SCOPED_TRACE(name);
        const auto image = makeImage(Size(20, 20), 1, [&](GraphicsContext& g) {
            g.setFillColor(Color::sRGB(0, 0, 1));
            g.setAlpha(0.5);
            g.translate(2, 3);
            const auto transform = g.transform();
            drawTemplateImage(g, name, Rect(0, 0, 16, 16));
            EXPECT_EQ(g.fillColor(), Color::sRGB(0, 0, 1));
            EXPECT_EQ(g.alpha(), 0.5);
            EXPECT_EQ(g.blendMode(), GraphicsContext::BlendMode::normal);
            EXPECT_EQ(g.transform(), transform);
            EXPECT_FALSE(g.hasDrawn());
        });
        EXPECT_EQ(image->bitmap().pixels, std::vector<std::uint32_t>(400, 0));
    }
    // The real image keeps the caller's state too.
    makeImage(Size(20, 20), 1, [](GraphicsContext& g) {
        g.setFillColor(Color::sRGB(0, 0, 1));
        drawTemplateImage(g, "Browser", Rect(0, 0, 20, 20));
        EXPECT_TRUE(g.hasDrawn());
        EXPECT_EQ(g.blendMode(), GraphicsContext::BlendMode::normal);
        EXPECT_EQ(g.fillColor(), Color::sRGB(0, 0, 1));
    });
}

} // namespace
} // namespace tarvel::corekit::icons
