/*
 * Tests the Instapaper sign-in from the filled form to the stored account, against a loopback
 * server. The fixture provides a store holding the service but no user, an in-memory keychain, a
 * fake presenter that collects alerts, and a list of the sign-ins that ended. A test fills a form,
 * calls signIn and runs the main loop until an end or an alert appears. The cases cover success,
 * refusals at either request, an unusable consumer key and a server out of reach.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/oauth/OAuthCredential.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/SignInEnds.h"
#include "services/readlater/instapaper/ServiceInstapaper.h"
#include "services/readlater/instapaper/ServiceInstapaperAuthController.h"
#include "services/readlater/instapaper/testsupport/InstapaperServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services::instapaper {
namespace {

using test::FakeServer;
using test::InstapaperServer;
using Texts = std::vector<std::pair<std::string, std::string>>;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so the caller
// checks first that it exists.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds what a sign-in touches outside its own controller: settings, keychain, presenter, server
// and store.
class InstapaperSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceInstapaper::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        // Only the service is written. The user row has to come from the sign-in itself, so a test
        // can count users to see whether one was made.
        test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Instapaper");
            service->setTitle("Instapaper");
            (void)database.add(service);
        });
    }
    // Settles pending work before the keychain backend and the API base are taken away from under
    // it.
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceInstapaper::kAPIBaseKey);
        // Undoes the unusable consumer key that the keyless case sets; without this it would reach
        // later tests through the shared settings.
        platform::UserDefaults::standard()->removeObject(
            ServiceClientKeys::settingsKey(ServiceClientKeys::Key::instapaperConsumerKey));
    }

    // Makes a controller with both fields filled in, as if typed. Its result goes to ends, and
    // nothing is sent until signIn is called.
    std::shared_ptr<ServiceInstapaperAuthController> form(std::string username, std::string password) {
        auto made = std::make_shared<ServiceInstapaperAuthController>(std::nullopt, test::recordingEnds(ends));
        made->setFormValue(ServiceConnectorBaseAuthController::kUsernameKey, std::move(username));
        made->setFormValue(ServiceConnectorBaseAuthController::kPasswordKey, std::move(password));
        return made;
    }

    test::TempStore store;
    // Must stand before presenter, which is initialized from it; members are initialized in the
    // order of declaration.
    test::PresenterInstallation installation;
    std::shared_ptr<test::FakeSignInPresenter> presenter = installation.presenter;
    InstapaperServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    // Filled when a sign-in ends. A refused attempt shows an alert and leaves this empty, because
    // the form stays open.
    std::vector<test::SignInEnd> ends;
};

// Follows one good sign-in through its two requests, the stored user and the keychain item, then
// looks for secrets in the places where they could have been left.
TEST_F(InstapaperSignIn, XAuthThenTheCredentialCheckMakeTheAccountAndStoreOnlyTheToken) {
    // Capturing starts before the form is made, so the whole sign-in is covered by the search of
    // the log below.
    testing::internal::CaptureStderr();
    auto screen = form(InstapaperServer::kUsername, InstapaperServer::kPassword);
    screen->signIn();
    // The outcome is kept and asserted after the capture is closed. A fatal assertion here would
    // leave the test with stderr still captured.
    const bool ended = test::runMainUntil([&] { return !ends.empty(); });
    const auto log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(ends[0].success) << (ends[0].error ? ends[0].error->message : "");
    EXPECT_EQ(ends[0].userId, "Instapaper/54321");
    EXPECT_TRUE(presenter->alerts.empty());

    // Read back from the store, so this checks what was written and not what the controller holds.
    auto user = Store::realm()->object<User>("Instapaper/54321");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->extId(), "54321");
    EXPECT_EQ(user->username(), InstapaperServer::kUsername) << "the typed name, not the id";
    EXPECT_EQ(user->title(), "Instapaper");

    // Both requests were signed as the server checks them: the consumer alone, then with the token.
    EXPECT_EQ(server.badSignatures(), 0);
    // One exchange and one check: neither request may be repeated in a plain sign-in.
    const auto exchange = server.requests("oauth/access_token");
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_EQ(exchange[0].method, "POST");
    EXPECT_EQ(exchange[0].parameter("x_auth_mode"), "client_auth");
    // Comparing the whole target shows that no query string was added; a password there could end
    // up in logs of addresses.
    EXPECT_EQ(exchange[0].target, "/api/1.1/oauth/access_token") << "the password travels in the body alone";
    const auto check = server.requests("account/verify_credentials");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].method, "GET");

    // Exactly one item, filed under the service's name and the user's id at Instapaper, not the
    // typed name.
    const auto items = keychain->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].attributes.at("service"), "com.tarvelapp.Instapaper");
    EXPECT_EQ(items[0].attributes.at("account"), "54321");
    const std::string stored(items[0].data.begin(), items[0].data.end());
    // Parsed back by the credential's own reader, which proves that the stored form can be loaded
    // again.
    auto credential = platform::OAuthCredential::fromJSON(stored);
    ASSERT_TRUE(credential) << stored;
    // The consumer pair belongs to the application, not to the account, so it is left empty in the
    // stored item.
    EXPECT_EQ(credential->consumerKey, "");
    EXPECT_EQ(credential->consumerSecret, "");
    EXPECT_EQ(credential->oauthToken, InstapaperServer::kToken);
    EXPECT_EQ(credential->oauthTokenSecret, InstapaperServer::kTokenSecret);
    EXPECT_EQ(credential->version, platform::OAuthCredential::Version::oauth1);
    // The raw text is checked too, because the parsed value alone would not show that the version
    // is written as the number 1.
    EXPECT_NE(stored.find(R"("version":1)"), std::string::npos);
    EXPECT_EQ(screen->oauth()->client()->credential().consumerKey, InstapaperServer::kConsumerKey)
        << "the client keeps its key after the item was written";

    // The password is nowhere: not in the keychain, the settings, the log or the form.
    const std::string password = InstapaperServer::kPassword;
    EXPECT_EQ(stored.find(password), std::string::npos);
    EXPECT_EQ(stored.find(InstapaperServer::kConsumerSecret), std::string::npos);
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_EQ(log.find(InstapaperServer::kTokenSecret), std::string::npos);
    const auto settings = platform::UserDefaults::standard()->file();
    // The settings may never have been written to disk, in which case there is nothing to search.
    if (std::filesystem::exists(settings)) {
        EXPECT_EQ(fileText(settings).find("pa&ss"), std::string::npos);
    }
    // Success empties the form's password. After a failure it stays, as the next test checks.
    EXPECT_EQ(screen->formValue(ServiceConnectorBaseAuthController::kPasswordKey), "");
    EXPECT_FALSE(screen->keychainData().password);
}

// Runs the ways a sign-in can fail through one fixture. Each must show exactly one alert with the
// right words, and at the end no user and no keychain item may exist.
TEST_F(InstapaperSignIn, AFailedSignInSaysWhyAndStoresNothing) {
    // One failure: what is typed, what the server answers at each step, and what must follow.
    // Unset fields mean the right password, the usual exchange and no credential check sent.
    struct Case {
        const char* name;
        std::string password = InstapaperServer::kPassword;
        std::optional<FakeServer::Response> exchange; // none: the server's own judgement
        std::optional<FakeServer::Response> check;
        std::string message;
        // Zero when the sign-in must stop at the exchange or before it, one when the exchange
        // succeeds and the check is what fails.
        std::size_t checks = 0; // credential checks sent
        bool keyless = false;
    };
    // The keyless case must stay last: the setting it makes is removed in TearDown, not between
    // cases.
    const Case cases[] = {
        {.name = "a wrong password (403)",
         .password = "wrong",
         .message = "The username or password you entered is incorrect."},
        {.name = "a 401",
         .exchange = FakeServer::Response{.status = 401, .body = "no"},
         .message = "The username or password you entered is incorrect."},
        {.name = "a token without its secret",
         .exchange = FakeServer::Response{.body = "oauth_token=abc"},
         .message = "Unable to sign in."},
        {.name = "an error array from the check",
         .check = InstapaperServer::error(1040, "Rate-limit exceeded", 200),
         .message = "An error occurred while trying to log in.",
         .checks = 1},
        {.name = "a check refused with 403",
         .check = FakeServer::Response{.status = 403, .body = "[]"},
         .message = "The username or password you entered is incorrect.",
         .checks = 1},
        {.name = "a check that is no JSON",
         .check = FakeServer::Response{.body = "<html>"},
         .message = "The server's answer could not be read.",
         .checks = 1},
        {.name = "no usable consumer key",
         .message = "Tarvel has no usable Instapaper consumer key and secret. Set them in the application's settings.",
         .keyless = true},
    };
    // Keeps the controllers alive to the end, so the final look at ends also covers one that would
    // have finished late.
    std::vector<std::shared_ptr<ServiceInstapaperAuthController>> open;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the wait below would be satisfied at once by the alert of the case before.
        presenter->alerts.clear();
        // Set anew for each case, so an answer scripted for one does not carry over. Without a
        // scripted answer the typed password decides: "wrong" gets 403, the right one gets a
        // token.
        if (c.exchange)
            server.answerPath("POST", "oauth/access_token", *c.exchange);
        else
            server.answerPath("POST", "oauth/access_token", [](const FakeServer::Request& request) {
                if (request.parameter("x_auth_password") != InstapaperServer::kPassword)
                    return FakeServer::Response{.status = 403, .body = "Invalid xAuth credentials."};
                return FakeServer::Response{.body = std::string("oauth_token=") + InstapaperServer::kToken +
                                                    "&oauth_token_secret=" + InstapaperServer::kTokenSecret};
            });
        // Needs no reset: the cases without an answer here fail before the check is sent.
        if (c.check)
            server.answerPath("GET", "account/verify_credentials", *c.check);
        if (c.keyless)
            platform::UserDefaults::standard()->set(
                "not a key", ServiceClientKeys::settingsKey(ServiceClientKeys::Key::instapaperConsumerKey));
        // The server keeps the requests of earlier cases, so only the difference counts. A check
        // refused with 403 adds one exchange and one check, a wrong password one and none, the
        // keyless case none at all.
        const auto exchangesBefore = server.requests("oauth/access_token").size();
        const auto checksBefore = server.requests("account/verify_credentials").size();
        auto screen = open.emplace_back(form(InstapaperServer::kUsername, c.password));
        screen->signIn();
        ASSERT_TRUE(test::runMainUntil([&] { return !presenter->alerts.empty(); }));
        // Compares the whole list, so a second alert for the same failure would fail the case too.
        EXPECT_EQ(presenter->texts(), (Texts{{"Login Failed", c.message}}));
        EXPECT_EQ(server.requests("oauth/access_token").size(), exchangesBefore + (c.keyless ? 0 : 1));
        EXPECT_EQ(server.requests("account/verify_credentials").size(), checksBefore + c.checks);
        EXPECT_EQ(screen->formValue(ServiceConnectorBaseAuthController::kPasswordKey).value_or(""), c.password)
            << "kept, to be corrected or tried again";
    }
    // Checked after the loop for all cases together, so that no refusal above can be put down to a
    // bad signature.
    EXPECT_EQ(server.badSignatures(), 0);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(Store::realm()->query<User>().objects().size(), 0u);
    EXPECT_TRUE(keychain->items().empty());
}

// A service out of reach is worded as every other sign-in words it: the service named, and what to do.
TEST_F(InstapaperSignIn, AnUnreachableServiceIsSaidOnScreenWithWhatToDo) {
    // Gets an address at which nothing answers: the server it belonged to is gone when the block
    // ends.
    std::string closed;
    {
        InstapaperServer gone;
        closed = gone.apiBase();
    }
    // Replaces the base that SetUp stored, so the fixture's running server is not asked.
    platform::UserDefaults::standard()->set(closed, ServiceInstapaper::kAPIBaseKey);
    auto screen = form(InstapaperServer::kUsername, InstapaperServer::kPassword);
    screen->signIn();
    ASSERT_TRUE(test::runMainUntil([&] { return !presenter->alerts.empty(); }));
    EXPECT_EQ(presenter->texts(),
              (Texts{{"Sign-In Failed", "Couldn't reach Instapaper. Check the network connection, then try again."}}));
    // The password stays in the form, so trying again needs no new typing.
    EXPECT_EQ(screen->formValue(ServiceConnectorBaseAuthController::kPasswordKey).value_or(""),
              InstapaperServer::kPassword);
    EXPECT_EQ(Store::realm()->query<User>().objects().size(), 0u);
}

} // namespace
} // namespace tarvel::services::instapaper
