/*
 * Drives the registered Fever sign-in form against a local HTTP server and checks what it sends,
 * what it reports and what it leaves behind. A test scripts the server's answer, builds a form and
 * presses sign-in, which ends either in the recorded ends or in an alert of the fake presenter.
 * After that the request log, the User object and the keychain item are compared. The fixture's
 * keychain lives in memory and has to be installed, and the form's class registered, before a form
 * is made. Ends and alerts pile up during a test, so tests with several sign-ins clear them or
 * count on from the earlier ones.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/StringHelpers.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/SignInEnds.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFeverAuthController.h"
#include "services/fever/tests/FeverServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services::fever {
namespace {

using test::FeverServer;
using Keys = ServiceConnectorBaseAuthController;

// An answer whose auth is not zero, which is what lets a sign-in succeed; the other values are not
// compared in these tests.
constexpr const char* kGood = R"({"api_version":3,"auth":1,"last_refreshed_on_time":1797484243})";

class FeverSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        CoreKeychain::setBackend(keychain);
        // form() looks its class up by registered name, so this has to run before the first form
        // is made.
        ServiceFever::registerClass();
        // Accounts hang under this object: a user id is the service id, a slash and the server
        // address, so "Fever" here is also the front of the ids the tests expect.
        test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Fever");
            service->setTitle("Fever");
            (void)database.add(service);
        });
    }
    void TearDown() override {
        // Settling comes before the keychain is taken away, so that work finishing here still
        // meets the test's backend and not none.
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
    }

    // The registered form, filled in; a value of none leaves its row out.
    std::shared_ptr<ServiceFeverAuthController> form(std::optional<std::string> address,
                                                     std::optional<std::string> userid = std::nullopt,
                                                     std::string email = "e", std::string password = "p") {
        // The name yields a base pointer. The cast gives null if nothing fitting is registered
        // under it, and that null is handed on to the caller after the failure is recorded.
        auto made =
            std::dynamic_pointer_cast<ServiceFeverAuthController>(ServiceConnector::makeRegisteredAuthController(
                "Tarvel.ServiceFeverAuthController", std::move(userid), test::recordingEnds(ends)));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one; the null check below does the leaving.
        EXPECT_NE(made, nullptr);
        if (!made)
            return nullptr;
        // A row never set and a row set to an empty string are two different inputs. The last test
        // of this fixture uses both.
        if (address)
            made->setFormValue(Keys::kServerKey, *address);
        made->setFormValue(Keys::kUsernameKey, std::move(email));
        made->setFormValue(Keys::kPasswordKey, std::move(password));
        forms.push_back(made); // a released form would end its sign-in as cancelled
        return made;
    }
    // Presses "Sign in" and waits for the handler or an alert.
    void signIn(ServiceFeverAuthController& screen) {
        // Both counts are taken before the press, because earlier sign-ins leave their entries. On
        // a second sign-in ends may already hold 1, and the wait is then for 2, not for "not
        // empty".
        const auto before = ends.size();
        const auto alerts = presenter->alerts.size();
        screen.signIn();
        // A sign-in shows its outcome in just one of two places, so growth of either list stops
        // the wait. With neither after 20 seconds the expectation fails and the test goes on.
        EXPECT_TRUE(test::runMainUntil([&] { return ends.size() > before || presenter->alerts.size() > alerts; },
                                       std::chrono::seconds(20)));
        test::drainMain(); // alerts are queued on main
    }
    // A failed read becomes nullopt, so a test can tell a missing item from one with an empty
    // password.
    std::optional<std::string> stored(const std::string& service, const std::string& account) {
        auto secret = accountKeychainItem(service, account).readPassword(true);
        return secret ? std::optional(*secret) : std::nullopt;
    }

    test::TempStore store;
    test::PresenterInstallation installation;
    // Copied from the installation, so it must stay declared below it: members are initialised in
    // the order of their declaration.
    std::shared_ptr<test::FakeSignInPresenter> presenter = installation.presenter;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    FeverServer server;
    std::vector<test::SignInEnd> ends;
    // Declared after ends and therefore destroyed before it. A form released with a sign-in still
    // open reports a cancellation, and its handler then still finds the vector it writes to.
    std::vector<std::shared_ptr<ServiceFeverAuthController>> forms;
};

TEST(FeverServerAddress, IsNormalisedToTheAPIAddress) {
    struct Case {
        const char* typed;
        const char* address;
    };
    const Case cases[] = {
        {"example.org/fever", "http://example.org/fever/"},
        {"h/index.php", "http://h/index.php"},
        {"https://example.org/fever/", "https://example.org/fever/"},
        {"http://example.org", "http://example.org/"},
        {"HTTPS://example.org/fever", "HTTPS://example.org/fever/"},
        {"Http://example.org/index.php", "Http://example.org/index.php"},
        {"httpsx.example", "http://httpsx.example/"},
        {"example.org/INDEX.PHP", "http://example.org/INDEX.PHP/"},
        // An address stored before the scheme test ignored letter case: it signs in again as it is.
        {"http://HTTPS://example.org/", "http://HTTPS://example.org/"},
    };
    // No user and a null handler are enough here, since only the const normalizedServer is called
    // and no sign-in is started.
    const ServiceFeverAuthController fever(std::nullopt, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(fever.normalizedServer(c.typed), c.address);
        // A second pass must change nothing. The address is part of the user id and of the
        // keychain item's name, so an address that kept growing would lose both when signing in
        // again.
        EXPECT_EQ(fever.normalizedServer(c.address), c.address);
    }
}

TEST_F(FeverSignIn, OneCallWithTheKeyCreatesTheAccountOfTheNormalisedAddress) {
    // The empty verb stands for the call whose query is just "api".
    server.answer("", FeverServer::json(kGood));
    const auto address = server.address(); // "http://127.0.0.1:<port>/fever/"
    // Typed without the closing slash, unlike the address above, so the checks below can tell the
    // normalised form from the typed one.
    auto screen = form(server.server.url("/fever"), std::nullopt, "alice@example.org", "ApiPass123");
    EXPECT_TRUE(screen->isValid());
    EXPECT_TRUE(screen->shouldEnable(Keys::kServerKey));
    signIn(*screen);

    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].success);
    EXPECT_TRUE(presenter->alerts.empty()) << "this machine is no other one";
    const std::string id = "Fever/" + address;
    EXPECT_EQ(ends[0].userId, id);
    EXPECT_EQ(screen->formValue(Keys::kServerKey), address) << "the row shows what was used";

    const auto requests = server.server.requests();
    // A single call both proves the credentials and ends the sign-in; nothing else is fetched
    // before the account exists.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/fever/?api");
    // The password itself is not sent. The key is the md5 of name, colon and password, posted as a
    // form field.
    EXPECT_EQ(requests[0].body, "api_key=" + md5("alice@example.org:ApiPass123"));

    auto user = Store::realm()->object<User>(id);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->extId(), address);
    EXPECT_EQ(user->username(), "alice@example.org");
    EXPECT_EQ(user->title(), "Fever");
    // The item's service name carries the server address, so the same user name on two servers
    // keeps two passwords. The plain "Fever" item must stay absent.
    EXPECT_EQ(stored("Fever (" + address + ")", "alice@example.org"), "ApiPass123") << "the password, not the key";
    EXPECT_EQ(stored("Fever", "alice@example.org"), std::nullopt);

    auto connector = std::dynamic_pointer_cast<ServiceFever>(userConnector(*user));
    ASSERT_NE(connector, nullptr);
    EXPECT_TRUE(connector->isAuthenticated());
    EXPECT_EQ(connector->keychainData().password, "ApiPass123");

    // Removing the account deletes the item the sign-in wrote, not one of the base's naming.
    EXPECT_TRUE(connector->removeCredentials());
    EXPECT_EQ(stored("Fever (" + address + ")", "alice@example.org"), std::nullopt);
    // Nothing may be left under any name, which also covers items the two lookups by name would
    // not find.
    EXPECT_TRUE(keychain->items().empty());
}

// The ".php" ending rules out both an added slash and a search elsewhere: the one request goes to
// the typed path with "?api" behind it.
TEST_F(FeverSignIn, AnAddressEndingInPHPIsUsedAsItStands) {
    FeverServer php("/api/fever.php");
    php.answer("", FeverServer::json(kGood));
    signIn(*form(php.address()));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].userId, "Fever/" + php.address());
    ASSERT_EQ(php.server.requests().size(), 1u);
    EXPECT_EQ(php.server.requests()[0].target, "/api/fever.php?api");
}

TEST_F(FeverSignIn, TheServersPlainAddressFindsTheAPIUnderIt) {
    // A server's own address answers with its pages (or nothing): the API's usual place under it is asked once.
    struct Case {
        const char* name;
        FeverServer::Response site;
    };
    const Case cases[] = {
        {"site page", {.body = "<html>Welcome</html>", .contentType = "text/html"}},
        {"404", {.status = 404, .body = "<html>gone</html>", .contentType = "text/html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends would otherwise carry over from the first round and break the check for exactly
        // one.
        ends.clear();
        // A new server for each round starts with an empty request log, so the count of two below
        // belongs to this round alone.
        FeverServer fever("/api/fever.php");
        fever.answer("", FeverServer::json(kGood));
        // The API answers only under its script path; the root gets the page of this case, which
        // holds no readable auth and so sends the form on to the second address.
        fever.server.respond("POST", "/", c.site);
        auto screen = form(fever.server.url("/"), std::nullopt, "alice", "ApiPass123");
        EXPECT_EQ(screen->userLabel(), "User name or email") << "servers sign in with a user name too";
        signIn(*screen);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_TRUE(ends[0].success);
        EXPECT_EQ(ends[0].userId, "Fever/" + fever.address()) << "the account keeps the address that answered";
        EXPECT_EQ(screen->formValue(Keys::kServerKey), fever.address());
        const auto requests = fever.server.requests();
        // The order matters as well as the number: first the typed address, then the script under
        // it, and no third try.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].target, "/?api");
        EXPECT_EQ(requests[1].target, "/api/fever.php?api");
        EXPECT_EQ(stored("Fever (" + fever.address() + ")", "alice"), "ApiPass123");
    }
}

TEST_F(FeverSignIn, NoFallbackForWrongCredentialsOrAnAPIAddress) {
    // Wrong credentials at the plain address are Fever's own answer, and an address naming a script or the API
    // path is used as typed: one request each, and the first answer is what the person reads.
    FeverServer plain("/");
    // A readable auth of 0 shows that the API was reached, so there is nothing to search for and
    // the credentials are to blame.
    plain.answer("", FeverServer::json(R"({"api_version":3,"auth":0})"));
    signIn(*form(plain.address()));
    EXPECT_EQ(plain.server.requests().size(), 1u);

    FeverServer api("/api/fever.php");
    // The same kind of page that starts a second try at a plain address ends the sign-in here,
    // because the address already names a script.
    api.answer("", {.body = "<html>Welcome</html>", .contentType = "text/html"});
    signIn(*form(api.address()));
    EXPECT_EQ(api.server.requests().size(), 1u);
    EXPECT_TRUE(ends.empty());
    // The alerts were not cleared between the two sign-ins, so they stand in the order of the
    // presses: wrong credentials first, the general failure second.
    ASSERT_EQ(presenter->texts().size(), 2u);
    EXPECT_EQ(presenter->texts()[0].second, "The username or password you entered is incorrect.");
    EXPECT_EQ(presenter->texts()[1].second, "An error occurred while trying to log in.");
}

TEST_F(FeverSignIn, FailedSignInsSayWhyAndCreateNothing) {
    struct Case {
        const char* name;
        FeverServer::Response response;
        const char* message;
    };
    // A body with an auth that does not count as a non-zero number blames the credentials, and
    // "yes" is such a value. Without any auth the status decides: 404 has its own text, while a
    // page or JSON sent with 200 gives the general one.
    const Case cases[] = {
        {"auth 0", FeverServer::json(R"({"api_version":3,"auth":0})"),
         "The username or password you entered is incorrect."},
        {"auth \"yes\"", FeverServer::json(R"({"auth":"yes"})"), "The username or password you entered is incorrect."},
        {"html",
         {.body = "<html>Welcome</html>", .contentType = "text/html"},
         "An error occurred while trying to log in."},
        {"no auth", FeverServer::json(R"({"api_version":3})"), "An error occurred while trying to log in."},
        {"404",
         {.status = 404, .body = "<html>gone</html>", .contentType = "text/html"},
         "The requested page was not found on the server. Please verify the URL and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 below must be this round's alert. Ends are deliberately not cleared, as no round
        // may add one.
        presenter->alerts.clear();
        server.answer("", c.response);
        auto screen = form(server.address());
        signIn(*screen);
        EXPECT_TRUE(ends.empty()) << "the form stays open for another try";
        ASSERT_EQ(presenter->alerts.size(), 1u);
        EXPECT_EQ(presenter->texts()[0], (std::pair<std::string, std::string>{"Login Failed", c.message}));
        // A failed sign-in leaves no result in the form, while the typed address stays in its row
        // for the next try.
        EXPECT_EQ(screen->data(), std::nullopt);
        EXPECT_EQ(screen->formValue(Keys::kServerKey), server.address());
    }
    // Checked once after the loop, so it covers the leftovers of all the rounds together.
    EXPECT_EQ(Store::realm()->query<User>().count(), 0u);
    EXPECT_EQ(stored("Fever (" + server.address() + ")", "e"), std::nullopt);
}

TEST_F(FeverSignIn, SigningInAgainKeepsTheAddressReadOnly) {
    server.answer("", FeverServer::json(kGood));
    const auto address = server.address();
    signIn(*form(address, std::nullopt, "e", "first"));
    ASSERT_EQ(ends.size(), 1u);
    const std::string id = "Fever/" + address;

    // With a user id and no address the form stands for an existing account: it offers that
    // account's address and name as prefilled values but does not write the address into its row.
    auto again = form(std::nullopt, id, "e", "second");
    EXPECT_EQ(again->prefilledServer(), address);
    EXPECT_EQ(again->prefilledUsername(), "e");
    EXPECT_FALSE(again->shouldEnable(Keys::kServerKey));
    EXPECT_TRUE(again->shouldEnable(Keys::kUsernameKey));
    EXPECT_TRUE(again->shouldEnable(Keys::kPasswordKey));
    EXPECT_FALSE(again->isValid()) << "the server row is not filled in yet";
    // Copying the prefilled address is the caller's part; until then isValid() is false, even
    // though the row is closed to editing.
    again->setFormValue(Keys::kServerKey, again->prefilledServer());
    signIn(*again);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[1].success);
    EXPECT_EQ(ends[1].userId, id);
    // The same address gives the same id, so the existing User is used again, and the new password
    // replaces the old one in the same item.
    EXPECT_EQ(Store::realm()->query<User>().count(), 1u);
    EXPECT_EQ(stored("Fever (" + address + ")", "e"), "second");
}

// A missing scheme becomes http, so it is treated like a typed http in either letter case. The
// question comes before the request, since afterwards the key would already be on its way.
TEST_F(FeverSignIn, AnAddressThatWouldSendThePasswordInTheClearIsConfirmedFirst) {
    for (const char* typed : {"fever.example.com/fever", "http://fever.example.com/", "HTTP://fever.example.com"}) {
        SCOPED_TRACE(typed);
        presenter->alerts.clear();
        auto screen = form(typed);
        screen->signIn();
        test::drainMain();
        ASSERT_EQ(presenter->alerts.size(), 1u);
        EXPECT_EQ(presenter->alerts[0].alert.message, "Unencrypted Connection");
        // Index 0 is right in every round because the alerts were cleared at its start. Cancelling
        // reports no end, so the form stays open.
        presenter->answer(0, false); // Cancel
        test::drainMain();
        EXPECT_TRUE(ends.empty());
    }
    EXPECT_TRUE(server.server.requests().empty());
}

TEST_F(FeverSignIn, AFormWithoutItsServerFailsWithoutARequest) {
    auto screen = form(std::nullopt);
    EXPECT_FALSE(screen->isValid());
    // The form can be pressed although isValid() is false; it then answers with an alert instead
    // of an end, which is what the helper waits for.
    signIn(*screen);
    EXPECT_TRUE(ends.empty());
    ASSERT_EQ(presenter->texts().size(), 1u);
    EXPECT_EQ(presenter->texts()[0].second, "An error occurred while trying to log in.");
    EXPECT_TRUE(server.server.requests().empty());
    // An empty text counts as not filled in, just like a row that was never set.
    screen->setFormValue(Keys::kServerKey, "");
    EXPECT_FALSE(screen->isValid());
}

} // namespace
} // namespace tarvel::services::fever
