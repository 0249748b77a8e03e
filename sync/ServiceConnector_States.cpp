// The merge of the server's unread and starred id lists into the stored items, and the batched fetch of the ids the
// store does not hold.
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Item_CountBatch.h"
#include "store/Item_State.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/ServiceError.h"
#include "sync/SyncEnvironment.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;
using platform::MainQueue;
using IdSet = std::unordered_set<std::string>;

struct Snapshot {
    IdSet existing;
    IdSet unread;  // stored 1
    IdSet starred; // stored 1
};

struct Marks {
    IdSet markUnread, markRead, markStarred, markUnstarred;
    IdSet unreadToFetch, starredToFetch;
};

IdSet minus(const IdSet& from, const IdSet& taken) {
    IdSet result;
    for (const auto& id : from) {
        if (!taken.contains(id))
            result.insert(id);
    }
    return result;
}

IdSet intersection(const IdSet& a, const IdSet& b) {
    IdSet result;
    for (const auto& id : a.size() <= b.size() ? a : b) {
        if ((a.size() <= b.size() ? b : a).contains(id))
            result.insert(id);
    }
    return result;
}

Marks differences(const Snapshot& stored, const IdSet& remoteUnread, const IdSet& remoteStarred) {
    Marks marks;
    auto newUnread = minus(remoteUnread, stored.unread);
    marks.markUnread = intersection(stored.existing, newUnread);
    marks.markRead = minus(stored.unread, remoteUnread);
    auto newStarred = minus(remoteStarred, stored.starred);
    marks.markStarred = intersection(stored.existing, newStarred);
    marks.markUnstarred = minus(stored.starred, remoteStarred);
    marks.unreadToFetch = minus(newUnread, stored.existing);
    marks.starredToFetch = minus(newStarred, stored.existing);
    return marks;
}

// Each pass looks the item up again, since other writes may have run since the snapshot.
template <typename Body> void eachItem(const IdSet& ids, User& user, Database& database, Body body) {
    const auto userId = user.id();
    for (const auto& extId : ids) {
        auto item = database.object<Item>(Item::identifier(userId, extId));
        if (!item || item->deleted())
            continue;
        if (!item->user())
            item->setUser(database.object<User>(user.id()));
        body(*item);
    }
}

void applyMarks(const Marks& marks, User& user, bool alternate, Database& database) {
    eachItem(marks.markUnread, user, database, [&](Item& item) {
        if (alternate) {
            auto feed = item.feed();
            auto row = feed ? database.object<Stream>(feed->id()) : nullptr;
            if (!row || !row->listed())
                return;
        }
        if (Item::State::pendingUnread(item.id()) || item.unread() == 1)
            return;
        Item::adjustUnreadCounts(item, 1);
        user.setUnreadCount(user.unreadCount() + 1);
        Item::State::setUnread(item.id(), 1);
        item.setUnreadColumn(1);
    });
    const auto openItem = SyncEnvironment::current().currentItemId();
    eachItem(marks.markRead, user, database, [&](Item& item) {
        const auto id = item.id();
        if (openItem && *openItem == id) {
            // The article on screen stays in its list: it gets the marker, stored by a write of its own.
            const auto marker = Item::tempGeneration();
            Item::State::setUnread(id, marker);
            Item::State::postDidChange({id});
            Store::IO::writer()->perform(true, [id, marker](Database& later) {
                if (auto stored = later.object<Item>(id))
                    stored->setUnread(marker, std::nullopt, true);
            });
            return;
        }
        if (Item::State::pendingUnread(id) || item.unread() != 1)
            return;
        Item::adjustUnreadCounts(item, -1);
        user.setUnreadCount(user.unreadCount() - 1);
        Item::State::setUnread(id, 0);
        item.setUnreadColumn(0);
    });
    eachItem(marks.markStarred, user, database, [&](Item& item) {
        const double time = platform::secondsSince1970();
        if (Item::State::pendingStarred(item.id()))
            return;
        if (item.starred() != 1) {
            Item::adjustStarredCounts(item, 1);
            user.setStarredCount(user.starredCount() + 1);
            Item::State::setStarred(item.id(), 1);
            item.setStarredColumn(1);
        }
        item.setStarredDate(time);
    });
    eachItem(marks.markUnstarred, user, database, [&](Item& item) {
        if (Item::State::pendingStarred(item.id()))
            return;
        if (item.starred() == 1) {
            Item::adjustStarredCounts(item, -1);
            user.setStarredCount(user.starredCount() - 1);
            Item::State::setStarred(item.id(), 0);
            item.setStarredColumn(0);
        }
        item.setStarredDate(0);
    });
}

