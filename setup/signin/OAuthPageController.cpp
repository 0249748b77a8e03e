#include "setup/signin/OAuthPageController.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "corekit/controls/CoreWaitingView.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/support/Log.h"
#include "platform/webkit/WebContext.h"
#include "platform/webkit/WebKitPage.h"
#include "platform/webkit/WebPage.h"
#include "store/Items.h"
#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::services {

namespace {

// The address up to its query or fragment, with the scheme and host in lower case (they are case-blind); the path
// keeps its case, since a server may tell paths apart by it.
std::string withoutQuery(std::string_view url) {
    std::string base(url.substr(0, url.find_first_of("?#")));
    const auto scheme = base.find("://");
    if (scheme == std::string::npos)
        return base;
    const auto pathStart = base.find('/', scheme + 3);
    const auto hostEnd = pathStart == std::string::npos ? base.size() : pathStart;
    for (std::size_t i = 0; i < hostEnd; ++i)
        base[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(base[i])));
    return base;
}

// A load that was stopped on purpose: a navigation the page caught or ignored, a reload or a new load over it.
bool isStoppedOnPurpose(const Error& error) {
    constexpr int kNetworkErrorCancelled = 302;
    return error.domain == "WebKitPolicyError" ||
           (error.domain == "WebKitNetworkError" && error.code == kNetworkErrorCancelled);
}

} // namespace

OAuthPageController::OAuthPageController(std::string redirectPage) : m_redirectPage(std::move(redirectPage)) {
    // Nothing of one sign-in (cookies, a signed-in session at the service) is kept for the next, even within a run:
    // each screen's pages share one context of their own, made for its first page and gone with the screen.
    setPrivateBrowsingEnabled(true);
    setId("oauth");
    auto context = std::make_shared<std::shared_ptr<platform::WebContext>>();
    setPageMaker([context](bool /*isPrivate*/) -> std::shared_ptr<platform::WebPage> {
        if (!*context)
            *context = platform::WebContext::makePrivate();
        return platform::WebKitPage::create(*context, std::string(appVersion()));
    });
}

OAuthPageController::~OAuthPageController() = default;

void OAuthPageController::setServiceTitle(std::string title) {
    m_serviceTitle = std::move(title);
}

void OAuthPageController::viewDidLoad() {
    CoreBrowserViewController::viewDidLoad();
    ui::Rect frame = view()->bounds();
    const double top = hasNavigationBar() ? corekit::nav::CoreNavigationViewController::kBarHeight : 0;
    frame.origin.y += top;
    frame.size.height = std::max(0.0, frame.size.height - top);
    m_waitingView = corekit::CoreWaitingView::create(frame);
    std::weak_ptr<OAuthPageController> weak = std::static_pointer_cast<OAuthPageController>(shared_from_this());
    m_waitingView->onCancel = [weak] {
        if (auto self = weak.lock())
            self->cancelOperation(nullptr);
    };
    view()->addSubview(m_waitingView);
    // Until a page opens, the flow is on its way to the service.
    if (!browserPageController())
        showWaiting(platform::localizable("Connecting to %@\u2026"));
    else
        hideWaiting();
}

const std::shared_ptr<corekit::CoreButton>& OAuthPageController::cancelButton() const {
    static const std::shared_ptr<corekit::CoreButton> none;
    return m_waitingView ? m_waitingView->cancelButton() : none;
}

void OAuthPageController::showWaiting(std::string text) {
    const std::string service = m_serviceTitle.empty() ? platform::localizedString("the service") : m_serviceTitle;
    m_waitingText = platform::fillingPlaceholder(platform::localizedString(text), service);
    if (!m_waitingView)
        return;
    // Over the page, which the last load put on top.
    m_waitingView->removeFromSuperview();
    view()->addSubview(m_waitingView);
    m_waitingView->show(*m_waitingText);
}

void OAuthPageController::hideWaiting() {
    m_waitingText.reset();
    if (!m_waitingView)
        return;
    m_waitingView->hide();
}

bool OAuthPageController::catchesCallback(std::string_view url) const {
    if (platform::OAuthCallbacks::isCallbackURL(url))
        return true;
    // The whole redirect page, not a text prefix: "https://host/cb" must not catch "https://host/cbx" or
    // "https://host.evil/cb". Only https carries the code, or plain http to this machine (a local test server).
    const auto redirect = withoutQuery(m_redirectPage);
    const bool trusted = redirect.starts_with("https://") || redirect.starts_with("http://127.0.0.1:") ||
                         redirect.starts_with("http://127.0.0.1/") || redirect.starts_with("http://localhost:") ||
                         redirect.starts_with("http://localhost/");
    if (!trusted)
        return false;
    return withoutQuery(url) == redirect;
}

