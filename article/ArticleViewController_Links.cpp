// Where a link clicked in the article opens, and the link bubble's text that says so beforehand.
#include "appcore/BrowserColumn.h"
#include "appcore/DefaultBrowser.h"
#include "appcore/RootAccess.h"
#include "article/ArticleViewController.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/URL.h"
#include "platform/http/URLRequest.h"
#include "store/Settings.h"
#include "web/CoreBrowserViewController.h"
#include "web/CoreWebView.h"

namespace tarvel {
namespace {

// Shift, Control, Option and Command: Caps Lock and the device bits never change where a link goes.
constexpr std::uint64_t kModifierMask = 0x1e0000;

bool settingIsOn(Settings::Key key) {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(key));
}

void openInDefaultBrowser(const std::string& uri) {
    if (!uri.empty())
        app::openExternalLink(uri, std::nullopt, settingIsOn(Settings::Key::openLinksInBackground));
}

void openInBrowserColumn(const std::string& uri) {
    auto* root = app::RootAccess::current();
    auto* navigation = dynamic_cast<corekit::nav::CoreNavigationViewController*>(root);
    auto* page = root ? dynamic_cast<web::CoreBrowserViewController*>(root->browserController()) : nullptr;
    const auto url = uri.empty() ? std::nullopt : platform::URL::lenient(uri);
    if (!navigation || !page || !url)
        return;
    page->load(platform::URLRequest(*url));
    if (auto column = navigation->viewController(std::string(app::RootAccess::kBrowser)))
        navigation->pin(column, nullptr, true);
}

} // namespace

void ArticleViewController::articleViewerNavigationAction(ArticleViewer& /*viewer*/,
                                                          const platform::NavigationAction& action) {
    openLink(action.uri, action.modifierFlags);
}

std::optional<std::string> ArticleViewController::articleViewerHoverTextForUrl(ArticleViewer& /*viewer*/,
                                                                               const std::string& url) {
    return hoverText(url, CoreWebView::currentModifierFlags());
}

void ArticleViewController::openLink(const std::string& uri, std::uint64_t modifierFlags) {
    if (!app::RootAccess::current())
        return;
    if (!uri.empty() && !uri.starts_with("http://") && !uri.starts_with("https://")) {
        // Mail and every other scheme leave the program by the outside-link rules: a local file is refused, an
        // unusual scheme, which could start any program, asks first, and text without a scheme goes nowhere. The
        // web address parser knows no "mailto:", so the address goes as the page gave it.
        app::openExternalLink(uri);
        return;
    }
    namespace flags = ui::modifierFlags;
    const std::uint64_t modifiers = modifierFlags & kModifierMask;
    if (modifiers == flags::shift) {
        openInBrowserColumn(uri);
    } else if (modifiers == flags::command) {
        openInDefaultBrowser(uri);
    } else if (modifiers == flags::option && (uri.empty() ? !m_itemLink : m_itemLink == uri)) {
        toggleReader();
    } else if (settingIsOn(Settings::Key::openLinksInDefaultBrowser)) {
        openInDefaultBrowser(uri);
    } else {
        openInBrowserColumn(uri);
    }
}

std::string ArticleViewController::hoverText(const std::string& url, std::uint64_t modifierFlags) {
    namespace flags = ui::modifierFlags;
    const std::uint64_t modifiers = modifierFlags & kModifierMask;
    if (modifiers == flags::shift)
        return url;
    if (modifiers == flags::option && m_itemLink == url) {
        auto item =
            std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Button>(corekit::barItem(*this, "readability"));
        const bool shown = item && item->button() && item->button()->isSelected();
        return shown ? platform::localizedString("Hide Reader View") : platform::localizedString("Show Reader View");
    }
    if (modifiers == flags::command || settingIsOn(Settings::Key::openLinksInDefaultBrowser))
        if (const auto browser = app::defaultBrowserName())
            return platform::fillingPlaceholders(platform::localizedString("Open \"%@\" in %@"), url, *browser);
    return url;
}

} // namespace tarvel
