#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/feedwrangler/testsupport/FeedWranglerServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::test {

inline const std::string kFeedWranglerAccount = std::string("FeedWrangler/") + FeedWranglerServer::kEmail;

// The connector, keeping what its sync and edit steps reported, with its id-page cap set by the test.
class ReportingFeedWrangler final : public ReportingConnector<ServiceFeedWrangler> {
public:
    using ReportingConnector::ReportingConnector;
    int maxIdPages() const override { return pageCap; }
    int pageCap = kMaxPages;
};

// A store, the loopback service as the API base and a signed-in account whose keychain item holds `token` (none:
// no item), with its connector.
class FeedWranglerAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedWrangler::kAPIBaseKey);
        writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId(std::string(ServiceFeedWrangler::kServiceId));
            service->setTitle("Feed Wrangler");
            (void)database.add(service);
            auto user = std::make_shared<User>(service, FeedWranglerServer::kEmail);
            user->setUsername(FeedWranglerServer::kEmail);
            (void)database.add(user);
        });
        signIn(FeedWranglerServer::kToken);
    }
    void TearDown() override {
        settleRuns();
        connector.reset();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedWrangler::kAPIBaseKey);
    }
    // A new connector for the account, the keychain holding this token (or nothing).
    void signIn(std::optional<std::string> token) {
        keychain = std::make_shared<platform::MemoryKeychain>();
        CoreKeychain::setBackend(keychain);
        if (token) {
            ASSERT_TRUE(accountKeychainItem("FeedWrangler", FeedWranglerServer::kEmail).savePassword(*token, true));
        }
        connector =
            ServiceConnector::create<ReportingFeedWrangler>(*Store::realm()->object<User>(kFeedWranglerAccount));
    }

    // One full run, from main: edits, sync, clean.
    Result<> runSync() { return syncToEnd(*connector); }

    TempStore store;
    FeedWranglerServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<ReportingFeedWrangler> connector;
};

} // namespace tarvel::test
