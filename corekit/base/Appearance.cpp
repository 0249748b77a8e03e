/*
 * Builds the application's themes, each a set of six faces: one shared and one for each of the
 * five columns. make() turns a name into a theme, through compose() or through the two helpers for
 * dark sidebars and for uniform columns, and create() refuses a set with a missing face. One
 * current theme is kept for the main thread: current() picks it on first use from the system
 * appearance, and setCurrent() replaces it and announces the change afterwards. swatchImage()
 * draws a small round preview of a theme.
 */
#include "corekit/base/Appearance.h"

#include <array>
#include <utility>

#include "corekit/base/BackingScale.h"
#include "corekit/base/ImageContext.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/support/Check.h"
#include "platform/ui/MainThread.h"

namespace tarvel::corekit {
namespace {

using Name = Appearance::Name;
using FaceRef = Appearance::FaceRef;

// Read in both directions by rawValue() and nameFromRawValue(), so names and strings both have to
// be unique. A new name needs an entry here and a larger array size; note that automatic is
// written "auto".
constexpr std::array<std::pair<Name, std::string_view>, 12> kNames{{
    {Name::automatic, "auto"},
    {Name::light, "light"},
    {Name::vibrantLight, "vibrantLight"},
    {Name::opaqueLight, "opaqueLight"},
    {Name::opaqueLightWithDarkBar, "opaqueLightWithDarkBar"},
    {Name::opaqueLightWithBlackBar, "opaqueLightWithBlackBar"},
    {Name::dark, "dark"},
    {Name::vibrantDark, "vibrantDark"},
    {Name::opaqueDark, "opaqueDark"},
    {Name::tarvel, "tarvel"},
    {Name::darkTarvel, "darkTarvel"},
    {Name::black, "black"},
}};

std::shared_ptr<Appearance>& currentAppearance() { // main
    // Allocated once and never freed, so it stays valid while other statics are destroyed at exit.
    // It holds null until a theme is set or first asked for.
    static auto* appearance = new std::shared_ptr<Appearance>();
    return *appearance;
}

// A base face in the system appearance its callers give it.
FaceRef lightAqua() {
    auto face = CoreFace::light();
    face->systemAppearance = ui::SystemAppearance::light;
    return face;
}
FaceRef darkAqua() {
    auto face = CoreFace::dark();
    face->systemAppearance = ui::SystemAppearance::dark;
    return face;
}

// One builder per column, each called once per face.
std::shared_ptr<Appearance> compose(Name name, FaceRef (*shared)(), FaceRef (*sidebars)(), FaceRef (*items)(),
                                    FaceRef (*content)()) {
    // Four builders fill six places: `sidebars` is called for users and for streams, `content` for
    // article and for browser.
    return Appearance::create(name, shared(), sidebars(), sidebars(), items(), content(), content());
}

} // namespace

Appearance::Appearance(Name name_, FaceRef shared_, FaceRef users_, FaceRef streams_, FaceRef items_, FaceRef article_,
                       FaceRef browser_)
    : name(name_), shared(std::move(shared_)), users(std::move(users_)), streams(std::move(streams_)),
      items(std::move(items_)), article(std::move(article_)), browser(std::move(browser_)) {
}

std::string_view Appearance::rawValue(Name name) {
    for (const auto& [n, raw] : kNames)
        if (n == name)
            return raw;
    // A name without a table entry gives an empty view, not a failure.
    return {};
}

std::optional<Name> Appearance::nameFromRawValue(std::string_view raw) {
    for (const auto& [n, value] : kNames)
        if (value == raw)
            return n;
    // The match is exact, case included. An unknown string gives nullopt, which a caller can tell
    // apart from a stored "auto".
    return std::nullopt;
}

std::shared_ptr<Appearance> Appearance::create(Name name, FaceRef shared, FaceRef users, FaceRef streams, FaceRef items,
                                               FaceRef article, FaceRef browser) {
    TARVEL_CHECK(shared && users && streams && items && article && browser);
    return std::shared_ptr<Appearance>(new Appearance(name, std::move(shared), std::move(users), std::move(streams),
                                                      std::move(items), std::move(article), std::move(browser)));
}

std::shared_ptr<Appearance> Appearance::make(Name name) {
    switch (name) {
    case Name::automatic:
        // There is no theme of its own behind automatic, so callers have to handle null here;
        // setCurrent() does not accept it.
        return nullptr;
    case Name::light:
        return light();
    case Name::vibrantLight:
        return compose(name, CoreFace::sharedLight, CoreFace::vibrantLight, CoreFace::vibrantLight, lightAqua);
    case Name::opaqueLight:
        return opaqueLight();
    case Name::opaqueLightWithDarkBar:
        return compose(name, CoreFace::sharedLight, CoreFace::lightWithDarkBar, CoreFace::lightWithDarkBar,
                       CoreFace::lightWithDarkBar);
    case Name::opaqueLightWithBlackBar:
        return compose(name, CoreFace::sharedLight, CoreFace::lightWithBlackBar, CoreFace::lightWithBlackBar,
                       CoreFace::lightWithBlackBar);
    case Name::dark:
        return dark();
    case Name::vibrantDark:
        return compose(name, CoreFace::sharedDark, CoreFace::vibrantDark, CoreFace::vibrantDark, darkAqua);
    case Name::opaqueDark:
        return opaqueDark();
    case Name::tarvel:
        return tarvel();
    case Name::darkTarvel:
        // Differs from tarvel in the items column, which is vibrant dark here and light there.
        return compose(name, CoreFace::sharedLight, CoreFace::vibrantDark, CoreFace::vibrantDark, lightAqua);
    case Name::black:
        return black();
    }
    return nullptr;
}

std::shared_ptr<Appearance> Appearance::light() {
    return compose(Name::light, CoreFace::sharedLight, CoreFace::vibrantLight, lightAqua, lightAqua);
}

std::shared_ptr<Appearance> Appearance::opaqueLight() {
    return compose(Name::opaqueLight, CoreFace::sharedLight, lightAqua, lightAqua, lightAqua);
}

std::shared_ptr<Appearance> Appearance::dark() {
    return makeWithDarkSidebars(CoreFace::sharedDark, CoreFace::dark, ui::SystemAppearance::dark, Name::dark);
}

std::shared_ptr<Appearance> Appearance::tarvel() {
    return makeWithDarkSidebars(CoreFace::sharedLight, CoreFace::light, ui::SystemAppearance::light, Name::tarvel);
}

std::shared_ptr<Appearance> Appearance::opaqueDark() {
    return makeUniform(CoreFace::dark, Name::opaqueDark);
}

std::shared_ptr<Appearance> Appearance::black() {
    return makeUniform(CoreFace::black, Name::black);
}

std::shared_ptr<Appearance> Appearance::makeWithDarkSidebars(FaceRef (*shared)(), FaceRef (*content)(),
                                                             ui::SystemAppearance systemAppearance, Name name) {
    // Called once each for items, article and browser, so the system appearance is set on whatever
    // face the builder returns for that column.
    const auto column = [&] {
        auto face = content();
        face->systemAppearance = systemAppearance;
        return face;
    };
    return create(name, shared(), CoreFace::vibrantDark(), CoreFace::vibrantDark(), column(), column(), column());
}

std::shared_ptr<Appearance> Appearance::makeUniform(FaceRef (*content)(), Name name) {
    const auto column = [&] {
        auto face = content();
        // Fixed to dark, and the shared face below is the dark one too, so this helper suits dark
        // content builders only.
        face->systemAppearance = ui::SystemAppearance::dark;
        return face;
    };
    return create(name, CoreFace::sharedDark(), column(), column(), column(), column(), column());
}

std::shared_ptr<Appearance> Appearance::current() {
    TARVEL_UI_ASSERT_MAIN();
    auto& appearance = currentAppearance();
    // The system appearance is looked at only while no theme is set. Whatever is chosen here stays
    // until setCurrent() replaces it, even if the system changes in the meantime.
    if (!appearance)
        appearance = CoreFace::applicationAppearance() == ui::SystemAppearance::light ? light() : dark();
    return appearance;
}

void Appearance::setCurrent(std::shared_ptr<Appearance> appearance) {
    TARVEL_UI_ASSERT_MAIN();
    TARVEL_CHECK(appearance);
    // Has to come before the move below, which empties `appearance`. By the time observers hear of
    // the change, both the shared face and the theme are in place.
    CoreFace::setCurrent(appearance->shared);
    currentAppearance() = std::move(appearance);
    // Queued instead of posted here, so observers run after this call has returned. Two changes in
    // a row post two notifications.
    platform::MainQueue::async([] { postDidChange(); });
}

void Appearance::postDidChange() {
    platform::NotificationCenter::defaultCenter().post(std::string(kDidChangeNotification));
}

std::optional<ui::SystemAppearance> Appearance::systemAppearance() const {
    // The bars of these themes are dark over light content; the sidebar themes are dark beside it.
    if (name == Name::tarvel || name == Name::darkTarvel || name == Name::opaqueLightWithDarkBar ||
        name == Name::opaqueLightWithBlackBar)
        return ui::SystemAppearance::dark;
    // The four names above are built on the shared light face and so are answered by name; for the
    // others the shared face decides.
    return shared->systemAppearance;
}

ui::ImageRef Appearance::swatchImage(int value, const CoreFace& face) {
    std::shared_ptr<Appearance> appearance;
    // Values up to 9, negative ones included, get the half dark, half light disc. Above that, a
    // value not listed below, such as 12 or 33, shows the light theme.
    const bool split = value <= 9;
    if (value == 14)
        appearance = make(Name::opaqueLightWithDarkBar);
    else if (value == 15)
        appearance = make(Name::opaqueLightWithBlackBar);
    else if (value >= 20 && value <= 29)
        appearance = dark();
    else if (value == 30 || value == 31)
        appearance = tarvel();
    else if (value == 32)
        appearance = make(Name::darkTarvel);
    else if (value == 41)
        appearance = black();
    else
        appearance = light();
    return makeImage(ui::Size(28, 28), currentBackingScale(),
                     [&](ui::GraphicsContext& context) { drawSwatch(context, face, split, *appearance); });
}

void Appearance::drawSwatch(ui::GraphicsContext& context, const CoreFace& face, bool split,
                            const Appearance& appearance) {
    // With the 28 by 28 image, the ring is centred 2 in from the edge and 2 wide, so it covers 1
    // to 3. The disc starts at 4, which leaves a gap of 1 and a disc 20 across.
    const ui::Rect r = context.clipBoundingBox();
    context.save();
    context.setStrokeColor(face.text);
    context.setLineWidth(2);
    ui::Path ring;
    ring.addEllipse(r.insetBy(2, 2));
    context.strokePath(ring);
    const ui::Rect i = r.insetBy(4, 4);
    ui::Path disc;
    disc.addEllipse(i);
    // The shapes below are plain rectangles and triangles; the clip rounds them to the disc, and
    // restore() at the end lifts it again.
    context.clipToPath(disc);
    // Fill colours only: materials and overlays are not drawn.
    const auto fill = [&](const ui::Color& color, const ui::Rect& rect) {
        context.setFillColor(color);
        context.fillRect(rect);
    };
    if (split) {
        const auto triangle = [&](const ui::Color& color, ui::Point a, ui::Point b, ui::Point c) {
            ui::Path path;
            path.moveTo(a);
            path.lineTo(b);
            path.lineTo(c);
            path.close();
            context.setFillColor(color);
            context.fillPath(path);
        };
        // The two triangles share the diagonal from (minX, maxY) to (maxX, minY) and together
        // cover the square: dark on the minY side, light on the maxY side.
        triangle(CoreFace::dark()->background.color, {i.minX(), i.maxY()}, {i.minX(), i.minY()}, {i.maxX(), i.minY()});
        triangle(CoreFace::light()->background.color, {i.minX(), i.maxY()}, {i.maxX(), i.maxY()}, {i.maxX(), i.minY()});
    } else {
        const CoreFace& s = *appearance.streams;
        double y = i.minY(), h = i.height();
        // A bar in a colour of its own takes the first half of the height. With a disc 20 high it
        // fills 10 and the columns get the other 10; a bar that matches the background is left out
        // and the columns get all 20.
        if (!(s.navigationBar.background.color == s.background.color)) {
            fill(s.navigationBar.background.color, ui::Rect(i.minX(), y, i.width(), h / 2));
            // Moved on before `h` is halved; the other way round, the columns would start inside
            // the bar.
            y += h / 2;
            h /= 2;
        }
        // Streams and items take a quarter each and the article takes half: 5, 5 and 10 of a width
        // of 20.
        const double quarter = i.width() / 4;
        fill(s.background.color, ui::Rect(i.minX(), y, quarter, h));
        fill(appearance.items->background.color, ui::Rect(i.minX() + quarter, y, quarter, h));
        fill(appearance.article->background.color, ui::Rect(i.minX() + 2 * quarter, y, i.width() / 2, h));
    }
    context.restore();
}

} // namespace tarvel::corekit
