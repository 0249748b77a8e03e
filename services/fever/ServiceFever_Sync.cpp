// The sync phase of a Fever account: refresh, feeds and groups with their store step, the item pages, the id lists.
#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/html/HTMLContent.h"
#include "platform/http/URLError.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "services/common/AccountKeys.h"
#include "services/common/WriterAccount.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_Entry.h"
#include "services/fever/ServiceFever_Feeds.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Item_CountBatch.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/Read.h"
#include "sync/ServiceConnectorStream.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel::services::fever {

namespace {

using platform::Database;
using platform::MainQueue;
using services::primaryKeys;
using services::removeFirst;

// Shows one decoded feed to the shared store step. It holds a reference, not a copy, so it must
// not outlive the record; storeSubscriptions builds it as a temporary for a single
// storeSubscription call.
class SubscriptionRole final : public ServiceConnectorFeed {
public:
    explicit SubscriptionRole(const ServiceFever::Subscription& record) : m_record(record) {}
    std::string extId() const override { return m_record.id.stringValue; }
    // Servers send titles as HTML.
    std::string title() const override {
        // The markup is reduced to plain text, so "Q&amp;A" is stored as "Q&A"; a feed without a
        // title gives an empty one.
        return m_record.title ? HTMLContent::create(*m_record.title)->text() : std::string();
    }
    std::optional<std::string> link() const override { return m_record.site_url; }
    std::optional<std::string> url() const override { return m_record.url; }

private:
    const ServiceFever::Subscription& m_record;
};

// The same kind of view for a group, with the same lifetime rule: it refers to the record in the
// answers and serves one upsertFolder call.
class TaggingRole final : public ServiceConnectorFolder {
public:
    explicit TaggingRole(const ServiceFever::Tagging& record) : m_record(record) {}
    std::string extId() const override { return m_record.id.stringValue; }
    std::string title() const override { return m_record.title; }

private:
    const ServiceFever::Tagging& m_record;
};

// A feed without the flag is no spark. The test is on intValue, so 1, "1" and true count alike.
bool isSpark(const ServiceFever::Subscription& subscription) {
    return subscription.is_spark && subscription.is_spark->intValue != 0;
}

} // namespace

// The callbacks below capture this weak pointer, so a request under way does not keep a removed
// connector alive; each locks it first and does nothing when that fails.
std::weak_ptr<ServiceFever> ServiceFever::weakFever() {
    return std::static_pointer_cast<ServiceFever>(shared_from_this());
}

