#include <unordered_set>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "services/common/AccountKeys.h"
#include "services/common/WriterAccount.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/feedwrangler/ServiceFeedWrangler_Entry.h"
#include "services/feedwrangler/ServiceFeedWrangler_Subscription.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/SavedSearch.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel {

namespace {

using platform::Database;
using platform::Field;
using platform::MainQueue;
using services::primaryKeys;
using services::removeFirst;

constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) {
        if (!out.empty())
            out += ',';
        out += id;
    }
    return out;
}

} // namespace

struct ServiceFeedWrangler::Paging {
    std::uint64_t run = 0; // the sync run's generation
    Read::Parameters parameters;
    IdsCompletion completion;
    std::vector<std::string> ids;
    std::vector<std::string> previousPage;
    std::int64_t offset = 0;
    int pages = 0;
};

void ServiceFeedWrangler::failSync(const Error& error) {
    syncDidFinish(false, reportedError(error));
}

void ServiceFeedWrangler::syncContent() {
    syncSubscriptions(syncer()->generation());
}

void ServiceFeedWrangler::syncSubscriptions(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakWrangler();
    get("subscriptions/list", std::nullopt, [weak, run](tarvel::Result<std::string> body) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        auto list = decode<SubscriptionList>(body);
        if (!list || !list->feeds) {
            self->failSync(list ? silentFailure() : list.error());
            return;
        }
        self->get("streams/list", std::nullopt,
                  [weak, run, feeds = std::move(*list->feeds)](tarvel::Result<std::string> streamsBody) {
                      auto again = weak.lock();
                      if (!again || !again->syncer()->isRunning(run))
                          return;
                      auto searches = decode<SearchList>(streamsBody);
                      if (!searches || !searches->streams) {
                          again->failSync(searches ? silentFailure() : searches.error());
                          return;
                      }
                      Store::IO::writer()->perform(
                          true, [weak, run, feeds, streams = std::move(*searches->streams)](Database& database) {
                              if (auto last = weak.lock())
                                  last->storeSubscriptions(run, feeds, streams, database);
                          });
                  });
    });
}

void ServiceFeedWrangler::storeSubscriptions(std::uint64_t run, const std::vector<Subscription>& feeds,
                                             const std::vector<Search>& searches, Database& database) {
    auto user = services::writerAccount(*this, database);
    if (!user)
        return;
    auto& sync = *syncer();
    auto staleFeeds = primaryKeys<Feed>(*user, database);
    for (const auto& subscription : feeds)
        if (auto feed = storeSubscription(SubscriptionRole(subscription), true, user, database))
            removeFirst(staleFeeds, feed->id());
    sync.deleteFeedIds = std::move(staleFeeds);

    auto staleSearches = primaryKeys<SavedSearch>(*user, database);
    for (const auto& search : searches) {
        auto row = Streamable::fetchOrCreate<SavedSearch>(user, std::to_string(search.stream_id), true, database);
        auto object = row ? std::dynamic_pointer_cast<SavedSearch>(row->representedObject()) : nullptr;
        if (!object)
            continue; // the row stands for something else: the stored search stays in the delete list
        if (row->title() != search.title)
            row->setTitle(search.title);
        if (!row->listed())
            row->setListed(true);
        if (!row->isManaged()) {
            (void)database.add(object);
            (void)database.add(row);
        }
        removeFirst(staleSearches, object->id());
    }
    sync.deleteSearchIds = std::move(staleSearches);
    sync.deleteSearches(database);

    auto weak = weakWrangler();
    Store::IO::writer()->performOnMainAfterCommit([weak, run] {
        if (auto self = weak.lock())
            self->fetchUnreadIds(run);
    });
}

void ServiceFeedWrangler::fetchUnreadIds(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakWrangler();
    fetchItemIds(run, {{"read", "false"}}, [weak, run](tarvel::Result<std::vector<std::string>> ids) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        if (!ids) {
            self->failSync(ids.error());
            return;
        }
        self->syncer()->setUnreadItemIds(std::move(*ids));
        self->fetchStarredIds(run);
    });
}

void ServiceFeedWrangler::fetchStarredIds(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakWrangler();
    fetchItemIds(run, {{"starred", "true"}}, [weak, run](tarvel::Result<std::vector<std::string>> ids) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        if (!ids) {
            self->failSync(ids.error());
            return;
        }
        self->syncer()->setStarredItemIds(std::move(*ids));
        MainQueue::async([weak, run] {
            auto again = weak.lock();
            if (!again || !again->syncer()->isRunning(run))
                return;
            // One plain fetch for the missing unread and starred items together.
            again->updateItemStates(false, [weak, run] {
                if (auto last = weak.lock())
                    last->fetchRecentReadIds(run);
            });
        });
    });
}

std::optional<std::string> ServiceFeedWrangler::readWindowStart(std::int64_t days, double now) {
    if (days == 0)
        return std::nullopt;
    if (days < 0)
        days = kDefaultReadWindowDays;
    return std::to_string(static_cast<std::int64_t>(now - static_cast<double>(days * kDaySeconds)));
}

void ServiceFeedWrangler::fetchRecentReadIds(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    auto account = user();
    if (!account) {
        fetchMissingItems(run, {});
        return;
    }
    const auto days = User::Defaults::forUser(*account)->integer(User::Defaults::Key::syncingMaxArchive);
    const auto since = readWindowStart(days, platform::secondsSince1970());
    if (!since) {
        fetchMissingItems(run, {});
        return;
    }
    auto weak = weakWrangler();
    fetchItemIds(run, {{"read", "true"}, {"starred", "false"}, {"published_since", *since}},
                 [weak, run](tarvel::Result<std::vector<std::string>> ids) {
                     auto self = weak.lock();
                     if (!self || !self->syncer()->isRunning(run))
                         return;
                     if (!ids) {
                         self->failSync(ids.error());
                         return;
                     }
                     self->fetchMissingItems(run, std::move(*ids));
                 });
}

