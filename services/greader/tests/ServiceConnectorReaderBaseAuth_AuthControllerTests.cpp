/*
 * Checks signing in to services that speak ClientLogin, from parsing the answer to the rows,
 * secrets and alerts that a sign-in leaves behind. Two tests call the decoders directly; the
 * others drive a controller through the ReaderSignIn fixture and its fake server. There the
 * server's answers are set first, then a form is built with screen() and run, and at the end the
 * test reads calls, the presenter's alerts, the stored secrets and the store. Calls and alerts
 * pile up within a test, so a loop clears the ones it counts between cases.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/greader/ServiceConnectorReaderBaseAuth_AuthController.h"
#include "services/greader/ServiceInoreader.h"
#include "services/greader/ServiceReader.h"
#include "services/greader/tests/ReaderSignInFixture.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel::services::greader {
namespace {

using AuthController = ServiceConnectorReaderBaseAuth::AuthController;
using Response = test::FakeServer::Response;
using test::ReaderSignIn;

// Expected for both 401 and 403. These messages are compared as whole strings, so rewording one in
// the controller means changing it here too.
constexpr const char* kWrongCredentials = "The username or password you entered is incorrect.";
constexpr const char* kNotFound =
    "The requested page was not found on the server. Please verify the URL and try again.";
// Stands for a 500, for valid JSON without a token and for a form without its server address.
constexpr const char* kGeneric = "An error occurred while trying to log in.";
// Stands for a text answer without a token and for a user-info body that gives no user id.
constexpr const char* kUnreadable = "The server's answer could not be read.";

TEST(ReaderLoginData, TextPiecesSplitAtTheirFirstEqualsSign) {
    struct LoginTextCase {
        const char* text;
        std::optional<std::string> auth, sid, lsid;
    };
    // Spaces, tabs and line ends separate the pieces, and a run of them adds no empty piece. Each
    // piece is cut once, so "Auth=a=b=c" gives the key Auth and the value "a=b=c". When a key
    // comes twice the later value wins, as "second" shows.
    const LoginTextCase cases[] = {
        {"SID=s1\nLSID=l1\nAuth=a1\n", "a1", "s1", "l1"},
        {"Auth=dG9rZW4= SID=c2lk==", "dG9rZW4=", "c2lk==", std::nullopt}, // Base64 padding stays
        {"Auth=a=b=c", "a=b=c", std::nullopt, std::nullopt},
        {"Auth=first\r\n\tAuth=second", "second", std::nullopt, std::nullopt},
        {"Auth= =x Auth SID=s", std::nullopt, "s", std::nullopt}, // no value, no key, no "="
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto data = AuthController::LoginData::fromText(c.text);
        EXPECT_EQ(data.Auth, c.auth);
        EXPECT_EQ(data.SID, c.sid);
        EXPECT_EQ(data.LSID, c.lsid);
        // None of the texts names a user id, so the field stays empty; in a sign-in the id comes
        // from user-info.
        EXPECT_EQ(data.userId, std::nullopt);
    }
}

// The id has to be a JSON string. The number 1005 is refused rather than turned into text, and so
// are an object without the key, a body that isn't JSON and a top-level array.
TEST(ReaderUserInfo, NeedsAStringUserId) {
    EXPECT_EQ(AuthController::UserInfo::decode(R"({"userId":"1005","userEmail":"a@b"})").value().userId, "1005");
    for (const auto* body : {R"({"userId":1005})", R"({"userName":"a"})", "<html>500</html>", "[]"}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(AuthController::UserInfo::decode(body).has_value());
    }
}

TEST_F(ReaderSignIn, AJSONOrATextTokenSignsInAndTheKeychainKeepsTheTokenNotThePassword) {
    struct SignInCase {
        const char* name;
        Response login;
        const char* token;
        const char* userId;
    };
    // The JSON body brings its own id, "stale", while user-info answers 1001, so the test can tell
    // which of the two is used. The text token ends in "==", which must survive into the keychain
    // and the Authorization header.
    const SignInCase cases[] = {
        {"json", {.body = R"({"SID":"s","LSID":"l","Auth":"json-token","userId":"stale"})"}, "json-token", "1001"},
        {"text", {.body = "SID=s\nLSID=l\nAuth=dGV4dC10b2tlbg==\n"}, "dGV4dC10b2tlbg==", "1002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("/", c.login, c.userId);
        // Secrets are looked up by service and username, so a name for each case keeps their
        // entries apart.
        const std::string username = std::string("alice-") + c.name + "@example.com";
        auto form = screen<ServiceInoreaderAuthController>("Inoreader", std::nullopt, username);
        signIn(*form);

        // A User's id is the service name, a slash and the server's user id, for example
        // "Inoreader/1001".
        const std::string id = std::string("Inoreader/") + c.userId;
        // An ASSERT, because the next lines index calls[0], which must not be read when the vector
        // is empty.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].success);
        EXPECT_EQ(calls[0].userId, id) << "the user-info id replaces the one ClientLogin gave";
        auto user = Store::realm()->object<User>(id);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->username(), username);
        EXPECT_EQ(user->title(), "Inoreader");
        EXPECT_EQ(storedSecret("Inoreader", username), c.token);

        const auto* login = lastRequest("/accounts/ClientLogin");
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->method, "POST");
        // The first pair spells out its type so that the element type of the list can be deduced;
        // the plain braces after it convert to that type. Email is checked apart because it
        // changes with the case.
        for (const auto& [name, value] : {std::pair{"client", "Tarvel"},
                                          {"accountType", "HOSTED_OR_GOOGLE"},
                                          {"service", "reader"},
                                          {"output", "json"},
                                          {"Passwd", "secret-password"}})
            EXPECT_EQ(login->parameter(name), value) << name;
        EXPECT_EQ(login->parameter("Email"), username);
        EXPECT_EQ(login->header("AppId"), std::nullopt) << "ClientLogin goes without the application's headers";
        const auto* info = lastRequest("/reader/api/0/user-info");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->parameter("output"), "json");
        // The token goes into the header as it stands, with no escaping of its "=" signs.
        EXPECT_EQ(info->header("Authorization"), std::string("GoogleLogin auth=") + c.token);
        EXPECT_EQ(info->header("AppId"), "0000000001");
        EXPECT_EQ(info->header("AppKey"), "dummy_app_key");

        // This connector is built from the stored row, not from the form, so it shows that what
        // the sign-in saved is enough to be authenticated later.
        auto connector = std::dynamic_pointer_cast<ServiceInoreader>(userConnector(*user));
        ASSERT_NE(connector, nullptr);
        EXPECT_TRUE(connector->isAuthenticated());
        EXPECT_EQ(connector->keychainData().password, c.token);
        EXPECT_TRUE(presenter->alerts.empty());
        // Without this the second case would find two calls and fail its size check.
        calls.clear();
    }
}

TEST_F(ReaderSignIn, FailedSignInsSayWhyWithoutShowingTheServersWords) {
    struct FailureCase {
        const char* name;
        Response login;
        std::optional<Response> userInfo;
        const char* message;
    };
    // The answer that makes a case fail carries this marker, so a message quoting the server would
    // differ from the fixed text expected.
    const std::string leak = "server-secret-words";
    // With no error status, the form of the answer decides: text without a token is unreadable,
    // while JSON without one is the generic failure. The last case gets past ClientLogin and fails
    // at user-info, where even a 500 is reported as unreadable.
    const FailureCase cases[] = {
        {"401", {.status = 401, .body = leak}, std::nullopt, kWrongCredentials},
        {"403", {.status = 403, .body = leak}, std::nullopt, kWrongCredentials},
        {"404", {.status = 404, .body = leak}, std::nullopt, kNotFound},
        {"500", {.status = 500, .body = leak}, std::nullopt, kGeneric},
        {"text without a token", {.body = "SID=" + leak}, std::nullopt, kUnreadable},
        {"json without a token", {.body = R"({"SID":")" + leak + R"("})"}, std::nullopt, kGeneric},
        {"user-info without an id",
         {.body = "Auth=t"},
         Response{.status = 500, .body = "<p>" + leak + "</p>"},
         kUnreadable},
    };
    std::vector<std::shared_ptr<AuthController>> forms; // a released form would end its sign-in as cancelled
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->alerts.clear();
        server.respond("POST", "/accounts/ClientLogin", c.login);
        // Cases that name no user-info answer get a bare 500, so a sign-in that wrongly got past
        // ClientLogin still could not succeed.
        server.respond("GET", "/reader/api/0/user-info", c.userInfo.value_or(Response{.status = 500}));
        auto form = forms.emplace_back(screen("TheOldReader", std::nullopt, "alice"));
        signIn(*form);

        EXPECT_TRUE(calls.empty()) << "the form stays open for another try";
        ASSERT_EQ(presenter->alerts.size(), 1u);
        EXPECT_EQ(presenter->texts()[0], (std::pair<std::string, std::string>{"Login Failed", c.message}));
        EXPECT_EQ(form->data(), std::nullopt) << "no server body is kept for the alert";
        EXPECT_EQ(storedSecret("TheOldReader", "alice"), std::nullopt);
    }
    // Counted once after the loop, because no case may leave a User row.
    EXPECT_EQ(Store::realm()->query<User>().count(), 0u);
}

// The account is first made as user 1001; then a form opened for that row gets 2002 from the
// server. The ids differ, so the second sign-in is refused and the first account keeps its token.
TEST_F(ReaderSignIn, SigningInAgainAsAnotherUserIsTheWrongAccount) {
    answer("/", {.body = "Auth=first"}, "1001");
    // The temporary form lives to the end of this statement, and so through the whole signIn()
    // call.
    signIn(*screen("FeedHQ", std::nullopt, "alice"));
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].success);

    answer("/", {.body = "Auth=other"}, "2002");
    // The form is given "bob", yet its prefilled name comes from the stored account.
    auto again = screen("FeedHQ", "FeedHQ/1001", "bob");
    EXPECT_EQ(again->prefilledUsername(), "alice");
    signIn(*again);
    // Still one: the refusal shows up as an alert, not as a second call.
    EXPECT_EQ(calls.size(), 1u);
    ASSERT_FALSE(presenter->alerts.empty());
    EXPECT_EQ(presenter->alerts[0].alert.message, "Wrong Account");
    EXPECT_EQ(storedSecret("FeedHQ", "alice"), "first");
    EXPECT_EQ(storedSecret("FeedHQ", "bob"), std::nullopt);
    EXPECT_EQ(Store::realm()->object<User>("FeedHQ/2002"), nullptr);
}

// The account id is built from the server's address. The user id 7 that the server answers plays
// no part in it.
TEST_F(ReaderSignIn, ASelfHostedAccountIsItsServerAndSignsInAgainOnTheSameOne) {
    const auto base = server.url("/");
    answer("/", {.body = R"({"Auth":"self-token"})"}, "7");
    auto form = screen<ServiceReaderAuthController>("Reader", std::nullopt, "alice");
    // The test enters url("") and expects url("/") back, so the address is brought into one form
    // before it becomes part of the id. Otherwise two spellings of one server could make two
    // accounts.
    form->setFormValue(ServiceConnectorBaseAuthController::kServerKey, server.url(""));
    EXPECT_TRUE(form->shouldEnable(ServiceConnectorBaseAuthController::kServerKey));
    signIn(*form);

    const std::string id = "Reader/" + base;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].success);
    EXPECT_EQ(calls[0].userId, id);
    EXPECT_EQ(form->formValue(ServiceConnectorBaseAuthController::kServerKey), base) << "the row shows what was used";
    // The secret is filed under the service together with its address, so the same username on two
    // servers has two entries.
    EXPECT_EQ(storedSecret("Reader (" + base + ")", "alice"), "self-token");
    EXPECT_EQ(storedSecret("Reader", "alice"), std::nullopt);
    auto user = Store::realm()->object<User>(id);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->extId(), base);
    auto connector = std::dynamic_pointer_cast<ServiceReader>(userConnector(*user));
    ASSERT_NE(connector, nullptr);
    EXPECT_TRUE(connector->isAuthenticated());
    EXPECT_EQ(connector->keychainData().password, "self-token");
    EXPECT_EQ(connector->apiBaseURL(), base + "reader/api/0/");

    answer("/", {.body = R"({"Auth":"renewed"})"}, "7");
    auto again = screen<ServiceReaderAuthController>("Reader", id, "alice");
    EXPECT_EQ(again->prefilledServer(), base);
    EXPECT_FALSE(again->shouldEnable(ServiceConnectorBaseAuthController::kServerKey))
        << "read-only when signing in again";
    EXPECT_TRUE(again->shouldEnable(ServiceConnectorBaseAuthController::kUsernameKey));
    // Entering the same address again makes the second sign-in resolve to the same id, so it
    // replaces the token and adds no second User.
    again->setFormValue(ServiceConnectorBaseAuthController::kServerKey, again->prefilledServer());
    signIn(*again);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].success);
    EXPECT_EQ(calls[1].userId, id);
    EXPECT_EQ(storedSecret("Reader (" + base + ")", "alice"), "renewed");
    EXPECT_EQ(Store::realm()->query<User>().count(), 1u);
}

TEST_F(ReaderSignIn, AServerThatWouldGetThePasswordInTheClearIsConfirmedFirst) {
    // Keeps the forms alive past their own case, since releasing one would end its sign-in as
    // cancelled.
    std::vector<std::shared_ptr<ServiceReaderAuthController>> forms;
    // A bare host, an http address with a path and a scheme in capitals all have to raise the
    // question. So a missing scheme isn't taken for https, and the case of the scheme doesn't
    // matter.
    for (const auto* typed : {"reader.example.com", "http://reader.example.com/api", "HTTP://reader.example.com"}) {
        SCOPED_TRACE(typed);
        presenter->alerts.clear();
        auto form = forms.emplace_back(screen<ServiceReaderAuthController>("Reader", std::nullopt, "alice"));
        form->setFormValue(ServiceConnectorBaseAuthController::kServerKey, typed);
        // The run stops at the question, so the test starts it directly and answers in a separate
        // step, draining the main queue after each before it checks the effects.
        form->signIn();
        test::drainMain();
        ASSERT_EQ(presenter->alerts.size(), 1u);
        EXPECT_EQ(presenter->alerts[0].alert.message, "Unencrypted Connection");
        presenter->answer(0, false); // Cancel
        test::drainMain();
        EXPECT_TRUE(calls.empty());
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ReaderSignIn, AFormWithoutItsValuesFailsWithoutARequest) {
    auto noServer = screen<ServiceReaderAuthController>("Reader", std::nullopt, "alice");
    EXPECT_FALSE(noServer->isValid());
    // The form is run although isValid() is false, so the sign-in itself has to cope with the
    // missing address: one alert, no call.
    signIn(*noServer);
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(presenter->texts().size(), 1u);
    EXPECT_EQ(presenter->texts()[0].second, kGeneric);
    // Validity asks for a value, not for a usable address, so "x" is enough.
    noServer->setFormValue(ServiceConnectorBaseAuthController::kServerKey, "x");
    EXPECT_TRUE(noServer->isValid());
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace tarvel::services::greader
