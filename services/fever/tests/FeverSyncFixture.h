/*
 * Keeps a Fever server's state in memory, answers a sync's requests from it over the loopback
 * server, and gives tests a signed-in connector to run against it. SetUp stores the service and
 * the account, saves the password, creates the connector and then connects the model to the
 * server. The answers are built from the model at each request, so what a test adds before a run
 * is what that run receives. Afterwards the helpers look up the stored feeds, folders and items,
 * and list the queries that were sent.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/keychain/MemoryKeychain.h"
#include "platform/support/SecondsSince1970.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_Entry.h"
#include "services/fever/tests/FeverServer.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::test {

// A Fever account's server state: feeds, groups with their feeds, and items in id order, answered in pages of
// `pageSize` after "since_id" as FreshRSS does.
struct FeverModel {
    using json = nlohmann::json;
    using Request = FeverServer::Request;
    using Response = FeverServer::Response;

    json feeds = json::array();
    json groups = json::array();
    json feedsGroups = json::array();
    std::vector<json> items; // ascending ids
    std::size_t pageSize = 50;
    // False leaves the "feeds" member out of the feeds answer, which is different from sending an
    // empty list: storeSubscriptions then deletes nothing.
    bool feedsList = true;
    // Items are dated from now, as a live server's newest articles are: dates of long ago meet the archive purge.
    std::int64_t now = static_cast<std::int64_t>(platform::secondsSince1970());

    // Empty text counts as 0; text that does not start with a number makes std::stoll throw.
    static std::int64_t number(const std::string& text) { return text.empty() ? 0 : std::stoll(text); }
    // The leading "&" makes the key match as a whole name. In "api&items&since_id=5" the match is
    // at 9, so the value starts at 9 + 8 + 2 = 19. Without a further "&" the length becomes huge
    // and substr stops at the end of the query.
    static std::optional<std::string> queryValue(const Request& request, std::string_view key) {
        const auto query = FeverServer::queryOf(request);
        const auto at = query.find("&" + std::string(key) + "=");
        if (at == std::string::npos)
            return std::nullopt;
        const auto from = at + key.size() + 2;
        return query.substr(from, query.find('&', from) - from);
    }
    // A with_ids query takes precedence and is answered in the order asked, without the page
    // limit; unknown ids are left out.
    Response page(const Request& request) const {
        json out = json::array();
        if (auto with = queryValue(request, "with_ids")) {
            for (const auto& id : services::fever::ServiceFever::splitIds(*with))
                for (const auto& item : items)
                    if (item["id"] == id)
                        out.push_back(item);
        } else {
            // No since_id counts as 0 and gives the first page. The comparison is strict:
            // since_id=1049 with a page size of 50 gives 1050 to 1099.
            const auto since = number(queryValue(request, "since_id").value_or("0"));
            for (const auto& item : items)
                if (number(item["id"].get<std::string>()) > since && out.size() < pageSize)
                    out.push_back(item);
        }
        return FeverServer::json(json{{"api_version", 3}, {"auth", 1}, {"items", out}}.dump());
    }
    // Joins the ids of the items whose flag matches `wanted` with commas, as in "1000,1002"; no
    // match gives an empty text.
    Response idList(const char* key, const char* flag, bool wanted) const {
        std::string ids;
        for (const auto& item : items)
            if ((item[flag].get<int>() != 0) == wanted)
                ids += (ids.empty() ? "" : ",") + item["id"].get<std::string>();
        return FeverServer::json(json{{"auth", 1}, {key, ids}}.dump());
    }
    // The handlers keep a pointer to this model, so it must stay in place for as long as the
    // server may be asked.
    void serve(FeverServer& server) {
        server.handle("feeds", [this](const Request&) {
            json answer = {{"api_version", 3}, {"auth", 1}, {"feeds_groups", feedsGroups}};
            if (feedsList)
                answer["feeds"] = feeds;
            return FeverServer::json(answer.dump());
        });
        server.handle("groups", [this](const Request&) {
            return FeverServer::json(json{{"auth", 1}, {"groups", groups}, {"feeds_groups", feedsGroups}}.dump());
        });
        server.handle("items", [this](const Request& request) { return page(request); });
        // Unread ids are those not read; saved ids those saved.
        server.handle("unread_item_ids",
                      [this](const Request&) { return idList("unread_item_ids", "is_read", false); });
        server.handle("saved_item_ids", [this](const Request&) { return idList("saved_item_ids", "is_saved", true); });
    }
    void addFeed(int id, std::string title, bool spark = false) {
        // Feed ids are sent as numbers while item ids are sent as strings, so tests meet both
        // forms that IntOrString reads.
        feeds.push_back({{"id", id},
                         {"title", std::move(title)},
                         {"url", "https://f" + std::to_string(id) + ".example/feed"},
                         {"site_url", ""},
                         {"is_spark", spark ? 1 : 0}});
    }
    void addItems(int feed, int count, bool read = false, bool saved = false) {
        for (int index = 0; index < count; ++index) {
            // Numbered across all feeds, which keeps ids unique and ascending: after three items,
            // 1000 to 1002, the next call starts at 1003, whichever feed it is for.
            const auto id = std::to_string(1000 + items.size());
            // Dates start an hour before `now` and rise by one second per item, so item 1003 is
            // dated now - 3597 and date order follows id order.
            items.push_back({{"id", id},
                             {"feed_id", feed},
                             {"title", "Item " + id},
                             {"html", "<p>" + id + "</p>"},
                             {"url", "https://f.example/" + id},
                             {"is_read", read ? 1 : 0},
                             {"is_saved", saved ? 1 : 0},
                             {"created_on_time", now - 3600 + static_cast<std::int64_t>(items.size())}});
        }
    }
};

// A Fever account on the loopback server, answering from `model`; the server is not asked to refresh unless a test
// says so.
class FeverSync : public ::testing::Test {
protected:
    // The order matters: the memory keychain is set before the password is saved, and the account
    // and password exist before the connector is created from them.
    void SetUp() override {
        CoreKeychain::setBackend(keychain);
        writeAndWait([&](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Fever");
            (void)database.add(service);
            auto user = std::make_shared<User>(service, address);
            user->setUsername("e");
            (void)database.add(user);
        });
        ASSERT_TRUE(services::fever::ServiceFever::keychainItem(address, "e").savePassword("p", true));
        // The lookup is dereferenced unchecked, so `userId` must equal the id that the stored user
        // got from its service and address.
        connector = ServiceConnector::create<services::fever::ServiceFever>(*Store::realm()->object<User>(userId));
        ASSERT_TRUE(connector->isAuthenticated());
        skipRefresh(true);
        model.serve(server);
    }
    // Runs are settled first, so that none is still at work when the keychain backend is taken
    // away.
    void TearDown() override {
        settleRuns();
        CoreKeychain::setBackend(nullptr);
    }

    Result<> runSync() { return syncToEnd(*connector); }
    void skipRefresh(bool skip) {
        writeAndWait([&](platform::Database& database) {
            User::Defaults::forUser(*database.object<User>(userId))
                ->set(platform::PropertyValue(skip), User::Defaults::Key::syncingSkipServerRefresh);
        });
    }
    // Gives whole queries, not just verbs: "items" yields "api&items" as well as
    // "api&items&since_id=1049", and with_ids requests too.
    std::vector<std::string> queries(std::string_view verb) const {
        std::vector<std::string> out;
        for (const auto& request : server.server.requests())
            if (FeverServer::verbOf(request) == verb)
                out.push_back(FeverServer::queryOf(request));
        return out;
    }
    std::string feedId(std::string_view extId) const { return Streamable::identifier(userId, "Feed", extId); }
    std::string folderId(std::string_view extId) const { return Streamable::identifier(userId, "Folder", extId); }
    std::shared_ptr<Item> item(const std::string& extId) { return Store::realm()->object<Item>(userId + "/" + extId); }
    std::optional<std::string> sinceId() { return Store::realm()->object<User>(userId)->dataValue("since_id"); }
    // A folder that does not exist gives an empty list, just as one without feeds does.
    std::vector<std::string> members(std::string_view group) {
        std::vector<std::string> out;
        if (auto folder = Store::realm()->object<Folder>(folderId(group)))
            for (const auto& feed : folder->feeds())
                out.push_back(feed->extId());
        return out;
    }
    std::size_t storedItems() { return Store::realm()->query<Item>().objects().size(); }

    TempStore store;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    FeverServer server;
    // Declared after the server and before `userId` because members are initialized in declaration
    // order and each of these needs the one before.
    const std::string address = server.address();
    const std::string userId = "Fever/" + address;
    FeverModel model;
    std::shared_ptr<services::fever::ServiceFever> connector;
};

} // namespace tarvel::test
