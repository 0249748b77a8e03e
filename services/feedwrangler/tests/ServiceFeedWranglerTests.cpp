#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/feedwrangler/ServiceFeedWranglerAuthController.h"
#include "services/feedwrangler/tests/FeedWranglerTestAccount.h"
#include "sync/ServiceError.h"

namespace tarvel {
namespace {

using test::FeedWranglerServer;

platform::HTTPURLResponse status(int code) {
    return {.url = *platform::URL::make("https://example.org/api/v2/x"), .statusCode = code};
}

TEST(FeedWranglerEnvelope, OnlyAnExactSuccessIn200Passes) {
    const Error offline{.domain = "NSURLErrorDomain", .code = -1009, .message = "offline", .detail = "no route"};
    auto offlineAt = offline;
    offlineAt.detail = "no route (https://feeds.example/api/v2/streams/list?access_token=secret)";
    struct Case {
        const char* name;
        std::optional<std::string> body;
        int status; // 0: no HTTP answer
        std::optional<Error> transport;
        bool passes;
        std::optional<Error> error; // of a failure; none for one without
    };
    const Case cases[] = {
        {"success", R"({"error": null, "result": "success"})", 200, std::nullopt, true, std::nullopt},
        {"success beside an error", R"({"error": "odd", "result": "success"})", 200, std::nullopt, true, std::nullopt},
        {"another letter case", R"({"error": null, "result": "Success"})", 200, std::nullopt, false, std::nullopt},
        {"not authorized", R"({"error": "Not Authorized", "result": "failure"})", 200, std::nullopt, false,
         unableToSignInError()},
        {"not authorized, shouted", R"({"error": "NOT AUTHORIZED"})", 200, std::nullopt, false, unableToSignInError()},
        {"another spelling", R"({"error": "not  authorized", "result": "failure"})", 200, std::nullopt, false,
         std::nullopt},
        {"another error", R"({"error": "Feed not found", "result": "failure"})", 200, std::nullopt, false,
         std::nullopt},
        {"a 500 with a success body", R"({"error": null, "result": "success"})", 500, std::nullopt, false,
         httpStatusError(500)},
        {"a 503 error page", "<html>down</html>", 503, std::nullopt, false, httpStatusError(503)},
        {"a 401 error page", "<html>no</html>", 401, std::nullopt, false, unableToSignInError()},
        {"an empty body", "", 200, std::nullopt, false, std::nullopt},
        {"no body", std::nullopt, 200, std::nullopt, false, std::nullopt},
        {"no answer at all", std::nullopt, 0, std::nullopt, false, std::nullopt},
        {"a transport error, without the address and token it names", std::nullopt, 0, offlineAt, false, offline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<platform::HTTPURLResponse> response;
        if (c.status)
            response = status(c.status);
        std::optional<tarvel::Result<std::string>> seen;
        ServiceFeedWrangler::handleResponse(c.body, response, c.transport,
                                            [&](tarvel::Result<std::string> body) { seen = std::move(body); });
        ASSERT_TRUE(seen) << "every answer is reported";
        EXPECT_EQ(seen->has_value(), c.passes);
        if (c.passes) {
            EXPECT_EQ(**seen, *c.body) << "the body goes on for its payload";
        } else {
            EXPECT_EQ(reportedError(seen->error()), c.error);
        }
    }
    for (const char* body : {"[]", "not json", R"({"result": 1})", R"({"error": true})"}) {
        SCOPED_TRACE(body);
        auto checked = ServiceFeedWrangler::checkResponse({body, status(200), std::nullopt});
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().domain, services::kDecodingErrorDomain);
    }
}

TEST(FeedWranglerEnvelope, TheRenameAndUnsubscribeCompletionCarriesTheOutcomeAlone) {
    std::vector<tarvel::Result<>> seen;
    auto completion = ServiceFeedWrangler::requestCompletion([&](tarvel::Result<> result) { seen.push_back(result); });
    completion(std::string("{}"));
    completion(fail(unableToSignInError()));
    completion(fail(silentFailure()));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0]);
    EXPECT_EQ(seen[1].error(), unableToSignInError());
    EXPECT_EQ(reportedError(seen[2].error()), std::nullopt);
}

using FeedWranglerRequests = test::FeedWranglerAccountTest;

// The checked answers of requests, by path; they arrive on the session's thread.
struct Answers {
    std::mutex lock;
    std::map<std::string, tarvel::Result<std::string>> byPath; // lock
    ServiceFeedWrangler::ResponseCompletion keep(std::string path) {
        return [this, path](tarvel::Result<std::string> body) {
            std::lock_guard guard(lock);
            byPath.emplace(path, std::move(body));
        };
    }
    bool waitFor(std::size_t count) {
        return test::runMainUntil([&] {
            std::lock_guard guard(lock);
            return byPath.size() == count;
        });
    }
};

