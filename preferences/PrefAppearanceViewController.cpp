#include "preferences/PrefAppearanceViewController.h"

#include <map>
#include <string>
#include <vector>

#include "corekit/base/Appearance.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Font.h"
#include "store/Settings.h"

namespace tarvel::prefs {
namespace {

using forms::FormValue;
using forms::FormView;
using Option = FormView::SelectCell::Option;
using Key = Settings::Key;

PrefAppearanceViewController::Hooks& hooks() {
    static PrefAppearanceViewController::Hooks hooks;
    return hooks;
}

platform::UserDefaults& settings() {
    return *platform::UserDefaults::standard();
}

std::string_view raw(Key key) {
    return Settings::rawValue(key);
}

void store(Key key, platform::PropertyValue value) {
    settings().set(std::move(value), raw(key));
    Settings::postDidChange(key);
}

std::string tr(std::string_view text) {
    return platform::localizedString(text);
}

void applyAppearance() {
    if (hooks().applyAppearance)
        hooks().applyAppearance();
}

// A fresh swatch each time the menu asks: the current face may have changed since.
std::function<ui::ImageRef()> swatch(int value) {
    return [value] {
        const auto face = corekit::Appearance::current()->shared;
        return corekit::Appearance::swatchImage(value, face ? *face : *corekit::CoreFace::current());
    };
}

std::string familyOf(ui::Font::Design design) {
    return ui::Font::system(13, ui::FontWeight::regular, design)->familyName();
}

// The text sizes the slider offers, from the smallest category.
constexpr std::int64_t kFirstCategory = -2;
const std::vector<std::string> kSizeLabels = {"XXXS", "XXS", "XS", "S", "M", "L", "XL", "XXL", "XXXL"};

void toggleInverted(PrefPaneViewController& pane, std::string key, const std::string& title, Key setting,
                    const std::function<std::shared_ptr<FormView::ToggleCell>(
                        std::string, const std::string&, bool, FormView::ToggleCell::ChangeHandler)>& add) {
    (void)pane;
    add(std::move(key), title, !settings().boolValue(raw(setting)),
        [setting](FormView::ToggleCell& cell) { store(setting, !cell.toggle()->isOn()); });
}

} // namespace

void PrefAppearanceViewController::setHooks(Hooks newHooks) {
    hooks() = std::move(newHooks);
}

PrefAppearanceViewController::PrefAppearanceViewController(bool compactLayout)
    : PrefPaneViewController("appearance", platform::localizable("Appearance"), compactLayout) {
}

void addThemeRows(forms::FormViewController& form) {
    std::vector<Option> themes = {
        {0, platform::localizedString("Automatic"), swatch(0), std::nullopt},
        Option::separator(),
        {10, platform::localizedString("Light"), swatch(10), std::nullopt},
        {14, platform::localizedString("Light with dark titlebar"), swatch(14), std::nullopt},
        {15, platform::localizedString("Light with black titlebar"), swatch(15), std::nullopt},
        {20, platform::localizedString("Dark"), swatch(20), std::nullopt},
        {30, platform::localizedString("Classic"), swatch(30), std::nullopt},
        {PrefAppearanceViewController::kDarkClassic, platform::localizedString("Dark Classic"), swatch(32),
         std::nullopt},
        {41, platform::localizedString("Black"), swatch(41), std::nullopt}};
    form.addSelect("appearance", platform::localizedString("Theme"), std::move(themes),
                   settings().integer(raw(Key::appearance)), [](FormView::SelectCell& cell) {
                       store(Key::appearance, cell.selectedValue());
                       applyAppearance();
                   });
    auto opaque = FormView::Cell::make<FormView::ToggleCell>(
        FormView::Cell::Size::regular, form.compactLayout(), "appearanceOpaque", tr("Opaque sidebars"),
        FormValue(settings().boolValue(raw(Key::appearanceOpaque))), [](FormView::ToggleCell& cell) {
            store(Key::appearanceOpaque, cell.toggle()->isOn());
            applyAppearance();
        });
    form.formView()->addCell(opaque);
}

void PrefAppearanceViewController::addRows() {
    const bool compact = compactLayout();
    const auto add = [this](std::string key, const std::string& title, bool on,
                            FormView::ToggleCell::ChangeHandler handler) {
        return addToggle(std::move(key), title, on, std::move(handler));
    };

    addHeader("general", tr("General"));
    addSelect("style", tr("List selection style"),
              std::map<std::int64_t, std::string>{{0, tr("Modern")}, {1, tr("Classic")}},
              settings().boolValue(raw(Key::classic)) ? 1 : 0,
              [](FormView::SelectCell& cell) { store(Key::classic, cell.selectedValue() == 1); });
    if (!compact)
        addSpace("b-space", 8);
    const auto layout = hooks().currentLayout ? hooks().currentLayout().value_or(0) : 0;
    addSelect("layout", tr("Layout"),
              std::vector<Option>{{0, tr("Automatic"), nullptr, std::nullopt},
                                  Option::separator(),
                                  {1, tr("Single"), nullptr, std::nullopt},
                                  {2, tr("Compact"), nullptr, std::nullopt},
                                  {3, tr("Regular"), nullptr, std::nullopt},
                                  {4, tr("Full"), nullptr, std::nullopt}},
              layout, [](FormView::SelectCell& cell) {
                  // Without a main window there is no layout to change, so nothing is stored either.
                  if (!hooks().setLayout || !hooks().setLayout(cell.selectedValue()))
                      return;
                  store(Key::layout, cell.selectedValue());
              });
    addThemeRows(*this);
    addToggle("monochrome", tr("Grayscale favicons"), settings().boolValue(raw(Key::grayscaleFavicons)),
              [](FormView::ToggleCell& cell) { store(Key::grayscaleFavicons, cell.toggle()->isOn()); });

    addHeader("font-size-header", tr("Text"));
    addSelect("font-style", tr("App font style"),
              std::vector<Option>{{0, tr("Sans-serif"), nullptr, familyOf(ui::Font::Design::standard)},
                                  {1, tr("Slightly serif"), nullptr, familyOf(ui::Font::Design::serif)},
                                  {2, tr("Rounded"), nullptr, familyOf(ui::Font::Design::rounded)}},
              Settings::fontStyle(), [](FormView::SelectCell& cell) { Settings::setFontStyle(cell.selectedValue()); });
    std::vector<FormValue> categories;
    for (std::int64_t c = kFirstCategory; c < kFirstCategory + static_cast<std::int64_t>(kSizeLabels.size()); ++c)
        categories.emplace_back(c);
    addSlider("font-size", tr("Font size"), categories, kSizeLabels,
              FormValue(static_cast<std::int64_t>(corekit::ContentSize::category())), [](FormView::SliderCell& cell) {
                  const auto value = cell.value();
                  if (!value || !std::holds_alternative<std::int64_t>(*value))
                      return;
                  corekit::ContentSize::setCategory(static_cast<int>(std::get<std::int64_t>(*value)));
                  const bool usesDefault = !Settings::hasValue(Key::articleUsesDefaultFontSize) ||
                                           settings().boolValue(raw(Key::articleUsesDefaultFontSize));
                  if (!usesDefault)
                      return;
                  // An article that follows the default size follows the app's text size.
                  settings().set(corekit::fonts::preferredFont("title3")->pointSize(), raw(Key::articleFontSize));
                  Settings::postDidChange(Key::articleFontSize);
                  Settings::postDidChange(Key::anyArticleSetting);
              });

    if (!compact) {
        addHeader("display-counts", tr("Display Counts"));
        toggleInverted(*this, "counts-starred-list", tr("Starred list"), Key::subscriptionsHideStarredCount, add);
        toggleInverted(*this, "counts-unread-list", tr("Unread list"), Key::subscriptionsHideUnreadCount, add);
        toggleInverted(*this, "counts-allitems-list", tr("All items list"), Key::subscriptionsHideAllItemsCount, add);
    }

    addHeader("items-list", tr("Article list"));
    const std::int64_t thumbnails =
        Settings::hasValue(Key::itemThumbnails) ? settings().integer(raw(Key::itemThumbnails)) : 2;
    addSelect("thumbnails", tr("Image previews"),
              std::vector<Option>{{-1, tr("None"), nullptr, std::nullopt},
                                  Option::separator(),
                                  {1, tr("Small"), nullptr, std::nullopt},
                                  {2, tr("Medium"), nullptr, std::nullopt},
                                  {0, tr("Large"), nullptr, std::nullopt}},
              thumbnails, [](FormView::SelectCell& cell) {
                  const auto value = cell.selectedValue();
                  settings().set(value, raw(Key::itemThumbnails));
                  if (hooks().setThumbnailStyle)
                      hooks().setThumbnailStyle(value + 1); // none 0, large 1, small 2, medium 3
                  Settings::postDidChange(Key::itemThumbnails);
              });
    toggleInverted(*this, "favicons", tr("Display favicons"), Key::itemHideFavicons, add);
    toggleInverted(*this, "text-preview", tr("Text preview"), Key::itemHideTextPreview, add);
    addToggle("dim-archived", tr("Dim archived articles"),
              Settings::hasValue(Key::itemDimArchived) ? settings().boolValue(raw(Key::itemDimArchived)) : true,
              [](FormView::ToggleCell& cell) { store(Key::itemDimArchived, cell.toggle()->isOn()); });
}

} // namespace tarvel::prefs
