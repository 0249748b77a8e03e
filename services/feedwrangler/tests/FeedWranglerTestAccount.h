#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/feedwrangler/testsupport/FeedWranglerServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::test {

inline const std::string kFeedWranglerAccount = std::string("FeedWrangler/") + FeedWranglerServer::kEmail;

// The connector, keeping what its sync and edit steps reported: the run itself turns "Unable to sign in." into a
// sign-in prompt, whose cancel is then the run's error.
class ReportingFeedWrangler final : public ServiceFeedWrangler {
public:
    struct Report {
        bool success;
        std::optional<Error> error;
    };
    using ServiceFeedWrangler::ServiceFeedWrangler;
    void syncDidFinish(bool success, std::optional<Error> error) override {
        {
            std::lock_guard guard(m_lock);
            m_syncs.push_back({success, error});
        }
        ServiceFeedWrangler::syncDidFinish(success, std::move(error));
    }
    void editDidFinish(bool success, std::optional<Error> error) override {
        {
            std::lock_guard guard(m_lock);
            m_edits.push_back({success, error});
        }
        ServiceFeedWrangler::editDidFinish(success, std::move(error));
    }
    int maxIdPages() const override { return pageCap; }
    int pageCap = kMaxPages;
    std::vector<Report> syncReports() {
        std::lock_guard guard(m_lock);
        return m_syncs;
    }
    std::vector<Report> editReports() {
        std::lock_guard guard(m_lock);
        return m_edits;
    }

private:
    std::mutex m_lock;
    std::vector<Report> m_syncs;
    std::vector<Report> m_edits;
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
    Result<> runSync() {
        auto done = std::make_shared<std::optional<Result<>>>();
        onMain([&] { connector->sync([done](Result<> synced) { *done = std::move(synced); }); });
        EXPECT_TRUE(runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
        settleRuns();
        return done->value_or(fail(unknownError()));
    }
    // The completion's result of an operation started on main.
    template <typename Start> Result<> onMainUntilDone(Start start) {
        auto done = std::make_shared<std::optional<Result<>>>();
        onMain([&] { start([done](Result<> result) { *done = std::move(result); }); });
        EXPECT_TRUE(runMainUntil([&] { return done->has_value(); }));
        settleRuns();
        return done->value_or(fail(unknownError()));
    }

    TempStore store;
    FeedWranglerServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<ReportingFeedWrangler> connector;
};

} // namespace tarvel::test
