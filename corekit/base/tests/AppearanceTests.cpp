#include <cmath>
#include <filesystem>
#include <string>

#include <cairo.h>
#include <gtest/gtest.h>

#include "corekit/base/Appearance.h"
#include "corekit/base/BackingScale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/MainThread.h"

namespace tarvel::corekit {
namespace {

using FaceName = CoreFace::Name;
using Name = Appearance::Name;
using ui::SystemAppearance;

TEST(Appearance, NamesAreExactlyTheTwelveRawValues) {
    for (Name name : {Name::automatic, Name::light, Name::vibrantLight, Name::opaqueLight, Name::opaqueLightWithDarkBar,
                      Name::opaqueLightWithBlackBar, Name::dark, Name::vibrantDark, Name::opaqueDark, Name::tarvel,
                      Name::darkTarvel, Name::black})
        EXPECT_EQ(Appearance::nameFromRawValue(Appearance::rawValue(name)), name) << Appearance::rawValue(name);
    EXPECT_EQ(Appearance::rawValue(Name::automatic), "auto");
    for (const char* other : {"Light", "automatic", "", "black "})
        EXPECT_EQ(Appearance::nameFromRawValue(other), std::nullopt) << other;
}

TEST(Appearance, EachNameBuildsItsCompositionOfNewFaces) {
    struct Case {
        Name name;
        FaceName shared, users, streams, items, article, browser;
        SystemAppearance content; // of items, article and browser
        SystemAppearance window;
    };
    using F = FaceName;
    const auto light = SystemAppearance::light, dark = SystemAppearance::dark;
    const Case cases[] = {
        {Name::light, F::sharedLight, F::vibrantLight, F::vibrantLight, F::light, F::light, F::light, light, light},
        {Name::vibrantLight, F::sharedLight, F::vibrantLight, F::vibrantLight, F::vibrantLight, F::light, F::light,
         light, light},
        {Name::opaqueLight, F::sharedLight, F::light, F::light, F::light, F::light, F::light, light, light},
        {Name::opaqueLightWithDarkBar, F::sharedLight, F::tintedLightDarkBar, F::tintedLightDarkBar,
         F::tintedLightDarkBar, F::tintedLightDarkBar, F::tintedLightDarkBar, dark, dark},
        {Name::opaqueLightWithBlackBar, F::sharedLight, F::tintedLightDarkBar, F::tintedLightDarkBar,
         F::tintedLightDarkBar, F::tintedLightDarkBar, F::tintedLightDarkBar, dark, dark},
        {Name::dark, F::sharedDark, F::vibrantDark, F::vibrantDark, F::dark, F::dark, F::dark, dark, dark},
        {Name::vibrantDark, F::sharedDark, F::vibrantDark, F::vibrantDark, F::vibrantDark, F::dark, F::dark, dark,
         dark},
        {Name::opaqueDark, F::sharedDark, F::dark, F::dark, F::dark, F::dark, F::dark, dark, dark},
        // The sidebar themes: a light shared face, yet the window is dark.
        {Name::tarvel, F::sharedLight, F::vibrantDark, F::vibrantDark, F::light, F::light, F::light, light, dark},
        {Name::darkTarvel, F::sharedLight, F::vibrantDark, F::vibrantDark, F::vibrantDark, F::light, F::light, light,
         dark},
        {Name::black, F::sharedDark, F::black, F::black, F::black, F::black, F::black, dark, dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Appearance::rawValue(c.name)));
        const auto a = Appearance::make(c.name);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->name, c.name);
        EXPECT_EQ(a->shared->name, c.shared);
        EXPECT_EQ(a->users->name, c.users);
        EXPECT_EQ(a->streams->name, c.streams);
        EXPECT_EQ(a->items->name, c.items);
        EXPECT_EQ(a->article->name, c.article);
        EXPECT_EQ(a->browser->name, c.browser);
        EXPECT_EQ(a->browser->systemAppearance, c.content);
        EXPECT_EQ(a->systemAppearance(), c.window);
        EXPECT_NE(a->users, a->streams) << "every column its own face";
        EXPECT_NE(a->article, a->browser);
        EXPECT_NE(Appearance::make(c.name)->shared, a->shared) << "a new build, new faces";
    }
    EXPECT_EQ(Appearance::make(Name::automatic), nullptr);
    EXPECT_EQ(Appearance::make(Name::opaqueLightWithBlackBar)->items->navigationBar.background.color,
              ui::Color::black());
}

