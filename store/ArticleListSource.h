#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectdb/Results.h"
#include "store/ArticleListSourceObject.h"
#include "store/Item.h"
#include "store/Store_DataSource.h"
#include "store/Stream_Object.h"

namespace tarvel {

// The article list's source: the articles of one sidebar row under the current filter, in sections by day or by
// feed, narrowed to the search text while one is set. It loads and follows its query on an executor of its own
// ("Tarvel.Realm.Items"), so a long list never holds up the other lists; bursts of insertions are spaced to about one
// update a second, and the list's count line is kept current. Thread: as Store::DataSource; its store thread is
// io(). Owned by the article column, which replaces it for another row, filter, order or grouping.
class ArticleListSource final : public Store::DataSource<Item, std::string, ArticleListSourceRow> {
public:
    using Base = Store::DataSource<Item, std::string, ArticleListSourceRow>;
    using Generic = Base; // the generic source its delegate is typed on
    class RowCache;

    // Rows are measured in operations of this many, which run side by side.
    static constexpr std::size_t kMeasuringBatch = 100;
    // The first batch a stream change asks for, so the list shows at once.
    static constexpr std::int64_t kSmallBatch = 100;

    // Reads the grouping ("app.item-group-by-feed", never for a single feed), the order (oldest first only under
    // the unread filter with "app.item-order" above 0) and, with startsNewGeneration, starts a temporary-state
    // generation (main). The first batch is kSmallBatch rows with smallBatch, else initialBatchSize when positive,
    // else the base's. With load set, returns once the first batch is in data().
    static std::shared_ptr<ArticleListSource> create(bool load, Stream::Object streamObject, bool startsNewGeneration,
                                                     std::optional<std::int64_t> initialBatchSize = {},
                                                     bool smallBatch = false);
    ArticleListSource(Stream::Object streamObject, bool groupedByFeed, bool ascending,
                      std::optional<std::int64_t> initialBatchSize);

    // The process-wide cache the sources take their rows from and measure them with; the lists install theirs at
    // launch. Without one every list makes new rows and measures nothing. A source keeps the cache installed when
    // it was made. Any thread.
    static void installRowCache(std::shared_ptr<RowCache> cache);
    static std::shared_ptr<RowCache> rowCache();
    ~ArticleListSource() override;

    std::shared_ptr<Store::IO> io() const override { return m_reader; }
    void invalidate() override; // also drops the measuring that has not started

    const Stream::Object& streamObject() const { return m_streamObject; }
    // The article on screen when the person chose the unread filter: it stays listed by this source although read,
    // as an article read in the list's own generation does, so the filter does not close it. Main, before the first
    // reload.
    void keepListing(std::string itemId) { m_keptItemId = std::move(itemId); }
    bool itemsGroupedByFeed() const { return m_groupedByFeed; }
    // Whether the account's connector lets the list mark everything read; set by each run of the query. Any thread.
    bool canMarkAllAsRead() const { return m_canMarkAllAsRead.load(); }
    std::string countString() const; // any thread: the count line, "Loading…" until the first count
    // How many unread articles a mark-all would mark: the row's counter, or the narrowed rows of an unread list under
    // a search; none while it is not known (no counter yet, a search over read and unread). Any thread.
    std::optional<std::int64_t> unreadCount() const;
    // Runs on main after every new count line, for the list's count display.
    void setOnCountStringChange(std::function<void()> handler);
    // The count line again from the counters, once the source is ready: a count can change without a change of the
    // listed rows (a mark-all's recount after the marks). Any thread.
    void refreshCountString();
    // The list measures its rows' text here; every new snapshot waits until what was added has finished.
    platform::WorkQueue& operationQueue() { return *m_operationQueue; }
    bool isFiltering() const { return m_filtering.load(); }
    platform::Clock::TimePoint lastUpdate() const; // any thread; on platform::Clock::current()

    // After the search text changed: any thread marks the list for a new narrowing, then applySearchIfNeeded()
    // runs on io() (posted there by the caller).
    void setNeedsUpdate();
    // io(): one narrowing by the current search text if one is pending, then again until none is.
    void applySearchIfNeeded();

    // The article query: the row's articles (a stream, its folder, else the account), the filter, the grouping's
    // sort. io().
    static platform::Results<Item> query(platform::Database& database, ArticleListSource& source);
    // The narrowing of the search: title or content contains the text, under full case folding.
    static platform::Predicate searchPredicate(std::string_view text);

