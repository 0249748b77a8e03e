#include "store/Settings.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel {
namespace {

using platform::NotificationCenter;
using platform::PropertyValue;

constexpr std::string_view kRawValues[] = {
    "appearance.classic",
    "app.layout",
    "app.appearance",
    "app.appearance.opaque",
    "app.appearance.font.style",
    "app.folder-layout",
    "app.item-order",
    "app.filter",
    "app.article-uses-bar-style",
    "subscriptions-hide-unread-count",
    "subscriptions-hide-starred-count",
    "subscriptions-hide-allitems-count",
    "items.leading-swipe",
    "items.trailing-swipe",
    "items.pull-bottom",
    "app.icon-badge",
    "app.item-thumbnails",
    "app.item-hide-favicons",
    "app.item-hide-text-previews",
    "app.item-dim-archived",
    "app.item-confirm-read-all",
    "app.item-read-all-button-position",
    "app.item-next-feed-after-read-all",
    "app.item-caps-lock-mode",
    "app.item-group-by-feed",
    "app.grayscale-favicons",
    "app.custom-font-size",
    "browser.open-links-in-background",
    "browser.open-links-in-default-browser",
    "app.toolbar-sharing-services",
    "app.default-browser",
    "article.any",
    "article.auto-hide-toolbars",
    "article.increase-contrast",
    "article.uses-color",
    "article.font",
    "article.uses-default-font-size",
    "article.font-size",
    "article.line-height",
    "article.title.uses-system-font",
    "article.title.font-size-multiple",
    "article.title.uppercased",
    "article.title.weight",
    "article.title.alignment",
    "article.max.width",
    "article.pull-to-next-prev",
    "bionic.any",
    "bionic.toolbar",
    "bionic.fixation",
    "bionic.saccade",
    "bionic.opacity",
};
static_assert(std::size(kRawValues) == static_cast<std::size_t>(Settings::Key::readingAidOpacity) + 1);

constexpr std::string_view kNotificationPrefix = "Settings.DidChangeNotification.";
constexpr std::string_view kToolbarFlagPrefix = "toolbar.";

platform::UserDefaults& standardDefaults() {
    return *platform::UserDefaults::standard();
}

// Halves away from zero, on the float as stored, widened.
double roundedToOneDecimal(float value) {
    return std::round(static_cast<double>(value) * 10) / 10;
}

std::string toolbarFlag(const std::string& service) {
    return std::string(kToolbarFlagPrefix) + service;
}

} // namespace

std::string_view Settings::rawValue(Key key) {
    return kRawValues[static_cast<std::size_t>(key)];
}

std::optional<Settings::Key> Settings::key(std::string_view rawValue) {
    for (std::size_t index = 0; index < std::size(kRawValues); ++index) {
        if (kRawValues[index] == rawValue)
            return static_cast<Key>(index);
    }
    return std::nullopt;
}

bool Settings::hasValue(Key key) {
    return standardDefaults().hasValue(rawValue(key));
}

std::string Settings::notificationName(Key key) {
    return std::string(kNotificationPrefix).append(rawValue(key));
}

void Settings::postDidChange(Key key) {
    platform::noteComposedTextsChanged(); // rows compose their names from settings (counts hidden, the filter)
    NotificationCenter::defaultCenter().post(notificationName(key), {}, {{"key", key}});
}

NotificationCenter::Observation Settings::addObserver(Key key, NotificationCenter::Handler handler) {
    return NotificationCenter::defaultCenter().addObserver(notificationName(key), std::move(handler));
}

std::int64_t Settings::fontStyle() {
    auto style = standardDefaults().integer(rawValue(Key::appearanceFontStyle));
    return style < 0 || style > 3 ? 0 : style;
}

void Settings::setFontStyle(std::int64_t style) {
    standardDefaults().set(style, rawValue(Key::appearanceFontStyle));
    NotificationCenter::defaultCenter().post(std::string(kCoreFontDidChangeDefaultsNotification));
    postDidChange(Key::appearanceFontStyle);
    postDidChange(Key::anyArticleSetting);
}

double Settings::articleLineHeight() {
    if (!hasValue(Key::articleLineHeight))
        return 1.5;
    return roundedToOneDecimal(standardDefaults().floatValue(rawValue(Key::articleLineHeight)));
}

double Settings::articleTitleFontSizeMultiple() {
    if (!hasValue(Key::articleTitleFontSizeMultiple))
        return 2.0;
    return roundedToOneDecimal(standardDefaults().floatValue(rawValue(Key::articleTitleFontSizeMultiple)));
}

double Settings::articleFontSize(double textStyleSize) {
    if (hasValue(Key::articleUsesDefaultFontSize) &&
        !standardDefaults().boolValue(rawValue(Key::articleUsesDefaultFontSize)) && hasValue(Key::articleFontSize))
        return std::round(static_cast<double>(standardDefaults().floatValue(rawValue(Key::articleFontSize))));
    return textStyleSize;
}

const std::set<std::string>& Settings::defaultToolbarSharingServices() {
    static const std::set<std::string> services{"com.tarvelapp.internal.ReadLater"};
    return services;
}

std::set<std::string> Settings::toolbarSharingServices() {
    auto stored = standardDefaults().stringArray(rawValue(Key::toolbarSharingServices));
    std::set<std::string> services;
    if (stored)
        services.insert(stored->begin(), stored->end());
    for (const auto& service : defaultToolbarSharingServices()) {
        if (!standardDefaults().boolValue(toolbarFlag(service)))
            services.insert(service);
    }
    return services;
}

void Settings::setToolbarSharingServices(const std::set<std::string>& services) {
    PropertyValue::Array stored(services.begin(), services.end());
    standardDefaults().set(PropertyValue(std::move(stored)), rawValue(Key::toolbarSharingServices));
    // Any save is the user's decision on every default, kept or left out; flagging only the kept ones brought a
    // default switched off on first use back on the next read. The flag is never cleared.
    for (const auto& service : defaultToolbarSharingServices())
        standardDefaults().set(true, toolbarFlag(service));
    postDidChange(Key::toolbarSharingServices);
}

void Settings::resetArticleSettings() {
    standardDefaults().removeObject(rawValue(Key::articleAutohideToolbars));
    postDidChange(Key::articleAutohideToolbars);
    for (auto key :
         {Key::articleIncreaseContrast, Key::articleFont, Key::articleUsesDefaultFontSize, Key::articleFontSize,
          Key::articleLineHeight, Key::articleTitleUsesSystemFont, Key::articleTitleFontSizeMultiple,
          Key::articleTitleUppercased, Key::articleTitleWeight, Key::articleTitleAlignment, Key::articleMaxWidth})
        standardDefaults().removeObject(rawValue(key));
    postDidChange(Key::anyArticleSetting);
}

} // namespace tarvel
