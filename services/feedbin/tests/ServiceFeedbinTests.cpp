#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "services/feedbin/ServiceFeedbinAuthController.h"
#include "services/feedbin/ServiceFeedbin_Entry.h"
#include "services/feedbin/ServiceFeedbin_Subscription.h"
#include "services/feedbin/testsupport/FeedbinServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using test::FeedbinServer;

const std::string kFeedbinUser = FeedbinServer::kUsername;
const std::string kFeedbinAccount = "Feedbin/" + kFeedbinUser;

// The outcome of a request, which arrives on the session's callback thread.
using AwaitedFeedbinOutcome = test::AwaitedValues<Read::Outcome>;

int statusOf(const Read::Outcome& outcome) {
    return outcome.response ? outcome.response->statusCode : 0;
}

class ServiceFeedbinTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedbin::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        FeedbinServer::addAccount();
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedbin::kAPIBaseKey);
    }

    // A connector that read this password from the account's keychain item (none: no item).
    std::shared_ptr<ServiceFeedbin> connector(std::optional<std::string> password = FeedbinServer::kPassword) {
        if (password) {
            EXPECT_TRUE(accountKeychainItem("Feedbin", kFeedbinUser).savePassword(*password, true));
        }
        return ServiceConnector::create<ServiceFeedbin>(*Store::realm()->object<User>(kFeedbinAccount));
    }
    Read::Outcome readOutcome(ServiceFeedbin& feedbin, const std::string& path) {
        AwaitedFeedbinOutcome awaited;
        feedbin.read(path, std::nullopt, std::nullopt, awaited.completion());
        auto outcome = awaited.wait();
        EXPECT_TRUE(outcome) << "no answer to " << path;
        return outcome.value_or(Read::Outcome{});
    }
    Read::Outcome writeOutcome(ServiceFeedbin& feedbin, const std::string& path, const std::string& method,
                               const nlohmann::json& body) {
        AwaitedFeedbinOutcome awaited;
        feedbin.write(path, method, body, awaited.completion());
        auto outcome = awaited.wait();
        EXPECT_TRUE(outcome) << "no answer to " << method << " " << path;
        return outcome.value_or(Read::Outcome{});
    }

    test::TempStore store;
    FeedbinServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
};

TEST(ServiceFeedbinAPIBase, OnlyHTTPSOrThisMachineIsAccepted) {
    struct FeedbinBaseCase {
        std::optional<std::string> setting;
        std::string base;
    };
    const std::string standard(ServiceFeedbin::kDefaultAPIBase);
    const FeedbinBaseCase cases[] = {
        {std::nullopt, standard},
        {"", standard},
        {"https://staging.example.com/v2/", "https://staging.example.com/v2/"},
        {"http://staging.example.com/v2/", standard},
        {"http://127.0.0.1:8123/v2/", "http://127.0.0.1:8123/v2/"},
        {"http://localhost/v2/", "http://localhost/v2/"},
        {"http://127.0.0.1.example.net/v2/", standard},
        {"ftp://127.0.0.1/v2/", standard},
        {"no address", standard},
    };
    auto& defaults = *platform::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(none)"));
        if (c.setting)
            defaults.set(*c.setting, ServiceFeedbin::kAPIBaseKey);
        else
            defaults.removeObject(ServiceFeedbin::kAPIBaseKey);
        EXPECT_EQ(ServiceFeedbin::apiBase(), c.base);
    }
    defaults.removeObject(ServiceFeedbin::kAPIBaseKey);
    EXPECT_TRUE(standard.starts_with("https://") && standard.ends_with("/v2/"));
}

