#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/OAuth2Accounts.h"
#include "services/feedly/ServiceFeedly.h"
#include "services/feedly/testsupport/FeedlyServer.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using test::FeedlyServer;

class ServiceFeedlySubscriptions : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedly::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        ServiceFeedly::registerClass();
        ASSERT_TRUE(test::addOAuth2Account("Feedly", extId, {.oauthToken = FeedlyServer::kFirstToken}));
        feedly = std::dynamic_pointer_cast<ServiceFeedly>(userConnector(*user()));
        ASSERT_NE(feedly, nullptr);
        // Two folders of the account, and one feed in the first.
        test::writeAndWait([&](platform::Database& database) {
            auto owner = database.object<User>(userId());
            Store::upsertFolder(category("a"), "a", {}, owner, database);
            Store::upsertFolder(category("b"), "b", {}, owner, database);
        });
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedly::kAPIBaseKey);
    }

    std::string userId() const { return "Feedly/" + extId; }
    std::string category(const std::string& title) const { return "user/" + extId + "/category/" + title; }
    std::shared_ptr<User> user() { return Store::realm()->object<User>(userId()); }
    std::set<std::string> foldersOf(const std::string& feedExtId) {
        std::set<std::string> out;
        auto feed = Store::realm()->object<Feed>(Streamable::identifier(userId(), "Feed", feedExtId));
        if (feed)
            for (const auto& folder : feed->folders().objects())
                out.insert(folder->extId());
        return out;
    }
    Result<> await(const std::function<void(ServiceConnector::Completion)>& start) {
        auto outcome = std::make_shared<std::optional<Result<>>>();
        auto lock = std::make_shared<std::mutex>();
        test::onMain([&] {
            start([outcome, lock](Result<> result) {
                std::lock_guard guard(*lock);
                *outcome = std::move(result);
            });
        });
        EXPECT_TRUE(test::runMainUntil([&] {
            std::lock_guard guard(*lock);
            return outcome->has_value();
        }));
        test::settleRuns();
        std::lock_guard guard(*lock);
        if (!outcome->has_value())
            return fail(unknownError());
        return **outcome;
    }

    static inline int s_accounts = 0;
    const std::string extId = "subscriber-" + std::to_string(++s_accounts);
    test::TempStore store;
    FeedlyServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<ServiceFeedly> feedly;
};

TEST_F(ServiceFeedlySubscriptions, SubscribingFilesTheFeedInTheGivenFoldersAndTheNewOne) {
    auto subscribed = await([&](ServiceConnector::Completion done) {
        feedly->subscribe(Reader::FeedLink{.href = "https://new.example/feed.xml"}, {category("b"), category("a")},
                          "Fresh", std::move(done));
    });
    ASSERT_TRUE(subscribed) << subscribed.error().detail;
    const auto sent = server.requests("subscriptions");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(
        nlohmann::json::parse(sent[0].body),
        (nlohmann::json{
            {"id", "feed/https://new.example/feed.xml"},
            {"categories",
             {{{"id", category("b")}}, {{"id", category("a")}}, {{"id", category("Fresh")}, {"label", "Fresh"}}}}}));
    const auto feedId = Streamable::identifier(userId(), "Feed", "feed/https://new.example/feed.xml");
    auto row = Store::realm()->object<Stream>(feedId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title(), "A new feed");
    EXPECT_EQ(foldersOf("feed/https://new.example/feed.xml"),
              (std::set<std::string>{category("a"), category("b"), category("Fresh")}));
    EXPECT_EQ(Store::realm()->object<Stream>(Streamable::identifier(userId(), "Folder", category("Fresh")))->title(),
              "Fresh");
}

TEST_F(ServiceFeedlySubscriptions, UnsubscribingEncodesTheWholeId) {
    server.server().handle("DELETE", "/v3/subscriptions/feed/http://a.b/c?d",
                           [](const test::FakeServer::Request&) { return test::FakeServer::Response{}; });
    auto removed = await([&](ServiceConnector::Completion done) { feedly->unsubscribe("feed/http://a.b/c?d", done); });
    EXPECT_TRUE(removed);
    const auto sent = server.server().requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, "DELETE");
    EXPECT_TRUE(sent.back().target.starts_with("/v3/subscriptions/feed%2Fhttp%3A%2F%2Fa.b%2Fc%3Fd?"))
        << sent.back().target;

    server.server().handle("DELETE", "/v3/subscriptions/feed/http://a.b/c?d",
                           [](const test::FakeServer::Request&) { return test::FakeServer::Response{.status = 500}; });
    EXPECT_FALSE(await([&](ServiceConnector::Completion done) { feedly->unsubscribe("feed/http://a.b/c?d", done); }));
}

TEST_F(ServiceFeedlySubscriptions, AnEditSendsOnePostWithTheComputedFolderSet) {
    ASSERT_TRUE(await([&](ServiceConnector::Completion done) {
        feedly->subscribe(Reader::FeedLink{.href = "https://x.example/"}, {category("a")}, std::nullopt,
                          std::move(done));
    }));
    const auto feedId = Streamable::identifier(userId(), "Feed", "feed/https://x.example/");
    test::onMain([&] { feedly->editSubscription(feedId, "Renamed", std::nullopt, {category("b")}, {category("a")}); });
    // The store follows once the service took the edit.
    ASSERT_TRUE(test::runMainUntil([&] {
        auto row = Store::realm()->object<Stream>(feedId);
        return row && row->title() == "Renamed" && foldersOf("feed/https://x.example/").contains(category("b"));
    }));
    test::settleRuns();
    ASSERT_EQ(server.requests("subscriptions").size(), 2u);
    const auto body = nlohmann::json::parse(server.requests("subscriptions")[1].body);
    EXPECT_EQ(body,
              (nlohmann::json{
                  {"id", "feed/https://x.example/"}, {"title", "Renamed"}, {"categories", {{{"id", category("b")}}}}}));
    EXPECT_EQ(foldersOf("feed/https://x.example/"), (std::set<std::string>{category("b")}));
    EXPECT_EQ(Store::realm()->object<Stream>(feedId)->title(), "Renamed");
}

} // namespace
} // namespace tarvel
