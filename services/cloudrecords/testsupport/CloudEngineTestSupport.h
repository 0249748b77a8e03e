#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FetchZonesOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/cloud/RemoteBackend.h"
#include "platform/cloud/ServerAccount.h"
#include "platform/cloud/testsupport/CouchServer.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/MainThread.h"
#include "services/cloudrecords/CoreCloud.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/testsupport/ModelTestSupport.h"
#include "sync/CoreKeychain.h"

namespace tarvel::test {

// An account's connector as the engine sees it: the account by id on the calling thread's connection, and counts.
class CloudTestDelegate final : public services::CoreCloudDelegate {
public:
    explicit CloudTestDelegate(std::string userId) : m_userId(std::move(userId)) {}

    void coreCloudDidChangeAccountStatus(services::CoreCloud&) override { ++statusChanges; }
    std::shared_ptr<User> user() override { return userGone ? nullptr : Store::realm()->object<User>(m_userId); }
    bool isSyncStopped() override { return stopped; }

    std::atomic<int> statusChanges = 0;
    std::atomic<bool> stopped = false;
    std::atomic<bool> userGone = false; // answers null, as after the account was removed

private:
    std::string m_userId;
};

// Returns once everything posted to the cloud worker before the call has run.
inline bool drainCloudWorker() {
    auto done = std::make_shared<platform::Semaphore>();
    cloud::postToCloudWorker([done] { done->signal(); });
    return done->waitFor(std::chrono::seconds(30));
}

// The preparation is a chain of at most four worker posts (status, user, zone fetch, zone save), each posted by the
// one before; draining once per link lets the whole chain finish.
inline void settleCloud() {
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(drainCloudWorker());
}

// Drains the writer, so that what its blocks wrote is committed.
inline void drainWriter() {
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
}

// The signed-in account of every container, as the embedded store reads it.
inline void writeCloudAccount(cloud::AccountStatus status) {
    const auto path = cloud::Container::accountPath();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << "{\"status\": " << static_cast<int>(status)
        << ", \"userRecordName\": \"_0123456789abcdef0123456789abcdef\"}";
}

// Whether the zone exists in the database's store, and its error when the fetch fails.
inline bool zoneExists(const std::shared_ptr<cloud::Database>& database, const cloud::ZoneId& zone) {
    auto operation = std::make_shared<cloud::FetchZonesOperation>(std::vector{zone});
    bool found = false;
    operation->onCompleted = [&](std::map<cloud::ZoneId, cloud::ChangeToken> zones, auto) {
        found = zones.count(zone) == 1;
    };
    database->add(operation);
    EXPECT_TRUE(drainCloudWorker());
    return found;
}

// A fresh store with the two cloud accounts and an available cloud account.
class CloudEngineTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        writeCloudAccount(cloud::AccountStatus::available);
        m_feedsUser = addUser("Cloud", "default");
        m_laterUser = addUser("ReadLater", "default");
        m_delegate = std::make_shared<CloudTestDelegate>(m_laterUser->id());
    }
    void TearDown() override {
        settleCloud();
        drainWriter();
        ModelTest::TearDown();
    }

    std::shared_ptr<User> m_feedsUser;
    std::shared_ptr<User> m_laterUser;
    std::shared_ptr<CloudTestDelegate> m_delegate;
};

// A keyring of this home's own for the accounts made after it: their engines keep the keyring they were made with.
inline std::shared_ptr<platform::MemoryKeychain> installHomeKeychain() {
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(keychain);
    return keychain;
}

// This home pointed at the loopback server as the Sync Server settings leave it: the server and user in the account
// file, the password in the home's keyring.
inline void pointAtSyncServer(const CouchServer& couch, platform::KeychainBackend& keychain) {
    ASSERT_TRUE(
        (cloud::ServerAccount{couch.url(), CouchServer::kUser, {}, false}).write(cloud::Container::accountPath()));
    const std::string password = CouchServer::kPassword;
    ASSERT_TRUE(keychain.add({std::string(cloud::RemoteBackend::kKeychainService), CouchServer::kUser, false, {}},
                             platform::KeychainBytes(password.begin(), password.end())));
}

} // namespace tarvel::test
