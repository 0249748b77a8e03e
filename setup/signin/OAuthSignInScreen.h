#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/http/URL.h"
#include "setup/signin/OAuthPageController.h"
#include "store/Service.h"
#include "sync/ServiceConnectorOAuthControllerBase.h"
#include "web/CoreBrowserPageController.h"

namespace tarvel::services {

// What account setup and the sign-in presenter see of an OAuth sign-in screen: the column its page shows in.
class OAuthSignInScreen {
public:
    virtual ~OAuthSignInScreen() = default;
    // The page column, made on the first call and holding the screen; the same column while it lives.
    virtual std::shared_ptr<OAuthPageController> makePage() = 0;

    // The web pages the screens' columns make; tests hand in fake ones. None: WebKit's.
    static void setPageMaker(web::CoreBrowserPageController::PageMaker maker);
    static const web::CoreBrowserPageController::PageMaker& pageMaker();
};

// A service's OAuth logic shown in its page column. The column owns the screen, the screen reaches the column
// weakly: a column closed mid-flow releases the screen, which ends the flow as cancelled.
template <class Logic> class OAuthPageScreen final : public Logic, public OAuthSignInScreen {
public:
    using Logic::Logic;

    // `redirectPage`: the https page the service answers on, empty for the callback schemes.
    void setRedirectPage(std::string redirectPage) { m_redirectPage = std::move(redirectPage); }

    std::shared_ptr<OAuthPageController> makePage() override {
        if (auto page = m_page.lock())
            return page;
        auto page = std::make_shared<OAuthPageController>(m_redirectPage);
        page->owner = this->shared_from_this();
        if (const auto account = this->service())
            page->setServiceTitle(account->title());
        if (const auto& maker = pageMaker())
            page->setPageMaker(maker);
        std::weak_ptr<ServiceConnectorOAuthControllerBase> weak =
            std::static_pointer_cast<ServiceConnectorOAuthControllerBase>(this->shared_from_this());
        page->onCancel = [weak] {
            if (auto screen = weak.lock())
                screen->cancelOperation();
        };
        m_page = page;
        if (m_pending)
            page->open(std::exchange(m_pending, std::nullopt)->absoluteString());
        return page;
    }

    void openAuthorizationPage(const platform::URL& url) override {
        if (auto page = m_page.lock())
            page->open(url.absoluteString());
        else
            m_pending = url; // the flow starts as the screen is made, before its column exists
    }

protected:
    void navigateBackIfPinned() override {
        if (auto page = m_page.lock())
            corekit::nav::navigateBackIfPinned(*page);
    }
    bool isPinned() const override {
        auto page = m_page.lock();
        return page && page->isShownInPinnedGroup();
    }

private:
    std::string m_redirectPage;
    std::weak_ptr<OAuthPageController> m_page;
    std::optional<platform::URL> m_pending;
};

// The Feedly, NewsBlur, Reddit and Twitter sign-ins ("Tarvel.Service<id>AuthController") as their page screens,
// replacing the logic's own entries; after the services' registerClass().
void registerOAuthSignInScreens();

} // namespace tarvel::services