// Accepts ASCII digits alone: "1049" passes, while "", "-5" and "12a" do not. An id that passes
// can be put into a query without escaping. The length is not limited, so passing does not mean
// that the id fits an integer.
bool ServiceFever::isQueryId(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// First link of the chain: refresh, feeds, groups, storeSubscriptions, the item pages, the id
// lists, the merge. Each link starts the next from its own completion, and a failed request ends
// the run through syncDidFinish.
void ServiceFever::syncContent() {
    if (syncer()->isStopped())
        return;
    auto account = user();
    if (!account) {
        syncDidFinish(false, std::nullopt);
        return;
    }
    auto weak = weakFever();
    // Every later callback of the chain that carries this number checks it with isRunning, so an
    // answer that arrives after its run has ended neither continues that run nor reports an end to
    // it.
    const auto run = syncer()->generation();
    // Shared by both ways into the sync, with and without the refresh. It holds only the weak
    // pointer and the run number and can therefore be copied into the refresh completion.
    auto subscriptions = [weak, run] {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        self->fetchSubscriptions(run, [weak, run](Result<SubscriptionAnswers> answers) {
            auto again = weak.lock();
            if (!again || !again->syncer()->isRunning(run))
                return;
            if (!answers) {
                again->syncDidFinish(false, reportedError(answers.error()));
                return;
            }
            Store::IO::writer()->perform(true, [weak, run, answers = std::move(*answers)](Database& database) {
                if (auto last = weak.lock())
                    last->storeSubscriptions(run, answers, database);
            });
        });
    };
    if (User::Defaults::forUser(*account)->boolValue(User::Defaults::Key::syncingSkipServerRefresh)) {
        subscriptions();
        return;
    }
    // Asks the server to fetch its feeds now; whatever it answers, the sync goes on with what it has.
    auto url = Read::url(account->extId() + "?refresh");
    std::optional<platform::URLRequest> refresh;
    // An address that makes no URL leaves the request empty. The completion below ignores its
    // arguments, so a failed refresh leads to the feeds step just as a good one does.
    if (url)
        refresh.emplace(std::move(*url));
    Read::get(std::move(refresh), std::nullopt,
              [subscriptions](std::optional<std::string>, std::optional<platform::HTTPURLResponse>,
                              std::optional<Error>) { MainQueue::async(subscriptions); });
}

// Asks for the groups only once the feeds have arrived, and completes with both or with the first
// error. When the connector is gone or the run is over after the feeds answer, the completion is
// not called at all.
void ServiceFever::fetchSubscriptions(std::uint64_t run, RequestCompletion<SubscriptionAnswers> completion) {
    auto weak = weakFever();
    request<Feeds>("feeds", std::nullopt, [weak, run, completion = std::move(completion)](Result<Feeds> feeds) mutable {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        if (!feeds) {
            completion(fail(std::move(feeds.error())));
            return;
        }
        self->request<Groups>("groups", std::nullopt,
                              [feeds = std::move(*feeds), completion = std::move(completion)](Result<Groups> groups) {
                                  if (!groups) {
                                      completion(fail(std::move(groups.error())));
                                      return;
                                  }
                                  completion(SubscriptionAnswers{feeds, std::move(*groups)});
                              });
    });
}

void ServiceFever::storeSubscriptions(std::uint64_t run, const SubscriptionAnswers& answers, Database& database) {
    auto account = services::writerAccount(*this, database);
    if (!account)
        return;
    auto& sync = *syncer();
    // A feeds answer without its list says nothing about the account's feeds, so it says nothing about which of its
    // folders still hold any either: judged from it, every folder would be deleted by the clean step.
    if (answers.feeds.feeds) {
        // Starts with the keys of all stored feeds and loses one for each feed stored from the
        // answer. With 1, 2 and 3 in the store and 2, 3 and 4 in the answer, the key of 1 is left,
        // and it goes to deleteFeedIds.
        auto remaining = primaryKeys<Feed>(*account, database);
        // Keyed by the id's text, the form splitIds yields, so that the groups below can find
        // their feeds.
        std::map<std::string, std::shared_ptr<Feed>> feedsById;
        std::set<std::string> sparks;
        for (const auto& subscription : *answers.feeds.feeds) {
            auto feed = storeSubscription(SubscriptionRole(subscription), true, account, database);
            if (!feed)
                continue;
            auto stream = database.object<Stream>(feed->id());
            if (!stream)
                continue;
            removeFirst(remaining, feed->id());
            const bool spark = isSpark(subscription);
            if (spark) {
                sparks.insert(subscription.id.stringValue);
                // Sparks are the server's hot links, not reading: their articles never count as unread.
                feed->sortedItems().setValue(Item::Properties::unread, std::int64_t{0});
                stream->setUnreadCount(0);
            }
            // Listed must be the opposite of spark, so equal values mean that the flag is wrong. A
            // spark that is listed is changed to unlisted; an ordinary feed that is already listed
            // is not written again.
            if (stream->listed() == spark)
                stream->setListed(!spark);
            feedsById[subscription.id.stringValue] = std::move(feed);
        }
        // Must come before the first item page is requested: storePage and storeItem ask
        // isSparkFeed to decide whether an article may count as unread.
        addSparkFeedIds(sparks);
        sync.deleteFeedIds = std::move(remaining);

        // Without a list of groups nothing is known about the folders, so deleteFolderIds is not
        // touched.
        if (answers.groups.groups) {
            auto remainingFolders = primaryKeys<Folder>(*account, database);
            for (const auto& group : *answers.groups.groups) {
                std::vector<std::shared_ptr<Feed>> members;
                if (answers.groups.feeds_groups) {
                    const auto& entries = *answers.groups.feeds_groups;
                    auto entry = std::find_if(entries.begin(), entries.end(), [&](const GroupFeeds& candidate) {
                        // Compared as text, so a group sent as 3 matches an entry that names "3".
                        return candidate.group_id.stringValue == group.id.stringValue;
                    });
                    // Ids that are not among the feeds just stored are dropped: "1,2,9" with only
                    // feeds 1 and 2 in the answer gives two members.
                    if (entry != entries.end() && entry->feed_ids)
                        for (const auto& id : splitIds(*entry->feed_ids))
                            if (auto found = feedsById.find(id); found != feedsById.end())
                                members.push_back(found->second);
                }
                // A group without members gets no folder, and because its key is not taken out of
                // remainingFolders, a folder stored for it earlier ends up in deleteFolderIds.
                if (members.empty())
                    continue;
                if (auto folder = upsertFolder(TaggingRole(group), members, account, database))
                    removeFirst(remainingFolders, folder->id());
            }
            sync.deleteFolderIds = std::move(remainingFolders);
        }
    }

    auto weak = weakFever();
    // The items start only after the feeds are stored, since their articles are stored against
    // those feeds and the spark list.
    MainQueue::async([weak, run] {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        Store::IO::writer()->perform(false, [weak, run](Database& reader) {
            auto again = weak.lock();
            if (!again || !again->syncer()->isRunning(run))
                return;
            auto user = reader.object<User>(again->userid());
            if (!user) {
                again->syncDidFinish(false, userCancelledError());
                return;
            }
            // No stored id means a first sync, which asks for items from the beginning. The value
            // goes into the query as it is, hence the digit check before it is used.
            auto sinceId = user->dataValue(kSinceIdKey);
            if (sinceId && !isQueryId(*sinceId)) {
                logLine("Fever: the stored since_id is no decimal id; the items start over");
                sinceId.reset();
            }
            again->requestPage(run, std::move(sinceId));
        });
    });
}

// Asks for one page and, from its answer, for the next. With 70 items from 1000 to 1069 and pages
// of 50, the requests are "items", then since_id=1049, then since_id=1069, whose empty answer
// leads on to the id lists.
void ServiceFever::requestPage(std::uint64_t run, std::optional<std::string> sinceId) {
    const std::string verb = sinceId ? "items&since_id=" + *sinceId : std::string("items");
    auto weak = weakFever();
    request<Items>(verb, std::nullopt, [weak, run, sinceId](Result<Items> page) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        if (!page) {
            self->syncDidFinish(false, reportedError(page.error()));
            return;
        }
        if (!page->items || page->items->empty()) {
            self->requestIdLists(run);
            return;
        }
        // The last item's id is the starting point of the next page, which relies on the server
        // sending a page in ascending id order. The check above guarantees that there is a last
        // item.
        const auto lastId = page->items->back().id.stringValue;
        // A server that repeats the item named by since_id would otherwise send the same page
        // again and again, and the run would not end.
        if (sinceId && lastId == *sinceId) {
            self->requestIdLists(run);
            return;
        }
        ServiceConnectorItems records;
        // An entry without a feed has nowhere to be stored. It is skipped here, but lastId was
        // taken from the full page, so paging still moves past it.
        for (const auto& entry : *page->items)
            if (entry.feed_id)
                records.push_back(std::make_shared<Entry>(entry));
        ServiceConnectorItems prepared;
        prepareItemsHTML(records, prepared);
        if (isQueryId(lastId)) {
            self->requestPage(run, lastId); // the next page is on its way while this one is stored
        } else {
            logLine("Fever: an item id that is no decimal id ends the pages");
            self->requestIdLists(run);
        }
        // With nothing to store, the saved since_id stays where it is; the next page that does
        // have records moves it past this one.
        if (prepared.empty())
            return;
        // No run check here: a page that has already arrived is stored even if the sync stops
        // meanwhile. A last id that is not decimal is passed as an empty string, which tells
        // storePage to leave the saved id alone.
        Store::IO::writer()->perform(true, [weak, prepared = std::move(prepared),
                                            lastId = isQueryId(lastId) ? lastId : std::string()](Database& database) {
            if (auto again = weak.lock())
                again->storePage(prepared, lastId, database);
        });
    });
}

