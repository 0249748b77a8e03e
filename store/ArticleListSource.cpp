/*
 * Feeds the article list of one sidebar row and keeps it current. query() chooses the articles,
 * dataItems() turns them into rows and then sections, and willPublish() holds a snapshot back
 * until its text is measured. Later changes enter through collectionDidChange(): a plain list
 * takes the base's paced update, a searched one is narrowed again and reconciled by
 * applySearchIfNeeded(). The results in m_collection belong to the reader's thread, while the
 * count line is shared between threads under the object's lock. After invalidate(), running work
 * stops at its next check.
 */
#include "store/ArticleListSource.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <pthread.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/TextScanner.h"
#include "store/ConnectorHooks.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Items.h"
#include "store/Settings.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/StoreDataSourceGrouping.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/User_Defaults.h"

namespace tarvel {
namespace {

using platform::Clock;
using platform::Field;

// Updates that only insert 2 or more rows come at most this often: a sync stores articles in bursts, and one table
// update a second keeps the list readable while it fills.
constexpr double kUpdateInterval = 1.0;

// Used only to choose the plural form. Clamping keeps a negative count, say -3, from becoming a
// huge unsigned number; it is treated as 0.
std::uint64_t plural(std::int64_t n) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
}

// The count in the locale's digits within the form its language gives it.
std::string counted(const std::string& form, std::int64_t n) {
    return platform::fillingPlaceholder(form, platform::localizedDecimal(n));
}

// Guards the pointer, not the cache. Each list takes its own reference when it is built, so a
// cache replaced later lives on for the lists that already use it.
std::mutex s_rowCacheLock;
std::shared_ptr<ArticleListSource::RowCache> s_rowCache; // s_rowCacheLock

} // namespace

std::shared_ptr<ArticleListSource> ArticleListSource::create(bool load, Stream::Object streamObject,
                                                             bool startsNewGeneration,
                                                             std::optional<std::int64_t> batchSize, bool smallBatch) {
    // A single feed is always grouped by day.
    const bool groupedByFeed =
        platform::UserDefaults::standard()->boolValue(Settings::rawValue(Settings::Key::itemGroupByFeed)) &&
        !streamObject.isFeed;
    // Has to come before the load, because query() reads the generation: articles kept only by an
    // older marker then drop out of the unread and starred lists.
    if (startsNewGeneration)
        Item::startNewGeneration();
    // The small batch wins over any size passed in. A size of 0 or less means no limit, so it
    // becomes an empty optional and not a batch of nothing.
    if (smallBatch)
        batchSize = kSmallBatch;
    else if (batchSize && *batchSize <= 0)
        batchSize.reset();
    auto source =
        std::make_shared<ArticleListSource>(std::move(streamObject), groupedByFeed, listsOldestFirst(), batchSize);
    // Told before the load starts, so the cache knows the grouping by the time rows are first
    // asked for.
    if (source->m_rowCache)
        source->m_rowCache->sourceCreated(groupedByFeed);
    if (load)
        source->reload();
    return source;
}

// The section key, the order and the batch size are fixed for the life of the list; another
// grouping needs another source. The cast in the loader holds because the base it is given is part
// of this object.
ArticleListSource::ArticleListSource(Stream::Object streamObject, bool groupedByFeed, bool ascending,
                                     std::optional<std::int64_t> initialBatchSize)
    : Base(Options{.sectionKeyName = groupedByFeed ? "feed.id" : "publishedDay",
                   .sectionOrdering = ascending ? SectionOrder::ascending : SectionOrder::descending,
                   .initialBatchSize = initialBatchSize},
           [](platform::Database& database, Base& base) {
               return query(database, static_cast<ArticleListSource&>(base));
           }),
      m_streamObject(std::move(streamObject)), m_groupedByFeed(groupedByFeed), m_rowCache(rowCache()),
      m_operationQueue(std::make_unique<platform::WorkQueue>()), m_reader(Store::IO::create("Tarvel.Realm.Items")),
      m_lastUpdate(Clock::current().now().time_since_epoch().count()) {
    m_syncStateObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kUserSyncStateDidChangeNotification), [this](const platform::Notification& notification) {
            const auto* userId = notification.value<std::string>("id");
            // A row whose id names no user listens to every account; otherwise only its own
            // account's sync counts.
            if (!userId || (!m_streamObject.id.user.empty() && *userId != m_streamObject.id.user))
                return;
            // Counted before the reader is woken, so a pacing check made after the wake already
            // sees the change and asks for no delay.
            m_syncStateChanges.fetch_add(1);
            m_reader->wake(); // a wait under way ends now
        });
}