void OAuthPageController::load(const platform::URLRequest& request) {
    m_request = request;
    m_failureShown = false;
    CoreBrowserViewController::load(request);
    hideWaiting(); // the page is the person's now
    auto page = browserPageController();
    auto webView = page ? page->webView() : nullptr;
    if (!webView)
        return;
    // The page's own policy was installed as its view loaded; the load's first decision runs later, on the main
    // loop, so wrapping it now catches every navigation.
    const auto& webPage = webView->page();
    webPage->showsLoadErrorsItself = true; // the sign-in's alert says it; WebKit's page would repeat it raw behind
    auto pagePolicy = std::move(webPage->onNavigationPolicy);
    std::weak_ptr<OAuthPageController> weak = std::static_pointer_cast<OAuthPageController>(shared_from_this());
    webPage->onNavigationPolicy = [weak, pagePolicy = std::move(pagePolicy)](const platform::NavigationAction& action) {
        auto self = weak.lock();
        if (!self)
            return platform::PolicyDecision::ignore;
        if (self->catchesCallback(action.uri)) {
            if (!platform::OAuthCallbacks::handle(action.uri))
                logLine("oauth page: an answer no sign-in was waiting for"); // never the address: it holds the code
            else // the flow trades the answer for its token now
                self->showWaiting(platform::localizable("Finishing the sign-in with %@\u2026"));
            return platform::PolicyDecision::ignore;
        }
        return pagePolicy ? pagePolicy(action) : platform::PolicyDecision::ignore;
    };
}

bool OAuthPageController::cancelOperation(ui::Responder* /*sender*/) {
    if (auto cancel = std::exchange(onCancel, nullptr))
        cancel();
    return true;
}

bool OAuthPageController::performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) {
    // Handled here whatever the layout: left to the chain, a close reached the window and closed all of it.
    if (item.identifier() == "close") {
        closeSignIn();
        return true;
    }
    return CoreBrowserViewController::performActionForItem(item, sender);
}

void OAuthPageController::closeSignIn() {
    const auto keepAlive = shared_from_this();
    cancelOperation(nullptr);
    unloadPage(); // the ended sign-in's page is not there to meet again
    // A card's navigation has this column alone and goes with the sign-in; pushed onto a window's, it steps back.
    const auto navigation = corekit::nav::navigationViewController(*this);
    if (!navigation || navigation->pinned().get() != this || navigation->viewControllers().empty() ||
        navigation->viewControllers().front().get() == this)
        return;
    navigation->navigateBack(false, nullptr);
}

void OAuthPageController::didFailProvisionalNavigation(web::CoreBrowserPageController& page, const Error& error) {
    CoreBrowserViewController::didFailProvisionalNavigation(page, error);
    loadDidFail(error);
}

void OAuthPageController::didFail(web::CoreBrowserPageController& page, const Error& error) {
    CoreBrowserViewController::didFail(page, error);
    loadDidFail(error);
}

void OAuthPageController::loadDidFail(const Error& error) {
    if (isStoppedOnPurpose(error) || std::exchange(m_failureShown, true))
        return;
    logLine("oauth page: the sign-in page did not load (" + error.domain + " " + std::to_string(error.code) + ": " +
            error.detail + ")");
    const std::string service = m_serviceTitle.empty() ? platform::localizedString("the service") : m_serviceTitle;
    std::weak_ptr<OAuthPageController> weak = std::static_pointer_cast<OAuthPageController>(shared_from_this());
    ServiceConnectorSignInPresenter::queueAlert(
        {.message = platform::localizedString("Couldn't Open the Sign-In Page"),
         .info = platform::fillingPlaceholder(
             platform::localizedString("Couldn't reach %@. Check the network connection, then try again."), service),
         .ok = platform::localizedString("Try Again"),
         .cancel = platform::localizedString("Cancel")},
        [weak](bool tryAgain) {
            auto self = weak.lock();
            if (!self)
                return;
            if (tryAgain && self->m_request)
                self->load(*self->m_request);
            else if (!tryAgain)
                self->closeSignIn();
        });
}

} // namespace tarvel::services
