/*
 * Checks how the Reader API connector builds its requests and reads the answers, by sending them
 * to a loopback server and comparing the server's log with what the caller receives. The tests
 * cover authorisation headers, form encoding, item id conversion, the write token's life, error
 * mapping, logging and label ids. Most go through post() or read(), which block until the
 * completion has run, so the log can be inspected straight afterwards. Token tests depend on the
 * order of calls, because a token fetched by one write is kept by the connector and used by the
 * next.
 */
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/FakeServer.h"
#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "services/greader/tests/ReaderTestConnector.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel::services::greader {
namespace {

using Fields = test::FakeServer::Fields;
using Headers = ServiceConnectorReaderBaseAuth::Headers;
using Parameters = ServiceConnectorReaderBaseAuth::Parameters;
using Response = test::FakeServer::Response;
using test::Answer;
using test::kAuthToken;
using test::ReaderConnector;

using test::routes;
using test::valuesOf;

// The connector is made anew for each test, so a token or a setting from one test does not reach
// another.
class ReaderRequests : public ::testing::Test {
protected:
    // The base ends in a slash because paths are given without a leading one: "edit-tag" goes to
    // "/api/0/edit-tag".
    void SetUp() override { connector->base = server.url("/api/0/"); }

    // Sends one write and waits for its outcome. If no answer comes, wait() records a failure and
    // the outcome is empty, so tests that look into the response first assert that it is there or
    // compare its parts as optionals.
    Read::Outcome post(std::string path, std::optional<Parameters> parameters = std::nullopt) {
        Answer answer;
        connector->request(std::move(path), std::move(parameters), std::nullopt, false, answer.completion());
        return answer.wait();
    }
    // The counterpart for reads, through get(), where the parameters become the query and not a
    // form body.
    Read::Outcome read(std::string_view path, std::optional<Read::Parameters> query = std::nullopt) {
        Answer answer;
        connector->get(path, std::move(query), answer.completion());
        return answer.wait();
    }

