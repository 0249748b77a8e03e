#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "services/common/testsupport/OAuth1Requests.h"
#include "services/common/testsupport/OAuth2Accounts.h"
#include "services/twitter/ServiceTwitter.h"
#include "services/twitter/ServiceTwitterAuthController.h"
#include "services/twitter/testsupport/TwitterServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceClientKeys.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::test {

// The sign-in logic with a page handler that plays the browser: it follows the authorisation page's link to the
// callback page and hands that address to the callbacks, as the screen that catches it does, after `tamper`.
class FollowingTwitterPage final : public ServiceTwitterAuthController {
public:
    using ServiceTwitterAuthController::ServiceTwitterAuthController;

    void openAuthorizationPage(const platform::URL& url) override {
        pages.push_back(url.absoluteString());
        auto callback = TwitterServer::followAuthorizationPage(url.absoluteString());
        if (!callback || !deliver)
            return;
        if (tamper)
            *callback = tamper(*callback);
        platform::MainQueue::async([callback = *callback] { platform::OAuthCallbacks::handle(callback); });
    }
    void navigateBackIfPinned() override { ++backs; }

    static inline bool deliver = true; // false: the page is shown and nobody answers it
    static inline std::function<std::string(std::string)> tamper;
    std::vector<std::string> pages;
    int backs = 0;
};

// A store with the Twitter service row, the loopback Twitter as the API origin, its consumer key and secret, the
// callback page, a memory keychain and the presenter double; the connector and its sign-in screen registered, the
// screen as FollowingTwitterPage.
struct TwitterFixture {
    TwitterFixture() {
        auto& defaults = *platform::UserDefaults::standard();
        defaults.set(server.origin(), ServiceTwitter::kAPIOriginKey);
        defaults.set(std::string(TwitterServer::kCallbackURL), ServiceTwitterAuthController::kCallbackURLKey);
        defaults.set(std::string(TwitterServer::kConsumerKey),
                     ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerKey));
        defaults.set(std::string(TwitterServer::kConsumerSecret),
                     ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerSecret));
        CoreKeychain::setBackend(keychain);
        writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Twitter");
            service->setTitle("Twitter");
            (void)database.add(service);
        });
        ServiceTwitter::registerClass();
        ServiceConnector::registerAuthController(
            "Tarvel.ServiceTwitterAuthController",
            [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
                return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                    ServiceConnectorOAuthControllerBase::create<FollowingTwitterPage>(std::move(userid),
                                                                                      std::move(completion)));
            });
        FollowingTwitterPage::deliver = true;
        FollowingTwitterPage::tamper = nullptr;
    }
    ~TwitterFixture() {
        settleRuns();
        CoreKeychain::setBackend(nullptr);
        auto& defaults = *platform::UserDefaults::standard();
        defaults.removeObject(ServiceTwitter::kAPIOriginKey);
        defaults.removeObject(ServiceTwitterAuthController::kCallbackURLKey);
        defaults.removeObject(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerKey));
        defaults.removeObject(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerSecret));
    }

    // The account as a sign-in leaves it: its keychain item holds the server's token and secret.
    std::shared_ptr<ServiceTwitter> signedInConnector() {
        EXPECT_TRUE(addOAuth2Account("Twitter", TwitterServer::kUserId,
                                     {.oauthToken = TwitterServer::kToken,
                                      .oauthTokenSecret = TwitterServer::kTokenSecret,
                                      .version = platform::OAuthCredential::Version::oauth1}));
        auto user = Store::realm()->object<User>(std::string("Twitter/") + TwitterServer::kUserId);
        // Made afresh rather than through the program's cache, which outlives a test's store.
        auto twitter = ServiceConnector::create<ServiceTwitter>(*user);
        EXPECT_TRUE(twitter && twitter->isAuthenticated());
        return twitter;
    }

    TempStore store;
    PresenterInstallation installation;
    TwitterServer server;
    std::shared_ptr<CountingKeychain> keychain = std::make_shared<CountingKeychain>();
};

} // namespace tarvel::test