ArticleListSource::~ArticleListSource() {
    ArticleListSource::invalidate();
    // The results belong to the connection of the list's own thread; they are let go there.
    if (m_collection && !m_reader->isCurrent()) {
        // The results move into a shared holder that the reader's block empties. The block can
        // outlive this object, and once it has run there is nothing left for another thread to
        // release.
        auto collection = std::make_shared<std::optional<platform::Results<Item>>>(std::move(m_collection));
        m_reader->perform(false, [collection](platform::Database&) { collection->reset(); });
    }
}

// The flag is shared with the measuring jobs and ends one that is running at its next row; the
// queue is cancelled as well. The base goes first, so isInvalidated() already holds when the jobs
// stop.
void ArticleListSource::invalidate() {
    Base::invalidate();
    *m_measuringStopped = true;
    m_operationQueue->cancelAll();
}

void ArticleListSource::installRowCache(std::shared_ptr<RowCache> cache) {
    std::lock_guard lock(s_rowCacheLock);
    s_rowCache = std::move(cache);
}

std::shared_ptr<ArticleListSource::RowCache> ArticleListSource::rowCache() {
    std::lock_guard lock(s_rowCacheLock);
    return s_rowCache;
}

std::string ArticleListSource::countString() const {
    return synchronized(*this, [&] { return m_countString; });
}

void ArticleListSource::setOnCountStringChange(std::function<void()> handler) {
    synchronized(*this, [&] { m_onCountStringChange = std::move(handler); });
}

// The 0 is a placeholder: with true as the second argument the line is made from itemCount().
void ArticleListSource::refreshCountString() {
    if (isReady() && !isInvalidated())
        updateCountString(0, true);
}

// With a search active, the number of rows is an unread count only if the list shows unread
// articles alone; under another filter it is unknown. Without a search the counters answer, the
// stream's before the account's.
std::optional<std::int64_t> ArticleListSource::unreadCount() const {
    if (m_filtering)
        return stateFilter() == kFilterUnread ? std::optional<std::int64_t>(itemCount()) : std::nullopt;
    if (const auto& streamId = m_streamObject.representedStreamId)
        return Stream::counter().unreadCount(*streamId);
    if (const auto& userId = m_streamObject.representedUserId)
        return User::counter().unreadCount(*userId);
    return std::nullopt;
}

// The time is kept as plain clock ticks in an atomic, so the pacing can read it without a lock;
// here the ticks become a time point again.
Clock::TimePoint ArticleListSource::lastUpdate() const {
    return Clock::TimePoint(Clock::Duration(m_lastUpdate.load()));
}

platform::Predicate ArticleListSource::searchPredicate(std::string_view text) {
    return Field(Item::Properties::title).containsText(text) || Field(Item::Properties::content).containsText(text);
}

