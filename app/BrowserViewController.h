#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "appcore/BrowserColumn.h"
#include "platform/foundation/NotificationCenter.h"
#include "web/CoreBrowserViewController.h"

namespace tarvel::app {

// The toolbar services the browser's bar shows at a column width: the built-in read-later services first, then the
// other browsers, then the rest, as far as floor(width / 48) - 5 items allow (one less with a read-later account).
// The whole bar's identifiers, in their order: "close.*", a flexible space, the rest, back, forward, reload, the
// read-later services, the browsers, "share.browser".
struct BrowserBarServices {
    std::vector<std::string> internal, browsers, others;
};
std::vector<std::string> browserBarIdentifiers(double width, bool hasReadLaterAccount,
                                               const BrowserBarServices& services);

// The browser column of the main window: it opens the current article's link when it comes into view and drops the
// page when it leaves, shows the toolbar's sharing services as far as its width allows, shares the page, flashes a
// service's notice when the page's link was shared with it, closes through the root controller, and lets a sideways
// swipe go back only from the page's left edge. Thread: main.
class BrowserViewController : public web::CoreBrowserViewController, public BrowserColumn {
public:
    static std::shared_ptr<BrowserViewController> create();
    BrowserViewController();
    ~BrowserViewController() override;

    std::optional<std::string> loadedArticleLink() const override;

    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    bool validate() override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    void browserPageControllerDidFinish(web::CoreBrowserPageController& page) override;
    void load(const platform::URLRequest& request) override;

    void didShare(const platform::Notification& notification);
    // Shares the page with the service of a "service." identifier through the bar's share item; false when that
    // item is not there, disabled, or the column is not shown.
    bool shareWithService(const std::string& identifier);
    void loadArticleLink();
    // A string sender performs that service; a view shows the sharing popover under it.
    using ShareSender = std::variant<std::monostate, std::string, std::shared_ptr<ui::View>>;
    void share(const ShareSender& sender);

    void viewDidLoad() override;
    void didBecomeVisible() override;
    void didBecomeHidden() override;
    std::optional<bool> panShouldBegin(corekit::CorePanGestureRecognizer& pan, const ui::Event& event) override;

protected:
    web::AppLinkRouting pageLinkRouting() const override { return web::AppLinkRouting::userLinks; }

private:
    bool pageIsWeb() const;

    std::optional<std::string> m_loadedArticleLink;
    platform::NotificationCenter::Observation m_shareObservation;
};

// Makes the main window's "browser" column a BrowserViewController.
void installBrowserColumn();

} // namespace tarvel::app
