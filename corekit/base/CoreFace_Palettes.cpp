#include <string_view>

#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "platform/foundation/UserDefaults.h"

// The light, dark and black palettes and the builders that turn them into faces.
namespace tarvel::corekit {
namespace {

using Background = CoreFace::Background;
using Button = CoreFace::Button;
using Color = ui::Color;

constexpr std::string_view kOpaqueKey = "app.appearance.opaque";

Color blackAlpha(double alpha) {
    return Color::grey(0, alpha);
}
Color whiteAlpha(double alpha) {
    return Color::grey(1, alpha);
}
Color rgb(int red, int green, int blue) {
    return Color::sRGB(red / 255.0, green / 255.0, blue / 255.0);
}
Background plain(Color color) {
    return Background{color, std::nullopt, std::nullopt};
}
CoreFace::CellContent same(Color color) {
    return {color, color, color};
}

// The groups one palette shares among its faces; the header and the page colours are assembled per build, because
// the page refers to the face's own background.
struct Palette {
    CoreFace::Name name;
    Color title, text;
    Background background;
    Button button;
    CoreFace::Bar bar;
    CoreFace::Form form;
    CoreFace::Cell cell;
    CoreFace::Link headTitle, headText, headBackground; // the third colour of a link set stands for the background
    Color contentText, bold, caption;
    CoreFace::Link linkText, linkBackground;
    Color preText, preBackground;
};

CoreFace::Link withBackground(CoreFace::Link link, Color background) {
    link.active = background;
    return link;
}

std::shared_ptr<CoreFace> build(const Palette& p) {
    const Color bg = p.background.color;
    CoreFace::Content content{
        .head = {withBackground(p.headTitle, bg), withBackground(p.headText, bg), p.headBackground},
        .text = p.contentText,
        .bold = p.bold,
        .caption = p.caption,
        .link = {withBackground(p.linkText, bg), p.linkBackground},
        .pre = {p.preText, p.preBackground},
    };
    return CoreFace::create(std::nullopt, p.name, nullptr, p.title, p.text, p.background, p.button, p.bar, p.bar,
                            p.form, p.cell, p.bar, std::move(content));
}

CoreFace::Cell cellOf(Background emphasized, Background unemphasized, Color separator, Color title, Color text,
                      Color image, Button button) {
    return CoreFace::Cell{
        .selectedBackground = {emphasized, unemphasized},
        .separator = separator,
        .title = same(title),
        .text = same(text),
        .headerLeading = same(text),
        .headerTrailing = same(text),
        .image = same(image),
        .button = {button, button, button},
    };
}

const Palette& lightPalette() {
    static const Palette palette = [] {
        const Background background = plain(rgb(247, 246, 244));
        const Button button{blackAlpha(0.6), blackAlpha(0.8), blackAlpha(0.6), blackAlpha(0.3)};
        const Color unused = Color::clear(); // the background's place in a link set, filled per build
        return Palette{
            .name = CoreFace::Name::light,
            .title = blackAlpha(0.7),
            .text = blackAlpha(0.55),
            .background = background,
            .button = button,
            .bar = {background, blackAlpha(0.1),
                    Button{blackAlpha(0.55), blackAlpha(0.75), blackAlpha(0.55), blackAlpha(0.3)}, blackAlpha(0.7),
                    blackAlpha(0.4), blackAlpha(0.5)},
            .form = {plain(rgb(247, 246, 244)), {plain(rgb(237, 236, 234)), blackAlpha(0.01), blackAlpha(0.02)}},
            .cell = cellOf(plain(blackAlpha(0.1)), plain(blackAlpha(0.05)), blackAlpha(0.02), blackAlpha(0.7),
                           blackAlpha(0.4), blackAlpha(0.5), button),
            .headTitle = {blackAlpha(0.7), blackAlpha(0.7), unused},
            .headText = {blackAlpha(0.3), blackAlpha(0.3), unused},
            .headBackground = {Color::clear(), blackAlpha(0.05), blackAlpha(0.66)},
            .contentText = blackAlpha(0.55),
            .bold = blackAlpha(0.7),
            .caption = blackAlpha(0.4),
            .linkText = {blackAlpha(0.85), blackAlpha(0.925), unused},
            .linkBackground = {Color::clear(), Color::grey(0.9), Color::grey(0.33)},
            .preText = blackAlpha(0.7),
            .preBackground = blackAlpha(0.05),
        };
    }();
    return palette;
}

// Dark and black share their text and control colours; they differ in backgrounds and a few greys.
const Palette& darkPalette() {
    static const Palette palette = [] {
        const Background background{darkControlBackground(), std::nullopt, CoreFace::Material::contentBackground};
        const Button button{whiteAlpha(0.85), whiteAlpha(0.95), whiteAlpha(0.85), whiteAlpha(0.4)};
        const Color unused = Color::clear();
        return Palette{
            .name = CoreFace::Name::dark,
            .title = whiteAlpha(0.85),
            .text = whiteAlpha(0.7),
            .background = background,
            .button = button,
            .bar = {background, blackAlpha(0.2), button, whiteAlpha(0.85), whiteAlpha(0.4), whiteAlpha(0.85)},
            .form = {background,
                     {Background{Color::clear(), whiteAlpha(0.03), std::nullopt}, whiteAlpha(0.02), whiteAlpha(0.04)}},
            .cell = cellOf(plain(whiteAlpha(0.1)), plain(whiteAlpha(0.05)), blackAlpha(0.2), whiteAlpha(0.85),
                           whiteAlpha(0.4), whiteAlpha(0.85), button),
            .headTitle = {whiteAlpha(0.85), whiteAlpha(0.85), unused},
            .headText = {whiteAlpha(0.3), whiteAlpha(0.3), unused},
            .headBackground = {Color::clear(), whiteAlpha(0.05), Color::grey(0.9)},
            .contentText = whiteAlpha(0.7),
            .bold = whiteAlpha(0.85),
            .caption = whiteAlpha(0.4),
            .linkText = {whiteAlpha(0.85), whiteAlpha(0.925), unused},
            .linkBackground = {Color::clear(), Color::grey(0.25), Color::grey(0.9)},
            .preText = whiteAlpha(0.85),
            .preBackground = whiteAlpha(0.05),
        };
    }();
    return palette;
}

const Palette& blackPalette() {
    static const Palette palette = [] {
        const Background background = plain(Color::black());
        const Button button{whiteAlpha(0.85), whiteAlpha(0.95), whiteAlpha(0.85), whiteAlpha(0.4)};
        const Color unused = Color::clear();
        return Palette{
            .name = CoreFace::Name::black,
            .title = whiteAlpha(0.85),
            .text = whiteAlpha(0.7),
            .background = background,
            .button = button,
            .bar = {background, blackAlpha(0.2), button, whiteAlpha(0.85), whiteAlpha(0.7), whiteAlpha(0.85)},
            .form = {background, {plain(Color::sRGB(0.1, 0.1, 0.1)), whiteAlpha(0.02), whiteAlpha(0.04)}},
            .cell = cellOf(plain(whiteAlpha(0.15)), plain(whiteAlpha(0.075)), blackAlpha(0.1), whiteAlpha(0.85),
                           whiteAlpha(0.4), whiteAlpha(0.85), button),
            .headTitle = {whiteAlpha(0.85), whiteAlpha(0.85), unused},
            .headText = {whiteAlpha(0.4), whiteAlpha(0.4), unused},
            .headBackground = {Color::clear(), Color::grey(0.15), Color::grey(0.9)},
            .contentText = whiteAlpha(0.7),
            .bold = whiteAlpha(0.85),
            .caption = whiteAlpha(0.4),
            .linkText = {whiteAlpha(0.85), whiteAlpha(0.925), unused},
            .linkBackground = {Color::clear(), Color::grey(0.15), Color::grey(0.9)},
            .preText = whiteAlpha(0.85),
            .preBackground = whiteAlpha(0.05),
        };
    }();
    return palette;
}

Background opaqueLight() {
    return plain(rgb(237, 236, 234));
}

bool opaqueSetting() {
    return platform::UserDefaults::standard()->boolValue(kOpaqueKey);
}

// The sidebar material under every area background, colours and overlays kept; the selected row of a key list
// takes the selection material.
void makeVibrant(CoreFace& face) {
    for (Background* area : {&face.background, &face.form.background, &face.navigationBar.background,
                             &face.toolbar.background, &face.header.background})
        area->material = CoreFace::Material::sidebar;
    face.cell.selectedBackground.emphasized.material = CoreFace::Material::selection;
}

std::shared_ptr<CoreFace> lightWithBar(Background barBackground) {
    auto face = CoreFace::light();
    face->systemAppearance = ui::SystemAppearance::light;
    face->name = CoreFace::Name::tintedLightDarkBar;
    auto dark = CoreFace::dark();
    dark->systemAppearance = ui::SystemAppearance::dark;
    face->navigationBar = dark->navigationBar;
    face->navigationBar.background = barBackground;
    // The whole area adopts the dark system appearance while it draws in the light palette.
    face->systemAppearance = ui::SystemAppearance::dark;
    return face;
}

} // namespace

std::shared_ptr<CoreFace> CoreFace::light() {
    return build(lightPalette());
}

std::shared_ptr<CoreFace> CoreFace::dark() {
    return build(darkPalette());
}

std::shared_ptr<CoreFace> CoreFace::black() {
    return build(blackPalette());
}

std::shared_ptr<CoreFace> CoreFace::sharedLight() {
    auto face = light();
    face->systemAppearance = ui::SystemAppearance::light;
    face->name = Name::sharedLight;
    face->background = face->form.background = face->header.background = face->navigationBar.background = opaqueLight();
    face->form.cell.background = plain(rgb(247, 246, 244));
    return face;
}

std::shared_ptr<CoreFace> CoreFace::vibrantLightOpaque() {
    auto face = light();
    face->systemAppearance = ui::SystemAppearance::light;
    face->name = Name::vibrantLight;
    face->background = face->header.background = face->navigationBar.background = face->toolbar.background =
        opaqueLight();
    return face;
}

std::shared_ptr<CoreFace> CoreFace::vibrantLight() {
    if (opaqueSetting())
        return vibrantLightOpaque();
    auto face = light();
    face->systemAppearance = ui::SystemAppearance::light;
    face->name = Name::vibrantLight;
    makeVibrant(*face);
    return face;
}

std::shared_ptr<CoreFace> CoreFace::lightWithDarkBar() {
    return lightWithBar(plain(rgb(100, 99, 97)));
}

std::shared_ptr<CoreFace> CoreFace::lightWithBlackBar() {
    return lightWithBar(plain(Color::black()));
}

std::shared_ptr<CoreFace> CoreFace::sharedDark() {
    auto face = dark();
    face->systemAppearance = ui::SystemAppearance::dark;
    face->name = Name::sharedDark;
    face->background = face->header.background = face->navigationBar.background =
        Background{darkControlBackground(), std::nullopt, Material::contentBackground};
    return face;
}

std::shared_ptr<CoreFace> CoreFace::vibrantDarkOpaque() {
    auto face = dark();
    face->systemAppearance = ui::SystemAppearance::dark;
    face->name = Name::vibrantDark;
    face->background = face->header.background = face->navigationBar.background = face->toolbar.background =
        Background{darkControlBackground(), std::nullopt, Material::underPageBackground};
    return face;
}

std::shared_ptr<CoreFace> CoreFace::vibrantDark() {
    if (opaqueSetting())
        return vibrantDarkOpaque();
    auto face = dark();
    face->systemAppearance = ui::SystemAppearance::dark;
    face->name = Name::vibrantDark;
    makeVibrant(*face);
    return face;
}

} // namespace tarvel::corekit
