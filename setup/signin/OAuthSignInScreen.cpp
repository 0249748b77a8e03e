/*
 * Ties five services' OAuth logic to the in-app page column by registering a screen factory for
 * each with ServiceConnector. A factory builds its screen through makeScreen, which starts the
 * flow and then hands over the redirect page the column will listen on. The address the flow opens
 * may arrive before the column exists, so the screen keeps it until makePage is called. One page
 * maker, shared by the whole process, decides which web pages those columns create.
 */
#include "setup/signin/OAuthSignInScreen.h"

#include "services/feedly/ServiceFeedly.h"
#include "services/feedly/ServiceFeedlyAuthController.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "services/newsblur/ServiceNewsBlurAuthController.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "services/readlater/pocket/ServicePocketAuthController.h"
#include "services/reddit/ServiceReddit.h"
#include "services/reddit/ServiceRedditAuthController.h"
#include "services/twitter/ServiceTwitter.h"
#include "services/twitter/ServiceTwitterAuthController.h"
#include "sync/ServiceConnector.h"

namespace tarvel::services {

namespace {

// Built on first use, so a call made during static initialisation still finds it. It starts empty,
// and makePage leaves a column's own default in place while it is empty.
web::CoreBrowserPageController::PageMaker& maker() {
    static web::CoreBrowserPageController::PageMaker made;
    return made;
}

template <class Logic>
std::shared_ptr<ServiceConnectorAuthenticating>
makeScreen(std::optional<std::string> userid, ServiceConnectorSignInCompletion completion, std::string redirectPage) {
    // The page column that reads the redirect page is made only after the flow started.
    auto screen =
        ServiceConnectorOAuthControllerBase::create<OAuthPageScreen<Logic>>(std::move(userid), std::move(completion));
    // In time because makePage copies the value into the column it makes; once a column exists,
    // setting it again leaves that column unchanged.
    screen->setRedirectPage(std::move(redirectPage));
    return screen;
}

} // namespace

// Reaches columns made from now on; one already made keeps its maker.
void OAuthSignInScreen::setPageMaker(web::CoreBrowserPageController::PageMaker pageMaker) {
    maker() = std::move(pageMaker);
}

const web::CoreBrowserPageController::PageMaker& OAuthSignInScreen::pageMaker() {
    return maker();
}

void registerOAuthSignInScreens() {
    const std::string prefix(ServiceConnector::kClassPrefix);
    ServiceConnector::registerAuthController(
        prefix + std::string(ServiceFeedly::kServiceId) + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            // An empty redirect page leaves the callback schemes as the way back.
            return makeScreen<ServiceFeedlyAuthController>(std::move(userid), std::move(completion), {});
        });
    ServiceConnector::registerAuthController(
        prefix + std::string(ServiceNewsBlur::kServiceId) + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return makeScreen<ServiceNewsBlurAuthController>(std::move(userid), std::move(completion),
                                                             ServiceNewsBlur::redirectURL());
        });
    // Pocket comes back on the program's callback scheme, which the page catches like Feedly's.
    ServiceConnector::registerAuthController(
        prefix + std::string(pocket::ServicePocket::kServiceId) + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return makeScreen<pocket::ServicePocketAuthController>(std::move(userid), std::move(completion), {});
        });
    ServiceConnector::registerAuthController(
        prefix + std::string(ServiceReddit::kServiceId) + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return makeScreen<ServiceRedditAuthController>(std::move(userid), std::move(completion), {});
        });
    // The callback page is read on each sign-in, so a changed setting holds for the next one.
    ServiceConnector::registerAuthController(
        prefix + std::string(ServiceTwitter::kServiceId) + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            // With no callback page set, the empty string falls back to the callback schemes.
            return makeScreen<ServiceTwitterAuthController>(std::move(userid), std::move(completion),
                                                            ServiceTwitterAuthController::callbackURL().value_or(""));
        });
}

} // namespace tarvel::services
