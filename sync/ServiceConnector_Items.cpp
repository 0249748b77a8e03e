// The connector's article steps: storing fetched articles, the local removals, the tag and saved-search lists.
#include <algorithm>
#include <unordered_set>

#include "platform/dispatch/MainQueue.h"
#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Items.h"
#include "store/SavedSearch.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/StoreSubscription.h"
#include "sync/SyncEnvironment.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;

// The stored items of these service ids, each once, newest first; equal dates keep the order given.
std::vector<std::shared_ptr<Item>> storedItems(const std::vector<std::string>& extIds, const User& user,
                                               Database& database) {
    std::vector<std::shared_ptr<Item>> items;
    std::unordered_set<std::string> seen;
    for (const auto& id : ServiceConnector::itemIds(extIds, user)) {
        if (!seen.insert(id).second)
            continue;
        if (auto item = database.object<Item>(id))
            items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->publishedDate() > b->publishedDate(); });
    return items;
}

// Sets the object's list to the items and the row's counts from it; false when the account, row or object is
// missing.
template <typename T>
bool setListItems(const std::string& userId, std::string_view extId, const std::vector<std::string>& itemIds,
                  Database& database, std::shared_ptr<User>& user) {
    user = database.object<User>(userId);
    if (!user)
        return false;
    auto stream = database.object<Stream>(Streamable::identifier(userId, T::schema().name(), extId));
    auto object = stream ? std::dynamic_pointer_cast<T>(stream->representedObject()) : nullptr;
    if (!object)
        return false;
    auto list = object->descending();
    list.removeAll();
    for (const auto& item : storedItems(itemIds, *user, database))
        list.append(item);
    stream->setUnreadCount(static_cast<std::int64_t>(list.filter(Field(Item::Properties::unread) == 1).count()));
    stream->setStarredCount(static_cast<std::int64_t>(list.filter(Field(Item::Properties::starred) == 1).count()));
    return true;
}

} // namespace

std::shared_ptr<Item> ServiceConnector::storeItem(ServiceConnectorItem& record, std::int64_t unread,
                                                  std::int64_t starred, const std::shared_ptr<User>& user,
                                                  Database& database, const StoreItemCompletion& completion) {
    return upsertItem(record, unread, starred, user, database, completion);
}

std::shared_ptr<Item> ServiceConnector::upsertItem(ServiceConnectorItem& record, std::int64_t unread,
                                                   std::int64_t starred, const std::shared_ptr<User>& user,
                                                   Database& database, const StoreItemCompletion& completion) {
    auto row = feedRow(user, record.feedExtId(), database);
    if (!row)
        return nullptr;
    auto account = database.object<User>(m_userid);
    if (!account)
        return nullptr;
    if (row->isNew) {
        // A feed an article names before the account lists it: a hidden subscription, stored with its feed so that
        // the next article of the feed finds it even when this one is dropped.
        row->stream->setListed(false);
        if (!database.add(row->feed) || !database.add(row->stream))
            return nullptr;
    }
    auto item = Item::object(account, row->feed, record.itemExtId(), true, database);
    if (!item)
        return nullptr;

    if (item->isManaged()) {
        item->setUnread(unread, std::nullopt, false);
        item->setStarred(starred, false, platform::secondsSince1970());
        if (completion)
            completion(false, *item);
        return item;
    }

    item->setTitle(record.html_title ? record.html_title->text() : record.titleText().value_or(""));
    if (!record.html_content)
        return nullptr;
    const auto& text = record.html_content->text();
    item->setHtmlContent(record.html_content->html());
    item->setContent(text);
    item->setSummary(itemSummary(text, row->feed->url()));
    if (auto author = record.authorHTML())
        item->setAuthor(HTMLContent::create(*author)->text());
    else
        item->setAuthor(record.authorText().value_or(""));
    item->setLink(record.link());
    item->setThumbnail(record.thumbnail());
    item->setUnread(unread, record.published(), false);
    item->setStarred(starred, false, platform::secondsSince1970());
    if (completion)
        completion(true, *item);
    // The insertion stores the article; ascending is the same list read backwards. In a batch the list places its
    // new articles together, one search each, when it is next read.
    auto list = Items::shared(database)->descending();
    if (database.defersListInserts())
        list.insertOrdered(item, Item::Properties::publishedDate);
    else
        Item::insertSorted(item, list);
    return item;
}