    test::FakeServer server;
    test::ItemsAccount<ReaderConnector> account{"ReaderTest"};
    std::shared_ptr<ReaderConnector> connector = account.connector;
};

TEST(ReaderAuthorizationHeaders, CarryTheTokenThenTheExtraHeaders) {
    test::ItemsAccount<ReaderConnector> account("ReaderHeaders");
    auto& connector = *account.connector;
    const std::string google = "GoogleLogin auth=" + std::string(kAuthToken);
    EXPECT_EQ(connector.authorizationHeaders(), (Headers{{"Authorization", google}}));
    // Names are matched without regard to case: the caller's "authorization" gives way to the
    // token's field, while the unrelated "Accept" stays.
    EXPECT_EQ(connector.authorizationHeaders(Headers{{"authorization", "Basic x"}, {"Accept", "*/*"}}),
              (Headers{{"Accept", "*/*"}, {"Authorization", google}}))
        << "the token replaces a given field of the same name in any letter case";

    // The connector's own extra headers rank above the token. "AUTHORIZATION" replaces the
    // GoogleLogin value and keeps its own spelling, so one authorisation field remains and not
    // two.
    connector.extras = Headers{{"AppId", "1000001"}, {"AUTHORIZATION", "AppKey-only"}};
    EXPECT_EQ(connector.authorizationHeaders(), (Headers{{"AUTHORIZATION", "AppKey-only"}, {"AppId", "1000001"}}));

    auto data = connector.keychainData();
    // An absent password has to leave the field out altogether; sending "GoogleLogin auth=" with
    // nothing behind it would be a different request.
    data.password.reset();
    connector.setKeychainData(data);
    connector.extras.reset();
    EXPECT_EQ(connector.authorizationHeaders(), Headers{}) << "no token held";
}

TEST_F(ReaderRequests, APostIsAnAuthorisedFormWithOnePairPerValue) {
    connector->extras = Headers{{"AppId", "1000001"}, {"AppKey", "key_1"}};
    server.respond("POST", "/api/0/edit-tag", {.body = "OK"});
    // The list value must become i=1&i=2, two pairs under one name. The last value holds the
    // characters that would break a form if left alone: "&" and "=" would start new pairs, the
    // space must go out as %20 and "é" as its two UTF-8 bytes, %C3%A9.
    auto answer = post("edit-tag", Parameters{{"a", "user/-/state/com.google/read"},
                                              {"i", Write::FormValue::list({"1", "2"})},
                                              {"q", "a b&c=d/é"}});
    ASSERT_TRUE(answer.response.has_value());
    EXPECT_EQ(answer.response->statusCode, 200);
    EXPECT_EQ(answer.data, "OK");
    EXPECT_EQ(answer.error, std::nullopt);

    const auto requests = server.requests();
    ASSERT_EQ(routes(requests), (std::vector<std::string>{"POST /api/0/edit-tag"}));
    const auto& sent = requests.front();
    EXPECT_EQ(sent.header("Authorization"), "GoogleLogin auth=" + std::string(kAuthToken));
    EXPECT_EQ(sent.header("AppId"), "1000001");
    EXPECT_EQ(sent.header("AppKey"), "key_1");
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.body, "a=user%2F-%2Fstate%2Fcom.google%2Fread&i=1&i=2&q=a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(valuesOf(sent, "T"), std::vector<std::string>{}) << "no write token without usesWriteToken";
}

TEST_F(ReaderRequests, TheWriteTokenIsFetchedOnceTrimmedAndSentAsT) {
    connector->writeToken = true;
    // The trailing line break is part of the body but not of the token. Left in place, it would be
    // encoded into the T value of the writes that follow.
    server.respond("GET", "/api/0/token", {.body = "7924889601da9237fca33d86e66b66871b83fc04ZZZZZZZZZZZZZZZZZ\n"});
    server.respond("POST", "/api/0/edit-tag", {.body = "OK"});
    EXPECT_EQ(post("edit-tag", Parameters{{"i", "1"}}).data, "OK");
    EXPECT_EQ(post("edit-tag", Parameters{{"i", "2"}}).data, "OK");

    // Two writes with a single GET ahead of them show that the second one used the stored token.
    const auto requests = server.requests();
    ASSERT_EQ(routes(requests),
              (std::vector<std::string>{"GET /api/0/token", "POST /api/0/edit-tag", "POST /api/0/edit-tag"}));
    EXPECT_EQ(requests[0].header("Authorization"), "GoogleLogin auth=" + std::string(kAuthToken));
    for (std::size_t index : {1u, 2u})
        EXPECT_EQ(valuesOf(requests[index], "T"),
                  std::vector<std::string>{"7924889601da9237fca33d86e66b66871b83fc04ZZZZZZZZZZZZZZZZZ"});
    EXPECT_EQ(connector->editToken(), "7924889601da9237fca33d86e66b66871b83fc04ZZZZZZZZZZZZZZZZZ");
}

TEST_F(ReaderRequests, WritesStartedTogetherShareOneTokenFetch) {
    connector->writeToken = true;
    server.respond("GET", "/api/0/token", {.body = "shared-token\n"});
    server.respond("POST", "/api/0/stream/items/contents", {.body = R"({"items":[]})"});
    Answer answers[3];
    // The three requests start before the first wait, so the later ones can find a fetch already
    // under way. Waiting inside this loop would run them one after another and test plain reuse of
    // the token instead.
    for (auto& answer : answers)
        connector->request("stream/items/contents", Parameters{{"i", "1"}}, std::nullopt, false, answer.completion());
    for (auto& answer : answers)
        EXPECT_EQ(answer.wait().response->statusCode, 200);

    // Counting rather than comparing the whole route list leaves the order of the three writes
    // open. Every request other than the token fetch must carry the shared token.
    std::size_t tokenFetches = 0;
    for (const auto& request : server.requests()) {
        if (request.path == "/api/0/token")
            ++tokenFetches;
        else
            EXPECT_EQ(valuesOf(request, "T"), std::vector<std::string>{"shared-token"});
    }
    EXPECT_EQ(tokenFetches, 1u);
}

TEST_F(ReaderRequests, AFailedTokenFetchStillSendsTheWriteOnce) {
    connector->writeToken = true;
    // The error body "down" must not be mistaken for a token.
    server.respond("GET", "/api/0/token", {.status = 500, .body = "down"});
    server.respond("POST", "/api/0/edit-tag", {.body = "OK"});
    EXPECT_EQ(post("edit-tag").data, "OK");
    const auto requests = server.requests();
    ASSERT_EQ(routes(requests), (std::vector<std::string>{"GET /api/0/token", "POST /api/0/edit-tag"}));
    // One empty string means T was sent without a value; a missing T would give an empty list. The
    // write goes out once and the token is not asked for again.
    EXPECT_EQ(valuesOf(requests[1], "T"), std::vector<std::string>{""});
}

TEST_F(ReaderRequests, QuickAddNeverWaitsForAToken) {
    connector->writeToken = true;
    server.respond("GET", "/api/0/token", {.body = "tok"});
    server.respond("POST", "/api/0/subscription/quickadd", {.body = R"({"numResults":1,"streamId":"feed/1"})"});
    // The feed address is already escaped in the path and has to arrive that way, which is why the
    // raw target is compared below; the route holds just the path, without the query.
    EXPECT_EQ(post("subscription/quickadd?quickadd=https%3A%2F%2Fexample.com%2Ffeed").response->statusCode, 200);
    const auto requests = server.requests();
    ASSERT_EQ(routes(requests), (std::vector<std::string>{"POST /api/0/subscription/quickadd"}));
    EXPECT_EQ(requests[0].target, "/api/0/subscription/quickadd?quickadd=https%3A%2F%2Fexample.com%2Ffeed");
    EXPECT_EQ(valuesOf(requests[0], "T"), std::vector<std::string>{""}) << "the empty token goes along";
}

TEST_F(ReaderRequests, OnlyAnExactTrueBadTokenAnswerFetchesOneTokenAndResendsOnce) {
    struct Case {
        std::string_view name;
        // Header fields added to the 401 answer; the two flags after it default to the common
        // case, an account with tokens that resends.
        Fields badToken;
        bool usesWriteToken = true;
        bool resends = true;
    };
    const Case cases[] = {
        {"the X- field", {{"X-Reader-Google-Bad-Token", "true"}}},
        {"the X- field in lower case", {{"x-reader-google-bad-token", "true"}}},
        {"the short field, as FreshRSS sends it", {{"Google-Bad-Token", "true"}}},
        {"the short field in capitals", {{"GOOGLE-BAD-TOKEN", "true"}}},
        {"True is not true", {{"Google-Bad-Token", "True"}}, true, false},
        {"the X- field decides before the short one",
         {{"X-Reader-Google-Bad-Token", "false"}, {"Google-Bad-Token", "true"}},
         true,
         false},
        {"an account without tokens ignores it", {{"X-Reader-Google-Bad-Token", "true"}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server per case starts with an empty log and with its scripted answers unused. The
        // connector is shared by the cases, so the address and both switches are set again each
        // time.
        test::FakeServer local;
        connector->base = local.url("/api/0/");
        connector->writeToken = c.usesWriteToken;
        connector->convertsIds = true;
        local.respond("GET", "/api/0/token", {.body = "fresh\n"});
        local.respond("POST", "/api/0/warm", {.body = "OK"});
        if (c.usesWriteToken)
            post("warm"); // a write that fetched its token first is never refreshed: one token per call
        // The first POST is refused and the second accepted, so a resend shows up as "OK" at the
        // caller and a missing resend as the 401 body.
        local.respondInTurn("POST", "/api/0/edit-tag",
                            {{.status = 401, .body = "Unauthorized!", .headers = c.badToken}, {.body = "OK"}});
        auto answer = post("edit-tag", Parameters{{"i", "16"}});

        // What followed the first POST (a token fetched before it is not the point here).
        auto sent = routes(local.requests());
        auto first = std::find(sent.begin(), sent.end(), "POST /api/0/edit-tag");
        // Stopping here protects the next line, which steps one past the found element and would
        // be undefined at the end of the list.
        ASSERT_NE(first, sent.end());
        const std::vector<std::string> after(first + 1, sent.end());
        const auto requests = local.requests();
        if (c.resends) {
            EXPECT_EQ(after, (std::vector<std::string>{"GET /api/0/token", "POST /api/0/edit-tag"}));
            EXPECT_EQ(valuesOf(requests.back(), "T"), std::vector<std::string>{"fresh"})
                << "the refreshed token is trimmed too";
            // The decimal 16 is hex 10, padded to sixteen digits. The result consists of decimal
            // digits too, so a second conversion could read it as ten and send 000000000000000a;
            // the resend has to start from the caller's own value.
            EXPECT_EQ(valuesOf(requests.back(), "i"), std::vector<std::string>{"0000000000000010"})
                << "the resend converts the caller's ids once";
            EXPECT_EQ(answer.data, "OK");
            EXPECT_EQ(answer.error, std::nullopt);
        } else {
            // Without a resend nothing at all follows the first POST, not even a token fetch, and
            // the caller gets the refusal's body along with the sign-in error.
            EXPECT_EQ(after, std::vector<std::string>{});
            EXPECT_EQ(answer.data, "Unauthorized!");
            EXPECT_EQ(answer.error, unableToSignInError());
        }
    }
}

TEST_F(ReaderRequests, ASecondBadTokenAnswerGoesToTheCaller) {
    connector->writeToken = true;
    server.respond("GET", "/api/0/token", {.body = "tok"});
    server.respond("POST", "/api/0/warm", {.body = "OK"});
    // This route gives the same refusal each time, so a connector that kept retrying would go on
    // for ever. The expected routes stop after one refresh and one resend.
    server.respond("POST", "/api/0/edit-tag",
                   {.status = 401, .body = "Unauthorized!", .headers = {{"X-Reader-Google-Bad-Token", "true"}}});
    // Stores a token first, so that the edit below does not fetch its own and is open to a
    // refresh.
    post("warm");
    auto answer = post("edit-tag");
    EXPECT_EQ(routes(server.requests()),
              (std::vector<std::string>{"GET /api/0/token", "POST /api/0/warm", "POST /api/0/edit-tag",
                                        "GET /api/0/token", "POST /api/0/edit-tag"}));
    ASSERT_TRUE(answer.response.has_value());
    EXPECT_EQ(answer.response->statusCode, 401);
    // The caller gets the second refusal with its header fields intact.
    EXPECT_EQ(answer.response->value("X-Reader-Google-Bad-Token"), "true");
    EXPECT_EQ(answer.error, unableToSignInError());
}

TEST_F(ReaderRequests, ARefusedTokenRefreshAnswersWithTheTokenAnswer) {
    connector->writeToken = true;
    // The first answer serves the warm-up write, the second the refresh after the refused edit.
    server.respondInTurn("GET", "/api/0/token", {{.body = "tok"}, {.status = 403, .body = "no token for you"}});
    server.respond("POST", "/api/0/warm", {.body = "OK"});
    server.respond("POST", "/api/0/edit-tag", {.status = 401, .headers = {{"Google-Bad-Token", "true"}}});
    post("warm");
    auto answer = post("edit-tag");
    // The edit appears once: with no new token there is nothing to resend it with. The caller then
    // sees the 403 of the token request and not the 401 of its own write.
    EXPECT_EQ(routes(server.requests()), (std::vector<std::string>{"GET /api/0/token", "POST /api/0/warm",
                                                                   "POST /api/0/edit-tag", "GET /api/0/token"}));
    EXPECT_EQ(answer.data, "no token for you");
    ASSERT_TRUE(answer.response.has_value());
    EXPECT_EQ(answer.response->statusCode, 403);
    EXPECT_EQ(answer.error, unableToSignInError());
    EXPECT_EQ(connector->editToken(), "tok") << "a failed fetch keeps the token";
}

TEST_F(ReaderRequests, RefusedSignInsBecomeUnableToSignInWithTheBody) {
    // 401 and 403 count as refused sign-ins and 500 does not, for writes and reads alike. None of
    // these answers has a bad-token field, so no resend is involved.
    for (int status : {401, 403, 500}) {
        SCOPED_TRACE(status);
        server.respond("POST", "/api/0/edit-tag", {.status = status, .body = "body " + std::to_string(status)});
        server.respond("GET", "/api/0/subscription/list", {.status = status, .body = "list " + std::to_string(status)});
        for (bool write : {true, false}) {
            auto answer = write ? post("edit-tag") : read("subscription/list");
            ASSERT_TRUE(answer.response.has_value());
            EXPECT_EQ(answer.response->statusCode, status);
            EXPECT_EQ(answer.data, (write ? "body " : "list ") + std::to_string(status));
            if (status == 500) {
                // A server error leaves the error empty at this level, so a caller that looks at
                // the error alone would take it for a success. successfulBody() is what turns such
                // a status into an error.
                EXPECT_EQ(answer.error, std::nullopt);
            } else {
                ASSERT_TRUE(answer.error.has_value());
                EXPECT_EQ(answer.error->message, "Unable to sign in.");
            }
        }
    }
}

TEST_F(ReaderRequests, ItemIdsGoOutAsSixteenHexDigitsWhereTheServiceAsks) {
    server.respond("POST", "/api/0/edit-tag", {.body = "OK"});
    // The values cover a negative id, a small one, text and an empty string. The same parameters
    // are sent with conversion off and then on, so the switch alone explains the difference.
    const Parameters parameters{{"i", Write::FormValue::list({"-1", "255", "not-a-number", ""})}, {"s", "-1"}};
    post("edit-tag", parameters);
    connector->convertsIds = true;
    post("edit-tag", parameters);
    post("edit-tag", Parameters{{"i", "26"}});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(valuesOf(requests[0], "i"), (std::vector<std::string>{"-1", "255", "not-a-number", ""}));
    // A negative id goes out as its 64-bit two's complement, so -1 becomes sixteen f digits; 255
    // becomes ff padded with zeros. Values that are not numbers pass through unchanged rather than
    // being dropped.
    EXPECT_EQ(valuesOf(requests[1], "i"),
              (std::vector<std::string>{"ffffffffffffffff", "00000000000000ff", "not-a-number", ""}));
    EXPECT_EQ(valuesOf(requests[1], "s"), std::vector<std::string>{"-1"}) << "only \"i\" holds item ids";
    // A single value is converted like a list: 26 is 1a in hex.
    EXPECT_EQ(valuesOf(requests[2], "i"), std::vector<std::string>{"000000000000001a"});
}

TEST_F(ReaderRequests, ReadsCarryTheQueryAndTheAuthorisation) {
    server.respond("GET", "/api/0/stream/items/ids", {.body = R"({"itemRefs":[]})"});
    auto answer =
        read("stream/items/ids", Read::Parameters{{"output", "json"}, {"s", "user/-/state/com.google/starred"}});
    // The three parts of the outcome are handed over together and come back as either the body or
    // an error.
    auto body = ServiceConnectorReaderBaseAuth::successfulBody(answer.data, answer.response, answer.error);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, R"({"itemRefs":[]})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].parameter("s"), "user/-/state/com.google/starred");
    EXPECT_EQ(requests[0].parameter("output"), "json");
    EXPECT_EQ(requests[0].header("Authorization"), "GoogleLogin auth=" + std::string(kAuthToken));
    EXPECT_EQ(requests[0].header("Cookie"), std::nullopt);

    server.respond("GET", "/api/0/tag/list", {.status = 501, .body = "Not Implemented!"});
    answer = read("tag/list");
    body = ServiceConnectorReaderBaseAuth::successfulBody(answer.data, answer.response, answer.error);
    // A 501 answer has a body too, but its status decides: the text "Not Implemented!" gives way
    // to an error that carries the status as its code.
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().domain, kHTTPStatusDomain);
    EXPECT_EQ(body.error().code, 501);
    EXPECT_EQ(body.error().message, "The server answered with status 501.");
}

TEST_F(ReaderRequests, NoAddressAnswersAtOnceWithNothing) {
    // An empty base means there is no address to send to. The completion must still run, otherwise
    // wait() would fail the test at its deadline.
    connector->base = "";
    connector->writeToken = true;
    for (bool write : {true, false}) {
        auto answer = write ? post("edit-tag") : read("subscription/list");
        EXPECT_EQ(answer.response, std::nullopt);
        EXPECT_EQ(answer.data, std::nullopt);
    }
    // The write asks for no token either, although the account uses them.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ReaderRequests, NoSecretReachesTheLog) {
    connector->writeToken = true;
    server.respond("GET", "/api/0/token", {.body = "write-token-secret"});
    // The refusal makes the connector handle an error as well, where details of the request might
    // otherwise be logged.
    server.respond("POST", "/api/0/edit-tag", {.status = 401, .headers = {{"Google-Bad-Token", "true"}}});
    ::testing::internal::CaptureStderr();
    post("edit-tag", Parameters{{"i", "form-body-secret"}});
    read("subscription/list", Read::Parameters{{"q", "query-secret"}});
    const auto logged = ::testing::internal::GetCapturedStderr();
    // Besides the four secrets the request path is searched for, so addresses must stay out of the
    // log too. On a failure the whole captured text is printed.
    for (std::string_view secret :
         {std::string_view("write-token-secret"), kAuthToken, std::string_view("form-body-secret"),
          std::string_view("query-secret"), std::string_view("/api/0/")}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
    }
}

TEST(ReaderLabels, NameTheAccountsUserElseAnyUser) {
    test::ItemsAccount<ReaderConnector> account("ReaderLabels");
    // Takes what follows the first slash of the user id. Without a slash, npos plus one wraps to
    // zero and the whole id is used.
    const auto extId = account.userId.substr(account.userId.find('/') + 1);
    EXPECT_EQ(account.connector->labelId("News"), "user/" + extId + "/label/News");
    // With the user's row removed there is no id to name, and the label falls back to "-" in its
    // place.
    test::writeAndWait([&](platform::Database& database) { database.remove(account.user(database)); });
    EXPECT_EQ(account.connector->labelId("News"), "user/-/label/News");
}

} // namespace
} // namespace tarvel::services::greader
