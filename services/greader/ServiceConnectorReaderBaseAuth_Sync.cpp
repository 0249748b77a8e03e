// The sync phase of a Reader API account: subscriptions and folders, the id lists, the missing articles.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/http/URLError.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "services/greader/JSONMembers.h"
#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "services/greader/StreamContents.h"
#include "services/greader/StreamItemIds.h"
#include "services/greader/SubscriptionList.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceConnectorStream.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel::services::greader {

namespace {

using platform::Database;
using platform::Field;
using platform::HTTPURLResponse;

// Unread articles have no stream of their own: they are the reading list with the read stream
// excluded by "xt".
constexpr std::string_view kReadingList = "user/-/state/com.google/reading-list";
constexpr std::string_view kReadStream = "user/-/state/com.google/read";
constexpr std::string_view kStarredStream = "user/-/state/com.google/starred";
constexpr std::string_view kItemIdsPath = "stream/items/ids";
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
constexpr std::int64_t kKeepAlwaysDays = 30; // "keep always" still reads back only this far
constexpr std::size_t kItemIdPageSize = 10000;
// An id page is asked for with fewer ids down to this many; a page of so few ids past the body cap is no id list.
constexpr std::size_t kSmallestItemIdPage = 500;

// Refers to the subscription without copying it, so it may live only as long as the list. It is
// used as a temporary within one storeSubscription() call, while the writer block holds the list.
class SubscriptionFeed final : public ServiceConnectorFeed {
public:
    explicit SubscriptionFeed(const Subscription& subscription) : m_subscription(subscription) {}
    std::string extId() const override { return m_subscription.id; }
    std::string title() const override { return m_subscription.title.value_or(""); }
    std::optional<std::string> link() const override { return m_subscription.htmlUrl; }
    std::optional<std::string> url() const override { return m_subscription.url; }

private:
    const Subscription& m_subscription;
};

// Bound to the list in the same way; it is built for one upsertFolder() call and then dropped.
class CategoryFolder final : public ServiceConnectorFolder {
public:
    explicit CategoryFolder(const Tagging& tagging) : m_tagging(tagging) {}
    std::string extId() const override { return m_tagging.id; }
    std::string title() const override { return m_tagging.title(); }

private:
    const Tagging& m_tagging;
};

Error endlessPagingError() {
    auto error = decodingError("the id list pages without end");
    error.code = 2;
    return error;
}

// Copies the ids out as plain strings, so that the result stays as it was while the same block
// goes on to add records.
template <typename T> std::vector<std::string> idsOf(const platform::Results<T>& results) {
    std::vector<std::string> ids;
    for (const auto& value : results.values(Streamable::Properties::id))
        if (const auto* id = std::get_if<std::string>(&value))
            ids.push_back(*id);
    return ids;
}

// The ids of `all` that `taken` no longer holds, in their order.
std::vector<std::string> leftOver(const std::vector<std::string>& all, const std::unordered_set<std::string>& taken) {
    std::vector<std::string> left;
    for (const auto& id : all)
        if (!taken.contains(id))
            left.push_back(id);
    return left;
}

} // namespace

// The state of one id list while its pages come in. The callbacks share it through a shared_ptr,
// and since the next page is asked for only after the last one is read, one callback at a time
// works on it.
struct ServiceConnectorReaderBaseAuth::ItemIdPaging {
    std::uint64_t run = 0; // the sync run's generation
    Read::Parameters parameters;
    ItemIdsCompletion completion;
    std::vector<std::string> ids;
    std::optional<std::string> continuation; // the one the page asked for
    // Counts the pages that were read; one that was too large and is asked for again is not
    // counted.
    std::size_t pages = 0;
    std::size_t pageSize = kItemIdPageSize; // "n": halved for a page past the body cap
};

// Starts a chain in which each step calls the next: the subscription list, its storing, the unread
// ids, the starred ids, the merge of states, the read ids, and the missing articles. A step that
// fails ends the sync with syncDidFinish(false). A step that finds its run over just returns,
// without finishing, because the sync it belonged to is no longer there to end.
void ServiceConnectorReaderBaseAuth::syncContent() {
    if (syncer()->isStopped())
        return;
    const Read::Parameters query{{"output", "json"}};
    // An address that cannot be built ends the sync here, before a request is made.
    if (!Read::url(apiBaseURL() + "subscription/list", query)) {
        syncDidFinish(false, std::nullopt);
        return;
    }
    get("subscription/list", query,
        [weak = weak_from_this(), run = syncer()->generation()](
            std::optional<std::string> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
            auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
            // The generation was taken when the request went out. A sync stopped and started again
            // has a new one, so a late answer of the old run cannot write into the new.
            if (!self || !self->syncer()->isRunning(run))
                return;
            auto list = successfulBody(data, response, error).and_then([](const std::string& body) {
                return SubscriptionList::decode(body);
            });
            if (!list) {
                self->syncDidFinish(false, reportedError(list.error()));
                return;
            }
            // Shared and const, so the list can travel into the writer's block without a copy and
            // stay in place for the references taken into it.
            self->storeSubscriptionList(run, std::make_shared<const SubscriptionList>(std::move(*list)));
        });
}

