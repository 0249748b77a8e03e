#include <cstdint>
#include <filesystem>

#include <cairo.h>
#include <gtest/gtest.h>

#include "corekit/base/ImageDrawing.h"
#include "corekit/launcherbadge/LauncherBadge_CustomView.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/TreePainter.h"

namespace tarvel::corekit {
namespace {

using ui::Rect;
using ui::Size;

// The view drawn alone into a transparent 128 × 128 image surface.
ui::Bitmap drawn(LauncherBadge::CustomView& view, const char* png = nullptr) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 128, 128);
    cairo_t* cairo = cairo_create(surface);
    {
        ui::GraphicsContext context(cairo);
        ui::CurrentGraphicsContext current(context);
        ui::TreePainter::paintView(context, view);
    }
    cairo_destroy(cairo);
    if (png)
        cairo_surface_write_to_png(surface, (std::filesystem::current_path() / png).c_str());
    auto bitmap = ui::bitmapOfSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

struct RGB {
    int r, g, b, a;
};
RGB rgb(std::uint32_t pixel) {
    return {static_cast<int>(pixel >> 16 & 0xff), static_cast<int>(pixel >> 8 & 0xff), static_cast<int>(pixel & 0xff),
            static_cast<int>(pixel >> 24)};
}
bool near(RGB a, RGB b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

TEST(LauncherBadgeCustomView, GrowsTheBadgeToTheLeftFromARoundOne) {
    const Size tile(128, 128);
    const Rect one = LauncherBadge::CustomView::badgeRect(tile, 7);
    EXPECT_EQ(one.size.width, one.size.height) << "one digit: round";
    EXPECT_EQ(one.maxX(), 128 - 4) << "the margin of 3 % from the right";
    EXPECT_EQ(one.minY(), 4);
    const Rect wide = LauncherBadge::CustomView::badgeRect(tile, 12345);
    EXPECT_GT(wide.size.width, one.size.width + 20);
    EXPECT_EQ(wide.maxX(), one.maxX()) << "it grows to the left";
    EXPECT_EQ(wide.size.height, one.size.height);
}

// badge.png: the application icon with a count of 7 in the top right corner.
TEST(LauncherBadgeCustomViewScreenshot, DrawsTheCountInALightCapsuleOverTheIcon) {
    auto view = LauncherBadge::CustomView::create(Rect(0, 0, 128, 128));
    view->setCount(7);
    const auto picture = drawn(*view, "badge.png");
    const Rect badge = LauncherBadge::CustomView::badgeRect(Size(128, 128), 7).insetBy(-2, -2);
    const int cx = static_cast<int>(badge.midX()), cy = static_cast<int>(badge.midY());

    // The capsule's fill beside the digit, at its centre line: a white between 240 and 250.
    const RGB fill = rgb(picture.pixel(static_cast<int>(badge.minX()) + 5, cy));
    EXPECT_TRUE(near(fill, RGB{245, 245, 245, 255}, 6)) << "the badge's fill, not " << fill.r << "," << fill.a;
    // The darkest pixel inside the capsule is the digit's ink, in the text colour.
    RGB darkest{255, 255, 255, 255};
    int inked = 0;
    for (int y = static_cast<int>(badge.minY()); y < static_cast<int>(badge.maxY()); ++y)
        for (int x = static_cast<int>(badge.minX()); x < static_cast<int>(badge.maxX()); ++x) {
            const RGB p = rgb(picture.pixel(x, y));
            if (p.a == 255 && p.r < darkest.r)
                darkest = p;
            inked += p.a == 255 && p.r < 160 ? 1 : 0;
        }
    EXPECT_TRUE(near(darkest, RGB{90, 85, 79, 255}, 8)) << "the digit's ink: " << darkest.r << "," << darkest.g;
    EXPECT_GT(inked, 15) << "a whole digit";
    EXPECT_TRUE(near(rgb(picture.pixel(cx, cy - 12)), fill, 12)) << "no ink at the capsule's top";
    // Elsewhere the icon: its red bar and its transparent corner.
    EXPECT_TRUE(near(rgb(picture.pixel(64, 40)), RGB{0xe0, 0x38, 0x2f, 255}, 4)) << "the icon's red bar";
    EXPECT_EQ(rgb(picture.pixel(2, 2)).a, 0) << "the icon's transparent corner";
}

TEST(LauncherBadgeCustomViewScreenshot, ACountOf0ShowsThePlainIcon) {
    auto view = LauncherBadge::CustomView::create(Rect(0, 0, 128, 128));
    const auto plain = drawn(*view);
    view->setCount(-3);
    EXPECT_EQ(drawn(*view), plain);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 128, 128);
    cairo_t* cairo = cairo_create(surface);
    {
        ui::GraphicsContext context(cairo);
        ui::CurrentGraphicsContext current(context);
        drawImage(*ui::Image::named("AppIcon"), Rect(0, 0, 128, 128), ImageAlignment::center, ImageAlignment::center,
                  std::nullopt, std::nullopt, std::nullopt, true);
    }
    cairo_destroy(cairo);
    EXPECT_EQ(ui::bitmapOfSurface(surface), plain) << "the icon stretched over the bounds, nothing else";
    cairo_surface_destroy(surface);
}

} // namespace
} // namespace tarvel::corekit