TEST(ServiceFeedbinHeaders, BasicCredentialsAreTheBase64OfTheUTF8Pair) {
    struct BasicCase {
        const char* name;
        std::string username;
        std::string password;
        std::string value;
    };
    const BasicCase cases[] = {
        {"plain", "reader@example.com", "s3cret", "Basic cmVhZGVyQGV4YW1wbGUuY29tOnMzY3JldA=="},
        {"a password outside ASCII", "alice", "p\u00e4ssw\u00f6rd", "Basic YWxpY2U6cMOkc3N3w7ZyZA=="},
        {"an empty password keeps the colon", "alice", "", "Basic YWxpY2U6"},
        {"a colon in the user name is sent as it is", "ali:ce", "pw", "Basic YWxpOmNlOnB3"},
        {"a password that is no UTF-8", "alice", "\xff\xfe", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto headers = ServiceFeedbin::authorizationHeaders(std::nullopt, c.username, c.password);
        EXPECT_EQ(headers, (platform::HeaderFields{{"Authorization", c.value}}));
    }

    // An earlier value of any letter case is replaced; every other header stays.
    const auto replaced = ServiceFeedbin::authorizationHeaders(
        platform::HeaderFields{{"authorization", "Bearer old"}, {"If-None-Match", "\"v1\""}}, "alice", "");
    EXPECT_EQ(replaced, (platform::HeaderFields{{"Authorization", "Basic YWxpY2U6"}, {"If-None-Match", "\"v1\""}}));
}

TEST(ServiceFeedbinBodies, AreCompactJSONAndReadMarksKeepOnlyDecimalIds) {
    struct ReadMarksCase {
        const char* batch;
        std::optional<std::string> body;
    };
    const ReadMarksCase cases[] = {
        {"12,34", R"({"unread_entries":[12,34]})"},
        {"12", R"({"unread_entries":[12]})"},
        {"12,,34", R"({"unread_entries":[12,34]})"},
        {"12,x1,34", R"({"unread_entries":[12,34]})"},
        {"4294967297123,-5,+6, 7,8.0", R"({"unread_entries":[4294967297123]})"},
        {"99999999999999999999,12", R"({"unread_entries":[12]})"},
        {"", std::nullopt},
        {"x1", std::nullopt},
        {",,", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        const auto body = ServiceFeedbin::readMarksBody(c.batch);
        EXPECT_EQ(body ? std::optional(body->dump()) : std::nullopt, c.body);
    }

    using EntryList = ServiceFeedbin::EntryList;
    EXPECT_EQ(ServiceFeedbin::entriesBody(EntryList::starred, {5000000000}).dump(),
              R"({"starred_entries":[5000000000]})");
    EXPECT_EQ(ServiceFeedbin::entriesBody(EntryList::unread, {}).dump(), R"({"unread_entries":[]})");
    EXPECT_EQ(ServiceFeedbin::subscribeBody("https://a.example/feed").dump(),
              R"({"feed_url":"https://a.example/feed"})");
    EXPECT_EQ(ServiceFeedbin::taggingBody("47", "Boats & Sea").dump(), R"({"feed_id":"47","name":"Boats & Sea"})");
    EXPECT_EQ(ServiceFeedbin::renameBody("Harbour \"Log\"").dump(), R"({"title":"Harbour \"Log\""})");
}

TEST_F(ServiceFeedbinTest, IsTheRegisteredConnectorOfFeedbinAccountsWithItsForm) {
    ServiceFeedbin::registerClass();
    auto feedbin =
        std::dynamic_pointer_cast<ServiceFeedbin>(userConnector(*Store::realm()->object<User>(kFeedbinAccount)));
    ASSERT_NE(feedbin, nullptr);
    auto screen = feedbin->makeAuthController(
        std::nullopt, [](bool, std::optional<std::string>, std::optional<Error>) { return true; });
    EXPECT_NE(std::dynamic_pointer_cast<ServiceFeedbinAuthController>(screen), nullptr);
}

TEST_F(ServiceFeedbinTest, AReadCarriesTheCredentialsTheHeadersAndTheQuery) {
    auto feedbin = connector();
    ASSERT_TRUE(feedbin->isAuthenticated());
    AwaitedFeedbinOutcome awaited;
    feedbin->read("subscriptions.json", std::nullopt, platform::HeaderFields{{"If-None-Match", "\"v1\""}},
                  awaited.completion());
    auto outcome = awaited.wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error, std::nullopt);
    ASSERT_EQ(statusOf(*outcome), 200);
    auto subscriptions = services::decodeListBody(*outcome->data, &ServiceFeedbin::Subscription::from_json);
    ASSERT_TRUE(subscriptions) << subscriptions.error().detail;
    EXPECT_EQ(subscriptions->size(), 3u);
    const auto sent = server.requests("subscriptions.json");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Basic cmVhZGVyQGV4YW1wbGUuY29tOnMzY3JldA==");
    EXPECT_EQ(sent[0].header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(sent[0].header("Cookie"), std::nullopt);

    AwaitedFeedbinOutcome entries;
    feedbin->read("entries.json", Read::Parameters{{"ids", "2078,4294967297123"}, {"mode", "extended"}}, std::nullopt,
                  entries.completion());
    outcome = entries.wait();
    ASSERT_TRUE(outcome && outcome->data);
    auto page = services::decodeListBody(*outcome->data, &ServiceFeedbin::Entry::from_json);
    ASSERT_TRUE(page) << page.error().detail;
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ(page->back().itemExtId(), "4294967297123");
    EXPECT_EQ(server.requests("entries.json").at(0).parameter("mode"), "extended");
}

TEST_F(ServiceFeedbinTest, AReadCountsOnlyWith200) {
    server.failPath("GET", "taggings.json", 500);
    auto feedbin = connector();
    auto failed = readOutcome(*feedbin, "taggings.json");
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->message, "The server answered with status 500.");
    EXPECT_EQ(statusOf(failed), 500) << "the answer is handed on with the error";
    auto missing = readOutcome(*feedbin, "nothing.json");
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(syncFailureText(*missing.error), "The server answered with status 404");
    EXPECT_EQ(statusOf(missing), 404);

    auto refused = readOutcome(*connector("wrong"), "subscriptions.json");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(*refused.error, unableToSignInError());
    EXPECT_EQ(refused.error->message, "Unable to sign in.");

    // No answer at all: the transport's own error, not the stand-in.
    std::string closedBase;
    {
        test::FakeServer gone;
        closedBase = gone.url("/v2/");
    }
    platform::UserDefaults::standard()->set(closedBase, ServiceFeedbin::kAPIBaseKey);
    auto unanswered = readOutcome(*feedbin, "subscriptions.json");
    ASSERT_TRUE(unanswered.error);
    EXPECT_FALSE(isServiceError(*unanswered.error));
    EXPECT_EQ(unanswered.response, std::nullopt);
}

TEST_F(ServiceFeedbinTest, AWriteHandsItsStatusOnExceptA401) {
    auto feedbin = connector();
    auto marked = writeOutcome(*feedbin, "unread_entries.json", "POST", ServiceFeedbin::readMarksBody("5,6").value());
    EXPECT_EQ(marked.error, std::nullopt);
    EXPECT_EQ(statusOf(marked), 200);
    EXPECT_TRUE(server.unreadIds().contains(5) && server.unreadIds().contains(6));
    const auto sent = server.requests("unread_entries.json").at(0);
    EXPECT_EQ(sent.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(sent.body, R"({"unread_entries":[5,6]})");
    EXPECT_EQ(sent.header("Authorization"), "Basic cmVhZGVyQGV4YW1wbGUuY29tOnMzY3JldA==");

    server.failPath("DELETE", "starred_entries.json", 422);
    auto unprocessable = writeOutcome(*feedbin, "starred_entries.json", "DELETE",
                                      ServiceFeedbin::entriesBody(ServiceFeedbin::EntryList::starred, {2078}));
    EXPECT_EQ(unprocessable.error, std::nullopt) << "the operation judges the status itself";
    EXPECT_EQ(statusOf(unprocessable), 422);
    EXPECT_TRUE(server.starredIds().contains(2078));

    auto refused =
        writeOutcome(*connector("wrong"), "unread_entries.json", "DELETE", ServiceFeedbin::readMarksBody("5").value());
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(*refused.error, unableToSignInError()) << "not the sign-in form's wrong credentials";
    EXPECT_EQ(refused.error->message, "Unable to sign in.");
    EXPECT_TRUE(server.unreadIds().contains(5));
}

TEST_F(ServiceFeedbinTest, WithoutAStoredPasswordNothingIsSent) {
    auto feedbin = connector(std::nullopt);
    EXPECT_FALSE(feedbin->isAuthenticated());
    AwaitedFeedbinOutcome read;
    feedbin->read("subscriptions.json", std::nullopt, std::nullopt, read.completion());
    AwaitedFeedbinOutcome written;
    feedbin->write("unread_entries.json", "POST", ServiceFeedbin::readMarksBody("1").value(), written.completion());
    ASSERT_EQ(read.count(), 1u) << "answered at once";
    ASSERT_EQ(written.count(), 1u);
    EXPECT_EQ(read.wait()->error, unableToSignInError());
    EXPECT_EQ(written.wait()->error, unableToSignInError());
    test::settleRuns();
    EXPECT_TRUE(server.server().requests().empty());
}

TEST_F(ServiceFeedbinTest, NeitherThePasswordNorTheHeaderReachesTheLog) {
    server.failPath("GET", "subscriptions.json", 500);
    testing::internal::CaptureStderr();
    auto feedbin = connector();
    (void)readOutcome(*feedbin, "subscriptions.json");
    (void)writeOutcome(*connector("wr0ng-pass"), "starred_entries.json", "POST",
                       ServiceFeedbin::entriesBody(ServiceFeedbin::EntryList::starred, {1}));
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Feedbin: GET subscriptions.json failed: status 500"), std::string::npos) << log;
    EXPECT_NE(log.find("Feedbin: POST starred_entries.json failed: status 401"), std::string::npos) << log;
    for (const auto* secret : {FeedbinServer::kPassword, "wr0ng-pass", "Basic", "cmVhZGVy"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
}

} // namespace
} // namespace tarvel