void ServiceConnector::deleteItem(Item& item, Database& database) {
    auto feed = item.feed();
    auto row = feed ? database.object<Stream>(feed->id()) : nullptr;
    if (auto account = database.object<User>(m_userid)) {
        recordItemDeleted(item, database);
        // From the writer: the run posts its start to main.
        userConnector(*account)->syncer()->start(false);
    }
    auto stored = database.object<Item>(item.id());
    for (const auto& tag : item.tags().objects())
        tag->remove(stored, true);
    item.markDeleted();
    if (row) {
        auto object = row->representedObject();
        if (!object || object->sortedItems().isEmpty())
            row->setListed(false);
    }
}

void ServiceConnector::removeFeedItems(User& user, Feed& feed, Stream& stream, Database& database) {
    auto object = stream.representedObject();
    if (object) {
        auto doomed = object->sortedItems().filter(Field(Item::Properties::starred) != 1);
        if (keepsTaggedItems())
            doomed = doomed.filter(Field(Item::Properties::tags).count() == 0);
        doomed.setValue(Item::Properties::deleted, true);
        object->sortedItems().filter(Field(Item::Properties::unread) == 1).setValue(Item::Properties::unread, 0);
    }
    if (auto represented = std::dynamic_pointer_cast<Feed>(object)) {
        for (const auto& folder : represented->folders().objects()) {
            auto feeds = folder->feeds();
            if (auto index = feeds.indexOf(feed))
                feeds.remove(*index);
            if (feeds.isEmpty()) {
                if (auto folderRow = database.object<Stream>(folder->id()))
                    folderRow->setListed(false);
            }
        }
    }
    // The row is still listed here, so the recount gives it its final counts too.
    auto connector = userConnector(user);
    connector->updateUnreadCounts(database);
    connector->updateStarredCounts(database);
    stream.setListed(false);
    platform::MainQueue::async([] {
        auto environment = SyncEnvironment::current();
        if (!environment.isPurgeScheduled())
            environment.purgeDeleted();
    });
}

void ServiceConnector::updateTagItems(std::string tagId, std::vector<std::string> itemIds) {
    if (m_syncer->isStopped())
        return;
    // The calling thread's own connection on purpose: only it can tell whether this call sits inside a write.
    auto database = Store::realm();
    if (database->isInWriteTransaction()) {
        applyTagItems(tagId, itemIds, *database);
        return;
    }
    Store::IO::writer()->perform(
        true, [weak = weak_from_this(), tagId = std::move(tagId), itemIds = std::move(itemIds)](Database& writing) {
            if (auto self = weak.lock())
                self->applyTagItems(tagId, itemIds, writing);
        });
}

void ServiceConnector::applyTagItems(const std::string& tagId, const std::vector<std::string>& itemIds,
                                     Database& database) {
    if (m_syncer->isStopped())
        return;
    std::shared_ptr<User> user;
    if (!setListItems<Tag>(m_userid, tagId, itemIds, database, user))
        syncDidFinish(false, std::nullopt);
}

void ServiceConnector::updateSavedSearchItems(std::string_view searchId, const std::vector<std::string>& itemIds,
                                              Database& database, const SavedSearchCompletion& completion) {
    if (m_syncer->isStopped())
        return;
    std::shared_ptr<User> user;
    if (!setListItems<SavedSearch>(m_userid, searchId, itemIds, database, user)) {
        syncDidFinish(false, std::nullopt);
        return;
    }
    if (completion)
        completion(database, *user);
}

} // namespace tarvel
