#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "corekit/base/CoreImageView.h"
#include "corekit/base/tests/Picture.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TreePainter.h"

namespace tarvel::corekit {
namespace {

using test::Picture;
using ui::Color;
using ui::Rect;

constexpr std::uint32_t kOpaqueRed = 0xffff0000, kOpaqueBlue = 0xff0000ff;

// A square of one opaque colour.
ui::ImageRef square(int side, std::uint32_t pixel) {
    return ui::Image::fromBitmap(
        ui::Bitmap{side, side, std::vector<std::uint32_t>(static_cast<std::size_t>(side * side), pixel)});
}

// The pixel a colour gives painted over an opaque grey, in the picture's ARGB.
std::uint32_t overGrey(const Color& color, double white) {
    const double a = color.alpha();
    const auto channel = [&](double c) {
        return static_cast<std::uint32_t>(std::lround((c * a + white * (1 - a)) * 255));
    };
    const auto rgb = color.rgba();
    return 0xff000000u | channel(rgb.red) << 16 | channel(rgb.green) << 8 | channel(rgb.blue);
}

bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16, 24})
        if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 2)
            return false;
    return true;
}

// The view painted alone into a picture larger than itself, so what runs past its edges shows.
void paint(Picture& picture, CoreImageView& view) {
    ui::TreePainter::paintView(picture.context(), view);
}

TEST(CoreImageView, PlacesTheImageAtItsOwnSizeByTheAlignments) {
    using A = ImageAlignment;
    struct Case {
        const char* name;
        A vertical, horizontal;
        int side;
        Rect ink; // in the 80 × 80 picture; the view sits at (20, 20, 40, 40)
    };
    const Case cases[] = {
        {"centred", A::center, A::center, 10, Rect(35, 35, 10, 10)},
        {"top left", A::leading, A::leading, 10, Rect(20, 20, 10, 10)},
        {"bottom right", A::trailing, A::trailing, 10, Rect(50, 50, 10, 10)},
        {"top right", A::leading, A::trailing, 10, Rect(50, 20, 10, 10)},
        {"larger than the bounds: not scaled", A::center, A::center, 60, Rect(10, 10, 60, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = CoreImageView::create(Rect(20, 20, 40, 40));
        view->setImage(square(c.side, kOpaqueRed));
        view->setVerticalAlignment(c.vertical);
        view->setHorizontalAlignment(c.horizontal);
        Picture picture(80, 80);
        paint(picture, *view);
        EXPECT_EQ(picture.inkBounds(Rect(0, 0, 80, 80)), c.ink);
    }
}

TEST(CoreImageView, ChoosesTheImageAndItsColour) {
    const auto red = square(10, kOpaqueRed), blue = square(10, kOpaqueBlue);
    auto face = CoreFace::light();
    face->navigationBar.image = Color::sRGB(0, 1, 0);
    face->toolbar.image = Color::sRGB(1, 1, 0);
    face->cell.image.normal = Color::sRGB(0, 1, 1);
    face->cell.image.selected = Color::sRGB(1, 0, 1);
    struct Case {
        const char* name;
        CoreImageView::DynamicImage dynamic;
        std::optional<CoreImageView::Tint> tint;
        std::optional<Color> color;
        std::uint32_t centre;
    };
    const Case cases[] = {
        {"the image as it is", {}, std::nullopt, std::nullopt, kOpaqueRed},
        {"a dynamic image wins", [&] { return blue; }, std::nullopt, std::nullopt, kOpaqueBlue},
        {"a dynamic image of none falls back", [] { return ui::ImageRef(); }, std::nullopt, std::nullopt, kOpaqueRed},
        {"the own colour", {}, std::nullopt, Color::sRGB(0, 0, 0), 0xff000000},
        {"the navigation bar's, whatever the colour",
         {},
         CoreImageView::Tint::navigationBar,
         Color::sRGB(0, 0, 0),
         0xff00ff00},
        {"the toolbar's", {}, CoreImageView::Tint::toolbar, std::nullopt, 0xffffff00},
        {"the cells' normal one", {}, CoreImageView::Tint::cell, std::nullopt, 0xff00ffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = CoreImageView::create(Rect(0, 0, 20, 20));
        view->setFace(face);
        view->setImage(red);
        view->setDynamicImage(c.dynamic);
        view->setTint(c.tint);
        view->setColor(c.color);
        Picture picture(20, 20);
        paint(picture, *view);
        EXPECT_EQ(picture.pixel(10, 10), c.centre);
        EXPECT_EQ(picture.alphaAt(2, 2), 0) << "only the image's shape";
    }
    auto empty = CoreImageView::create(Rect(0, 0, 20, 20));
    Picture picture(20, 20);
    paint(picture, *empty);
    EXPECT_EQ(picture.inkBounds(Rect(0, 0, 20, 20)), std::nullopt) << "no image draws nothing";
}

TEST(CoreImageView, RedrawsForANewImageAndAFaceChange) {
    auto view = CoreImageView::create(Rect(0, 0, 20, 20));
    const auto display = [&] {
        Picture picture(1, 1);
        view->layer()->display(picture.context());
        ASSERT_FALSE(view->layer()->needsDisplay());
    };
    display();
    view->setImage(square(4, kOpaqueRed));
    EXPECT_TRUE(view->layer()->needsDisplay());
    display();
    view->setFace(CoreFace::dark());
    EXPECT_TRUE(view->layer()->needsDisplay());
}

// The compass icon tinted by the navigation bar's image colour in the light face (on white) and in the dark one (on
// black).
TEST(CoreImageViewScreenshot, TintsWithTheNavigationBarsImageColourInEachFace) {
    auto root = CoreKitView::create(Rect(0, 0, 160, 80));
    const double grounds[] = {1, 0};
    const std::shared_ptr<CoreFace> faces[] = {CoreFace::light(), CoreFace::dark()};
    const auto icon = ui::Image::named("Browser"); // 64 × 64, its needle filled at the centre
    ASSERT_NE(icon, nullptr);
    for (int i = 0; i < 2; ++i) {
        auto ground = CoreKitView::create(Rect(80 * i, 0, 80, 80));
        ground->setBackgroundColor(Color::grey(grounds[i]));
        root->addSubview(ground);
        auto view = CoreImageView::create(Rect(80 * i, 0, 80, 80));
        view->setImage(icon);
        view->setTint(CoreImageView::Tint::navigationBar);
        view->setFace(faces[i]);
        root->addSubview(view);
    }
    Picture picture(160, 80);
    ui::TreePainter::paintView(picture.context(), *root);
    picture.writePng((std::filesystem::current_path() / "image_view.png").string());

    const char* names[] = {"light", "dark"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        const std::uint32_t expected = overGrey(faces[i]->navigationBar.image, grounds[i]);
        EXPECT_PRED2(near, picture.pixel(80 * i + 40, 40), expected) << "the icon's centre in the bar's image colour";
        EXPECT_EQ(picture.pixel(80 * i + 4, 4), overGrey(Color::clear(), grounds[i])) << "the ground around the icon";
    }
    EXPECT_FALSE(near(picture.pixel(40, 40), picture.pixel(120, 40))) << "the faces tint differently";
}

} // namespace
} // namespace tarvel::corekit