// The ids of `wanted` in the order the server listed them, each once and none of `taken`, which gains them. Stored in
// that order, a first sync inserts each article next to the one before it in the sorted list.
std::vector<std::string> inListedOrder(const std::vector<std::string>& listed, const IdSet& wanted, IdSet& taken) {
    std::vector<std::string> ids;
    ids.reserve(wanted.size());
    for (const auto& id : listed) {
        if (wanted.contains(id) && taken.insert(id).second)
            ids.push_back(id);
    }
    return ids;
}

} // namespace

void ServiceConnector::updateItemStates(bool fetchSeparately, std::function<void()> completion) {
    if (m_syncer->isStopped())
        return;
    platform::WorkQueue::background().add([weak = weak_from_this(), run = m_syncer->generation(), fetchSeparately,
                                           completion = std::move(completion)]() mutable {
        if (auto self = weak.lock(); self && self->m_syncer->isRunning(run))
            self->applyItemStates(fetchSeparately, std::move(completion));
    });
}

void ServiceConnector::applyItemStates(bool fetchSeparately, std::function<void()> completion) {
    const bool alternate = usesAlternateStateMerge();
    const auto syncer = m_syncer;
    // The merge and the fetch after it belong to this run: a later run has sets of its own.
    const auto run = syncer->generation();
    const IdSet remoteUnread(syncer->unreadItemIds().begin(), syncer->unreadItemIds().end());
    const IdSet remoteStarred(syncer->starredItemIds().begin(), syncer->starredItemIds().end());
    const auto weak = weak_from_this();
    const auto userId = m_userid;

    // The account for a writer block of this step, or none when the connector, the run or the account is gone (the
    // last ends the run as cancelled).
    const auto account = [&](Database& database) -> std::shared_ptr<User> {
        auto self = weak.lock();
        if (!self || !syncer->isRunning(run))
            return nullptr;
        auto user = database.object<User>(userId);
        if (!user)
            self->syncDidFinish(false, userCancelledError());
        return user;
    };

    Snapshot snapshot;
    Store::IO::writer()->performAndWait(false, [&](Database& database) {
        auto user = account(database);
        if (!user)
            return;
        // Unsorted, and each set from its own filter: the snapshot is sets, and ordering every article for each
        // column cost most of an unchanged merge.
        auto items = database.query<Item>().filter(Field(Item::Properties::user) == user &&
                                                   Field(Item::Properties::deleted) == false &&
                                                   Field(Item::Properties::feed) != nullptr);
        const auto collect = [](const platform::Results<Item>& results, IdSet& into) {
            auto values = results.values(Item::Properties::extId);
            into.reserve(values.size());
            for (auto& value : values)
                if (auto* extId = std::get_if<std::string>(&value))
                    into.insert(std::move(*extId));
        };
        collect(items, snapshot.existing);
        collect(items.filter(Field(Item::Properties::unread) == 1), snapshot.unread);
        collect(items.filter(Field(Item::Properties::starred) == 1), snapshot.starred);
    });
    if (!syncer->isRunning(run))
        return;

    const auto marks = differences(snapshot, remoteUnread, remoteStarred);
    syncer->mergedItemIds = std::move(snapshot.existing);
    bool written = false;
    Store::IO::writer()->performAndWait(true, [&](Database& database) {
        auto user = account(database);
        if (!user)
            return;
        applyMarks(marks, *user, alternate, database);
        written = true;
    });
    if (!written)
        return;

    IdSet taken;
    auto unreadToFetch = inListedOrder(syncer->unreadItemIds(), marks.unreadToFetch, taken);
    if (fetchSeparately)
        taken.clear();
    // Without separate fetches, an id both unread and starred is fetched once: it is stored with both flags from the
    // run's sets.
    auto starredToFetch = inListedOrder(syncer->starredItemIds(), marks.starredToFetch, taken);
    MainQueue::async([weak, run, fetchSeparately, unreadToFetch = std::move(unreadToFetch),
                      starredToFetch = std::move(starredToFetch), completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        if (!self || !self->m_syncer->isRunning(run))
            return;
        if (!fetchSeparately) {
            unreadToFetch.insert(unreadToFetch.end(), std::make_move_iterator(starredToFetch.begin()),
                                 std::make_move_iterator(starredToFetch.end()));
            self->fetchItems(ItemFetchKind::all, std::move(unreadToFetch), 0, completion);
            return;
        }
        self->fetchItems(ItemFetchKind::unread, std::move(unreadToFetch), 0,
                         [weak, starredToFetch = std::move(starredToFetch), completion]() mutable {
                             if (auto again = weak.lock())
                                 again->fetchItems(ItemFetchKind::starred, std::move(starredToFetch), 0, completion);
                         });
    });
}