// Does all its work in one writer block: feeds first, then the folders that hold them, then the
// lists of what the server no longer names. Nothing is deleted here; the ids are left with the
// syncer.
void ServiceConnectorReaderBaseAuth::storeSubscriptionList(std::uint64_t run,
                                                           std::shared_ptr<const SubscriptionList> list) {
    Store::IO::writer()->perform(true, [weak = weak_from_this(), run, list = std::move(list)](Database& database) {
        auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
        if (!self || !self->syncer()->isRunning(run))
            return;
        auto user = database.object<User>(self->userid());
        if (!user) {
            self->syncDidFinish(false, std::nullopt);
            return;
        }
        const auto ignored = self->ignoredCategories();
        // Read before the loop stores anything, so that feeds added by this very list cannot turn
        // up among those to delete.
        const auto storedFeeds = idsOf(database.query<Feed>().filter(Field(Feed::Properties::user) == user));
        std::unordered_set<std::string> listedFeeds;
        // Keyed by category id, in the order first seen; the first record of an id stands for it.
        struct Group {
            // Points into list, which the block's capture keeps alive until the folders are
            // stored.
            const Tagging* category;
            std::vector<std::shared_ptr<Feed>> feeds;
        };
        std::vector<Group> groups;
        // Maps a category id to its place in groups. With feed 1 in A and B and feed 2 in B,
        // groups becomes A with feed 1, then B with feeds 1 and 2.
        std::unordered_map<std::string, std::size_t> groupIndex;
        for (const auto& subscription : list->subscriptions) {
            // A subscription without a title keeps the one it has.
            auto feed =
                storeSubscription(SubscriptionFeed(subscription), subscription.title.has_value(), user, database);
            if (!feed)
                continue;
            listedFeeds.insert(feed->id());
            if (!subscription.categories)
                continue;
            for (const auto& category : *subscription.categories) {
                // An ignored category makes no folder. A folder stored under such an id earlier is
                // therefore not listed either and ends up in deleteFolderIds.
                if (ignored.contains(category.id))
                    continue;
                // groups.size() is the index the new group will get; for an id seen before,
                // try_emplace changes nothing and gives the old index.
                auto [found, isNew] = groupIndex.try_emplace(category.id, groups.size());
                if (isNew)
                    groups.push_back({&category, {}});
                groups[found->second].feeds.push_back(feed);
            }
        }
        // Like the feeds, taken before the upserts below, so that only folders from before this
        // sync can be left over.
        const auto storedFolders = idsOf(database.query<Folder>().filter(Field(Folder::Properties::user) == user));
        std::unordered_set<std::string> listedFolders;
        for (const auto& group : groups)
            if (auto folder = upsertFolder(CategoryFolder(*group.category), group.feeds, user, database))
                listedFolders.insert(folder->id());
        self->syncer()->deleteFeedIds = leftOver(storedFeeds, listedFeeds);
        self->syncer()->deleteFolderIds = leftOver(storedFolders, listedFolders);
        // Waits for the commit: the next steps run outside this block and should find the feeds
        // and folders in the store.
        Store::IO::writer()->performOnMainAfterCommit([weak, run] {
            if (auto again = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock()))
                again->fetchUnreadAndStarredIds(run);
        });
    });
}

// Fetches the two lists one after the other and merges only when both are there, because a missing
// list cannot be told from an empty one and would change the state of every article it should have
// named.
void ServiceConnectorReaderBaseAuth::fetchUnreadAndStarredIds(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weak_from_this();
    fetchItemIds(run, {{"s", std::string(kReadingList)}, {"xt", std::string(kReadStream)}},
                 [weak, run](Result<std::vector<std::string>> unread) {
                     auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
                     if (!self)
                         return;
                     if (!unread) {
                         self->syncDidFinish(false, reportedError(unread.error()));
                         return;
                     }
                     self->syncer()->setUnreadItemIds(std::move(*unread));
                     self->fetchItemIds(
                         run, {{"s", std::string(kStarredStream)}},
                         [weak, run](Result<std::vector<std::string>> starred) {
                             auto again = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
                             if (!again)
                                 return;
                             if (!starred) {
                                 again->syncDidFinish(false, reportedError(starred.error()));
                                 return;
                             }
                             again->syncer()->setStarredItemIds(std::move(*starred));
                             // The read list comes after the merge, since fetchMissingItems()
                             // relies on the ids the merge has noted.
                             again->updateItemStates(false, [weak, run] {
                                 if (auto last = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock()))
                                     last->fetchReadItems(run);
                             });
                         });
                 });
}

