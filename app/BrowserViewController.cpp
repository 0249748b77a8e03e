#include "app/BrowserViewController.h"

#include <algorithm>
#include <cmath>

#include "app/ColumnFactory.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/RootAccess.h"
#include "appcore/SharingPicker.h"
#include "store/Item.h"
#include "store/User_Accounts.h"
#include "sync/ServiceConnector.h"
#include "web/CoreBrowserViewController.h"

namespace tarvel::app {

namespace {

using corekit::nav::CoreBarItem;

constexpr std::string_view kServicePrefix = "service.";
constexpr double kItemWidth = 48;
constexpr double kFixedItems = 5;

// The last entries that fit; what is left of the budget after them.
std::vector<std::string> fitting(const std::vector<std::string>& list, long& budget) {
    const auto count = static_cast<long>(list.size());
    if (budget < count) {
        std::vector<std::string> kept(list.end() - std::max(budget, 0L), list.end());
        budget = 0;
        return kept;
    }
    budget -= count;
    return list;
}

} // namespace

std::vector<std::string> browserBarIdentifiers(double width, bool hasReadLaterAccount,
                                               const BrowserBarServices& services) {
    long budget = static_cast<long>(std::floor(width / kItemWidth) - kFixedItems) - (hasReadLaterAccount ? 1 : 0);
    const auto internal = fitting(services.internal, budget);
    const auto browsers = fitting(services.browsers, budget);
    const auto others = fitting(services.others, budget);
    // The page's title takes the room the items leave.
    std::vector<std::string> identifiers{"close.*", std::string(web::CoreBrowserViewController::kTitleItem)};
    identifiers.insert(identifiers.end(), others.begin(), others.end());
    identifiers.insert(identifiers.end(), {"back.browser", "forward.browser", "reload.browser"});
    identifiers.insert(identifiers.end(), internal.begin(), internal.end());
    identifiers.insert(identifiers.end(), browsers.begin(), browsers.end());
    identifiers.push_back("share.browser");
    return identifiers;
}

std::shared_ptr<BrowserViewController> BrowserViewController::create() {
    return std::make_shared<BrowserViewController>();
}

BrowserViewController::BrowserViewController() = default;

BrowserViewController::~BrowserViewController() = default;

std::optional<std::string> BrowserViewController::loadedArticleLink() const {
    return browserPageController() ? m_loadedArticleLink : std::nullopt;
}

bool BrowserViewController::pageIsWeb() const {
    return pageURL().starts_with("http");
}

std::vector<std::string> BrowserViewController::navigationBarItemIdentifiers() const {
    BrowserBarServices services;
    if (auto picker = SharingPicker::shared()) {
        services.internal = picker->toolbarInternalServices();
        services.browsers = picker->toolbarBrowserServices();
        for (const auto& identifier : picker->toolbarServices())
            if (std::ranges::find(services.internal, identifier) == services.internal.end() &&
                std::ranges::find(services.browsers, identifier) == services.browsers.end())
                services.others.push_back(identifier);
    }
    const double width = isViewLoaded() ? const_cast<BrowserViewController*>(this)->view()->frame().width() : 0;
    return browserBarIdentifiers(width, User::Accounts::hasReadLaterAccount(), services);
}

void BrowserViewController::viewDidLoad() {
    CoreBrowserViewController::viewDidLoad();
    std::weak_ptr<BrowserViewController> weak =
        std::static_pointer_cast<BrowserViewController>(std::static_pointer_cast<ui::Responder>(shared_from_this()));
    m_shareObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kDidShareNotification), [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->didShare(notification);
        });
}

bool BrowserViewController::validate() {
    CoreBrowserViewController::validate();
    if (!isShownInPinnedGroup())
        return true;
    const bool web = pageIsWeb();
    if (auto share = buttonItem("share.browser"))
        setEnabled(*share, web);
    for (const auto& identifier : navigationBarItemIdentifiers())
        if (identifier.starts_with(kServicePrefix))
            if (auto item = buttonItem(identifier))
                setEnabled(*item, web);
    return true;
}