void ServiceFever::storePage(const ServiceConnectorItems& records, const std::string& lastId, Database& database) {
    auto account = services::writerAccount(*this, database);
    if (!account)
        return;
    {
        // The inner braces end the batch before the since_id is written.
        Item::CountBatch counts(database);
        for (const auto& record : records) {
            // The cast relies on the records being Entry objects, as requestPage creates them.
            const auto& entry = static_cast<const Entry&>(*record);
            // An is_read of 0, "0" or null all read as intValue 0, so the article is unread unless
            // its feed is a spark.
            const bool unread = entry.is_read.intValue == 0 && !isSparkFeed(entry.feedExtId());
            storeItem(*record, unread ? 1 : 0, entry.is_saved.intValue != 0 ? 1 : 0, account, database);
        }
    }
    // Written after the page's items and in the same block, so the saved id does not run ahead of
    // what is stored and the next sync resumes behind the last stored page. An unchanged id is not
    // written again.
    if (!lastId.empty() && account->dataValue(kSinceIdKey) != lastId)
        account->setDataValue(lastId, kSinceIdKey);
}

// Fetches the unread ids, then the saved ids, and merges once both are set on the syncer. If
// either request fails, the run ends before updateItemStates, so stored states are not judged
// against half of the lists.
void ServiceFever::requestIdLists(std::uint64_t run) {
    auto weak = weakFever();
    MainQueue::async([weak, run] {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        self->request<ItemIds>("unread_item_ids", std::nullopt, [weak, run](Result<ItemIds> unread) {
            auto again = weak.lock();
            if (!again || !again->syncer()->isRunning(run))
                return;
            if (!unread) {
                again->syncDidFinish(false, reportedError(unread.error()));
                return;
            }
            again->syncer()->setUnreadItemIds(unread->ids());
            again->request<ItemIds>("saved_item_ids", std::nullopt, [weak, run](Result<ItemIds> saved) {
                auto last = weak.lock();
                if (!last || !last->syncer()->isRunning(run))
                    return;
                if (!saved) {
                    last->syncDidFinish(false, reportedError(saved.error()));
                    return;
                }
                last->syncer()->setStarredItemIds(saved->ids());
                MainQueue::async([weak, run] {
                    auto merging = weak.lock();
                    if (!merging || !merging->syncer()->isRunning(run))
                        return;
                    // Taken before the merge starts, not when it ends, and cut to whole seconds:
                    // 1700000000.9 is kept as 1700000000.
                    const auto mergedAt = static_cast<std::int64_t>(platform::secondsSince1970());
                    merging->updateItemStates(false, [weak, mergedAt] {
                        auto done = weak.lock();
                        if (!done)
                            return;
                        // Captures the user's id rather than the connector or a user object, and
                        // looks the user up in the database it is given; an account deleted in the
                        // meantime is simply skipped.
                        Store::IO::writer()->perform(true, [userId = done->userid(), mergedAt](Database& database) {
                            if (auto user = database.object<User>(userId))
                                user->setInteger(mergedAt, kReadBeforeKey);
                        });
                        done->syncDidFinish(true, std::nullopt);
                    });
                });
            });
        });
    });
}

