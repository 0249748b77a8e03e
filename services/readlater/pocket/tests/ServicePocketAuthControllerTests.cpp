/*
 * Drives the whole Pocket sign-in against a loopback server, with a fake browser and a fake
 * presenter in place of the screen. A sign-in asks for a request token, opens the approval page,
 * waits for the callback address and trades the token for an account. Each test starts one through
 * signIn, runs the main loop until an end is recorded, then checks the requests sent, the pages
 * opened, the alerts shown and what was stored. The failure tests also check that no account is
 * left behind.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/oauth/OAuthParameters.h"
#include "platform/testsupport/Gate.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/SignInEnds.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "services/readlater/pocket/ServicePocketAuthController.h"
#include "services/readlater/pocket/testsupport/PocketServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services::pocket {
namespace {

using test::Gate;
using test::PocketServer;

// The screen with a browser that the user approves in at once: the page opened is recorded and, when `callback` is
// set, the browser comes back to the program with it, as the URL router hands it over.
class ApprovingBrowserScreen final : public ServicePocketAuthController {
public:
    using ServicePocketAuthController::ServicePocketAuthController;

    // The callback is posted to the main queue instead of being handled here, so it arrives after
    // this call has returned, as it would from a real browser. The address is copied into the
    // block, so a later change of the static does not reach it.
    void openAuthorizationPage(const platform::URL& url) override {
        pages.push_back(url.absoluteString());
        if (callback)
            platform::MainQueue::async([url = *callback] { (void)platform::OAuthCallbacks::handle(url); });
    }
    void navigateBackIfPinned() override { ++backs; }

    // Static, so that a test can choose the callback before the screen exists. SetUp sets it anew
    // for each test, as a value would otherwise carry over.
    static inline std::optional<std::string> callback;
    std::vector<std::string> pages;
    int backs = 0;
};

// Provides a store with the Pocket service but no user, a server that answers normally and a
// keychain held in memory. Every end of a sign-in is appended to ends, so a test with several
// sign-ins counts upwards.
class PocketSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        auto& defaults = *platform::UserDefaults::standard();
        defaults.set(server.webBase(), ServicePocket::kWebBaseKey);
        defaults.set(std::string(PocketServer::kConsumerKey), consumerKeySetting());
        CoreKeychain::setBackend(keychain);
        test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Pocket");
            service->setTitle("Pocket");
            (void)database.add(service);
        });
        // The extra query shows that a callback need not equal the redirect address exactly; its
        // path is what identifies it.
        ApprovingBrowserScreen::callback = "tarvel5://oauth/pocket?x=1";
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        auto& defaults = *platform::UserDefaults::standard();
        defaults.removeObject(ServicePocket::kWebBaseKey);
        defaults.removeObject(consumerKeySetting());
    }
    static std::string consumerKeySetting() {
        return std::string(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::pocketConsumerKey));
    }

    // The returned screen must be kept by the test for as long as it inspects it; the outcome is
    // appended to ends.
    std::shared_ptr<ApprovingBrowserScreen> signIn() {
        return ServiceConnectorOAuthControllerBase::create<ApprovingBrowserScreen>(std::nullopt,
                                                                                   test::recordingEnds(ends));
    }
    // Waits for a total, not for one more: the second sign-in of a test passes 2. False means that
    // the ends did not arrive in time.
    bool waitForEnd(std::size_t count) {
        return test::runMainUntil([&] { return ends.size() >= count; });
    }
    std::size_t accountCount() { return Store::realm()->query<User>().objects().size(); }

    test::TempStore store;
    test::PresenterInstallation installation;
    PocketServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::vector<test::SignInEnd> ends;
};

// Follows a successful sign-in from request to stored account, then checks that neither a repeated
// callback nor a second sign-in of the same user changes anything.
TEST_F(PocketSignIn, TradesTheApprovedRequestTokenForTheAccountAndItsToken) {
    auto screen = signIn();
    ASSERT_TRUE(waitForEnd(1));
    // The error detail is streamed out on failure, so a broken sign-in names its cause.
    ASSERT_TRUE(ends[0].success) << (ends[0].error ? ends[0].error->detail : "");
    EXPECT_EQ(ends[0].userId, "Pocket/reader@example.com");

    // Step one: the key and the callback as JSON.
    const auto asked = server.requests("v3/oauth/request");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(nlohmann::json::parse(asked[0].body), (nlohmann::json{{"consumer_key", PocketServer::kConsumerKey},
                                                                    {"redirect_uri", "tarvel5://oauth/pocket"}}));

    // Step two: the page on the web host with the request token.
    ASSERT_EQ(screen->pages.size(), 1u);
    const auto& page = screen->pages[0];
    // The address is split at the question mark: the part before it must be the web host's page,
    // the part after it is parsed as a form.
    EXPECT_EQ(page.substr(0, page.find('?')), server.webBase() + "auth/authorize");
    const auto query = platform::oauthParsedForm(page.substr(page.find('?') + 1));
    EXPECT_EQ(*platform::oauthParameter(query, "request_token"), PocketServer::kRequestToken);
    EXPECT_EQ(*platform::oauthParameter(query, "redirect_uri"), "tarvel5://oauth/pocket");
    // The request token is kept as the screen's code and is sent again under that name in step
    // three.
    EXPECT_EQ(screen->code(), PocketServer::kRequestToken);

    // Step three, after the callback: the token asked for as JSON.
    const auto traded = server.requests("v3/oauth/authorize");
    ASSERT_EQ(traded.size(), 1u);
    EXPECT_EQ(traded[0].header("X-Accept"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(traded[0].body),
              (nlohmann::json{{"consumer_key", PocketServer::kConsumerKey}, {"code", PocketServer::kRequestToken}}));

    auto user = Store::realm()->object<User>("Pocket/reader@example.com");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->extId(), "reader@example.com");
    EXPECT_EQ(user->username(), "reader@example.com");
    EXPECT_EQ(user->title(), "Pocket");
    // The token lies in the keychain under service and username; the stored user is checked
    // separately above.
    auto stored = accountKeychainItem("Pocket", "reader@example.com").readPassword(false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, PocketServer::kAccessToken);

    // A second copy of the callback wakes nothing.
    EXPECT_FALSE(platform::OAuthCallbacks::handle("tarvel5://oauth/pocket"));
    // Settling gives a wrongly repeated trade the time to reach the server before the requests are
    // counted.
    test::settleRuns();
    EXPECT_EQ(server.requests("v3/oauth/authorize").size(), 1u);
    EXPECT_EQ(ends.size(), 1u);

    // The same Pocket user again is refused by the account check.
    auto again = signIn();
    // The second sign-in goes through the same steps and gets the same username, so it is the
    // stored account that makes it end with an error.
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_FALSE(ends[1].success);
    ASSERT_TRUE(ends[1].error);
    EXPECT_EQ(ends[1].error->code, accountAlreadyAddedError().code);
    EXPECT_EQ(accountCount(), 1u);
}

// Callbacks for another service, or for a path that merely starts the same, must leave the sign-in
// waiting.
TEST_F(PocketSignIn, WaitsOnlyForItsOwnCallback) {
    // Without an automatic callback the screen stays in its waiting state, and the test delivers
    // each address itself.
    ApprovingBrowserScreen::callback = std::nullopt;
    auto screen = signIn();
    ASSERT_TRUE(test::runMainUntil([&] { return screen->isWaitingForCallback(); }));
    EXPECT_FALSE(platform::OAuthCallbacks::handle("tarvel5://oauth/feedly?code=1"));
    // "pocketx" begins with "pocket", so a plain prefix comparison would wrongly accept it.
    EXPECT_FALSE(platform::OAuthCallbacks::handle("tarvel5://oauth/pocketx"));
    test::settleRuns();
    EXPECT_TRUE(screen->isWaitingForCallback());
    EXPECT_TRUE(server.requests("v3/oauth/authorize").empty());

    EXPECT_TRUE(platform::OAuthCallbacks::handle("tarvel5://oauth/pocket"));
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_TRUE(ends[0].success);
}

// Each case replaces one answer of an otherwise working server. Ends and alerts pile up over the
// loop: in the third case both lists must hold three entries.
TEST_F(PocketSignIn, FailuresEndTheSignInWithoutAnAccount) {
    struct Case {
        const char* name;
        const char* path;
        test::FakeServer::Response answer;
        std::optional<int> errorCode; // none: the sign-in ends without an error
        // Tells on which side of the approval page the failure falls: a failed request token must
        // open no page, a failed trade comes after one.
        bool pageOpened;
    };
    const Case cases[] = {
        {"a refused token trade", "v3/oauth/authorize", {.status = 403}, kUnableToSignInCode, true},
        {"a token answer without a token",
         "v3/oauth/authorize",
         {.body = R"({"username":"reader@example.com"})", .contentType = "application/json"},
         std::nullopt,
         true},
        {"a token answer that is no JSON", "v3/oauth/authorize", {.body = "access_token=x&username=y"}, 1, true},
        {"a request-token answer of 500", "v3/oauth/request", {.status = 500, .body = "code=abc"}, 500, false},
        {"a request-token answer without a code", "v3/oauth/request", {.body = "state=1"}, std::nullopt, false},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case keeps the replaced answer of one case out of the next. The
        // address must be set before signIn, which makes the screen that uses it.
        PocketServer failing;
        platform::UserDefaults::standard()->set(failing.webBase(), ServicePocket::kWebBaseKey);
        failing.answerPath("POST", c.path, c.answer);
        auto screen = signIn();
        ASSERT_TRUE(waitForEnd(++count));
        const auto& end = ends.back();
        EXPECT_FALSE(end.success);
        EXPECT_EQ(end.error.has_value(), c.errorCode.has_value());
        // The codes are compared only when both exist; a missing or unexpected error is already
        // reported by the line above.
        if (end.error && c.errorCode) {
            EXPECT_EQ(end.error->code, *c.errorCode);
        }
        EXPECT_EQ(screen->pages.size(), c.pageOpened ? 1u : 0u);
        EXPECT_EQ(screen->backs, 1);
        // The alert can come later than the recorded end, so it is waited for on its own. It is
        // expected even in the cases that end without an error.
        ASSERT_TRUE(test::runMainUntil([&] { return installation.presenter->alerts.size() >= count; }));
        ASSERT_EQ(installation.presenter->alerts.size(), count) << "each failure is said on screen, once";
        EXPECT_EQ(installation.presenter->alerts.back().alert.message, "Sign-In Failed");
        EXPECT_EQ(accountCount(), 0u);
        // No token may stay in the keychain, not even after a trade that had begun.
        EXPECT_FALSE(accountKeychainItem("Pocket", PocketServer::kUsername).readPassword(false));
    }
    // The first entry belongs to the refused trade, the case answered with 403.
    ASSERT_TRUE(ends.front().error);
    EXPECT_EQ(ends.front().error->message, "Unable to sign in.");
}

// A service out of reach ends the sign-in at once with an alert that names the service and what to do.
TEST_F(PocketSignIn, AnUnreachableServiceIsSaidOnScreen) {
    // Starting a server and destroying it yields an address of the right form on which nothing
    // answers any more.
    std::string closed;
    {
        PocketServer gone;
        closed = gone.webBase();
    }
    platform::UserDefaults::standard()->set(closed, ServicePocket::kWebBaseKey);
    auto screen = signIn();
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_FALSE(ends[0].success);
    ASSERT_TRUE(test::runMainUntil([&] { return !installation.presenter->alerts.empty(); }));
    EXPECT_EQ(installation.presenter->texts(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Sign-In Failed", "Couldn't reach Pocket. Check the network connection, then try again."}}));
    EXPECT_TRUE(screen->pages.empty());
    EXPECT_EQ(accountCount(), 0u);
}

// A Pocket that does not answer: Cancel ends the sign-in at once as cancelled, without an alert, and the answer
// that comes after it opens no page and ends nothing a second time.
TEST_F(PocketSignIn, CancelEndsASignInThatWaitsOnTheServer) {
    ApprovingBrowserScreen::callback = std::nullopt;
    // Holds the server's answer back until the test has cancelled, which fixes the order of the
    // two events.
    auto gate = std::make_shared<Gate>(std::chrono::seconds(30));
    // Shared, because the handler stays with the server, a fixture member that outlives the locals
    // of this test.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    server.answerPath("POST", "v3/oauth/request", [gate, answered](const test::FakeServer::Request&) {
        gate->wait();
        answered->store(true);
        return test::FakeServer::Response{.body = std::string("code=") + PocketServer::kRequestToken};
    });
    auto screen = signIn();
    // The request must have reached the server before the cancel, or the test would not cover a
    // sign-in that is waiting for an answer.
    ASSERT_TRUE(server.server().waitForRequests(1));
    screen->cancelOperation();
    // The main loop is not run in between, so the end must be recorded within cancelOperation
    // itself.
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].success);
    EXPECT_EQ(ends[0].error, userCancelledError());
    EXPECT_EQ(screen->backs, 1);

    gate->open();
    // The flag is set just before the answer is returned; settling afterwards lets that late
    // answer arrive before the checks.
    ASSERT_TRUE(test::runMainUntil([&] { return answered->load(); }));
    test::settleRuns();
    EXPECT_TRUE(screen->pages.empty());
    EXPECT_FALSE(screen->isWaitingForCallback());
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(screen->backs, 1);
    EXPECT_TRUE(installation.presenter->alerts.empty()) << "a cancel is no failure to tell";
    EXPECT_EQ(accountCount(), 0u);
}

TEST_F(PocketSignIn, WithoutAConsumerKeyNothingIsSent) {
    // A key of blanks counts as no key.
    platform::UserDefaults::standard()->set(std::string("  "), consumerKeySetting());
    auto screen = signIn();
    // The failure is known without any request, yet it must not be reported from inside create,
    // when the caller does not hold the screen yet.
    EXPECT_TRUE(ends.empty()) << "the end comes after the screen was made";
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_FALSE(ends[0].success);
    ASSERT_TRUE(ends[0].error);
    EXPECT_EQ(ends[0].error->message, ServicePocket::missingConsumerKeyError().message);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(screen->pages.empty());
}

} // namespace
} // namespace tarvel::services::pocket
