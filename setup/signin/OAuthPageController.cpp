#include "setup/signin/OAuthPageController.h"

#include <cctype>
#include <utility>

#include "platform/oauth/OAuthCallbacks.h"
#include "platform/support/Log.h"
#include "platform/webkit/WebContext.h"
#include "platform/webkit/WebKitPage.h"
#include "platform/webkit/WebPage.h"
#include "store/Items.h"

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
    CoreBrowserViewController::load(request);
    auto page = browserPageController();
    auto webView = page ? page->webView() : nullptr;
    if (!webView)
        return;
    // The page's own policy was installed as its view loaded; the load's first decision runs later, on the main
    // loop, so wrapping it now catches every navigation.
    const auto& webPage = webView->page();
    auto pagePolicy = std::move(webPage->onNavigationPolicy);
    std::weak_ptr<OAuthPageController> weak = std::static_pointer_cast<OAuthPageController>(shared_from_this());
    webPage->onNavigationPolicy = [weak, pagePolicy = std::move(pagePolicy)](const platform::NavigationAction& action) {
        auto self = weak.lock();
        if (!self)
            return platform::PolicyDecision::ignore;
        if (self->catchesCallback(action.uri)) {
            if (!platform::OAuthCallbacks::handle(action.uri))
                logLine("oauth page: an answer no sign-in was waiting for"); // never the address: it holds the code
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

} // namespace tarvel::services