// Asks for the given ids in one request: "12", "x7", "" and "30" are sent as "12,30". The result
// can be shorter than the list, so callers must not match the two by position.
void ServiceFever::fetchItems(std::vector<std::string> ids, ItemsCompletion completion) {
    std::string joined;
    for (const auto& id : ids) {
        if (!isQueryId(id)) {
            // An empty list is sent as "", one empty id: nothing to ask for, and nothing to tell.
            if (!id.empty())
                logLine("Fever: an item id that is no decimal id is not asked for");
            continue;
        }
        if (!joined.empty())
            joined += ',';
        joined += id;
    }
    // Nothing usable to ask for is a success with no items, reported at once and without a
    // request.
    if (joined.empty()) {
        completion(ServiceConnectorItems{});
        return;
    }
    request<Items>("items&with_ids=" + joined, std::nullopt,
                   [weak = weakFever(), ids = std::move(ids), completion = std::move(completion)](Result<Items> page) {
                       // Only a list of two or more ids can be split; for a single id the same
                       // error goes to the completion below, which also ends the halving.
                       if (!page && ids.size() > 1 &&
                           platform::isURLError(page.error(), platform::URLErrorCode::dataLengthExceedsMaximum)) {
                           // Articles with large texts: the same ids in two smaller requests read where one did not.
                           if (auto self = weak.lock())
                               self->fetchItemsInHalves(ids, "Fever items", completion);
                           return;
                       }
                       if (!page) {
                           completion(fail(std::move(page.error())));
                           return;
                       }
                       // As in the pages, entries without a feed are left out; an answer without
                       // an item list gives an empty result, not an error.
                       ServiceConnectorItems records;
                       if (page->items)
                           for (const auto& entry : *page->items)
                               if (entry.feed_id)
                                   records.push_back(std::make_shared<Entry>(entry));
                       completion(std::move(records));
                   });
}

// Repeats the spark rule for callers other than storePage: an unread count of 1 for an article of
// a spark feed is stored as 0. The starred value passes through unchanged.
std::shared_ptr<Item> ServiceFever::storeItem(ServiceConnectorItem& record, std::int64_t unread, std::int64_t starred,
                                              const std::shared_ptr<User>& user, Database& database,
                                              const StoreItemCompletion& completion) {
    if (isSparkFeed(record.feedExtId()))
        unread = 0;
    return upsertItem(record, unread, starred, user, database, completion);
}

} // namespace tarvel::services::fever
