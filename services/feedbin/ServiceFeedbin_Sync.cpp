/*
 * Runs an account's sync as one chain of reads: the subscription, tagging and saved search lists,
 * the unread and starred ids, the entry pages, then the items of the saved searches. Answers go to
 * blocks on the Store::IO writer, whose queue order keeps the lists ahead of the entries and the
 * pages in sequence. The syncer holds what the steps share: the id sets, the newest entry date,
 * the caching headers and the keys to delete. Callbacks check the run's generation against it and
 * return when that run has ended, so a late answer does not disturb a newer run.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "services/common/AccountKeys.h"
#include "services/common/JSONDecoding.h"
#include "services/common/WriterAccount.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "services/feedbin/ServiceFeedbin_Entry.h"
#include "services/feedbin/ServiceFeedbin_Subscription.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Item_CountBatch.h"
#include "store/ObjectDataViews.h"
#include "store/SavedSearch.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel {

namespace {

using platform::Database;
using platform::Field;
using platform::MainQueue;
using services::primaryKeys;
using services::removeFirst;

constexpr std::string_view kSubscriptionsKey = "h-subscriptions";
constexpr std::string_view kSyncTaggingsKey = "h-taggings";
constexpr std::string_view kSavedSearchesKey = "h-saved_searches";
// The search's id is appended, so search 7 keeps its validators under "h-saved_search_7", apart
// from those of other searches.
constexpr std::string_view kSavedSearchKeyPrefix = "h-saved_search_";
constexpr std::string_view kSinceKey = "since";
// This and the next key must match the strings used where subscriptions are changed: the ids
// stored here in a sync are read there to build the unsubscribe, rename and tagging paths.
constexpr std::string_view kSyncSubscriptionIdKey = "id";
constexpr std::string_view kFolderTaggingsKey = "taggings";
constexpr std::string_view kQueryKey = "query";
constexpr std::int64_t kAlwaysArchiveDays = 30; // "syncing.max-archive" below 0 keeps everything

int syncStatusOf(const Read::Outcome& outcome) {
    return outcome.response ? outcome.response->statusCode : 0;
}

// The conditional headers the last good sync kept under the key; none without the account or the key.
std::optional<platform::HeaderFields> storedHeaders(const std::string& userId, std::string_view key) {
    auto user = Store::realm()->object<User>(userId);
    auto stored = user ? user->stringDictionary(key) : std::nullopt;
    if (!stored)
        return std::nullopt;
    return platform::HeaderFields(stored->begin(), stored->end());
}

// The answer's validators into the run's headers under the key, or the key taken out when it has none.
void keepValidators(ServiceConnector::Sync& run, std::string_view key, const Read::Outcome& outcome) {
    if (auto headers = conditionalGETHeaders(outcome.response))
        run.cachingHeaders[std::string(key)] =
            ServiceConnector::Sync::StringDictionary(headers->begin(), headers->end());
    else
        run.cachingHeaders.erase(std::string(key));
}

// A list read: the decoded list; none when the service answered 304 or sent a body that does not decode (either
// way the list counts as unchanged); or the error.
template <typename Record> using ListResult = Result<std::optional<std::vector<Record>>>;

// The completion is not called at all once the run has ended, so a caller must not wait on it. The
// validators sent come from the stored account, and new ones go into the run's headers only after
// the list has decoded.
template <typename Record>
void readList(ServiceFeedbin& connector, std::uint64_t run, std::string_view path, std::string_view key,
              std::function<void(ListResult<Record>)> completion) {
    connector.read(path, std::nullopt, storedHeaders(connector.userid(), key),
                   [syncer = connector.syncer(), run, path = std::string(path), key = std::string(key),
                    completion = std::move(completion)](Read::Outcome outcome) {
                       // A later run keeps validators of its own answers only.
                       if (!syncer->isRunning(run))
                           return;
                       // Tested before the error, since a 304 can carry its status as an error and
                       // would otherwise end the sync instead of meaning unchanged.
                       if (syncStatusOf(outcome) == 304) {
                           completion(std::optional<std::vector<Record>>());
                           return;
                       }
                       if (outcome.error) {
                           completion(fail(*outcome.error));
                           return;
                       }
                       auto list = outcome.data ? services::decodeListBody(*outcome.data, &Record::from_json)
                                                : fail(silentFailure());
                       if (!list) {
                           // Its validators are not kept: the next sync must ask for the whole list again.
                           logLine("Feedbin: GET " + path + " unreadable, taken as unchanged: " + list.error().detail);
                           completion(std::optional<std::vector<Record>>());
                           return;
                       }
                       keepValidators(*syncer, key, outcome);
                       completion(std::optional(std::move(*list)));
                   });
}

// An id list ("unread_entries.json", a saved search's page) as decimal texts; a 304, asked for by none of them, is
// its status error, a body that does not decode the decoding error.
Result<std::vector<std::string>> idList(const Read::Outcome& outcome) {
    if (outcome.error)
        return fail(*outcome.error);
    if (syncStatusOf(outcome) != 200 || !outcome.data)
        return fail(silentFailure());
    auto ids = services::decodeListBody(*outcome.data, &services::int64Value);
    if (!ids)
        return fail(ids.error());
    std::vector<std::string> out;
    out.reserve(ids->size());
    // The ids are parsed as integers and written back as decimal text, the form in which storeItem
    // looks an item's external id up in the unread and starred sets.
    for (const auto id : *ids)
        out.push_back(std::to_string(id));
    return out;
}

// An entry page or an answer by ids: 404 is an empty list, a 200 that does not decode the decoding error.
Result<std::vector<ServiceFeedbin::Entry>> entryList(const Read::Outcome& outcome) {
    // The order matters: a 404 may come with an error set and has to be caught first. fetchEntries
    // reads the empty list as the end of the pages, so a 404 for a page past the last one closes
    // the paging normally.
    if (syncStatusOf(outcome) == 404)
        return std::vector<ServiceFeedbin::Entry>{};
    if (outcome.error)
        return fail(*outcome.error);
    if (!outcome.data)
        return fail(silentFailure());
    auto entries = services::decodeListBody(*outcome.data, &ServiceFeedbin::Entry::from_json);
    if (!entries) {
        logLine("Feedbin: GET entries.json unreadable: " + entries.error().detail);
        return fail(entries.error());
    }
    return entries;
}

// Wraps the entries in shared pointers and runs their HTML preparation in the read's callback,
// before the writer block is queued, so the writer only has to store.
ServiceConnectorItems preparedItems(std::vector<ServiceFeedbin::Entry> entries) {
    ServiceConnectorItems records;
    records.reserve(entries.size());
    for (auto& entry : entries)
        records.push_back(std::make_shared<ServiceFeedbin::Entry>(std::move(entry)));
    ServiceConnectorItems prepared;
    prepared.reserve(records.size());
    prepareItemsHTML(records, prepared);
    return prepared;
}

} // namespace

// A member without a value means the list is unchanged and its rows are left alone. A present but
// empty list is different: it says the account has none, and storeLists then marks all its rows of
// that kind as stale.
struct ServiceFeedbin::Lists {
    std::optional<std::vector<Subscription>> subscriptions;
    std::optional<std::vector<Tagging>> taggings;
    std::optional<std::vector<Search>> searches;
};

// The state of one saved search while its pages are read, shared by the page callbacks and the
// writer block. rest and completion carry the searches still to come and the final callback; they
// are moved on when this search is done.
struct ServiceFeedbin::SearchRead {
    std::uint64_t run = 0; // the sync run's generation
    std::string id;
    std::vector<std::string> ids;
    Read::Outcome first; // page 1's answer, which stands for the search's
    std::vector<std::string> rest;
    std::function<void()> completion;
};

std::weak_ptr<ServiceFeedbin> ServiceFeedbin::weakFeedbin() {
    return std::static_pointer_cast<ServiceFeedbin>(shared_from_this());
}

// Used by a sync and by subscribe alike, so both leave the subscription's own id in the row. That
// id is separate from the feed id the taggings refer to, and the service's subscription paths need
// it.
std::shared_ptr<Feed> ServiceFeedbin::storeSubscriptionRecord(const Subscription& record,
                                                              const std::shared_ptr<User>& user, Database& database) {
    return storeSubscription(record, true, user, database, [id = record.id](bool, Stream& stream, Feed&) {
        stream.setDataValue(std::to_string(id), kSyncSubscriptionIdKey);
    });
}

void ServiceFeedbin::syncContent() {
    if (syncer()->isStopped())
        return;
    auto weak = weakFeedbin();
    auto lists = std::make_shared<Lists>();
    // The number that names this run in the callbacks below: they go on only while isRunning(run)
    // holds, so answers still under way when the run ends are dropped without a report.
    const auto run = syncer()->generation();
    // The lists one after the other, each asked for once the one before was judged.
    auto finish = [weak, lists, run](std::optional<Error> error) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        // An error in one of the three lists ends the run before anything is stored, so lists read
        // earlier in the same run are discarded with it.
        if (error) {
            self->syncDidFinish(false, reportedError(*error));
            return;
        }
        Store::IO::writer()->perform(true, [weak, lists](Database& database) {
            if (auto writer = weak.lock())
                writer->storeLists(*lists, database);
        });
        MainQueue::async([weak, run] {
            auto again = weak.lock();
            if (!again || !again->syncer()->isRunning(run))
                return;
            // The ids have to come first: storeItem decides unread and starred from these sets,
            // and an entry stored before they are filled would be taken as read and unstarred.
            again->fetchItemIds(run, [weak, run] {
                if (auto third = weak.lock())
                    third->fetchEntries(run, 1, std::nullopt, [weak, run] {
                        auto fourth = weak.lock();
                        if (!fourth || !fourth->syncer()->isRunning(run))
                            return;
                        fourth->updateItemStates(false, [weak, run] {
                            if (auto last = weak.lock())
                                last->recordSyncAndReadSearches(run);
                        });
                    });
            });
        });
    };
    readList<Subscription>(*this, run, "subscriptions.json", kSubscriptionsKey,
                           [weak, lists, finish, run](ListResult<Subscription> subscriptions) {
                               auto self = weak.lock();
                               if (!self || !self->syncer()->isRunning(run))
                                   return;
                               if (!subscriptions) {
                                   finish(subscriptions.error());
                                   return;
                               }
                               lists->subscriptions = std::move(*subscriptions);
                               readList<Tagging>(*self, run, "taggings.json", kSyncTaggingsKey,
                                                 [weak, lists, finish, run](ListResult<Tagging> taggings) {
                                                     auto again = weak.lock();
                                                     if (!again || !again->syncer()->isRunning(run))
                                                         return;
                                                     if (!taggings) {
                                                         finish(taggings.error());
                                                         return;
                                                     }
                                                     lists->taggings = std::move(*taggings);
                                                     readList<Search>(*again, run, "saved_searches.json",
                                                                      kSavedSearchesKey,
                                                                      [lists, finish](ListResult<Search> searches) {
                                                                          if (!searches) {
                                                                              finish(searches.error());
                                                                              return;
                                                                          }
                                                                          lists->searches = std::move(*searches);
                                                                          finish(std::nullopt);
                                                                      });
                                                 });
                           });
}

// Runs on the writer and takes the lists in a fixed order: subscriptions go first because the
// taggings look their feeds up in the store, and a feed added in this very sync must already be
// there.
void ServiceFeedbin::storeLists(const Lists& lists, Database& database) {
    auto user = services::writerAccount(*this, database);
    if (!user)
        return;
    auto& run = *syncer();

    if (lists.subscriptions) {
        // Starts as the keys of all the account's feeds, and each one stored from the list is
        // struck off. With feeds 1, 2 and 3 stored and 2, 3 and 4 listed, 4 is added and 1 is left
        // for deleteFeedIds.
        auto staleFeeds = primaryKeys<Feed>(*user, database);
        for (const auto& subscription : *lists.subscriptions)
            if (auto feed = storeSubscriptionRecord(subscription, user, database))
                removeFirst(staleFeeds, feed->id());
        run.deleteFeedIds = std::move(staleFeeds);
        run.hasSubscriptionChanges = true;
    }

    if (lists.taggings) {
        auto staleFolders = primaryKeys<Folder>(*user, database);
        // A tagging joins one feed to one name, so folders are made by grouping on the name. The
        // pointers stay valid because lists is not changed while this runs.
        std::map<std::string, std::vector<const Tagging*>> groups;
        for (const auto& tagging : *lists.taggings)
            groups[tagging.name].push_back(&tagging);
        for (const auto& [name, taggings] : groups) {
            std::vector<std::shared_ptr<Feed>> members;
            ObjectDataViews::StringDictionary taggingIds;
            for (const auto* tagging : taggings) {
                // Taggings of feeds the account does not hold are dropped.
                auto feed =
                    database.object<Feed>(Streamable::identifier(user->id(), "Feed", std::to_string(tagging->feed_id)));
                if (!feed)
                    continue;
                // A feed tagged twice under one name counts once: emplace keeps the first tagging
                // id and reports false for the second, so the feed is not added to the members
                // again.
                if (taggingIds.emplace(feed->extId(), std::to_string(tagging->id)).second)
                    members.push_back(std::move(feed));
            }
            // front() has an element, because a group exists only once a tagging was pushed into
            // it. The dictionary is replaced as a whole, so ids of taggings gone from the service
            // go with it. A folder whose feeds are all unknown is still stored, with no members.
            auto folder =
                upsertFolder(*taggings.front(), members, user, database, [&taggingIds](bool, Stream& stream, Folder&) {
                    stream.setStringDictionary(taggingIds, kFolderTaggingsKey);
                });
            if (folder)
                removeFirst(staleFolders, folder->id());
        }
        run.deleteFolderIds = std::move(staleFolders);
    }

    if (lists.searches) {
        auto staleSearches = primaryKeys<SavedSearch>(*user, database);
        for (const auto& search : *lists.searches) {
            auto row = Streamable::fetchOrCreate<SavedSearch>(user, search.extId(), true, database);
            auto object = row ? std::dynamic_pointer_cast<SavedSearch>(row->representedObject()) : nullptr;
            if (!object)
                continue;
            if (row->title() != search.name)
                row->setTitle(search.name);
            if (!row->listed())
                row->setListed(true);
            row->setDataValue(search.query, kQueryKey);
            if (!object->isManaged())
                (void)database.add(object);
            if (!row->isManaged())
                (void)database.add(row);
            removeFirst(staleSearches, object->id());
        }
        run.deleteSearchIds = std::move(staleSearches);
        // Deleted in the same block that stored the current ones, so recordSyncAndReadSearches,
        // which queries the stored searches later, does not ask the service for ones that are
        // gone.
        run.deleteSearches(database);
        run.hasSubscriptionChanges = true;
    }
}

// Both requests go without conditional headers, so the service is asked for the full lists each
// time, and a failure of either ends the run. The completion comes on the main queue after both
// sets are filled.
void ServiceFeedbin::fetchItemIds(std::uint64_t run, std::function<void()> completion) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakFeedbin();
    read("unread_entries.json", std::nullopt, std::nullopt,
         [weak, run, completion = std::move(completion)](Read::Outcome unreadAnswer) mutable {
             auto self = weak.lock();
             if (!self || !self->syncer()->isRunning(run))
                 return;
             auto unread = idList(unreadAnswer);
             if (!unread) {
                 self->syncDidFinish(false, reportedError(unread.error()));
                 return;
             }
             self->syncer()->setUnreadItemIds(std::move(*unread));
             self->read("starred_entries.json", std::nullopt, std::nullopt,
                        [weak, run, completion = std::move(completion)](Read::Outcome starredAnswer) {
                            auto again = weak.lock();
                            if (!again || !again->syncer()->isRunning(run))
                                return;
                            auto starred = idList(starredAnswer);
                            if (!starred) {
                                again->syncDidFinish(false, reportedError(starred.error()));
                                return;
                            }
                            again->syncer()->setStarredItemIds(std::move(*starred));
                            MainQueue::async([weak, completion] {
                                if (weak.lock())
                                    completion();
                            });
                        });
         });
}

// Reads page after page by calling itself. The first call passes no since and finds it here; later
// pages get the same value back, because page numbers count within one fixed range while storeItem
// moves the run's own since forward.
void ServiceFeedbin::fetchEntries(std::uint64_t run, std::int64_t page, std::optional<std::string> since,
                                  std::function<void()> completion) {
    if (!syncer()->isRunning(run))
        return;
    if (!since) {
        auto user = Store::realm()->object<User>(userid());
        if (!user) {
            // Left without an end, the run would stay in its sync phase and refuse every later sync.
            syncDidFinish(false, std::nullopt);
            return;
        }
        since = user->dataValue(kSinceKey);
        if (!since) {
            auto days = User::Defaults::forUser(*user)->integer(User::Defaults::Key::syncingMaxArchive);
            if (days < 0)
                days = kAlwaysArchiveDays;
            // With 7 days and a clock at 1700000000, start is 1700000000 - 604800 = 1699395200
            // seconds; times 1e6 that is microseconds for formatEntryDate. A setting of 0 starts
            // at the present moment, while a negative one has been turned into 30 days above.
            const double start = platform::secondsSince1970() - static_cast<double>(days) * 86400;
            since = formatEntryDate(static_cast<std::int64_t>(start * 1e6));
        }
    }
    const Read::Parameters parameters{{"per_page", std::to_string(kEntriesPerPage)},
                                      {"page", std::to_string(page)},
                                      {"since", *since},
                                      {"mode", "extended"}};
    auto weak = weakFeedbin();
    read("entries.json", parameters, std::nullopt,
         [weak, run, page, since = *since, completion = std::move(completion)](Read::Outcome outcome) {
             auto self = weak.lock();
             if (!self || !self->syncer()->isRunning(run))
                 return;
             auto entries = entryList(outcome);
             if (!entries) {
                 self->syncDidFinish(false, reportedError(entries.error()));
                 return;
             }
             // Taken before the entries are moved away. Only an empty page ends the paging, not a
             // short one, so a run with two pages of entries makes a third request.
             const bool last = entries->empty();
             auto prepared = preparedItems(std::move(*entries));
             Store::IO::writer()->perform(
                 true, [weak, run, last, completion, prepared = std::move(prepared)](Database& database) {
                     auto writer = weak.lock();
                     if (!writer || !writer->syncer()->isRunning(run))
                         return;
                     auto user = database.object<User>(writer->userid());
                     if (!user) {
                         writer->syncDidFinish(false, std::nullopt);
                         return;
                     }
                     {
                         Item::CountBatch counts(database);
                         for (const auto& record : prepared)
                             writer->storeItem(*record, 0, 0, user, database);
                     }
                     // The since value is written from the last page alone. A run that breaks off
                     // earlier leaves the old value, so the next sync asks for the same range
                     // again instead of skipping pages never read.
                     if (!last)
                         return;
                     // Every earlier page was stored before this block: the writer runs them
                     // in the order queued.
                     if (const auto& reached = writer->syncer()->since)
                         user->setDataValue(*reached, kSinceKey);
                     MainQueue::async([weak, completion] {
                         if (weak.lock())
                             completion();
                     });
                 });
             if (last)
                 return;
             // A bound on the recursion: page maxEntryPages() itself is still read and stored, and
             // when it is not empty the run ends as failed, with the stored since left as it was.
             if (page >= self->maxEntryPages()) {
                 logLine("Feedbin: entry pages past " + std::to_string(page) + ", given up");
                 self->syncDidFinish(false, std::nullopt);
                 return;
             }
             // The next page travels while this one is stored; the writer's order keeps the stores in page order.
             self->fetchEntries(run, page + 1, since, completion);
         });
}

// Ignores the two state arguments, which is why fetchEntries can pass zeros: the run's id sets
// decide. On the way it raises the run's since to the latest created_at met, so the order of
// entries within a page does not matter.
std::shared_ptr<Item> ServiceFeedbin::storeItem(ServiceConnectorItem& record, std::int64_t, std::int64_t,
                                                const std::shared_ptr<User>& user, Database& database,
                                                const StoreItemCompletion&) {
    auto& run = *syncer();
    const auto extId = record.itemExtId();
    const bool unread = run.unreadItemIdsSet().contains(extId);
    const bool starred = run.starredItemIdsSet().contains(extId);
    if (const auto* entry = dynamic_cast<const Entry*>(&record)) {
        // Text order is time order only within the one date form; a text of another form would stick as "since"
        // and hold every later sync to it.
        if (parseEntryDate(entry->created_at) && (!run.since || *run.since < entry->created_at))
            run.since = entry->created_at;
    }
    return upsertItem(record, unread ? 1 : 0, starred ? 1 : 0, user, database);
}

// Reads entries by id outside the sync chain: no run is checked, nothing is stored and the HTML is
// not prepared here. Ids 5 and 9 are sent as "5,9"; since a 404 reads as an empty list, the
// completion may get fewer records than ids asked for.
void ServiceFeedbin::fetchItems(std::vector<std::string> ids, ItemsCompletion completion) {
    std::string joined;
    for (const auto& id : ids) {
        if (!joined.empty())
            joined += ',';
        joined += id;
    }
    read("entries.json", Read::Parameters{{"ids", joined}, {"mode", "extended"}}, std::nullopt,
         [completion = std::move(completion)](Read::Outcome outcome) {
             auto entries = entryList(outcome);
             if (!entries) {
                 completion(fail(entries.error()));
                 return;
             }
             ServiceConnectorItems records;
             records.reserve(entries->size());
             for (auto& entry : *entries)
                 records.push_back(std::make_shared<Entry>(std::move(entry)));
             completion(std::move(records));
         });
}

void ServiceFeedbin::recordSyncAndReadSearches(std::uint64_t run) {
    auto weak = weakFeedbin();
    // Recorded even when the run stopped meanwhile: the lists and articles it stands for were stored.
    Store::IO::writer()->perform(true, [weak](Database& database) {
        auto self = weak.lock();
        if (auto user = self ? database.object<User>(self->userid()) : nullptr)
            user->didSync();
    });
    if (!syncer()->isRunning(run))
        return;
    Store::IO::writer()->perform(false, [weak, run](Database& database) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        auto user = database.object<User>(self->userid());
        if (!user) {
            self->syncDidFinish(false, std::nullopt);
            return;
        }
        std::vector<std::pair<double, std::string>> listed;
        for (const auto& search :
             database.query<SavedSearch>().filter(Field(SavedSearch::Properties::user) == *user).objects()) {
            auto row = database.object<Stream>(search->id());
            // A search and its stream row share one id. Unlisted rows are passed over, so their
            // items are not read from the service.
            if (!row || !row->listed())
                continue;
            // The sort key is the published date of the first item in ascending order, or 0.0 for
            // a search with none. Keys 200, 0.0 and 100 are sorted to 0.0, 100, 200, so here the
            // empty search is read first; equal keys keep the query's order.
            auto ascending = search->ascending();
            listed.emplace_back(ascending.isEmpty() ? 0.0 : ascending.at(0)->publishedDate(), search->extId());
        }
        std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> ids;
        ids.reserve(listed.size());
        for (auto& [date, id] : listed)
            ids.push_back(std::move(id));
        MainQueue::async([weak, run, ids = std::move(ids)] {
            if (auto again = weak.lock())
                again->fetchSavedSearchItems(run, ids, [weak, run] {
                    if (auto last = weak.lock(); last && last->syncer()->isRunning(run))
                        last->syncDidFinish(true, std::nullopt);
                });
        });
    });
}

// Takes the first readable id, reads that search through fetchSearchPage, and is called again from
// there with the rest, so searches are read one at a time. An empty list is the end and calls the
// completion through the main queue.
void ServiceFeedbin::fetchSavedSearchItems(std::uint64_t run, std::vector<std::string> searchIds,
                                           std::function<void()> completion) {
    if (!syncer()->isRunning(run))
        return;
    // The id goes into a path: only what the service's integer ids read as.
    while (!searchIds.empty() && !entryId(searchIds.front())) {
        logLine("Feedbin: a saved search whose id is no number is not read");
        searchIds.erase(searchIds.begin());
    }
    if (searchIds.empty()) {
        MainQueue::async([weak = weakFeedbin(), completion = std::move(completion)] {
            if (weak.lock())
                completion();
        });
        return;
    }
    auto search = std::make_shared<SearchRead>();
    search->run = run;
    // Rebuilt from the parsed number, so the path and the header key hold nothing but its own
    // decimal text.
    search->id = std::to_string(*entryId(searchIds.front()));
    search->rest.assign(searchIds.begin() + 1, searchIds.end());
    search->completion = std::move(completion);
    fetchSearchPage(std::move(search), 1);
}

void ServiceFeedbin::fetchSearchPage(std::shared_ptr<SearchRead> search, std::int64_t page) {
    const auto key = std::string(kSavedSearchKeyPrefix) + search->id;
    std::optional<Read::Parameters> parameters;
    // The first page goes without a page parameter but with the stored validators; later pages go
    // without validators, since they are wanted in full once page 1 has changed.
    if (page > 1)
        parameters = Read::Parameters{{"page", std::to_string(page)}};
    auto weak = weakFeedbin();
    read("saved_searches/" + search->id + ".json", parameters, page == 1 ? storedHeaders(userid(), key) : std::nullopt,
         [weak, search, page, key](Read::Outcome outcome) mutable {
             auto self = weak.lock();
             if (!self || !self->syncer()->isRunning(search->run))
                 return;
             if (page == 1 && syncStatusOf(outcome) == 304) {
                 // Unchanged since the validators were kept: its items stay as they are.
                 self->fetchSavedSearchItems(search->run, std::move(search->rest), std::move(search->completion));
                 return;
             }
             auto ids = idList(outcome);
             if (!ids) {
                 self->syncDidFinish(false, reportedError(ids.error()));
                 return;
             }
             if (page == 1)
                 search->first = std::move(outcome);
             // A full page suggests there is more. Two full pages and one of 3 ids take three
             // requests; at kMaxSavedSearchPages the reading stops and the ids gathered so far are
             // stored without an error.
             const bool full = ids->size() >= kSavedSearchPageSize;
             search->ids.insert(search->ids.end(), std::make_move_iterator(ids->begin()),
                                std::make_move_iterator(ids->end()));
             if (full && page < kMaxSavedSearchPages) {
                 self->fetchSearchPage(std::move(search), page + 1);
                 return;
             }
             auto& run = *self->syncer();
             // Kept only now that the reading is over. Had they been kept after page 1, a run
             // ending in between could leave the search marked as unchanged with its items
             // incomplete.
             keepValidators(run, key, search->first);
             const auto found = run.cachingHeaders.find(key);
             auto validators = found == run.cachingHeaders.end()
                                   ? std::nullopt
                                   : std::optional<ServiceConnector::Sync::StringDictionary>(found->second);
             Store::IO::writer()->perform(true, [weak, search, key, validators](Database& database) {
                 auto writer = weak.lock();
                 if (!writer)
                     return;
                 // Items and validators are written in one block, so a stored validator stands for
                 // items that are stored too.
                 writer->updateSavedSearchItems(search->id, search->ids, database,
                                                [&key, &validators](Database&, User& user) {
                                                    if (validators)
                                                        user.setStringDictionary(*validators, key);
                                                });
             });
             // The next search starts without waiting for the store. The writer block still uses
             // search->id and search->ids, so only members it does not touch are moved out.
             self->fetchSavedSearchItems(search->run, std::move(search->rest), std::move(search->completion));
         });
}

} // namespace tarvel
