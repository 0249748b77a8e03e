#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::test {

// A fetched article as a service hands it over; empty fields stay absent.
struct ItemRecord final : ServiceConnectorItem {
    std::string id;
    std::string feed = "f";
    double time = 1000;
    std::optional<std::string> url, title, author, authorMarkup, html, text, image;

    ItemRecord(std::string itemId, std::string feedId = "f") : id(std::move(itemId)), feed(std::move(feedId)) {}
    std::string itemExtId() const override { return id; }
    std::string feedExtId() const override { return feed; }
    double published() const override { return time; }
    std::optional<std::string> link() const override { return url; }
    std::optional<std::string> titleText() const override { return title; }
    std::optional<std::string> authorHTML() const override { return authorMarkup; }
    std::optional<std::string> authorText() const override { return author; }
    std::optional<std::string> contentHTML() const override { return html; }
    std::optional<std::string> contentText() const override { return text; }
    std::optional<std::string> thumbnail() const override { return image; }
};

// A listed feed with its row, holding no counts.
inline std::shared_ptr<Feed> addFeedRow(platform::Database& database, const std::shared_ptr<User>& user,
                                        const std::string& extId, std::optional<std::string> url = std::nullopt) {
    auto feed = std::make_shared<Feed>();
    feed->setId(Streamable::identifier(user->id(), "Feed", extId));
    feed->setExtId(extId);
    feed->setUser(user);
    feed->setUrl(url);
    EXPECT_TRUE(database.add(feed).has_value());
    auto row = Stream::make(user, feed);
    row->setListed(true);
    EXPECT_TRUE(database.add(row).has_value());
    return feed;
}

// A stored article placed in the global lists, as the program stores them.
inline std::shared_ptr<Item> addStoredItem(platform::Database& database, const std::shared_ptr<User>& user,
                                           const std::shared_ptr<Feed>& feed, const std::string& extId,
                                           std::int64_t unread = 0, std::int64_t starred = 0, double published = 1000) {
    auto item = std::make_shared<Item>();
    item->setId(user->id() + "/" + extId);
    item->setExtId(extId);
    item->setUser(user);
    item->setFeed(feed);
    item->setUnreadColumn(unread);
    item->setStarredColumn(starred);
    item->setPublishedDate(published);
    Item::insertSorted(item, Items::shared(database)->descending());
    return database.object<Item>(item->id());
}

// A fresh store with an account of connector type T (a TestConnector) made through the registry; a new account id
// per instance, since connectors live for the program.
template <typename T = TestConnector> struct ItemsAccount {
    TempStore store;
    std::string userId;
    std::shared_ptr<T> connector;

    explicit ItemsAccount(const std::string& serviceId) {
        static int s_accounts = 0;
        const auto extId = std::to_string(++s_accounts);
        userId = serviceId + "/" + extId;
        ServiceConnector::registerClass(std::string(ServiceConnector::kClassPrefix) + serviceId,
                                        [](const User& user) { return ServiceConnector::create<T>(user); });
        addAccount(serviceId, extId);
        connector = std::dynamic_pointer_cast<T>(userConnector(*Store::realm()->object<User>(userId)));
    }
    ~ItemsAccount() { settleRuns(); }
    std::shared_ptr<User> user(platform::Database& database) const { return database.object<User>(userId); }

    // A full run waiting in its fetch step, so that the steps under test see a run that is going; its outcome is
    // kept when it ends.
    std::shared_ptr<std::optional<bool>> outcome = std::make_shared<std::optional<bool>>();
    void holdInSync() {
        connector->onSyncContent = [](TestConnector&) {};
        onMain([&] { connector->sync([kept = outcome](Result<> synced) { *kept = synced.has_value(); }); });
        ASSERT_TRUE(runMainUntil([&] { return connector->syncer()->phase() == ServiceConnectorSyncPhase::sync; }));
    }
};

} // namespace tarvel::test