// Fetches the ids of read articles as far back as the account keeps them. A negative setting
// becomes kKeepAlwaysDays; 0, and likewise an account no longer stored, asks for no read articles
// and goes straight to the end of the sync.
void ServiceConnectorReaderBaseAuth::fetchReadItems(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    // Main's own connection: this step runs there, after the state merge's commit.
    auto user = Store::realm()->object<User>(userid());
    auto days = user ? User::Defaults::forUser(*user)->integer(User::Defaults::Key::syncingMaxArchive) : 0;
    if (days < 0)
        days = kKeepAlwaysDays;
    if (days == 0) {
        fetchMissingItems(run, {});
        return;
    }
    // The start of the period in whole seconds. For 30 days, 2592000 seconds are taken off, so
    // 1000000000 becomes 997408000. The product is made in integers and only then turned into a
    // double.
    const auto since =
        static_cast<std::int64_t>(platform::secondsSince1970() - static_cast<double>(days * kSecondsPerDay));
    fetchItemIds(run, {{"s", std::string(kReadStream)}, {"ot", std::to_string(since)}},
                 [weak = weak_from_this(), run](Result<std::vector<std::string>> read) {
                     auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
                     if (!self)
                         return;
                     if (!read) {
                         self->syncDidFinish(false, reportedError(read.error()));
                         return;
                     }
                     // "ot" is the server's clock (FreshRSS: when it fetched the article), the purge's is the
                     // article's date: what the server lists stays, or each sync would fetch it again.
                     self->syncer()->archivedItemIds = std::unordered_set<std::string>(read->begin(), read->end());
                     // The set above has copied the ids, so the vector can be moved on with its
                     // order intact.
                     self->fetchMissingItems(run, std::move(*read));
                 });
}

// Reduces the ids to those the store lacks and fetches them, after which the sync is over. An
// empty list is a success and not a failure.
void ServiceConnectorReaderBaseAuth::fetchMissingItems(std::uint64_t run, std::vector<std::string> ids) {
    if (!syncer()->isRunning(run))
        return;
    if (ids.empty()) {
        syncDidFinish(true, std::nullopt);
        return;
    }
    // Posted, not waited for: the answer came on http-callbacks, which every account's requests share.
    Store::IO::writer()->perform(false, [weak = weak_from_this(), run, ids = std::move(ids)](Database& database) {
        auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
        if (!self || !self->syncer()->isRunning(run))
            return;
        // Starts with the ids the merge did not come across; the query below then strikes out
        // those that are stored after all.
        std::unordered_set<std::string> missing;
        for (const auto& id : ids)
            if (!self->syncer()->mergedItemIds.contains(id))
                missing.insert(id);
        // With nothing missing the user is not looked up, and so the pass over the articles is
        // saved as well.
        auto user = missing.empty() ? nullptr : database.object<User>(self->userid());
        if (user) {
            // What the merge did not see is looked for in one pass over the account's live articles: lookups by key,
            // a slice of ids at a time, cost several times as much.
            auto live = database.query<Item>().filter(Field(Item::Properties::user) == user &&
                                                      Field(Item::Properties::deleted) == false &&
                                                      Field(Item::Properties::feed) != nullptr);
            for (const auto& value : live.values(Item::Properties::extId))
                if (const auto* extId = std::get_if<std::string>(&value))
                    missing.erase(*extId);
        }
        // In the server's order, each once, as the state merge asks for its ids.
        std::vector<std::string> toFetch;
        // Erasing as it goes keeps the first place of an id and drops its repeats: ids a, b, a
        // with only a missing give a single a.
        for (const auto& id : ids)
            if (missing.erase(id) > 0)
                toFetch.push_back(id);
        // Called with an empty list too when the store has everything, so that the sync ends by
        // the same road.
        self->fetchItems(ItemFetchKind::all, std::move(toFetch), 0, [weak] {
            if (auto again = weak.lock())
                again->syncDidFinish(true, std::nullopt);
        });
    });
}

// Collects a whole id list over as many pages as it takes. The completion is called once, with all
// the ids or an error and not with a part; if the run ends first, it is not called at all.
void ServiceConnectorReaderBaseAuth::fetchItemIds(std::uint64_t run, Read::Parameters parameters,
                                                  ItemIdsCompletion completion) {
    auto paging = std::make_shared<ItemIdPaging>();
    paging->run = run;
    paging->parameters = std::move(parameters);
    paging->completion = std::move(completion);
    fetchItemIdPage(std::move(paging));
}

