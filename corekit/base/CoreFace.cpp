#include "corekit/base/CoreFace.h"

#include <array>
#include <utility>

#include "corekit/base/ColorUtilities.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/base/Roles.h"
#include "platform/ui/View.h"

namespace tarvel::corekit {
namespace {

constexpr std::array<std::pair<CoreFace::Name, std::string_view>, 13> kFaceNames = {{
    {CoreFace::Name::light, "light"},
    {CoreFace::Name::tintedLight, "tintedLight"},
    {CoreFace::Name::sharedLight, "sharedLight"},
    {CoreFace::Name::vibrantLight, "vibrantLight"},
    {CoreFace::Name::tintedVibrantLight, "tintedVibrantLight"},
    {CoreFace::Name::tintedLightDarkBar, "tintedLightDarkBar"},
    {CoreFace::Name::tintedLightBlackBar, "tintedLightBlackBar"},
    {CoreFace::Name::dark, "dark"},
    {CoreFace::Name::tintedDark, "tintedDark"},
    {CoreFace::Name::sharedDark, "sharedDark"},
    {CoreFace::Name::vibrantDark, "vibrantDark"},
    {CoreFace::Name::tintedVibrantDark, "tintedVibrantDark"},
    {CoreFace::Name::black, "black"},
}};

std::shared_ptr<CoreFace>& currentFace() { // main
    static std::shared_ptr<CoreFace> face;
    return face;
}

std::function<ui::SystemAppearance()>& appearanceSource() { // main
    static std::function<ui::SystemAppearance()> source;
    return source;
}

const ui::Color& pick(const CoreFace::Button& set, unsigned state) {
    if (state & roles::Control::disabled)
        return set.disabled;
    if (state & roles::Control::highlighted)
        return set.highlighted;
    if (state & roles::Control::selected)
        return set.selected;
    return set.normal;
}

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void combine(std::size_t& seed, const ui::Color& color) {
    const auto c = color.rgba();
    combine(seed, static_cast<std::size_t>(color.space()));
    for (double component : {c.red, c.green, c.blue, c.alpha})
        combine(seed, std::hash<double>{}(component));
}

} // namespace

std::string_view CoreFace::rawValue(Name name) {
    for (const auto& [value, raw] : kFaceNames) {
        if (value == name)
            return raw;
    }
    return {};
}

std::optional<CoreFace::Name> CoreFace::nameFromRawValue(std::string_view raw) {
    for (const auto& [value, text] : kFaceNames) {
        if (text == raw)
            return value;
    }
    return std::nullopt;
}

CoreFace::CoreFace(std::optional<ui::SystemAppearance> systemAppearance_, Name name_,
                   std::shared_ptr<CoreFace> secondaryFace_, ui::Color title_, ui::Color text_, Background background_,
                   Button button_, Bar navigationBar_, Bar toolbar_, Form form_, Cell cell_, Bar header_,
                   Content content_)
    : systemAppearance(systemAppearance_), name(name_), secondaryFace(std::move(secondaryFace_)), title(title_),
      text(text_), background(std::move(background_)), button(button_), navigationBar(std::move(navigationBar_)),
      toolbar(std::move(toolbar_)), form(std::move(form_)), cell(std::move(cell_)), header(std::move(header_)),
      content(std::move(content_)) {
}

std::shared_ptr<CoreFace> CoreFace::create(std::optional<ui::SystemAppearance> systemAppearance, Name name,
                                           std::shared_ptr<CoreFace> secondaryFace, ui::Color title, ui::Color text,
                                           Background background, Button button, Bar navigationBar, Bar toolbar,
                                           Form form, Cell cell, Bar header, Content content) {
    return std::shared_ptr<CoreFace>(new CoreFace(systemAppearance, name, std::move(secondaryFace), title, text,
                                                  std::move(background), button, std::move(navigationBar),
                                                  std::move(toolbar), std::move(form), std::move(cell),
                                                  std::move(header), std::move(content)));
}

std::shared_ptr<CoreFace> CoreFace::current() {
    auto& face = currentFace();
    if (!face) {
        const auto appearance = applicationAppearance();
        face = appearance == ui::SystemAppearance::light ? light() : dark();
        face->systemAppearance = appearance;
    }
    return face;
}

void CoreFace::setCurrent(std::shared_ptr<CoreFace> face) {
    currentFace() = std::move(face);
}

ui::SystemAppearance CoreFace::applicationAppearance() {
    const auto& source = appearanceSource();
    return source ? source() : ui::SystemAppearance::light;
}

void CoreFace::setApplicationAppearanceSource(std::function<ui::SystemAppearance()> source) {
    appearanceSource() = std::move(source);
}

ui::Color CoreFace::errorColor() const {
    if (brightness(background.color) < 0.5)
        return ui::Color::sRGB(255.0 / 255, 82.0 / 255, 78.0 / 255);
    return ui::Color::sRGB(224.0 / 255, 56.0 / 255, 53.0 / 255);
}

ui::Color CoreFace::buttonColor(const roles::Control& control) const {
    const unsigned state = control.state();
    const auto* view = dynamic_cast<const ui::View*>(&control);
    if (!view)
        return pick(button, state);
    if (const auto row = enclosingTableViewCell(*view)) {
        if (!row->isHighlighted() && !row->isSelected())
            return pick(cell.button.normal, state);
        const auto rowView = std::dynamic_pointer_cast<ui::View>(row);
        const bool emphasized = rowView && rowView->isEmphasized();
        return pick(emphasized ? cell.button.selected : cell.button.unemphasizedSelected, state);
    }
    if (const auto barView = std::dynamic_pointer_cast<ui::View>(enclosingBarView(*view))) {
        const auto bar = std::dynamic_pointer_cast<roles::Bar>(barView->superview());
        if (std::dynamic_pointer_cast<roles::NavigationBar>(bar))
            return pick(navigationBar.button, state);
        if (std::dynamic_pointer_cast<roles::Toolbar>(bar))
            return pick(toolbar.button, state);
    }
    return pick(button, state);
}

} // namespace tarvel::corekit

std::size_t std::hash<tarvel::corekit::CoreFace::Background>::operator()(
    const tarvel::corekit::CoreFace::Background& background) const {
    std::size_t seed = 0;
    tarvel::corekit::combine(seed, background.color);
    tarvel::corekit::combine(seed, background.overlay.has_value());
    if (background.overlay)
        tarvel::corekit::combine(seed, *background.overlay);
    tarvel::corekit::combine(seed, background.material.has_value());
    if (background.material)
        tarvel::corekit::combine(seed, std::hash<std::int64_t>{}(*background.material));
    return seed;
}
