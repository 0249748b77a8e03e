#include <memory>
#include <optional>
#include <string>
#include <utility>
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
#include "store/Edit.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using test::FeedlyServer;

class ServiceFeedlyEdits : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedly::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        ServiceFeedly::registerClass();
        ASSERT_TRUE(test::addOAuth2Account(
            "Feedly", extId,
            {.oauthToken = FeedlyServer::kFirstToken, .oauthRefreshToken = FeedlyServer::kRefreshToken}));
        feedly = std::dynamic_pointer_cast<ServiceFeedly>(userConnector(*user()));
        ASSERT_NE(feedly, nullptr);
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedly::kAPIBaseKey);
    }

    std::shared_ptr<User> user() { return Store::realm()->object<User>("Feedly/" + extId); }
    void queue(const std::vector<std::pair<int, std::string>>& edits) {
        test::writeAndWait([&](platform::Database& database) {
            auto account = database.object<User>("Feedly/" + extId);
            for (const auto& [action, data] : edits)
                Edit::record(database, account, static_cast<Edit::Action>(action), data);
        });
    }
    std::vector<std::pair<int, std::string>> queued() {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& edit : Edit::queue(*Store::realm(), *user()).objects())
            out.emplace_back(static_cast<int>(edit->action()), edit->data());
        return out;
    }
    bool sync() {
        auto done = std::make_shared<std::optional<bool>>();
        test::onMain([&] { feedly->sync([done](Result<> synced) { *done = synced.has_value(); }); });
        EXPECT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
        test::settleRuns();
        return done->value_or(false);
    }
    std::vector<nlohmann::json> markerBodies() {
        std::vector<nlohmann::json> out;
        for (const auto& request : server.requests("markers"))
            out.push_back(nlohmann::json::parse(request.body));
        return out;
    }
    static nlohmann::json marker(const char* action, std::vector<std::string> ids) {
        return {{"action", action}, {"type", "entries"}, {"entryIds", std::move(ids)}};
    }

    static inline int s_accounts = 0;
    const std::string extId = "editor-" + std::to_string(++s_accounts);
    test::TempStore store;
    FeedlyServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<ServiceFeedly> feedly;
};

TEST_F(ServiceFeedlyEdits, EachPendingEditIsOneMarkerInStampOrder) {
    queue({{0, "e1"}, {1, "e2"}, {10, "{}"}, {2, "e3"}, {7, "e4,e5,e6"}, {0, "  "}});
    ASSERT_TRUE(sync());
    EXPECT_EQ(markerBodies(),
              (std::vector<nlohmann::json>{marker("markAsRead", {"e1"}), marker("keepUnread", {"e2"}),
                                           marker("markAsSaved", {"e3"}), marker("markAsRead", {"e4", "e5", "e6"})}));
    EXPECT_TRUE(queued().empty()) << "sent ones and unsendable ones alike";
}

TEST_F(ServiceFeedlyEdits, ARefusedMarkerKeepsItselfAndTheLaterOnesQueued) {
    server.edit([](FeedlyServer::State& state) { state.failingMarker = 2; });
    queue({{0, "e1"}, {3, "e2"}, {2, "e3"}});
    EXPECT_FALSE(sync());
    EXPECT_EQ(markerBodies().size(), 2u);
    EXPECT_EQ(queued(), (std::vector<std::pair<int, std::string>>{{3, "e2"}, {2, "e3"}}));
    EXPECT_TRUE(server.requests("subscriptions").empty()) << "the sync phase never began";
}

} // namespace
} // namespace tarvel