void ServiceFeedWrangler::fetchMissingItems(std::uint64_t run, std::vector<std::string> ids) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakWrangler();
    // The writer read waits, so it runs off the answer's thread and off main.
    platform::WorkQueue::background().add([weak, run, ids = std::move(ids)] {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        std::unordered_set<std::string> stored;
        if (!ids.empty()) {
            Store::IO::writer()->performAndWait(false, [&](Database& database) {
                auto account = database.object<User>(self->userid());
                if (!account)
                    return;
                const auto extIds = account->sortedItems()
                                        .filter(Field(Item::Properties::feed) != nullptr)
                                        .values(Item::Properties::extId);
                for (const auto& extId : extIds)
                    if (const auto* text = std::get_if<std::string>(&extId))
                        stored.insert(*text);
            });
        }
        std::unordered_set<std::string> seen;
        std::vector<std::string> missing;
        for (const auto& id : ids)
            if (!stored.contains(id) && seen.insert(id).second)
                missing.push_back(id);
        self->ServiceConnector::fetchItems(ItemFetchKind::all, std::move(missing), 0, [weak, run] {
            if (auto again = weak.lock())
                again->syncSmartStreams(run);
        });
    });
}

void ServiceFeedWrangler::syncSmartStreams(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakWrangler();
    Store::IO::writer()->perform(false, [weak, run](Database& database) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        auto account = database.object<User>(self->userid());
        if (!account) {
            self->syncDidFinish(false, std::nullopt);
            return;
        }
        auto listed = std::make_shared<std::vector<std::string>>();
        for (const auto& search :
             database.query<SavedSearch>().filter(Field(SavedSearch::Properties::user) == *account).objects()) {
            auto row = database.object<Stream>(search->id());
            if (row && row->listed())
                listed->push_back(search->extId());
        }
        MainQueue::async([weak, run, listed] {
            if (auto again = weak.lock())
                again->fetchSavedSearchItems(run, listed, 0);
        });
    });
}

void ServiceFeedWrangler::fetchSavedSearchItems(std::uint64_t run, std::shared_ptr<std::vector<std::string>> searches,
                                                std::size_t index) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakWrangler();
    if (index >= searches->size()) {
        MainQueue::async([weak, run] {
            if (auto self = weak.lock(); self && self->syncer()->isRunning(run))
                self->syncDidFinish(true, std::nullopt);
        });
        return;
    }
    const auto extId = (*searches)[index];
    get("streams/stream_item_ids", Read::Parameters{{"stream_id", extId}},
        [weak, run, searches, index, extId](tarvel::Result<std::string> body) {
            auto self = weak.lock();
            if (!self || !self->syncer()->isRunning(run))
                return;
            auto list = decode<FeedItemIdList>(body);
            if (!list) {
                self->failSync(list.error());
                return;
            }
            Store::IO::writer()->perform(true, [weak, extId, ids = list->ids()](Database& database) {
                if (auto again = weak.lock())
                    again->updateSavedSearchItems(extId, ids, database);
            });
            MainQueue::async([weak, run, searches, index] {
                if (auto again = weak.lock())
                    again->fetchSavedSearchItems(run, searches, index + 1);
            });
        });
}

void ServiceFeedWrangler::fetchItemIds(std::uint64_t run, Read::Parameters parameters, IdsCompletion completion) {
    auto paging = std::make_shared<Paging>();
    paging->run = run;
    paging->parameters = std::move(parameters);
    paging->completion = std::move(completion);
    requestIdPage(std::move(paging));
}

void ServiceFeedWrangler::requestIdPage(std::shared_ptr<Paging> paging) {
    if (!syncer()->isRunning(paging->run))
        return;
    auto parameters = paging->parameters;
    parameters["limit"] = std::to_string(kPageSize);
    parameters["offset"] = std::to_string(paging->offset);
    auto weak = weakWrangler();
    get("feed_items/list_ids", std::move(parameters), [weak, paging](tarvel::Result<std::string> body) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(paging->run))
            return;
        auto list = decode<FeedItemIdList>(body);
        if (!list) {
            paging->completion(fail(list.error()));
            return;
        }
        auto page = list->ids();
        if (page.empty()) {
            paging->completion(std::move(paging->ids));
            return;
        }
        // A server that ignores the offset, or never runs out, would page for ever.
        if (page == paging->previousPage) {
            logLine("FeedWrangler: an id listing page repeated the one before; the listing stops");
            paging->completion(fail(silentFailure()));
            return;
        }
        if (++paging->pages >= self->maxIdPages()) {
            logLine("FeedWrangler: an id listing went past " + std::to_string(paging->pages) + " pages; it stops");
            paging->completion(fail(silentFailure()));
            return;
        }
        paging->ids.insert(paging->ids.end(), page.begin(), page.end());
        paging->previousPage = std::move(page);
        paging->offset += kPageSize;
        self->requestIdPage(paging);
    });
}

void ServiceFeedWrangler::fetchItems(std::vector<std::string> ids, ItemsCompletion completion) {
    post("feed_items/get", Read::Parameters{{"feed_item_ids", joined(ids)}},
         [completion = std::move(completion)](tarvel::Result<std::string> body) {
             auto list = decode<EntryList>(body);
             if (!list) {
                 completion(fail(list.error()));
                 return;
             }
             completion(list->items());
         });
}

} // namespace tarvel
