/*
 * Shows one web page at a time under a navigation bar and keeps the bar's items in step with it.
 * An address comes in through open, which turns it into a request for load; load replaces the
 * current page, wires the new one up and places its view below the bar. The page then reports its
 * navigations back through the delegate methods, which lead to validate, where the title and
 * buttons are reread from the page's state. Bar actions travel the other way, through
 * performActionForItem to the page's web view. The shared state is m_page, which may be null at
 * any time.
 */
#include "web/CoreBrowserViewController.h"

#include <algorithm>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "services/readlater/ServiceReadLater.h"
#include "web/CoreBrowserViewController_TitleView.h"

namespace tarvel::web {

namespace {

using corekit::nav::CoreBarItem;

} // namespace

CoreBrowserViewController::CoreBrowserViewController() = default;

CoreBrowserViewController::~CoreBrowserViewController() {
    dropPage();
}

// Empty without a page or before its view is loaded, so callers can test the prefix without
// checking for a page first.
std::string CoreBrowserViewController::pageURL() const {
    if (!m_page || !m_page->isViewLoaded())
        return {};
    auto webView = m_page->webView();
    return webView ? webView->page()->uri() : std::string();
}

// The controller's own view is a plain container: load adds the page's view to it and dropPage
// takes it out, so pages can change while this view stays.
void CoreBrowserViewController::loadView() {
    setView(corekit::CoreKitView::create(corekit::defaultViewFrame()));
}

void CoreBrowserViewController::viewDidLoad() {
    CoreSizeableViewController::viewDidLoad();
    setHasToolbar(false);
    setNavigationBarItemIdentifiers(
        {"close.*", std::string(kTitleItem), "back.browser", "forward.browser", "reload.browser"});
}

bool CoreBrowserViewController::isShownInPinnedGroup() const {
    auto navigation = corekit::nav::navigationViewController(*this);
    return navigation && navigation->isPinned(id());
}

void CoreBrowserViewController::browserPageControllerDidFinish(CoreBrowserPageController& /*page*/) {
    corekit::nav::navigateBackIfPinned(*this);
}

// Looks in the navigation bar first, then in the toolbar, and returns the first match that is a
// button. Null when neither bar has one, which callers must check.
std::shared_ptr<CoreBarItem::Button> CoreBrowserViewController::buttonItem(std::string_view identifier) const {
    for (const auto& bar : {navigationBarController(), toolbarController()}) {
        auto barController =
            std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController::BarViewController>(bar);
        if (!barController)
            continue;
        if (auto button =
                std::dynamic_pointer_cast<CoreBarItem::Button>(CoreBarItem::item(identifier, barController, false)))
            return button;
    }
    return nullptr;
}

// Takes the same path as the bar's close item, so it too reports false when the controller is not
// in the pinned group.
bool CoreBrowserViewController::cancelOperation(ui::Responder* /*sender*/) {
    const auto close = std::make_shared<CoreBarItem::Dummy>("close"); // what the bar's close item sends
    return performActionForItem(*close, {});
}

void CoreBrowserViewController::setEnabled(CoreBarItem::Button& item, bool enabled) {
    if (!item.button())
        return;
    item.button()->setEnabled(enabled);
    // Runs in both directions: an item that hides when disabled also reappears here once it is
    // enabled again.
    if (item.hiddenWhenDisabled())
        item.button()->setHidden(!enabled);
}

// True means the action was consumed. Back, forward and reload are consumed even with no web view
// to act on, while close is left to others unless the controller is pinned.
bool CoreBrowserViewController::performActionForItem(CoreBarItem& item, const std::any& /*sender*/) {
    const auto& identifier = item.identifier();
    auto webView = m_page && m_page->isViewLoaded() ? m_page->webView() : nullptr;
    if (identifier == "close") {
        if (!isShownInPinnedGroup())
            return false;
        if (m_page)
            browserPageControllerDidFinish(*m_page);
        return true;
    }
    if (identifier == "back.browser") {
        if (webView)
            webView->page()->goBack();
        return true;
    }
    if (identifier == "forward.browser") {
        if (webView)
            webView->page()->goForward();
        return true;
    }
    if (identifier == "reload.browser") {
        if (webView) {
            // One button serves both purposes: during a load it stops, otherwise it reloads.
            // validate shows the same state by selecting the button.
            if (webView->page()->isLoading())
                webView->page()->stopLoading();
            else
                webView->page()->reload();
        }
        return true;
    }
    if (identifier == kReadLaterItem)
        readLater(); // reported unhandled, so the bar's sharing item performs as well where it can
    return false;
}

void CoreBrowserViewController::dropPage() {
    m_initialRequest.reset();
    if (!m_page)
        return;
    // The local pointer keeps the page alive through its teardown, while m_page is already null,
    // so anything that calls back into this controller meanwhile finds no page.
    auto page = std::move(m_page);
    m_page = nullptr;
    page->tearDown();
    page->removeFromParent();
    if (page->isViewLoaded())
        page->view()->removeFromSuperview();
}

void CoreBrowserViewController::unloadPage() {
    dropPage();
}

// Rereads everything from the current page instead of tracking changes, so it can be called at any
// moment and repeatedly. Without a page the title is empty and back and forward are disabled.
bool CoreBrowserViewController::validate() {
    auto webView = m_page && m_page->isViewLoaded() ? m_page->webView() : nullptr;
    const auto& page = webView ? webView->page() : nullptr;
    if (m_titleView)
        m_titleView->setPage(page ? page->title() : std::string(), pageURL());
    if (auto back = buttonItem("back.browser"))
        setEnabled(*back, page && page->canGoBack());
    if (auto forward = buttonItem("forward.browser"))
        setEnabled(*forward, page && page->canGoForward());
    if (isShownInPinnedGroup()) {
        if (auto readLaterItem = buttonItem(kReadLaterItem))
            setEnabled(*readLaterItem, pageURL().starts_with("http"));
        if (auto close = buttonItem("close.*"))
            setEnabled(*close, true);
    }
    if (auto reload = buttonItem("reload.browser"); reload && reload->button())
        reload->button()->setSelected(page && page->isLoading());
    return true;
}

void CoreBrowserViewController::load(const platform::URLRequest& request) {
    // Must come before the new request is stored, since dropping the page also clears
    // m_initialRequest.
    unloadPage();
    m_initialRequest = request;
    auto page = std::make_shared<CoreRootBrowserPageController>(request.url.absoluteString(),
                                                                m_isPrivateBrowsingEnabled, m_pageMaker);
    // Routing, delegate and m_page are all set before installPageScript, because that call loads
    // the view and starts the first load; a callback arriving then already finds this controller
    // and the right page.
    page->appLinkRouting = pageLinkRouting();
    page->pageDelegate = std::dynamic_pointer_cast<CoreBrowserPageControllerDelegate>(
        std::static_pointer_cast<ui::Responder>(shared_from_this()));
    m_page = page;
    page->installPageScript();
    addChild(page);
    const auto& pageView = page->view();
    // The column's view runs under the navigation bar; the page starts below it, so its rectangles and the
    // progress bar need no offset.
    ui::Rect frame = view()->bounds();
    const double top = hasNavigationBar() ? corekit::nav::CoreNavigationViewController::kBarHeight : 0;
    frame.origin.y += top;
    // With a bar 50 high, a view 600 high gives the page y = 50 and height 550; a view only 30
    // high gives height 0 instead of a negative one.
    frame.size.height = std::max(0.0, frame.size.height - top);
    pageView->setFrame(frame);
    pageView->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    view()->addSubview(pageView);
    validate();
}

void CoreBrowserViewController::open(const std::string& urlString) {
    std::string text = urlString;
    if (text.find("://") == std::string::npos)
        text = "http://" + text;
    auto url = platform::URL::lenient(text);
    if (!url)
        return;
    platform::URLRequest request(*url);
    request.timeoutInterval = std::chrono::seconds(static_cast<int>(CoreBrowserPageController::kLoadTimeout));
    load(request);
}

void CoreBrowserViewController::readLater() {
    const auto url = pageURL();
    // The prefix also matches https. An empty address or about:blank saves nothing.
    if (url.starts_with("http"))
        services::ServiceReadLater::save(url, false, false);
}

std::shared_ptr<CoreBarItem> CoreBrowserViewController::itemWithIdentifier(const std::string& identifier) {
    if (identifier == "close")
        return CoreBarItem::Button::Back::create(identifier);
    if (identifier == kTitleItem) {
        auto item = std::make_shared<CoreBarItem::View>(identifier);
        item->setWidth(CoreBarItem::kFlexibleWidth);
        // The title view is made once and reused for later title items, so validate has a single
        // view to update; the call below fills it at once instead of waiting for the next
        // navigation.
        if (!m_titleView)
            m_titleView = TitleView::create();
        item->setView(m_titleView);
        validate();
        return item;
    }
    return nullptr;
}

bool CoreBrowserViewController::navigationControllerDidPin(
    corekit::nav::CoreNavigationViewController& /*navigation*/,
    const std::shared_ptr<CoreSizeableViewController>& /*pinned*/, const Group& /*group*/) {
    // Once the controller is outside the pinned group its page is torn down, and the stored
    // request goes with it.
    if (!isShownInPinnedGroup())
        unloadPage();
    return true;
}

// This and the following callbacks ignore their arguments, errors included: validate reads the
// state from m_page.
void CoreBrowserViewController::didStartProvisionalNavigation(CoreBrowserPageController& /*page*/) {
    validate();
}

void CoreBrowserViewController::didFailProvisionalNavigation(CoreBrowserPageController& /*page*/,
                                                             const Error& /*error*/) {
    validate();
}

void CoreBrowserViewController::didCommit(CoreBrowserPageController& /*page*/) {
    validate();
}

void CoreBrowserViewController::didFail(CoreBrowserPageController& /*page*/, const Error& /*error*/) {
    validate();
}

void CoreBrowserViewController::didFinish(CoreBrowserPageController& /*page*/) {
    validate();
}

void CoreBrowserViewController::loadingDidChange(CoreBrowserPageController& /*page*/) {
    validate();
}

} // namespace tarvel::web