// The batches of one fetchItems run. Answers may come back in any order (on the service's callback thread); each
// waits in `ready` until the batches before it have been handed to the writer, so stores keep the id order and the
// completion follows the last batch. It belongs to the sync run it began in: an answer that comes once another run
// is going would be stored with that run's sets, and its completion taken for that run's own.
struct ServiceConnector::ItemFetch {
    ItemFetch(std::uint64_t syncRun, ItemFetchKind fetchKind, std::vector<std::string> fetchIds, std::size_t from,
              std::function<void()> whenDone)
        : run(syncRun), kind(fetchKind), ids(std::move(fetchIds)), completion(std::move(whenDone)), next(from),
          toStore(from) {}

    const std::uint64_t run; // the generation of the sync run
    const ItemFetchKind kind;
    const std::vector<std::string> ids;
    const std::function<void()> completion;
    std::mutex lock;
    std::size_t next;    // lock: first id of the next batch to request
    std::size_t toStore; // lock: first id of the next batch to store
    std::map<std::size_t, std::pair<std::size_t, ServiceConnectorItems>> ready; // lock: by first id: end, records
    // lock: first id of the earliest failed batch; the batches before it are still stored, none after it
    std::size_t failedAt = std::string::npos;
};

void ServiceConnector::fetchItems(ItemFetchKind kind, std::vector<std::string> ids, std::size_t from,
                                  std::function<void()> completion) {
    if (m_syncer->isStopped())
        return;
    if (ids.empty()) {
        MainQueue::async([completion = std::move(completion)] {
            if (completion)
                completion();
        });
        return;
    }
    if (from >= ids.size())
        return;
    auto fetch = std::make_shared<ItemFetch>(m_syncer->generation(), kind, std::move(ids), from, std::move(completion));
    for (std::size_t started = 0; started < std::max<std::size_t>(itemFetchWidth(), 1); ++started)
        requestBatch(fetch);
}

void ServiceConnector::requestBatch(const std::shared_ptr<ItemFetch>& fetch) {
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(itemBatchSize(), 1));
    std::size_t from = 0, end = 0;
    {
        const std::lock_guard<std::mutex> guard(fetch->lock);
        if (fetch->failedAt != std::string::npos || fetch->next >= fetch->ids.size())
            return;
        from = fetch->next;
        end = std::min(from + size, fetch->ids.size());
        fetch->next = end;
    }
    std::vector<std::string> batch(fetch->ids.begin() + static_cast<std::ptrdiff_t>(from),
                                   fetch->ids.begin() + static_cast<std::ptrdiff_t>(end));
    auto done = [weak = weak_from_this(), syncer = m_syncer, fetch, from, end](Result<ServiceConnectorItems> records) {
        auto self = weak.lock();
        if (!self || !syncer->isRunning(fetch->run))
            return;
        self->batchDidArrive(fetch, from, end, std::move(records));
    };
    switch (fetch->kind) {
    case ItemFetchKind::all:
        fetchItems(std::move(batch), std::move(done));
        break;
    case ItemFetchKind::unread:
        fetchUnreadItems(std::move(batch), std::move(done));
        break;
    case ItemFetchKind::starred:
        fetchStarredItems(std::move(batch), std::move(done));
        break;
    }
}

