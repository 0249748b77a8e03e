/*
 * Sets up a signed-in Pocket account against a loopback server, for tests that run the real
 * connector. Settings direct its web and text requests to that server, the store gets a service
 * and a user, and the keychain gets the access token, after which the connector is built from the
 * stored user. The defaults, the keychain backend and the resync flag are shared by the whole
 * process, so the teardown resets them for the next test.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "services/readlater/pocket/testsupport/PocketServer.h"
#include "store/Item.h"
#include "store/ObjectDataViews.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::test {

// The user's id, made of service id, slash and username; the ids of its items are derived from it
// as well.
inline const std::string kPocketAccount = std::string("Pocket/") + PocketServer::kUsername;

// The connector, keeping what its edit and sync steps reported.
using ReportingPocket = ReportingConnector<services::pocket::ServicePocket>;

// A store, the loopback Pocket as web and text host, the test consumer key and a signed-in account with its
// connector.
class PocketAccountTest : public ::testing::Test {
protected:
    using ServicePocket = services::pocket::ServicePocket;

    // The order matters: the service must exist before the user that refers to it, and the user
    // must be stored before the connector can be created from it.
    void SetUp() override {
        auto& defaults = *platform::UserDefaults::standard();
        defaults.set(server.webBase(), ServicePocket::kWebBaseKey);
        defaults.set(server.webBase(), ServicePocket::kTextBaseKey);
        defaults.set(std::string(PocketServer::kConsumerKey), consumerKeySetting());
        // The flag is static, so a value left by another test would change how this one syncs.
        ServicePocket::forceResync.store(false);
        writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId(std::string(ServicePocket::kServiceId));
            service->setTitle("Pocket");
            (void)database.add(service);
            auto user = std::make_shared<User>(service, PocketServer::kUsername);
            user->setUsername(PocketServer::kUsername);
            (void)database.add(user);
        });
        CoreKeychain::setBackend(keychain);
        ASSERT_TRUE(
            accountKeychainItem("Pocket", PocketServer::kUsername).savePassword(PocketServer::kAccessToken, false));
        connector = ServiceConnector::create<ReportingPocket>(*Store::realm()->object<User>(kPocketAccount));
    }
    // Runs are settled first, while the connector, its keychain and its server addresses are still
    // in place; only then are these taken away.
    void TearDown() override {
        settleRuns();
        connector.reset();
        CoreKeychain::setBackend(nullptr);
        ServicePocket::forceResync.store(false);
        auto& defaults = *platform::UserDefaults::standard();
        defaults.removeObject(ServicePocket::kWebBaseKey);
        defaults.removeObject(ServicePocket::kTextBaseKey);
        defaults.removeObject(consumerKeySetting());
    }
    static std::string consumerKeySetting() {
        return std::string(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::pocketConsumerKey));
    }

    // One full run, from main: edits, sync, clean.
    Result<> runSync() { return syncToEnd(*connector); }
    std::shared_ptr<Item> item(const std::string& extId) {
        return Store::realm()->object<Item>(Item::identifier(kPocketAccount, extId));
    }
    // Gives nullopt both when the user is missing and when the user's data holds no such value.
    std::optional<std::string> storedSince() {
        auto user = Store::realm()->object<User>(kPocketAccount);
        return user ? ObjectDataViews::dataValue(ServicePocket::kSinceKey, user->data()) : std::nullopt;
    }
    // The JSON bodies of the API calls of this method ("get").
    std::vector<nlohmann::json> bodies(std::string_view method) {
        std::vector<nlohmann::json> out;
        // Parsing without exceptions turns a malformed body into a discarded JSON value, so it
        // shows up in the test's comparison instead of ending the test with a throw.
        for (const auto& request : server.requests("v3/" + std::string(method)))
            out.push_back(nlohmann::json::parse(request.body, nullptr, false));
        return out;
    }

    // Members are destroyed in reverse order, so the connector goes before the server and the
    // store.
    TempStore store;
    PocketServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<ReportingPocket> connector;
};

} // namespace tarvel::test