bool BrowserViewController::performActionForItem(CoreBarItem& item, const std::any& sender) {
    const auto& identifier = item.identifier();
    if (identifier == "close.*") {
        auto* root = RootAccess::current();
        return root && root->closeBrowser();
    }
    if (identifier == "share.browser") {
        auto* button = dynamic_cast<CoreBarItem::Button*>(&item);
        if (!button || !isShownInPinnedGroup())
            return CoreBrowserViewController::performActionForItem(item, sender);
        share(std::static_pointer_cast<ui::View>(button->button()));
        return true;
    }
    if (identifier.starts_with(kServicePrefix) && isShownInPinnedGroup()) {
        share(identifier);
        return true;
    }
    return CoreBrowserViewController::performActionForItem(item, sender);
}

void BrowserViewController::browserPageControllerDidFinish(web::CoreBrowserPageController& /*page*/) {
    if (auto* root = RootAccess::current())
        root->closeBrowser();
}

void BrowserViewController::load(const platform::URLRequest& request) {
    CoreBrowserViewController::load(request);
}

void BrowserViewController::share(const ShareSender& sender) {
    if (!browserPageController() || !pageIsWeb())
        return;
    auto picker = SharingPicker::shared();
    if (!picker)
        return;
    const ShareItems items{ShareItem::address(pageURL())};
    if (const auto* identifier = std::get_if<std::string>(&sender)) {
        picker->perform(*identifier, items, std::nullopt);
        return;
    }
    SharingPicker::Sender view;
    if (const auto* anchor = std::get_if<std::shared_ptr<ui::View>>(&sender); anchor && *anchor)
        view = *anchor;
    std::optional<std::string> title;
    if (auto webView = browserPageController()->webView(); webView && !webView->page()->title().empty())
        title = webView->page()->title();
    picker->share(std::nullopt, title, items, view, std::nullopt, true);
}

bool BrowserViewController::shareWithService(const std::string& identifier) {
    auto item = buttonItem("share.browser");
    if (!item || !item->button() || !item->button()->isEnabled() || !isShownInPinnedGroup())
        return false;
    share(identifier);
    return true;
}

void BrowserViewController::didShare(const platform::Notification& notification) {
    if (!isShownInPinnedGroup())
        return;
    auto service = notification.object.as<std::string>();
    const auto* url = notification.value<std::string>("url");
    if (!service || !url || *url != pageURL())
        return;
    if (auto item = buttonItem(std::string(kServicePrefix) + *service))
        item->showNotificationText();
}

void BrowserViewController::loadArticleLink() {
    auto* root = RootAccess::current();
    auto* pane = root ? root->articleController() : nullptr;
    auto item = pane ? pane->item() : nullptr;
    const auto link = item ? item->link() : std::nullopt;
    if (!link || link->empty() || browserPageController())
        return;
    m_loadedArticleLink = *link;
    open(*link);
}

void BrowserViewController::didBecomeVisible() {
    CoreBrowserViewController::didBecomeVisible();
    if (!browserPageController())
        loadArticleLink();
}

void BrowserViewController::didBecomeHidden() {
    CoreBrowserViewController::didBecomeHidden();
    unloadPage();
}

std::optional<bool> BrowserViewController::panShouldBegin(corekit::CorePanGestureRecognizer& /*pan*/,
                                                          const ui::Event& event) {
    if (event.scrollingDeltaX <= 0)
        return false;
    auto page = browserPageController();
    auto webView = page && page->isViewLoaded() ? page->webView() : nullptr;
    return !webView || webView->contentOffset().x <= 0;
}

void installBrowserColumn() {
    ColumnFactory::shared()->setMaker(std::string(RootAccess::kBrowser),
                                      [] { return BrowserViewController::create(); });
}

} // namespace tarvel::app