void ServiceConnectorReaderBaseAuth::fetchItemIdPage(std::shared_ptr<ItemIdPaging> paging) {
    if (!syncer()->isRunning(paging->run))
        return;
    // Built anew from the fixed parameters for each page, so that neither an old continuation nor
    // an old page size is carried along.
    auto query = paging->parameters;
    query["output"] = "json";
    query["n"] = std::to_string(paging->pageSize);
    if (paging->continuation)
        query["c"] = *paging->continuation;
    if (!Read::url(apiBaseURL() + std::string(kItemIdsPath), query)) {
        paging->completion(fail(silentFailure()));
        return;
    }
    get(kItemIdsPath, query,
        [weak = weak_from_this(), paging](std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                                          std::optional<Error> error) {
            auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
            if (!self || !self->syncer()->isRunning(paging->run))
                return;
            auto page = successfulBody(data, response, error).and_then([](const std::string& body) {
                return StreamItemIds::decode(body);
            });
            // Sizes go 10000, 5000, 2500, 1250, 625, 312. The test looks at the size before
            // halving, so 312 is still tried, but a page of 312 that is too large is reported as
            // an error.
            if (!page && paging->pageSize > kSmallestItemIdPage &&
                platform::isURLError(page.error(), platform::URLErrorCode::dataLengthExceedsMaximum)) {
                // The same place in the list again, fewer ids at a time: the pages after it follow the server's
                // continuations whatever their size.
                paging->pageSize /= 2;
                logLine("Reader API: an id page was too large; asking for " + std::to_string(paging->pageSize));
                // The continuation is unchanged at this point, so the request repeats the same
                // page and no id is lost or read twice.
                self->fetchItemIdPage(paging);
                return;
            }
            if (!page) {
                paging->completion(fail(page.error()));
                return;
            }
            for (auto& ref : page->itemRefs)
                paging->ids.push_back(std::move(ref.id));
            // Counted before the cap is tested, while the test comes after the check for the end:
            // a list whose last page is exactly number kItemIdPageCap still succeeds.
            ++paging->pages;
            auto next = std::move(page->continuation);
            if (next && next->empty())
                next.reset(); // asked for, an empty "c" would start the list again
            if (!next) {
                paging->completion(std::move(paging->ids));
                return;
            }
            // The first page has no continuation to compare with, so only a later page can repeat
            // one. A repeat would bring the same page over and over; the cap also stops a server
            // that invents a new one each time.
            if (next == paging->continuation || paging->pages >= kItemIdPageCap) {
                logLine(next == paging->continuation
                            ? "Reader API: an id list repeated its continuation; the sync step fails."
                            : "Reader API: an id list went past its page limit; the sync step fails.");
                paging->completion(fail(endlessPagingError()));
                return;
            }
            paging->continuation = std::move(next);
            self->fetchItemIdPage(paging);
        });
}

// Fetches one batch of articles by id and hands them to the completion decoded. The completion
// runs on the request's callback for a failed request and on the background queue otherwise.
void ServiceConnectorReaderBaseAuth::fetchItems(std::vector<std::string> ids, ItemsCompletion completion) {
    const Parameters parameters{{"i", Write::FormValue::list(ids)}, {"output", "json"}};
    request("stream/items/contents", parameters, std::nullopt, false,
            [weak = weak_from_this(), ids, completion = std::move(completion)](
                std::optional<std::string> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
                auto body = successfulBody(data, response, error);
                // One article cannot be split further, so a single id whose answer is too large
                // falls through to the error below. Other errors are not cured by a smaller
                // request and are not split either.
                if (!body && ids.size() > 1 &&
                    platform::isURLError(body.error(), platform::URLErrorCode::dataLengthExceedsMaximum)) {
                    // Articles with large texts: the same ids in two smaller requests read where one did not.
                    if (auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock()))
                        self->fetchItemsInHalves(ids, "Reader API articles", completion);
                    return;
                }
                // The ids are sent along for the split only; a plain failure concerns the whole
                // batch.
                if (!body) {
                    completion(fail(body.error()));
                    return;
                }
                // Decoded, and then prepared by the base, off the session's one callback thread, so that the
                // batches in flight together are also read together.
                platform::WorkQueue::background().add([weak, completion, body = std::move(*body)] {
                    auto contents = StreamContents::decode(body);
                    if (!contents) {
                        completion(fail(contents.error()));
                        return;
                    }
                    // The options come from the connector, so they are set before the items leave
                    // this block. If it is gone by now, the items are still delivered, without
                    // them.
                    if (auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock()))
                        contents->setOptions(self->convertsItemIdsFromHex(), self->usesPublishedDate());
                    completion(ServiceConnectorItems(contents->items.begin(), contents->items.end()));
                });
            });
}

} // namespace tarvel::services::greader