// Tries the row's stream, then its parent, then the whole account, and narrows what it finds by
// the state filter. A row whose stream is gone but whose parent is still there thus lists the
// parent's articles.
platform::Results<Item> ArticleListSource::query(platform::Database& database, ArticleListSource& source) {
    const Stream::Object& row = source.m_streamObject;
    std::optional<platform::Results<Item>> results;
    // A stream that is gone, or whose object is, falls through to the next, wider case.
    const auto fromStream = [&](const std::optional<std::string>& streamId) {
        if (!streamId)
            return false;
        const auto stream = database.object<Stream>(*streamId);
        const auto object = stream ? stream->representedObject() : nullptr;
        if (!object)
            return false;
        stream->registerCounts();
        results.emplace(object->sortedItems());
        return true;
    };
    const auto user = database.object<User>(row.id.user);
    if (!fromStream(row.id.stream) && !fromStream(row.id.parent)) {
        if (user) {
            user->primeCounter();
            results.emplace(user->sortedItems());
        } else {
            // Without an account the list still needs a result it can observe, so it gets one that
            // matches nothing.
            results.emplace(database.query<Item>().filter(platform::Predicate::never()));
        }
    }
    source.m_canMarkAllAsRead = user && ConnectorHooks::current().canMarkAsRead(*user);

    // Articles marked in this list's generation stay listed until the next one starts.
    const std::int64_t generation = Item::tempGeneration();
    switch (stateFilter()) {
    case kFilterStarred:
        // A tag's row skips this filter if the account's option asks for it, and then lists its
        // articles whether starred or not.
        if (!(row.isTag && user && User::Defaults::forUser(*user)->boolValue(User::Defaults::Key::listTagsInStarred)))
            results = results->filter(Field(Item::Properties::starred).in({1, generation}));
        break;
    case kFilterUnread:
        // The kept article stays in the list even when it is neither unread nor marked in this
        // generation.
        if (source.m_keptItemId)
            results = results->filter(Field(Item::Properties::unread).in({1, generation}) ||
                                      Field(Item::Properties::id) == *source.m_keptItemId);
        else
            results = results->filter(Field(Item::Properties::unread).in({1, generation}));
        break;
    case kFilterAll:
        // The archive holds what is read, not starred and without tags. Comparing with 1 lets
        // temporary markers count as read and not starred.
        if (row.id.type == 1) // the account's archive row
            results = results->filter(Field(Item::Properties::unread) != 1 && Field(Item::Properties::starred) != 1 &&
                                      Field(Item::Properties::tags).count() == 0);
        break;
    default:
        break;
    }
    if (source.m_groupedByFeed) {
        // The rows of a feed must come together, and the feeds in section order, for the first batch to be a
        // prefix of the whole list.
        const bool ascending = source.sectionOrdering() == SectionOrder::ascending;
        results = results->sorted({{platform::keyPath(Item::Properties::feed, Feed::Properties::id), ascending},
                                   {platform::keyPath(Item::Properties::publishedDate), ascending}});
    }
    return *results;
}

void ArticleListSource::markAllRead(const platform::Results<Item>& results, std::string_view searchText,
                                    const Stream::Object& streamObject, std::string_view userId,
                                    platform::Database& database, const std::function<void()>& completion) {
    // Articles kept by a temporary marker were marked read already.
    auto unread = results.filter(Field(Item::Properties::unread) == 1);
    if (!searchText.empty())
        unread = unread.filter(searchPredicate(searchText));
    // The marking comes first, then the reset of the temporary states, and the completion last,
    // within this same call; a completion that looks at the store therefore sees both done.
    Item::markAsRead(unread, streamObject.id.stream, userId, database);
    Items::resetTemporaryStates(false);
    if (completion)
        completion();
}

void ArticleListSource::clearUnreadCounts(std::string_view searchText, const Stream::Object& streamObject,
                                          platform::Database& database) {
    // A narrowed mark-all left the rest of the stream unread.
    if (!searchText.empty() || !streamObject.id.stream)
        return;
    const auto stream = database.object<Stream>(*streamObject.id.stream);
    if (!stream)
        return;
    // Sets the count to zero outright without counting articles, which is right only after the
    // whole stream was marked.
    stream->setUnreadCount(0);
    if (!stream->isFolder())
        return;
    const auto folder = std::dynamic_pointer_cast<Folder>(stream->representedObject());
    if (!folder)
        return;
    // The feeds of a folder keep counts of their own, so each one's stream is set to zero too. A
    // feed without a stream is skipped.
    const auto feeds = folder->feeds();
    for (std::size_t i = 0; i < feeds.count(); ++i) {
        const auto feed = feeds.at(i);
        if (!feed)
            continue;
        if (const auto feedStream = database.object<Stream>(feed->id()))
            feedStream->setUnreadCount(0);
    }
}

void ArticleListSource::markReadAbove(std::string_view itemId, platform::Database& database) {
    markRead(itemId, true, database);
}

void ArticleListSource::markReadBelow(std::string_view itemId, platform::Database& database) {
    markRead(itemId, false, database);
}