TEST_F(FeedWranglerRequests, TheTokenTravelsInTheQueryOfAGetAndTheFormOfAPost) {
    server.addItem({.id = 4, .feed = 1});
    auto answers = std::make_shared<Answers>();
    connector->get("subscriptions/list", Read::Parameters{{"access_token", "slipped in"}},
                   answers->keep("subscriptions/list"));
    connector->post("feed_items/update", Read::Parameters{{"feed_item_id", "4"}, {"read", "true"}},
                    answers->keep("feed_items/update"));
    ASSERT_TRUE(answers->waitFor(2));
    const auto get = server.requests("subscriptions/list").at(0);
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.target, std::string("/api/v2/subscriptions/list?access_token=") + FeedWranglerServer::kToken);
    EXPECT_TRUE(answers->byPath.at("subscriptions/list")) << "the held token, not the caller's";
    const auto post = server.requests("feed_items/update").at(0);
    EXPECT_EQ(post.target, "/api/v2/feed_items/update") << "nothing in the query of a POST";
    EXPECT_EQ(post.body, std::string("access_token=") + FeedWranglerServer::kToken + "&feed_item_id=4&read=true");
    EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(answers->byPath.at("feed_items/update"));
}

TEST_F(FeedWranglerRequests, WithoutATokenNoAccessTokenKeyIsSentAtAll) {
    signIn(std::nullopt);
    EXPECT_FALSE(connector->isAuthenticated());
    auto answers = std::make_shared<Answers>();
    connector->get("streams/list", Read::Parameters{{"access_token", ""}}, answers->keep("streams/list"));
    connector->post("subscriptions/remove_feed", Read::Parameters{{"feed_id", "3"}},
                    answers->keep("subscriptions/remove_feed"));
    ASSERT_TRUE(answers->waitFor(2));
    for (const auto& request : server.requests()) {
        SCOPED_TRACE(request.path);
        EXPECT_EQ(request.target.find("access_token"), std::string::npos);
        EXPECT_EQ(request.body.find("access_token"), std::string::npos);
    }
    for (const auto& [path, answer] : answers->byPath) {
        ASSERT_FALSE(answer) << path;
        EXPECT_EQ(answer.error(), unableToSignInError()) << "the service's refusal, as a sign-in error";
    }
}

TEST_F(FeedWranglerRequests, AnAPIBaseThatWouldSendTheTokenInClearIsNotUsed) {
    for (const char* base : {"http://feeds.example.net/api/v2/", "ftp://127.0.0.1/", "no address"}) {
        SCOPED_TRACE(base);
        platform::UserDefaults::standard()->set(std::string(base), ServiceFeedWrangler::kAPIBaseKey);
        EXPECT_EQ(ServiceFeedWrangler::apiBase(), ServiceFeedWrangler::kDefaultAPIBase);
    }
    platform::UserDefaults::standard()->set(std::string("https://feeds.example.net/v2/"),
                                            ServiceFeedWrangler::kAPIBaseKey);
    EXPECT_EQ(ServiceFeedWrangler::apiBase(), "https://feeds.example.net/v2/");
}

TEST_F(FeedWranglerRequests, TheAccountTypeIsFoundByNameAndAnswersAsOneWithoutFolders) {
    ServiceFeedWrangler::registerClass();
    auto user = Store::realm()->object<User>(test::kFeedWranglerAccount);
    auto found = userConnector(*user);
    ASSERT_NE(std::dynamic_pointer_cast<ServiceFeedWrangler>(found), nullptr);
    auto screen = found->makeAuthController(
        std::nullopt, [](bool, std::optional<std::string>, std::optional<Error>) { return true; });
    EXPECT_NE(std::dynamic_pointer_cast<ServiceFeedWranglerAuthController>(screen), nullptr);

    const std::pair<const char*, std::optional<std::string>> titles[] = {
        {"Feed", "Feeds"},        {"Folder", "Folders"}, {"Tag", "Tags"}, {"SavedSearch", "Smart Streams"},
        {"Stream", std::nullopt}, {"", std::nullopt}};
    for (const auto& [type, title] : titles)
        EXPECT_EQ(connector->sectionTitle(type), title) << type;
    EXPECT_FALSE(connector->supportsFolders());
    EXPECT_FALSE(connector->allowsMultipleFolders());
    EXPECT_TRUE(connector->hasMaxArchiveAge());
}

} // namespace
} // namespace tarvel
