#include "preferences/PrefGeneralViewController.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include "appcore/DefaultBrowser.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/forms/CoreAlert.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/LauncherEntryBadgeTile.h"
#include "store/Settings.h"

namespace tarvel::prefs {
namespace {

using forms::FormView;
using Option = FormView::SelectCell::Option;
using Key = Settings::Key;

PrefGeneralViewController::ArticleListHooks& hooks() {
    static PrefGeneralViewController::ArticleListHooks hooks;
    return hooks;
}

PrefGeneralViewController::Warning& warningPresenter() {
    static PrefGeneralViewController::Warning warning;
    return warning;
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

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool isPreferred(const std::string& desktopId) {
    const auto folded = lowercased(desktopId);
    const auto& preferred = app::preferredBrowserDesktopIds();
    return std::any_of(preferred.begin(), preferred.end(),
                       [&](const std::string& id) { return lowercased(id) == folded; });
}

std::string tr(std::string_view text) {
    return platform::localizedString(text);
}

// The application's icon at 24 points, from its desktop entry through the icon theme; none for an unknown
// application or one without an icon file.
ui::ImageRef browserIcon(const std::string& desktopId) {
    constexpr int kSide = 24;
    GDesktopAppInfo* info = g_desktop_app_info_new(desktopId.c_str());
    if (!info)
        return nullptr;
    ui::ImageRef image;
    GIcon* icon = g_app_info_get_icon(G_APP_INFO(info));
    GdkDisplay* display = gdk_display_get_default();
    if (icon && display) {
        GtkIconPaintable* paintable = gtk_icon_theme_lookup_by_gicon(
            gtk_icon_theme_get_for_display(display), icon, kSide, 1, GTK_TEXT_DIR_NONE, GTK_ICON_LOOKUP_FORCE_REGULAR);
        if (paintable) {
            if (GFile* file = gtk_icon_paintable_get_file(paintable)) {
                if (char* path = g_file_get_path(file)) {
                    // Decoded at the scale that makes it 24 points wide, whatever its pixels.
                    if (auto decoded = ui::Image::fromFile(path); decoded && (*decoded)->size().width > 0)
                        if (auto sized = ui::Image::fromFile(path, (*decoded)->size().width / kSide))
                            image = *sized;
                    g_free(path);
                }
                g_object_unref(file);
            }
            g_object_unref(paintable);
        }
    }
    g_object_unref(info);
    return image;
}

} // namespace

void PrefGeneralViewController::setArticleListHooks(ArticleListHooks newHooks) {
    hooks() = std::move(newHooks);
}

void PrefGeneralViewController::setWarningPresenter(Warning warning) {
    warningPresenter() = std::move(warning);
}

std::vector<std::string> PrefGeneralViewController::browserDesktopIds(app::AppInfoProvider& provider) {
    const auto http = provider.handlers("x-scheme-handler/http");
    std::vector<std::string> ids;
    for (auto& id : provider.handlers("x-scheme-handler/https"))
        if (std::find(http.begin(), http.end(), id) != http.end() && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(std::move(id));
    std::stable_sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        const bool preferredA = isPreferred(a), preferredB = isPreferred(b);
        if (preferredA != preferredB)
            return preferredA;
        return a < b;
    });
    return ids;
}

PrefGeneralViewController::PrefGeneralViewController()
    : PrefPaneViewController("general", platform::localizable("General")) {
}

void PrefGeneralViewController::addRows() {
    auto& form = *formView();

    if (ui::LauncherEntryBadgeTile::isShownByDesktop()) {
        addHeader("header-icon", tr("App Icon"));
        const std::int64_t badge = Settings::hasValue(Key::iconBadge) ? settings().integer(raw(Key::iconBadge)) : 1;
        addSelect("unread-count", tr("Unread count badge"),
                  std::map<std::int64_t, std::string>{{0, tr("Light")}, {1, tr("Red")}, {2, tr("Don't display")}},
                  badge, [](FormView::SelectCell& cell) { store(Key::iconBadge, cell.selectedValue()); });
    }

    addHeader("browser", tr("Browser"));
    addSelect("open-links-in-browser", tr("Open links"),
              std::map<std::int64_t, std::string>{{0, tr("In-app browser")}, {1, tr("Default browser")}},
              settings().boolValue(raw(Key::openLinksInDefaultBrowser)) ? 1 : 0,
              [](FormView::SelectCell& cell) { store(Key::openLinksInDefaultBrowser, cell.selectedValue() != 0); });
    addSpace("b-space", 8);
    addBrowserRow();
    addToggle("open-links", tr("Open links in background"), settings().boolValue(raw(Key::openLinksInBackground)),
              [](FormView::ToggleCell& cell) { store(Key::openLinksInBackground, cell.toggle()->isOn()); });
    addNote("open-links-info",
            tr("Please note that some third-party browsers do not support opening links in the background."));

    addHeader("article-list", tr("Article list"));
    // 0 is what an unset order reads as: newest first.
    const std::int64_t order = settings().integer(raw(Key::unreadItemOrder)) == 1 ? 1 : -1;
    addSelect("item-order", tr("Sort unread items"),
              std::vector<Option>{{-1, tr("Newest first"), nullptr, std::nullopt},
                                  {1, tr("Oldest first"), nullptr, std::nullopt}},
              order, [](FormView::SelectCell& cell) {
                  store(Key::unreadItemOrder, cell.selectedValue());
                  if (hooks().itemOrderDidChange)
                      hooks().itemOrderDidChange();
              });
    addSelect("item-group", tr("Group by"),
              std::vector<Option>{{0, tr("Date"), nullptr, std::nullopt}, {1, tr("Feed"), nullptr, std::nullopt}},
              settings().boolValue(raw(Key::itemGroupByFeed)) ? 1 : 0, [](FormView::SelectCell& cell) {
                  store(Key::itemGroupByFeed, cell.selectedValue() == 1);
                  if (hooks().itemGroupingDidChange)
                      hooks().itemGroupingDidChange();
              });
    addToggle("capslock", tr("Caps Lock+click opens in-app browser"), settings().boolValue(raw(Key::itemCapsLockMode)),
              [](FormView::ToggleCell& cell) { store(Key::itemCapsLockMode, cell.toggle()->isOn()); });

    addHeader("article-list-mark", tr("Mark all as read"));
    const bool confirm =
        Settings::hasValue(Key::itemConfirmReadAll) ? settings().boolValue(raw(Key::itemConfirmReadAll)) : true;
    std::weak_ptr<PrefGeneralViewController> weak =
        std::static_pointer_cast<PrefGeneralViewController>(shared_from_this());
    addToggle("read-all-confirm", tr("Ask before"), confirm, [weak](FormView::ToggleCell& cell) {
        if (auto pane = weak.lock())
            pane->readAllConfirmDidChange(cell.toggle()->isOn());
    });
    addToggle("read-all-next", tr("Open next feed after read all"),
              settings().boolValue(raw(Key::itemNextFeedAfterReadAll)),
              [](FormView::ToggleCell& cell) { store(Key::itemNextFeedAfterReadAll, cell.toggle()->isOn()); });
    (void)form;
}

void PrefGeneralViewController::addBrowserRow() {
    auto& provider = app::AppInfoProvider::current();
    const auto ids = browserDesktopIds(provider);
    std::vector<Option> options;
    const auto systemName = app::systemDefaultBrowserName();
    options.push_back({kSystemBrowserValue,
                       systemName ? platform::fillingPlaceholder(tr("Use system default (%@)"), *systemName)
                                  : tr("Use system default"),
                       nullptr, std::nullopt});
    options.push_back(Option::separator());
    const auto stored = settings().string(raw(Key::defaultBrowser));
    std::int64_t shown = kSystemBrowserValue;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto name = provider.applicationName(ids[i]);
        if (!name)
            continue; // its index stays taken
        const std::string id = ids[i];
        options.push_back({static_cast<std::int64_t>(i), *name, [id] { return browserIcon(id); }, std::nullopt});
        if (stored && *stored == ids[i])
            shown = static_cast<std::int64_t>(i);
    }
    addSelect("default-browser", tr("Default browser"), std::move(options), shown, [ids](FormView::SelectCell& cell) {
        const auto value = cell.selectedValue();
        if (value < 0 || static_cast<std::size_t>(value) >= ids.size())
            settings().removeObject(raw(Key::defaultBrowser));
        else
            settings().set(ids[static_cast<std::size_t>(value)], raw(Key::defaultBrowser));
        Settings::postDidChange(Key::defaultBrowser);
    });
}

void PrefGeneralViewController::readAllConfirmDidChange(bool on) {
    store(Key::itemConfirmReadAll, on);
    const auto& shortcut = corekit::CoreShortcut::markAllAsRead();
    if (on || !shortcut || shortcut->modifierFlags() != 0)
        return;
    const std::string key = corekit::modifierSymbols(shortcut->modifierFlags()) + shortcut->keyEquivalent();
    const std::string message =
        platform::fillingPlaceholder(tr("The current shortcut for\n\"Mark All as Read\" is \"%@\"."), key);
    const std::string info = platform::fillingPlaceholder(
        tr("It's recommended to use a shortcut with modifier flags (%@) to reduce the risk of accidentally marking all "
           "items as read.\nThe 'Mark All as Read' operation can't be undone!"),
        tr("Super, Ctrl, Alt, Shift"));
    // After the switch has finished its change.
    platform::MainQueue::async([message, info] {
        if (const auto& warning = warningPresenter())
            warning(message, info);
        else
            forms::CoreAlert::runModal(message, info, tr("OK"), std::nullopt, nullptr);
    });
}

} // namespace tarvel::prefs