// Marks the articles on one side of the given one and never that article itself. With the rows a,
// b, c, d and the article c, "above" covers the indexes 0 to 1 (a, b) and "below" covers index 3
// (d). An article that is not in the list changes nothing.
void ArticleListSource::markRead(std::string_view itemId, bool above, platform::Database& database) {
    if (!m_collection || isInvalidated())
        return;
    const std::string text = Item::searchText();
    // Narrowed by the same text as the rows on screen, so articles hidden by the search are not
    // marked.
    const auto list = text.empty() ? *m_collection : m_collection->filter(searchPredicate(text));
    // Reading the id column finds the position without loading the articles.
    const auto ids = list.values(Item::Properties::id);
    const auto found = std::find_if(ids.begin(), ids.end(), [&](const auto& value) {
        const auto* id = std::get_if<std::string>(&value);
        return id && *id == itemId;
    });
    if (found == ids.end())
        return;
    const auto index = static_cast<std::size_t>(found - ids.begin());
    const std::size_t begin = above ? 0 : index + 1;
    const std::size_t end = above ? index : ids.size();
    // Taken before any write: a write moves the rows of a list that filters on the read state.
    const auto items = list.prefix(end);
    std::vector<std::shared_ptr<Item>> unread;
    for (std::size_t i = begin; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!item)
            continue;
        if (item->unread() >= 2)
            item->setUnreadColumn(0); // a kept marker: its read edit was recorded when it was marked
        else if (item->unread() == 1)
            unread.push_back(item);
    }
    // No stream is named, because only part of the list was marked.
    if (!unread.empty())
        Item::markAsRead(unread, std::nullopt, m_streamObject.id.user, database);
}

void ArticleListSource::loadInitial(const platform::Results<Item>& results,
                                    const std::shared_ptr<AnySemaphore>& semaphore,
                                    const std::function<void()>& afterFirstBatch) {
    // The results are kept as they were before the search, so that a changed or cleared text can
    // be applied to the full list later.
    m_collection.emplace(results);
    const std::string text = Item::searchText();
    if (text.empty()) {
        Base::loadInitial(results, semaphore, afterFirstBatch);
        return;
    }
    // Both flags are set before the base loads, since the count line and the pacing read them
    // while the first rows are on their way.
    m_filtering = true;
    m_narrowed = true;
    Base::loadInitial(results.filter(searchPredicate(text)), semaphore, afterFirstBatch);
}

void ArticleListSource::collectionDidChange(const Change& change) {
    if (isInvalidated())
        return;
    switch (change.kind) {
    case Change::Kind::initial:
        // The search text may have changed since the load read it, so the first notification
        // checks the rows against the current text.
        setNeedsUpdate();
        applySearchIfNeeded();
        break;
    case Change::Kind::update:
        if (!change.deletions.empty() || !change.insertions.empty()) {
            // The indexes in the change refer to the full collection and the rows on screen to the
            // narrowed one, so they cannot be applied directly; the list is narrowed afresh and
            // compared.
            if (m_filtering || m_narrowed) {
                setNeedsUpdate();
                applySearchIfNeeded();
            } else {
                Base::collectionDidChange(change); // the throttled update, or a reconciliation after regrouping
            }
        }
        // Runs also for a change that only modified articles: no row moves, but the number of
        // unread ones may differ.
        updateCountString(0, true);
        break;
    case Change::Kind::error:
        break;
    }
}

void ArticleListSource::setNeedsUpdate() {
    synchronized(*this, [&] { m_needsUpdate = true; });
}

void ArticleListSource::applySearchIfNeeded() {
    // The mark is taken before the text is read: a text set after this read marks the list again, so the next pass
    // sees it; read the other way round, a pass could take the new mark with the old text and drop the change.
    const bool needed = synchronized(*this, [&] { return std::exchange(m_needsUpdate, false); });
    const std::string text = Item::searchText();
    // Set on every pass, even one with nothing to reconcile, so the count line follows the text.
    // For a text of two blanks this is false while m_narrowed below becomes true.
    m_filtering = !platform::TextScanner::trimmingWhitespace(text).empty();
    if (!needed || !m_collection || isInvalidated())
        return;
    // The untrimmed text narrows: blanks only still narrow, without counting as filtering.
    m_narrowed = !text.empty();
    reconcile(m_narrowed ? m_collection->filter(searchPredicate(text)) : *m_collection);
    // Notifications that came meanwhile set needsUpdate again; each pass reconciles at most once.
    m_reader->perform(false, [weak = weak_from_this()](platform::Database&) {
        // Held weakly, so a pass waiting on the reader does not keep a closed list alive. The
        // repetition ends with the first pass that finds the mark cleared.
        if (auto self = std::static_pointer_cast<ArticleListSource>(weak.lock()))
            self->applySearchIfNeeded();
    });
}

