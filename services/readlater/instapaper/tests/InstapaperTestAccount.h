/*
 * Gives the Instapaper sync tests a signed-in account that talks to a loopback server. SetUp
 * points the API base at the server, installs an in-memory keychain, writes the service and user
 * rows, saves the token and only then creates the connector from the stored user. Tests change the
 * server or the store, call runSync, and read back the requests and rows. TearDown lets runs
 * settle before it takes these pieces away.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/oauth/OAuthCredential.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "services/readlater/instapaper/ServiceInstapaper.h"
#include "services/readlater/instapaper/testsupport/InstapaperServer.h"
#include "store/Item.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services::instapaper::test {

using tarvel::test::FakeServer;
using tarvel::test::InstapaperServer;

// The store's id for the user: the service's id, a slash, and the user's id at the service.
inline constexpr const char* kAccount = "Instapaper/54321";

// The connector, keeping what its sync and edit steps reported.
using ReportingInstapaper = tarvel::test::ReportingConnector<ServiceInstapaper>;

// A store, the loopback service as the API base, and the signed-in account "Instapaper/54321" whose keychain item
// holds the server's token, with its connector.
class InstapaperAccountTest : public ::testing::Test {
protected:
    // The order matters: the connector is created last, from a user row that must already be
    // written and with its token already in the keychain.
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceInstapaper::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        // Waits for the write, because the realm lookup at the end of SetUp dereferences the user
        // without a check.
        tarvel::test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Instapaper");
            service->setTitle("Instapaper");
            (void)database.add(service);
            auto user = std::make_shared<User>(service, "54321");
            user->setUsername(InstapaperServer::kUsername);
            (void)database.add(user);
        });
        // Names the token and its secret but no consumer key, as the item written by a sign-in
        // does.
        const platform::OAuthCredential credential{.oauthToken = InstapaperServer::kToken,
                                                   .oauthTokenSecret = InstapaperServer::kTokenSecret,
                                                   .version = platform::OAuthCredential::Version::oauth1};
        ASSERT_TRUE(accountKeychainItem("Instapaper", "54321").saveData(storedCredentialData(credential), false));
        connector = ServiceConnector::create<ReportingInstapaper>(*Store::realm()->object<User>(kAccount));
    }
    // Runs settle first, while the connector, keychain and API base they use are still in place.
    // The two global settings are then undone, so the next test starts without them.
    void TearDown() override {
        tarvel::test::settleRuns();
        connector.reset();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceInstapaper::kAPIBaseKey);
    }

    // Returns when the sync has ended; the result tests as false when it failed.
    Result<> runSync() { return tarvel::test::syncToEnd(*connector); }

    // The "folder_id" and "have" of each list request since `from`.
    std::vector<std::pair<std::string, std::string>> listRequests(std::size_t from = 0) const {
        // Pass the request count taken before a sync as the start to see that sync's lists alone.
        // With 3 list requests so far and from = 2, only the third is returned.
        std::vector<std::pair<std::string, std::string>> out;
        const auto sent = server.requests("bookmarks/list");
        for (std::size_t index = from; index < sent.size(); ++index) {
            // Checked here, so each test that reads its lists through this helper also checks
            // their page size.
            EXPECT_EQ(sent[index].parameter("limit"), "500");
            // The marks show a parameter that was not sent: a list of folder 88 without "have"
            // gives {"88", "-"}, while an empty "have" gives {"88", ""}.
            out.emplace_back(sent[index].parameter("folder_id").value_or("?"),
                             sent[index].parameter("have").value_or("-"));
        }
        return out;
    }

    // Takes the service's id, such as "41", and joins it with the account to form the store's id.
    std::shared_ptr<Item> item(std::string_view extId) const {
        return Store::realm()->object<Item>(Item::identifier(kAccount, extId));
    }
    // Finds the stream row that stands for a tag, by the tag's title and not by its folder id.
    std::shared_ptr<Stream> tagRow(std::string_view title) const {
        return Store::realm()->object<Stream>(Streamable::identifier(kAccount, "Tag", title));
    }

    // Members are destroyed from the bottom up, so the connector goes before the server and the
    // store it works with.
    tarvel::test::TempStore store;
    InstapaperServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<ReportingInstapaper> connector;
};

} // namespace tarvel::services::instapaper::test