    // The bulk reads. Each runs inside the caller's write transaction on the executor named.
    // The source's io() (or any writer of the results' connection): marks the listed unread articles read (never
    // those kept by a temporary marker), narrowed by the search text when one is set, ends every temporary state,
    // then calls the completion.
    static void markAllRead(const platform::Results<Item>& results, std::string_view searchText,
                            const Stream::Object& streamObject, std::string_view userId, platform::Database& database,
                            const std::function<void()>& completion);
    // The shared reader, after a mark-all without a search text: the row's stream, and for a folder each of its
    // feeds' streams, to an unread count of 0, in the store and the shared counter. Nothing for an account row.
    static void clearUnreadCounts(std::string_view searchText, const Stream::Object& streamObject,
                                  platform::Database& database);
    // io(): the listed articles above (below) the given one, as the search narrows them, read: kept markers go to 0
    // without an edit, since their read state was recorded when they were marked; truly unread ones are marked with
    // edits. Nothing when the article is not listed.
    void markReadAbove(std::string_view itemId, platform::Database& database);
    void markReadBelow(std::string_view itemId, platform::Database& database);

protected:
    void collectionDidChange(const Change& change) override;
    // Updates that only insert two or more rows within a second of the last update wait for the rest of that
    // second, unless a search narrows the list or the account's sync started or ended since: a refresh's stream of
    // commits then makes one update a second, not one each, and its last articles show as it ends.
    StoreCollectionPacing updatePacing() override;
    void loadInitial(const platform::Results<Item>& results, const std::shared_ptr<AnySemaphore>& semaphore,
                     const std::function<void()>& afterFirstBatch) override;
    void update(const platform::Results<Item>& results, const std::vector<std::int64_t>& deletions,
                const std::vector<std::int64_t>& insertions, const std::vector<std::int64_t>& modifications) override;
    std::vector<ArticleListSourceRow> dataItems(const std::vector<std::shared_ptr<Item>>& objects) override;
    std::vector<Section> dataItems(const std::vector<ArticleListSourceRow>& rows) override;
    std::vector<std::string> identifiers(const platform::Results<Item>& results) const override;
    void willPublish(const std::shared_ptr<const Data>& data, const Store::Changes* changes) override;
    void didPublishFirstBatch() override;
    void didBecomeReady() override;

private:
    // Queues the rows' measuring on the operation queue, kMeasuringBatch rows per operation.
    void prepareTextSizes(const std::vector<ArticleListSourceRow>& rows);
    void markRead(std::string_view itemId, bool above, platform::Database& database);
    // n is itemCount() when useItemCount is set, else count.
    void updateCountString(std::int64_t count, bool useItemCount);
    std::string countLine(std::int64_t n) const;

    const Stream::Object m_streamObject;
    const bool m_groupedByFeed;
    std::optional<std::string> m_keptItemId; // set before the first query, read-only after
    const std::shared_ptr<RowCache> m_rowCache;
    // Shared with the measuring operations, which never hold the source: the last reference let go on a measuring
    // thread would destroy the queue from one of its own operations.
    const std::shared_ptr<std::atomic<bool>> m_measuringStopped = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<platform::WorkQueue> m_operationQueue;             // "StringCache"
    std::shared_ptr<Store::IO> m_reader;                               // "Tarvel.Realm.Items"
    std::string m_countString = platform::localizedString("Loading…"); // this monitor
    std::function<void()> m_onCountStringChange;                       // this monitor
    bool m_needsUpdate = false;                                        // this monitor
    std::atomic<bool> m_canMarkAllAsRead = false;
    std::atomic<bool> m_filtering = false;
    std::atomic<platform::Clock::Duration::rep> m_lastUpdate;
    std::atomic<std::uint64_t> m_syncStateChanges = 0; // the account's sync starts and ends heard
    std::uint64_t m_syncStateChangesAtUpdate = 0;      // io(): as the last update found them
    std::atomic<bool> m_waitingForDelivery = false;

    // io() only.
    std::optional<platform::Results<Item>> m_collection; // the query's results, not narrowed
    // The rows last shown were narrowed by a search text, which may be blanks only (then not `filtering`): the
    // positions of a notification are those of the whole results and must not address them.
    bool m_narrowed = false;

    // Last, so that it goes first: its handler uses the members above.
    platform::NotificationCenter::Observation m_syncStateObservation;
};

// What the article lists keep of rows between lists, and how they measure them; the lists' snapshot cache is the
// one the program installs. Thread: any.
class ArticleListSource::RowCache {
public:
    virtual ~RowCache() = default;

    // On main, as a source is made with its grouping.
    virtual void sourceCreated(bool /*groupedByFeed*/) {}
    // The rows of the articles, in order, taken under the cache's lock; none at all once `invalidated` answers true
    // (asked before each article).
    virtual std::vector<ArticleListSourceRow> rows(const std::vector<std::shared_ptr<Item>>& items, bool groupedByFeed,
                                                   const std::function<bool()>& invalidated) = 0;
    // One measuring batch's way to measure its rows: the font and paddings are read when it is made, on the
    // measuring thread.
    virtual std::function<void(ArticleListSourceObject&)> measurer() = 0;
};

} // namespace tarvel
