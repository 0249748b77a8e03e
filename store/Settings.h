#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/NotificationCenter.h"

namespace tarvel {

// The application's preferences: flat keys in the standard settings, written by the preference panes, which then
// post the key's change notification for the views that follow it. Here: the key names, the few readers that round
// or merge, and the reset of the article typography. Nothing registers defaults: a missing key reads as false, 0 or
// absent, and readers of the presence-tested keys ask hasValue() first. Thread: any (the settings store locks).
class Settings final {
public:
    // Keys marked as notification only name a change of a group of keys and are never stored.
    enum class Key {
        classic,
        layout,
        appearance,
        appearanceOpaque,
        appearanceFontStyle,
        folderLayout,
        unreadItemOrder,
        filter,
        articleUsesBarStyle,
        subscriptionsHideUnreadCount,
        subscriptionsHideStarredCount,
        subscriptionsHideAllItemsCount,
        itemsSwipeLeading,
        itemsSwipeTrailing,
        itemsPullBottom,
        iconBadge,
        itemThumbnails,
        itemHideFavicons,
        itemHideTextPreview,
        itemDimArchived,
        itemConfirmReadAll,
        itemsReadAllButtonPosition,
        itemNextFeedAfterReadAll,
        itemCapsLockMode,
        itemGroupByFeed,
        grayscaleFavicons,
        customFontSize,
        openLinksInBackground,
        openLinksInDefaultBrowser,
        toolbarSharingServices,
        defaultBrowser,
        anyArticleSetting,
        articleAutohideToolbars,
        articleIncreaseContrast,
        articleUsesColor,
        articleFont,
        articleUsesDefaultFontSize,
        articleFontSize,
        articleLineHeight,
        articleTitleUsesSystemFont,
        articleTitleFontSizeMultiple,
        articleTitleUppercased,
        articleTitleWeight,
        articleTitleAlignment,
        articleMaxWidth,
        articlePullToNextPrev,
        anyReadingAidSetting,
        readingAidToolbar,
        readingAidFixation,
        readingAidSaccade,
        readingAidOpacity,
    };
    static std::string_view rawValue(Key key);
    static std::optional<Key> key(std::string_view rawValue); // the exact raw value only

    static bool hasValue(Key key);

    // "Settings.DidChangeNotification.<key>", posted with no object and the key itself under "key" (a Settings::Key).
    static std::string notificationName(Key key);
    static void postDidChange(Key key);
    [[nodiscard]] static platform::NotificationCenter::Observation
    addObserver(Key key, platform::NotificationCenter::Handler handler);

    static std::int64_t fontStyle(); // 0 to 3; anything else stored reads as 0
    static void setFontStyle(std::int64_t style);
    static double articleLineHeight();            // one decimal; 1.5 when unset
    static double articleTitleFontSizeMultiple(); // one decimal; 2.0 when unset
    // The stored size, rounded, once the user has turned the default size off; else the size of the text style
    // that articles use, which the caller's font layer knows.
    static double articleFontSize(double textStyleSize);

    // Built-in services that join the toolbar until a set holding them has been saved once.
    static const std::set<std::string>& defaultToolbarSharingServices();
    static std::set<std::string> toolbarSharingServices();
    static void setToolbarSharingServices(const std::set<std::string>& services);

    // Removes the typography keys and announces it; the colour and pull-to-next settings stay.
    static void resetArticleSettings();

    Settings() = delete;
};

// Posted by setFontStyle() for the font layer, with no object and no user info.
inline constexpr std::string_view kCoreFontDidChangeDefaultsNotification = "CoreFontDidChangeDefaults";

} // namespace tarvel
