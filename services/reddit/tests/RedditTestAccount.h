#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "services/common/testsupport/OAuth2Accounts.h"
#include "services/reddit/ServiceReddit.h"
#include "services/reddit/ServiceRedditAuthController.h"
#include "services/reddit/testsupport/RedditServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceClientKeys.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::test {

inline constexpr const char* kRedditClientId = "TarvelTestClient000001";

// The sign-in logic with a page handler that plays the browser: it follows the authorisation page to its redirect
// and hands that to the callbacks, as the URL router does.
class FollowingRedditPage final : public ServiceRedditAuthController {
public:
    using ServiceRedditAuthController::ServiceRedditAuthController;

    void openAuthorizationPage(const platform::URL& url) override {
        pages.push_back(url.absoluteString());
        auto redirect = RedditServer::followAuthorizationPage(url.absoluteString());
        if (redirect && deliver)
            platform::MainQueue::async([redirect = *redirect] { platform::OAuthCallbacks::handle(redirect); });
    }
    void navigateBackIfPinned() override { ++backs; }

    static inline bool deliver = true; // false: the page is shown and nobody answers it
    std::vector<std::string> pages;
    int backs = 0;
};

// A store with the Reddit service row, the loopback Reddit in the origin settings, a client id, a memory keychain
// and the presenter double; the connector and its sign-in screen registered, the screen as FollowingRedditPage.
struct RedditFixture {
    RedditFixture() {
        auto& defaults = *platform::UserDefaults::standard();
        defaults.set(server.origin(), ServiceReddit::kWebOriginKey);
        defaults.set(server.origin(), ServiceReddit::kAPIOriginKey);
        defaults.set(std::string(kRedditClientId),
                     ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId));
        CoreKeychain::setBackend(keychain);
        writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Reddit");
            service->setTitle("Reddit");
            (void)database.add(service);
        });
        ServiceReddit::registerClass();
        ServiceConnector::registerAuthController(
            "Tarvel.ServiceRedditAuthController",
            [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
                return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                    ServiceConnectorOAuthControllerBase::create<FollowingRedditPage>(std::move(userid),
                                                                                     std::move(completion)));
            });
        FollowingRedditPage::deliver = true;
    }
    ~RedditFixture() {
        settleRuns();
        CoreKeychain::setBackend(nullptr);
        auto& defaults = *platform::UserDefaults::standard();
        defaults.removeObject(ServiceReddit::kWebOriginKey);
        defaults.removeObject(ServiceReddit::kAPIOriginKey);
        defaults.removeObject(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId));
    }

    // The account as a sign-in leaves it: its keychain item holds the server's first token and the refresh token.
    std::shared_ptr<ServiceReddit> signedInConnector() {
        EXPECT_TRUE(addOAuth2Account(
            "Reddit", RedditServer::kAccountId,
            {.oauthToken = RedditServer::kFirstToken, .oauthRefreshToken = RedditServer::kRefreshToken}));
        auto user = Store::realm()->object<User>(std::string("Reddit/") + RedditServer::kAccountId);
        // Made afresh rather than through the program's cache, which outlives a test's store.
        auto reddit = ServiceConnector::create<ServiceReddit>(*user);
        EXPECT_TRUE(reddit && reddit->isAuthenticated());
        return reddit;
    }

    TempStore store;
    PresenterInstallation installation;
    RedditServer server;
    std::shared_ptr<CountingKeychain> keychain = std::make_shared<CountingKeychain>();
};

} // namespace tarvel::test