void ArticleListSource::update(const platform::Results<Item>& results, const std::vector<std::int64_t>& deletions,
                               const std::vector<std::int64_t>& insertions,
                               const std::vector<std::int64_t>& modifications) {
    if (isInvalidated())
        return;
    // Read before the update, so a sync state that changes while the rows are applied still counts
    // as new and lifts the next delay.
    m_syncStateChangesAtUpdate = m_syncStateChanges.load();
    Base::update(results, deletions, insertions, modifications);
    // Stamped after the update, so a slow one is followed by the full interval and not by what it
    // left over.
    m_lastUpdate = Clock::current().now().time_since_epoch().count();
}

StoreCollectionPacing ArticleListSource::updatePacing() {
    return {
        .delay =
            [weak = weak_from_this()](std::size_t deletions, std::size_t insertions) {
                // A search narrows the rows afresh at each update, and few of a burst's rows are among them.
                auto self = std::static_pointer_cast<ArticleListSource>(weak.lock());
                // Only a burst of insertions waits. A deletion, a single new row, a search or a
                // changed sync state goes through at once.
                if (!self || self->m_filtering || self->m_narrowed || deletions > 0 || insertions < 2 ||
                    self->m_syncStateChanges.load() != self->m_syncStateChangesAtUpdate)
                    return 0.0;
                const double elapsed =
                    std::chrono::duration<double>(Clock::current().now() - self->lastUpdate()).count();
                // Five new rows 0.3 seconds after the last update give 0.7 seconds to wait; after
                // 1.4 seconds the result is -0.4, with nothing left to wait for.
                return kUpdateInterval - elapsed;
            },
        // On the list's own reader, which the article column wakes when its search is cleared.
        .wait =
            [reader = std::weak_ptr<Store::IO>(m_reader)](double seconds) {
                if (auto io = reader.lock())
                    io->sleep(seconds);
            },
    };
}

std::vector<ArticleListSourceRow> ArticleListSource::dataItems(const std::vector<std::shared_ptr<Item>>& objects) {
    std::vector<ArticleListSourceRow> rows;
    if (m_rowCache) {
        // The cache gets a way to ask whether the list was closed, so it can stop early; the check
        // further down then discards a partial result.
        rows = m_rowCache->rows(objects, m_groupedByFeed, [this] { return isInvalidated(); });
    } else {
        rows.reserve(objects.size());
        for (const auto& item : objects) {
            if (isInvalidated())
                return {};
            rows.emplace_back(ArticleListSourceObject::make(*item, m_groupedByFeed));
        }
    }
    if (isInvalidated())
        return {};
    // Measuring only starts here, on the queue; willPublish() is where the list waits for it.
    prepareTextSizes(rows);
    return rows;
}

void ArticleListSource::prepareTextSizes(const std::vector<ArticleListSourceRow>& rows) {
    if (!m_rowCache || rows.empty())
        return;
    for (std::size_t start = 0; start < rows.size(); start += kMeasuringBatch) {
        if (isInvalidated())
            return;
        const std::size_t end = std::min(rows.size(), start + kMeasuringBatch);
        std::vector<ArticleListSourceRow> batch(rows.begin() + static_cast<std::ptrdiff_t>(start),
                                                rows.begin() + static_cast<std::ptrdiff_t>(end));
        // The job owns all it uses: the cache, the stop flag and its share of the rows. It never
        // touches the source, which may be gone by then.
        m_operationQueue->add([cache = m_rowCache, stopped = m_measuringStopped, batch = std::move(batch)] {
            pthread_setname_np(pthread_self(), "StringCache");
            // One measurer serves the whole batch and is made on the thread that uses it.
            const auto measure = cache->measurer();
            for (const auto& row : batch) {
                if (stopped->load())
                    return;
                measure(*row);
            }
        });
    }
}

std::vector<std::string> ArticleListSource::identifiers(const platform::Results<Item>& results) const {
    // One column read: a long list's objects are never loaded to be compared.
    std::vector<std::string> ids;
    const auto values = results.values(Item::Properties::id);
    ids.reserve(values.size());
    for (const auto& value : values) {
        const auto* id = std::get_if<std::string>(&value);
        // An id that is not text becomes an empty string and is not skipped, so the positions
        // still match those of the results.
        ids.push_back(id ? *id : std::string());
    }
    return ids;
}