void ServiceConnector::batchDidArrive(const std::shared_ptr<ItemFetch>& fetch, std::size_t from, std::size_t end,
                                      Result<ServiceConnectorItems> records) {
    if (!records) {
        const bool first = [&] {
            const std::lock_guard<std::mutex> guard(fetch->lock);
            const bool none = fetch->failedAt == std::string::npos;
            fetch->failedAt = std::min(fetch->failedAt, from);
            return none;
        }();
        if (first)
            syncDidFinish(false, std::move(records.error()));
        return;
    }
    requestBatch(fetch); // the next request goes out while this batch is prepared and stored
    ServiceConnectorItems prepared;
    prepareItemsHTML(*records, prepared);
    const std::lock_guard<std::mutex> guard(fetch->lock);
    fetch->ready.emplace(from, std::make_pair(end, std::move(prepared)));
    // Posted under the lock, so that the writer receives the batches in id order.
    for (auto found = fetch->ready.find(fetch->toStore); found != fetch->ready.end() && found->first < fetch->failedAt;
         found = fetch->ready.find(fetch->toStore)) {
        const auto batchEnd = found->second.first;
        auto batch = std::move(found->second.second);
        fetch->ready.erase(found);
        fetch->toStore = batchEnd;
        Store::IO::writer()->perform(
            true, [weak = weak_from_this(), fetch, batchEnd, batch = std::move(batch)](Database& database) {
                // Stored even when the run stopped since the records arrived: what was fetched stays fetched.
                if (auto again = weak.lock())
                    again->storeBatch(fetch->run, fetch->ids, batchEnd, batch, fetch->completion, database);
            });
    }
}

void ServiceConnector::storeBatch(std::uint64_t run, const std::vector<std::string>& ids, std::size_t end,
                                  const ServiceConnectorItems& records, const std::function<void()>& completion,
                                  Database& database) {
    auto user = database.object<User>(m_userid);
    if (!user) {
        syncDidFinish(false, std::nullopt);
        return;
    }
    const auto& unread = m_syncer->unreadItemIdsSet();
    const auto& starred = m_syncer->starredItemIdsSet();
    database.deferListInserts();      // the batch's list entries, ranked and written together
    std::vector<std::string> itemIds; // asked for together, so that each article's lookup costs no statement
    itemIds.reserve(records.size());
    for (const auto& record : records)
        itemIds.push_back(Item::identifier(m_userid, record->itemExtId()));
    database.prefetch<Item>(itemIds);
    {
        const Item::CountBatch counts(database); // one count write per row for the whole batch
        for (const auto& record : records) {
            const auto extId = record->itemExtId();
            storeItem(*record, unread.contains(extId) ? 1 : 0, starred.contains(extId) ? 1 : 0, user, database);
        }
    }
    if (end >= ids.size() && m_syncer->isRunning(run)) {
        // The caller reads what was stored.
        Store::IO::writer()->performOnMainAfterCommit([completion] {
            if (completion)
                completion();
        });
    }
}

void ServiceConnector::fetchItems(std::vector<std::string>, ItemsCompletion completion) {
    MainQueue::async([completion = std::move(completion)] {
        if (completion)
            completion(ServiceConnectorItems{});
    });
}

void ServiceConnector::fetchItemsInHalves(const std::vector<std::string>& ids, std::string_view what,
                                          ItemsCompletion completion) {
    const auto middle = ids.begin() + static_cast<std::ptrdiff_t>(ids.size() / 2);
    std::vector<std::string> second(middle, ids.end());
    logLine(std::string(what) + ": " + std::to_string(ids.size()) + " too large in one answer; asking for half");
    fetchItems(std::vector<std::string>(ids.begin(), middle),
               [weak = weak_from_this(), second = std::move(second),
                completion = std::move(completion)](Result<ServiceConnectorItems> first) mutable {
                   auto self = weak.lock();
                   if (!first || !self) {
                       completion(std::move(first));
                       return;
                   }
                   self->fetchItems(std::move(second), [first = std::move(*first), completion = std::move(completion)](
                                                           Result<ServiceConnectorItems> rest) mutable {
                       if (!rest) {
                           completion(std::move(rest));
                           return;
                       }
                       first.insert(first.end(), rest->begin(), rest->end());
                       completion(std::move(first));
                   });
               });
}

void ServiceConnector::fetchUnreadItems(std::vector<std::string> ids, ItemsCompletion completion) {
    fetchItems(std::move(ids), std::move(completion));
}

void ServiceConnector::fetchStarredItems(std::vector<std::string> ids, ItemsCompletion completion) {
    ServiceConnector::fetchUnreadItems(std::move(ids), std::move(completion));
}

} // namespace tarvel
