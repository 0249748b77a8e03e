/*
 * Runs one sync of the account as a chain: profile, then feeds, folders and tags, then articles,
 * then unread and saved ids, then item states and the articles of the user's tags. Steps fetch
 * with request(), store through the writer and start the next step from the main queue. The run
 * number taken at the start travels through the callbacks, so that answers for an ended run are
 * dropped. m_limitStamp, set before the first request, tells later steps whether the run is full
 * or partial; the syncer holds the "since" mark, the id lists and the rows to delete.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/SecondsSince1970.h"
#include "services/common/AccountKeys.h"
#include "services/common/WriterAccount.h"
#include "services/feedly/ServiceFeedly.h"
#include "services/feedly/ServiceFeedly_Entry.h"
#include "services/feedly/ServiceFeedly_Profile.h"
#include "services/feedly/ServiceFeedly_Subscription.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Item_CountBatch.h"
#include "store/ObjectDataViews.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceConnectorStream.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel {

namespace {

using platform::Database;
using platform::Field;
using platform::MainQueue;
using services::primaryKeys;
using services::removeFirst;

// Inside the connector "Tag" is the service's record.
using StoreTag = Tag;

constexpr double kFullSyncInterval = 604800;     // a week
constexpr double kPartialSyncSpan = 2678400;     // 31 days
constexpr std::int64_t kDefaultArchiveDays = 30; // "syncing.max-archive" below 0 keeps everything
constexpr std::string_view kLastFullSyncKey = "last-full-sync";
constexpr std::string_view kUncategorizedSuffix = "/global.uncategorized";
// Page sizes are text because they go into the query parameters as they stand.
constexpr const char* kEntriesPageSize = "100";
constexpr const char* kIdsPageSize = "2000";

// Shows a collection to upsertFolder() in the folder shape the store reads. It holds the
// collection by reference, so it must not outlive it; storeStreams() makes one for the length of a
// single call.
class CollectionRecord final : public ServiceConnectorFolder {
public:
    explicit CollectionRecord(const ServiceFeedly::Tagging& collection) : m_collection(collection) {}
    std::string extId() const override { return m_collection.id; }
    std::string title() const override { return m_collection.title(); }

private:
    const ServiceFeedly::Tagging& m_collection;
};

// The service's own streams ("global.saved", "global.read", ...) are no tags of the user's.
bool isBuiltInTag(const std::string& id) {
    // Looks at the piece after the last slash, or at the whole id when there is none:
    // "user/U/tag/global.saved" is tested as "global.saved".
    const auto slash = id.rfind('/');
    return std::string_view(id).substr(slash == std::string::npos ? 0 : slash + 1).starts_with("global");
}

// The stream both the articles and the unread ids are paged from.
std::string allStreamId(const User& user) {
    return "user/" + user.extId() + "/category/global.all";
}

// Ends in the suffix Entry::isStarred() looks for, so the id list and the articles' own tags
// describe the same saved state.
std::string savedStreamId(const User& user) {
    return "user/" + user.extId() + "/tag/global.saved";
}

// Reads the "since" mark, which is kept as text. Missing or empty text, "0", "-5", "12x" and a
// number too large for 64 bits give nullopt, and fetchEntries() then falls back on the archive's
// bound.
std::optional<std::int64_t> positiveInteger(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars stops at the first foreign character without an error, so the end position has to
    // be compared as well; otherwise "12x" would pass as 12.
    if (error != std::errc() || end != text->data() + text->size() || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

// The state of one paged fetch. The requests of the chain share it through a shared_ptr, so the
// page count adds up from answer to answer.
struct ServiceFeedly::Paging {
    std::optional<std::string> continuation;
    int pages = 0;

    // Moves on to the page after `next`; false for a service going round in circles: the continuation it had
    // already, or the kMaxPages-th page.
    bool advance(const std::optional<std::string>& next) {
        // Callers ask only with a continuation present, so the first page's "c1" differs from the
        // initial nullopt and pages goes from 0 to 1. If the next page answers "c1" again, the
        // paging ends there; the comparison comes first, so that page is not counted.
        if (next == continuation || ++pages >= kMaxPages)
            return false;
        continuation = next;
        return true;
    }
};

// shared_from_this() needs the connector to be owned by a shared_ptr already, so neither this nor
// weakFeedly() may be used in a constructor.
std::shared_ptr<ServiceFeedly> ServiceFeedly::feedlySelf() {
    return std::static_pointer_cast<ServiceFeedly>(shared_from_this());
}

// Callbacks capture this one, so a pending request or write does not keep the connector alive.
std::weak_ptr<ServiceFeedly> ServiceFeedly::weakFeedly() {
    return feedlySelf();
}

// The oldest moment a partial sync asks for, in seconds; nullopt during a full one. The stored NaN
// has to be found with isnan, since it compares unequal even to itself.
std::optional<double> ServiceFeedly::limitStamp() const {
    const double stamp = m_limitStamp.load();
    return std::isnan(stamp) ? std::nullopt : std::optional(stamp);
}

// Decides between a full and a partial sync and starts the chain. The sync is full when there is
// no user, when one is forced, when no earlier full sync is recorded, or when the last one is a
// week or more old.
void ServiceFeedly::syncContent() {
    const double now = platform::secondsSince1970();
    auto account = user();
    bool full = true;
    if (account && !User::Defaults::forUser(*account)->boolValue(User::Defaults::Key::forceFullSync)) {
        const auto lastFull = ObjectDataViews::doubleValue(kLastFullSyncKey, account->data());
        // With a full sync 600000 seconds ago, now - 604800 lies before it and the sync is
        // partial; at 604800 seconds exactly it is full again.
        full = !(lastFull && now - kFullSyncInterval < *lastFull);
    }
    // NaN stands for "no limit" because the member holds a bare double. For a partial sync at
    // 1700000000 the limit is 1697321600. It must be set before the requests below, as the later
    // steps read it.
    m_limitStamp.store(full ? std::numeric_limits<double>::quiet_NaN()
                            : platform::secondsSince1970() - kPartialSyncSpan);

    auto weak = weakFeedly();
    // Taken once and passed along, so a late callback can ask whether its own run is still the
    // running one.
    const auto run = syncer()->generation();
    request("GET", "profile", std::nullopt, std::nullopt, [weak, run](Result<Answer> answer) {
        // The profile only names the account: whatever it answers, the sync goes on.
        MainQueue::async([weak, run] {
            // A step starts only from the completion of the one before, which fixes their order.
            // The weak pointer is locked anew at each link, so the chain simply ends when the
            // connector goes away.
            if (auto self = weak.lock())
                self->syncSubscriptions(run, [weak, run] {
                    if (auto again = weak.lock())
                        again->syncEntries(run, [weak, run] {
                            if (auto third = weak.lock())
                                third->syncItemIds(run, [weak, run] {
                                    if (auto fourth = weak.lock())
                                        fourth->syncStatesAndTags(run);
                                });
                        });
                });
        });
        if (!answer)
            return;
        auto profile = services::decodeBody(answer->data, &Profile::from_json);
        if (!profile)
            return;
        Store::IO::writer()->perform(true, [weak, name = profile->displayName()](Database& database) {
            auto self = weak.lock();
            auto named = self ? database.object<User>(self->userid()) : nullptr;
            // The name is written only when it differs from the stored one.
            if (named && named->username() != name)
                named->setUsername(name);
        });
    });
}

// Asks for the three lists one after another and stores nothing unless all of them arrived.
// storeStreams() takes whatever is not listed as gone, so a partial set of answers would mark live
// rows for deletion.
void ServiceFeedly::syncSubscriptions(std::uint64_t run, StepCompletion completion) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakFeedly();
    // The common end of the three requests. It is copied into their callbacks, and checks the run
    // again because time has passed since the first one was sent.
    auto finish = [weak, run, completion](Result<std::vector<Subscription>> subscriptions,
                                          Result<std::vector<Tagging>> collections, Result<std::vector<Tag>> tags) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        // The errors are looked at in the order of the requests, so the first real failure is
        // reported and not the placeholders that fill the later places.
        for (const auto* error : {subscriptions ? nullptr : &subscriptions.error(),
                                  collections ? nullptr : &collections.error(), tags ? nullptr : &tags.error()}) {
            if (error) {
                self->failSync(*error);
                return;
            }
        }
        Store::IO::writer()->perform(true, [weak, subscriptions = std::move(*subscriptions),
                                            collections = std::move(*collections),
                                            tags = std::move(*tags)](Database& database) {
            if (auto writer = weak.lock())
                writer->storeStreams(subscriptions, collections, tags, database);
        });
        // The next step starts from the main queue, and only if the run has not ended in the
        // meantime.
        MainQueue::async([weak, run, completion] {
            if (auto again = weak.lock(); again && again->syncer()->isRunning(run))
                completion();
        });
    };
    request("GET", "subscriptions", std::nullopt, std::nullopt, [weak, finish](Result<Answer> first) {
        auto subscriptions = decodeList<Subscription>(first);
        auto self = weak.lock();
        if (!subscriptions || !self) {
            // The later lists were not requested; the cancelled errors only fill their places, and
            // finish() stops at the earlier error or at the missing connector.
            finish(std::move(subscriptions), fail(userCancelledError()), fail(userCancelledError()));
            return;
        }
        self->request("GET", "collections", std::nullopt, std::nullopt,
                      [weak, finish, subscriptions = std::move(subscriptions)](Result<Answer> second) mutable {
                          auto collections = decodeList<Tagging>(second);
                          auto again = weak.lock();
                          if (!collections || !again) {
                              finish(std::move(subscriptions), std::move(collections), fail(userCancelledError()));
                              return;
                          }
                          again->request("GET", "tags", std::nullopt, std::nullopt,
                                         [finish, subscriptions = std::move(subscriptions),
                                          collections = std::move(collections)](Result<Answer> third) mutable {
                                             finish(std::move(subscriptions), std::move(collections),
                                                    decodeList<Tag>(third));
                                         });
                      });
    });
}

// Brings the stored feeds, folders and tags in line with the three lists, inside one write. Feeds
// must come first, because folders look their members up among the stored feeds. For each kind it
// starts with the ids of the stored rows and strikes out those the service still lists; what is
// left is stale.
void ServiceFeedly::storeStreams(const std::vector<Subscription>& subscriptions,
                                 const std::vector<Tagging>& collections, const std::vector<Tag>& tags,
                                 Database& database) {
    auto account = services::writerAccount(*this, database);
    if (!account)
        return;
    auto& run = *syncer();

    auto staleFeeds = primaryKeys<Feed>(*account, database);
    for (const auto& subscription : subscriptions) {
        if (auto feed = storeSubscription(ServiceFeedly::SubscriptionRecord(subscription), true, account, database))
            removeFirst(staleFeeds, feed->id());
    }
    // Feeds and folders are only noted for deletion here, while stale tags are deleted at the end
    // of this method.
    run.deleteFeedIds = std::move(staleFeeds);

    auto staleFolders = primaryKeys<Folder>(*account, database);
    for (const auto& collection : collections) {
        // The service's collection for feeds without a folder gets no folder of its own here. A
        // row that exists for it is not struck from the stale ids.
        if (collection.id.ends_with(kUncategorizedSuffix))
            continue;
        std::vector<std::shared_ptr<Feed>> members;
        // A collection without a feeds list is treated like one with an empty list.
        for (const auto& member : collection.feeds.value_or(std::vector<Tagging::Feed>{})) {
            // The row's id is formed from the user, the kind and the service's id. A member with
            // no stored feed is left out, so a folder whose members are all unknown counts as
            // empty.
            if (auto feed = database.object<Feed>(Streamable::identifier(userid(), "Feed", member.id)))
                members.push_back(std::move(feed));
        }
        auto folder = upsertFolder(CollectionRecord(collection), members, account, database);
        if (!folder)
            continue;
        if (members.empty()) {
            // An empty folder goes with the clean step, like one the service no longer lists.
            if (auto row = database.object<Stream>(folder->id()))
                row->setListed(false);
        } else {
            removeFirst(staleFolders, folder->id());
        }
    }
    run.deleteFolderIds = std::move(staleFolders);

    auto staleTags = primaryKeys<StoreTag>(*account, database);
    for (const auto& tag : tags) {
        // Skipped tags get no row, which is why storeEntries() finds none for them and passes them
        // over.
        if (isBuiltInTag(tag.id))
            continue;
        auto row = Streamable::fetchOrCreate<StoreTag>(account, tag.id, true, database);
        auto object = row ? row->representedObject() : nullptr;
        if (!object)
            continue;
        if (row->title() != tag.title())
            row->setTitle(tag.title());
        // A row that was unlisted earlier is listed again, since syncStatesAndTags() asks only for
        // listed tags.
        if (!row->listed())
            row->setListed(true);
        // A freshly made row is not in the database yet; it and the tag it represents are added
        // together.
        if (!row->isManaged()) {
            (void)database.add(object);
            (void)database.add(row);
        }
        removeFirst(staleTags, object->id());
    }
    run.deleteTagIds = std::move(staleTags);
    // Runs after the list has been handed over, within the same write.
    run.deleteTags(database);
}

// Pages the articles in and stores them page by page. No bound is passed on, so fetchEntries()
// works it out; pages stored before a failure stay stored.
void ServiceFeedly::syncEntries(std::uint64_t run, StepCompletion completion) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakFeedly();
    fetchEntries(
        run, std::nullopt, std::nullopt,
        [weak](std::vector<Entry> entries) {
            auto records = ServiceConnectorItems();
            records.reserve(entries.size());
            for (auto& entry : entries)
                records.push_back(std::make_shared<Entry>(std::move(entry)));
            // The HTML is prepared before the writer is called, which keeps that work out of the
            // write.
            ServiceConnectorItems prepared;
            prepareItemsHTML(records, prepared);
            std::vector<std::shared_ptr<Entry>> page;
            page.reserve(prepared.size());
            // The cast is unchecked: it relies on prepareItemsHTML() handing back the Entry
            // records made above.
            for (const auto& record : prepared)
                page.push_back(std::static_pointer_cast<Entry>(record));
            Store::IO::writer()->perform(true, [weak, page = std::move(page)](Database& database) {
                if (auto self = weak.lock())
                    self->storeEntries(page, database);
            });
        },
        [weak, run, completion](Result<> finished) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!finished) {
                // Ends the run as failed, and completion is not called, so the later steps do not
                // start.
                self->failSync(reportedError(finished.error()));
                return;
            }
            MainQueue::async([weak, run, completion] {
                if (auto again = weak.lock(); again && again->syncer()->isRunning(run))
                    completion();
            });
        });
}

// Stores one page of articles within the caller's write, links them to their stored tags, and
// afterwards refreshes the counts of the tags touched.
void ServiceFeedly::storeEntries(const std::vector<std::shared_ptr<Entry>>& entries, Database& database) {
    auto account = services::writerAccount(*this, database);
    if (!account)
        return;
    std::set<std::string> touchedTags;
    {
        // The braces end the batch before the tag counts below are taken.
        Item::CountBatch counts(database);
        for (const auto& entry : entries) {
            auto stored = storeItem(*entry, entry->unread ? 1 : 0, entry->isStarred() ? 1 : 0, account, database);
            // An article that could not be stored has nothing to link to a tag.
            if (!stored || !entry->tags)
                continue;
            // Built-in tags have no row and are passed over.
            for (const auto& tag : *entry->tags) {
                // The same id scheme as for the feeds in storeStreams(), with "Tag" as the kind.
                const auto rowId = Streamable::identifier(userid(), "Tag", tag.id);
                if (auto object = StoreTag::forStream(rowId, database)) {
                    object->add(stored, false);
                    touchedTags.insert(rowId);
                }
            }
        }
    }
    // Once per page, not per article.
    for (const auto& rowId : touchedTags) {
        auto row = database.object<Stream>(rowId);
        auto object = row ? row->representedObject() : nullptr;
        if (!object)
            continue;
        auto items = object->sortedItems();
        // Counted anew from the tag's items instead of adjusted, so an article that was linked
        // before is not counted twice.
        row->setUnreadCount(static_cast<std::int64_t>(items.filter(Field(Item::Properties::unread) == 1).count()));
        row->setStarredCount(static_cast<std::int64_t>(items.filter(Field(Item::Properties::starred) == 1).count()));
    }
}

// Pages the articles newer than a bound in milliseconds. The handler gets a page at a time;
// completion follows the last page or an error, but neither is called once the run has ended.
void ServiceFeedly::fetchEntries(std::uint64_t run, std::optional<std::string> continuation,
                                 std::optional<std::int64_t> newerThan,
                                 std::function<void(std::vector<Entry> entries)> handler, PagesCompletion completion) {
    auto account = user();
    if (!account) {
        completion(::tarvel::fail(silentFailure()));
        return;
    }
    if (!newerThan) {
        // The archive's span back from now, or from where the last run stopped when that is later.
        auto days = User::Defaults::forUser(*account)->integer(User::Defaults::Key::syncingMaxArchive);
        // A negative setting has no span to subtract, so the request goes back the default 30
        // days.
        if (days < 0)
            days = kDefaultArchiveDays;
        // Days become seconds, and the result milliseconds: 30 days before 1700000000 is
        // 1697408000, sent as 1697408000000.
        const auto bound =
            static_cast<std::int64_t>((platform::secondsSince1970() - static_cast<double>(days) * 86400) * 1000);
        const auto since = positiveInteger(syncer()->since);
        // With that bound, a "since" of 1699000000000 is later and wins, so only the articles
        // after the last run are asked for; an older one gives way to the bound.
        newerThan = since && *since >= bound ? *since : bound;
    }
    auto paging = std::make_shared<Paging>();
    paging->continuation = std::move(continuation);
    requestEntries(run, std::move(paging), *newerThan, std::move(handler), std::move(completion));
}

// Requests one page and, from its answer, the next. The bound stays the same throughout, and only
// the continuation changes.
void ServiceFeedly::requestEntries(std::uint64_t run, std::shared_ptr<Paging> paging, std::int64_t newerThan,
                                   std::function<void(std::vector<Entry> entries)> handler,
                                   PagesCompletion completion) {
    auto account = user();
    if (!account) {
        completion(::tarvel::fail(silentFailure()));
        return;
    }
    Read::Parameters parameters{
        {"streamId", allStreamId(*account)}, {"count", kEntriesPageSize}, {"newerThan", std::to_string(newerThan)}};
    if (paging->continuation)
        parameters["continuation"] = *paging->continuation;
    auto weak = weakFeedly();
    request("GET", "streams/contents", std::move(parameters), std::nullopt,
            [weak, run, paging, newerThan, handler = std::move(handler),
             completion = std::move(completion)](Result<Answer> answer) mutable {
                // A later run pages, and moves "since", by its own answers.
                if (auto self = weak.lock(); !self || !self->syncer()->isRunning(run))
                    return;
                auto page = decodeAnswer<EntriesStream>(answer);
                if (!page) {
                    completion(::tarvel::fail(page.error()));
                    return;
                }
                // A page without items still reaches the handler, as an empty list.
                auto items = std::move(page->items).value_or(std::vector<Entry>{});
                if (page->continuation) {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    // Paging that gets nowhere ends as a failure, and this page's articles are not
                    // handed over.
                    if (!paging->advance(page->continuation)) {
                        completion(::tarvel::fail(silentFailure()));
                        return;
                    }
                    // The next page travels while this one is stored.
                    self->requestEntries(run, paging, newerThan, handler, completion);
                    // The next request was given copies of the handler and completion, since this
                    // page still needs the handler.
                    handler(std::move(items));
                    return;
                }
                handler(std::move(items));
                // Only the last page moves "since", and only after its articles were handed over.
                // A run that fails midway keeps the old mark, so the next one asks for the same
                // span again.
                if (page->updated)
                    if (auto self = weak.lock())
                        self->syncer()->since = std::to_string(*page->updated);
                completion({});
            });
}

// Pages the article ids of one stream. Unlike fetchEntries(), a missing bound stays missing and
// the request carries no newerThan.
void ServiceFeedly::fetchIds(std::uint64_t run, std::string streamId, bool unreadOnly,
                             std::optional<std::int64_t> newerThan, std::optional<std::string> continuation,
                             std::function<void(std::vector<std::string> ids)> handler, PagesCompletion completion) {
    auto paging = std::make_shared<Paging>();
    paging->continuation = std::move(continuation);
    requestIds(run, std::move(paging), std::move(streamId), unreadOnly, newerThan, std::move(handler),
               std::move(completion));
}

void ServiceFeedly::requestIds(std::uint64_t run, std::shared_ptr<Paging> paging, std::string streamId, bool unreadOnly,
                               std::optional<std::int64_t> newerThan,
                               std::function<void(std::vector<std::string> ids)> handler, PagesCompletion completion) {
    Read::Parameters parameters{
        {"streamId", streamId}, {"unreadOnly", unreadOnly ? "true" : "false"}, {"count", kIdsPageSize}};
    if (newerThan)
        parameters["newerThan"] = std::to_string(*newerThan);
    if (paging->continuation)
        parameters["continuation"] = *paging->continuation;
    auto weak = weakFeedly();
    request("GET", "streams/ids", std::move(parameters), std::nullopt,
            [weak, run, paging, streamId, unreadOnly, newerThan, handler = std::move(handler),
             completion = std::move(completion)](Result<Answer> answer) mutable {
                // Dropped without calling completion: the run this answer belongs to is over, and
                // its caller has nothing left to finish.
                if (auto self = weak.lock(); !self || !self->syncer()->isRunning(run))
                    return;
                auto page = decodeAnswer<EntriesIds>(answer);
                if (!page) {
                    completion(::tarvel::fail(page.error()));
                    return;
                }
                // The ids are handed over before the continuation is judged, so the handler may
                // have seen pages of a fetch that then fails. The callers collect them and use the
                // list only on success.
                if (page->ids)
                    handler(std::move(*page->ids));
                if (!page->continuation) {
                    completion({});
                    return;
                }
                auto self = weak.lock();
                if (!self)
                    return;
                // A repeated continuation or too many pages ends as a failure, because an
                // incomplete list would pass for the whole one.
                if (!paging->advance(page->continuation)) {
                    completion(::tarvel::fail(silentFailure()));
                    return;
                }
                self->requestIds(run, paging, streamId, unreadOnly, newerThan, handler, completion);
            });
}

// Collects the unread ids, then the saved ones, and leaves both lists with the syncer for the item
// states step. The lists are set only when their fetch has come to its end.
void ServiceFeedly::syncItemIds(std::uint64_t run, StepCompletion completion) {
    if (!syncer()->isRunning(run))
        return;
    auto account = user();
    if (!account) {
        // Left without an end, the run would stay in its sync phase and refuse every later sync.
        failSync(std::nullopt);
        return;
    }
    const auto limit = limitStamp();
    // The limit is in seconds, the service's parameter in milliseconds: 1697321600 becomes
    // 1697321600000. A full sync sends no bound.
    const auto newerThan = limit ? std::optional(static_cast<std::int64_t>(*limit * 1000)) : std::nullopt;
    auto weak = weakFeedly();
    auto unread = std::make_shared<std::vector<std::string>>();
    // Makes a handler that adds page after page to the given list. The shared_ptr keeps the list
    // alive until the last answer.
    auto append = [](std::shared_ptr<std::vector<std::string>> list) {
        return [list](std::vector<std::string> ids) { list->insert(list->end(), ids.begin(), ids.end()); };
    };
    // The unread ids are asked for without a bound even in a partial sync, so old articles are
    // covered too.
    fetchIds(run, allStreamId(*account), true, std::nullopt, std::nullopt, append(unread),
             [weak, run, unread, append, newerThan, limit, saved = savedStreamId(*account),
              completion](Result<> unreadDone) {
                 auto self = weak.lock();
                 if (!self || !self->syncer()->isRunning(run))
                     return;
                 if (!unreadDone) {
                     self->failSync(reportedError(unreadDone.error()));
                     return;
                 }
                 self->syncer()->setUnreadItemIds(*unread);
                 auto starred = std::make_shared<std::vector<std::string>>();
                 self->fetchIds(run, saved, false, newerThan, std::nullopt, append(starred),
                                [weak, run, starred, limit, completion](Result<> savedDone) {
                                    auto again = weak.lock();
                                    if (!again || !again->syncer()->isRunning(run))
                                        return;
                                    if (!savedDone) {
                                        again->failSync(reportedError(savedDone.error()));
                                        return;
                                    }
                                    // A partial sync does not hear of older saved articles: the local stars stand.
                                    std::vector<std::string> kept;
                                    if (limit) {
                                        // The closure fills kept and reads limit by reference, so
                                        // the call has to wait; the local ids must be in the list
                                        // before the service's are added.
                                        Store::IO::writer()->performAndWait(false, [&](Database& database) {
                                            auto owner = database.object<User>(again->userid());
                                            if (!owner)
                                                return;
                                            // Only stars at or before the limit are kept from the
                                            // store. For newer articles the service's list
                                            // decides, so a star removed there is not brought
                                            // back.
                                            auto older = owner->sortedItems().filter(
                                                Field(Item::Properties::starred) == 1 &&
                                                Field(Item::Properties::publishedDate) <= *limit);
                                            for (const auto& item : older.objects())
                                                kept.push_back(item->extId());
                                        });
                                    }
                                    kept.insert(kept.end(), starred->begin(), starred->end());
                                    again->syncer()->setStarredItemIds(std::move(kept));
                                    MainQueue::async([weak, run, completion] {
                                        if (auto last = weak.lock(); last && last->syncer()->isRunning(run))
                                            completion();
                                    });
                                });
             });
}

// The last step: updates the item states, then fetches the articles of the listed tags, and
// reports the sync as finished.
void ServiceFeedly::syncStatesAndTags(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakFeedly();
    updateItemStates(false, [weak, run] {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        Store::IO::writer()->perform(false, [weak, run](Database& database) {
            auto again = weak.lock();
            if (!again || !again->syncer()->isRunning(run))
                return;
            auto account = database.object<User>(again->userid());
            if (!account) {
                // The user is gone from the store, so the run is ended here; a plain return would
                // leave it without an end.
                again->failSync(std::nullopt);
                return;
            }
            // Only the ids leave this closure, as text; the tag objects belong to the writer's
            // connection.
            std::vector<std::string> tagIds;
            for (const auto& tag :
                 database.query<StoreTag>().filter(Field(StoreTag::Properties::user) == *account).objects()) {
                auto row = database.object<Stream>(tag->id());
                if (row && row->listed())
                    tagIds.push_back(tag->extId());
            }
            MainQueue::async([weak, run, tagIds = std::move(tagIds)] {
                if (auto third = weak.lock())
                    third->syncTagItems(run, tagIds, [weak, run] {
                        if (auto last = weak.lock(); last && last->syncer()->isRunning(run))
                            last->syncDidFinish(true, std::nullopt);
                    });
            });
        });
    });
}

// Handles one tag per call and calls itself with the rest: tags "a" and "b" fetch "a", then "b",
// and the call with an empty list completes. A failed fetch ends the run and leaves the remaining
// tags alone.
void ServiceFeedly::syncTagItems(std::uint64_t run, std::vector<std::string> tagIds, StepCompletion completion) {
    if (!syncer()->isRunning(run))
        return;
    if (tagIds.empty()) {
        // Called through the main queue even when there is nothing to do, so the completion does
        // not run inside this call.
        MainQueue::async(std::move(completion));
        return;
    }
    const auto limit = limitStamp();
    const auto newerThan = limit ? std::optional(static_cast<std::int64_t>(*limit * 1000)) : std::nullopt;
    // A copy, since erasing the first element would leave a reference to it dangling.
    auto tagId = tagIds.front();
    tagIds.erase(tagIds.begin());
    auto ids = std::make_shared<std::vector<std::string>>();
    auto weak = weakFeedly();
    fetchIds(
        run, tagId, false, newerThan, std::nullopt,
        [ids](std::vector<std::string> page) { ids->insert(ids->end(), page.begin(), page.end()); },
        [weak, run, tagId, ids, rest = std::move(tagIds), completion = std::move(completion)](Result<> done) mutable {
            auto self = weak.lock();
            if (!self || !self->syncer()->isRunning(run))
                return;
            if (!done) {
                self->failSync(reportedError(done.error()));
                return;
            }
            // Handed over before the next tag is asked for, so a later failure does not take back
            // the tags already done.
            self->updateTagItems(tagId, *ids);
            self->syncTagItems(run, std::move(rest), std::move(completion));
        });
}

// Applies the ids at once when the caller is already inside a write, and otherwise queues a write
// of its own. A stopped syncer makes it do nothing.
void ServiceFeedly::updateTagItems(std::string tagId, std::vector<std::string> itemIds) {
    if (syncer()->isStopped())
        return;
    // The calling thread's own connection on purpose: only it can tell whether this call sits inside a write.
    auto database = Store::realm();
    if (database->isInWriteTransaction()) {
        applyTagItems(tagId, itemIds, *database);
        return;
    }
    Store::IO::writer()->perform(
        true, [weak = weakFeedly(), tagId = std::move(tagId), itemIds = std::move(itemIds)](Database& writing) {
            if (auto self = weak.lock())
                self->applyTagItems(tagId, itemIds, writing);
        });
}

// Rebuilds the tag's list from the given ids, newest article first, and then its counts. It must
// run inside a write.
void ServiceFeedly::applyTagItems(const std::string& tagId, const std::vector<std::string>& itemIds,
                                  Database& database) {
    auto account = services::writerAccount(*this, database);
    if (!account)
        return;
    auto row = database.object<Stream>(Streamable::identifier(userid(), "Tag", tagId));
    // A stream row can represent other kinds than a tag, so the cast is checked; no row and a row
    // of another kind both end the sync.
    auto tag = row ? std::dynamic_pointer_cast<StoreTag>(row->representedObject()) : nullptr;
    if (!tag) {
        failSync(std::nullopt);
        return;
    }
    std::vector<std::shared_ptr<Item>> items;
    std::set<std::string> seen;
    for (const auto& extId : itemIds) {
        // Articles are stored under the user's id and the service's id: user "U" and article "a1"
        // give "U/a1". An id without a stored article is skipped.
        auto item = database.object<Item>(userid() + "/" + extId);
        // The set refuses an id it has already seen, so a repeated one enters the list only once.
        if (item && seen.insert(item->id()).second)
            items.push_back(std::move(item));
    }
    // The sort is stable, so articles of the same date keep the order in which the service sent
    // them.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->publishedDate() > b->publishedDate(); });
    auto descending = tag->descending();
    descending.removeAll();
    for (const auto& item : items)
        descending.append(item);
    // Counted after the list is filled, so both numbers describe its new content.
    row->setUnreadCount(static_cast<std::int64_t>(descending.filter(Field(Item::Properties::unread) == 1).count()));
    row->setStarredCount(static_cast<std::int64_t>(descending.filter(Field(Item::Properties::starred) == 1).count()));
}

// Notes the outcome once the clean step is over, then lets the base class finish its part.
void ServiceFeedly::cleanDidFinish() {
    const double now = platform::secondsSince1970();
    // Read here and not inside the write, so the value belongs to the run that has just been
    // cleaned.
    const bool full = !limitStamp();
    Store::IO::writer()->perform(true, [weak = weakFeedly(), full, now](Database& database) {
        auto self = weak.lock();
        auto account = self ? database.object<User>(self->userid()) : nullptr;
        if (!account)
            return;
        // Only a full sync restarts the week that syncContent() measures. If a partial one did, a
        // connector syncing daily would not reach its next full sync.
        if (full)
            ObjectDataViews::setDouble(now, kLastFullSyncKey, account->data());
        User::Defaults::forUser(*account)->set(false, User::Defaults::Key::forceFullSync);
    });
    ServiceConnector::cleanDidFinish();
}

// Fetches single articles by their ids in one request, without paging. The ids themselves are the
// JSON body.
void ServiceFeedly::fetchItems(std::vector<std::string> ids, ItemsCompletion completion) {
    requestJSON(ids, "entries/.mget", "POST", std::nullopt,
                [completion = std::move(completion)](Result<Answer> answer) {
                    auto entries = decodeList<Entry>(answer);
                    if (!entries) {
                        completion(::tarvel::fail(entries.error()));
                        return;
                    }
                    ServiceConnectorItems records;
                    records.reserve(entries->size());
                    // The records go out as decoded; unlike in syncEntries(), their HTML is not
                    // prepared here.
                    for (auto& entry : *entries)
                        records.push_back(std::make_shared<Entry>(std::move(entry)));
                    completion(std::move(records));
                });
}

} // namespace tarvel