std::vector<ArticleListSource::Section> ArticleListSource::dataItems(const std::vector<ArticleListSourceRow>& rows) {
    // Day keys are eight digits, so their text order is date order; "0" (no date) sorts below every day.
    return groupedSections<std::string>(
        rows,
        [grouped = m_groupedByFeed](const ArticleListSourceRow& row) {
            // The feed id is also the first sort key in query(), so a feed's rows arrive together
            // and form one section.
            return grouped ? row->feedId() : std::to_string(row->publishedDay());
        },
        sectionOrdering());
}

void ArticleListSource::willPublish(const std::shared_ptr<const Data>& data, const Store::Changes*) {
    if (isInvalidated())
        return;
    // Counts the snapshot about to be published, because itemCount() may still speak of the one
    // before it.
    updateCountString(static_cast<std::int64_t>(data->items.size()), false);
    // The table must not get rows whose text the list is still measuring.
    m_waitingForDelivery = true;
    // Blocks this thread until the last batch is measured. Closing the list cuts the wait short,
    // as the jobs then stop at their next row.
    m_operationQueue->waitUntilAllFinished();
    m_waitingForDelivery = false;
}

void ArticleListSource::didPublishFirstBatch() {
    // Stands until didBecomeReady() puts the real count in its place.
    synchronized(*this, [&] { m_countString = platform::localizedString("Loading…"); });
}

void ArticleListSource::didBecomeReady() {
    updateCountString(0, true);
}

// The number passed in matters only to a search and to the archive. Otherwise the line comes from
// the counters: a list of 50 articles with 3 unread says 3 unread items, not 50.
std::string ArticleListSource::countLine(std::int64_t n) const {
    if (m_filtering)
        return n == 0 ? platform::localizedString("Filtering: No Items")
                      : counted(platform::localizedPlural("Filtering: %@ Item", "Filtering: %@ Items", plural(n)), n);
    if (m_streamObject.id.type == 1)
        return n == 0 ? platform::localizedString("No Archived Items")
                      : counted(platform::localizedPlural("%@ Archived Item", "%@ Archived Items", plural(n)), n);
    // Every filter other than the starred one reports the unread count, the unfiltered list
    // included.
    const bool starred = stateFilter() == kFilterStarred;
    std::optional<std::int64_t> count;
    if (const auto& streamId = m_streamObject.representedStreamId)
        count = starred ? Stream::counter().starredCount(*streamId) : Stream::counter().unreadCount(*streamId);
    else if (const auto& userId = m_streamObject.representedUserId)
        count = starred ? User::counter().starredCount(*userId) : User::counter().unreadCount(*userId);
    if (!count)
        return " "; // keeps the line's height while no count is known
    if (*count > 0)
        return counted(starred ? platform::localizedPlural("%@ Starred Item", "%@ Starred Items", plural(*count))
                               : platform::localizedPlural("%@ Unread Item", "%@ Unread Items", plural(*count)),
                       *count);
    return starred ? platform::localizedString("No Starred Items") : platform::localizedString("No Unread Items");
}

void ArticleListSource::updateCountString(std::int64_t count, bool useItemCount) {
    const std::string line = countLine(useItemCount ? itemCount() : count);
    synchronized(*this, [&] { m_countString = line; });
    const auto tell = [](const ArticleListSource& source) {
        // The handler is copied under the lock and called after it is released, so it can take its
        // time or set another handler without holding up the threads that share the line.
        const auto handler = synchronized(source, [&] { return source.m_onCountStringChange; });
        if (handler)
            handler();
    };
    // The handler runs on the main thread in either case: directly if the caller is there already,
    // otherwise posted. A posted call looks the handler up on arrival, so it reaches the one set
    // last, and none if the list is gone.
    if (platform::MainQueue::isCurrent()) {
        tell(*this);
        return;
    }
    platform::MainQueue::async([weak = weak_from_this(), tell] {
        if (auto self = std::static_pointer_cast<ArticleListSource>(weak.lock()))
            tell(*self);
    });
}

} // namespace tarvel