TEST(Appearance, TheOpaqueSettingGivesDarkSidebarsTheUnderPageBackground) {
    platform::UserDefaults::standard()->set(true, "app.appearance.opaque");
    const auto opaque = Appearance::dark();
    platform::UserDefaults::standard()->removeObject("app.appearance.opaque");
    EXPECT_EQ(opaque->users->background.material, CoreFace::Material::underPageBackground);
    EXPECT_EQ(opaque->items->background.material, CoreFace::Material::contentBackground) << "content stays";
    EXPECT_EQ(Appearance::dark()->users->background.material, CoreFace::Material::sidebar);
}

TEST(Appearance, SetCurrentReplacesTheFaceAtOnceAndAnnouncesItOnALaterTurn) {
    int posted = 0;
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(Appearance::kDidChangeNotification), [&](const platform::Notification&) { ++posted; });
    CoreFace::setApplicationAppearanceSource([] { return SystemAppearance::dark; });
    EXPECT_EQ(Appearance::current()->name, Name::dark) << "the first read follows the application";
    const auto black = Appearance::black();
    Appearance::setCurrent(black);
    EXPECT_EQ(CoreFace::current(), black->shared);
    EXPECT_EQ(Appearance::current(), black);
    EXPECT_EQ(posted, 0) << "not before the caller has handed out the column faces";
    test::drainMain();
    EXPECT_EQ(posted, 1);
    CoreFace::setApplicationAppearanceSource(nullptr);
}

// Premultiplied ARGB of an opaque colour, as a swatch fills it.
std::uint32_t opaque(const ui::Color& color) {
    const auto c = color.rgba();
    const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
    return 0xff000000u | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

TEST(Appearance, DrawsTheSwatchOfEachThemeValue) {
    setCurrentBackingScale(2);
    const int values[] = {0, 9, 10, 14, 32, 40, 41};
    const auto ring = CoreFace::light();
    const std::uint32_t light = opaque(CoreFace::light()->background.color);
    const std::uint32_t dark = opaque(CoreFace::dark()->background.color);
    const std::uint32_t bar = 0xff646361; // RGB 100, 99, 97
    struct Probe {
        int value;
        double x, y; // in points within the 28-point swatch
        std::uint32_t colour;
        const char* what;
    };
    const Probe probes[] = {
        {0, 8, 8, dark, "the split swatch's upper left half"},
        {0, 20, 20, light, "its lower right half"},
        {9, 8, 8, dark, "9 is split too"},
        {9, 20, 20, light, ""},
        {10, 14, 8, light, "no top band on the light swatch"},
        {10, 7, 20, light, "its sidebar band"},
        {14, 14, 8, bar, "the upper half of 14 in the bar's colour"},
        {14, 7, 20, light, "14's bands below"},
        {32, 7, 14, dark, "the dark sidebar band"},
        {32, 12, 14, dark, "the dark article-list band"},
        {32, 20, 14, light, "the light article half"},
        {40, 14, 14, light, "40 draws the light swatch"},
        {41, 14, 14, 0xff000000, "41 the black one"},
    };
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 56 * 7, 56);
    cairo_t* cairo = cairo_create(sheet);
    for (int i = 0; i < 7; ++i) {
        const auto image = Appearance::swatchImage(values[i], *ring);
        ASSERT_EQ(image->size(), ui::Size(28, 28));
        ASSERT_EQ(image->pixelWidth(), 56) << "at the backing scale";
        cairo_set_source_surface(cairo, image->surface(), 56 * i, 0);
        cairo_paint(cairo);
    }
    cairo_destroy(cairo);
    cairo_surface_write_to_png(sheet, (std::filesystem::current_path() / "swatches.png").c_str());
    setCurrentBackingScale(1);
    cairo_surface_flush(sheet);
    const auto pixel = [&](int value, double x, double y) {
        const int column = static_cast<int>(std::find(std::begin(values), std::end(values), value) - values);
        const auto* data = cairo_image_surface_get_data(sheet);
        const int stride = cairo_image_surface_get_stride(sheet);
        return reinterpret_cast<const std::uint32_t*>(data + static_cast<int>(y * 2) *
                                                                 stride)[56 * column + static_cast<int>(x * 2)];
    };
    for (const auto& p : probes)
        EXPECT_EQ(pixel(p.value, p.x, p.y), p.colour) << p.value << ": " << p.what;
    EXPECT_EQ(pixel(10, 14, 1.5) >> 24, 140u) << "the ring in the face's text colour (black at 0.55)";
    EXPECT_EQ(pixel(10, 1, 1), 0u) << "outside the circle";
    cairo_surface_destroy(sheet);
}

} // namespace
} // namespace tarvel::corekit
