#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Results.h"
#include "platform/support/Check.h"
#include "platform/support/Log.h"
#include "platform/support/Monitor.h"
#include "platform/support/SecondsSince1970.h"
#include "store/AnySemaphore.h"
#include "store/ResultsObservation.h"
#include "store/RowDifference.h"
#include "store/StoreCollectionChange.h"
#include "store/StoreDataSourceData.h"
#include "store/StoreDataSourceQueue.h"
#include "store/Store_Changes.h"
#include "store/Store_IO.h"

namespace tarvel {

// How a list takes its data source's changes on the main thread; it may hold them back while its table is busy.
template <typename Source> class StoreDataSourceDelegate {
public:
    virtual ~StoreDataSourceDelegate() = default;
    virtual bool dataSourceShouldDeliver(Source& dataSource) = 0;
    virtual void dataSource(Source& dataSource, const std::shared_ptr<Store::Changes>& changes) = 0;
};

// The generic source behind every table of database objects: runs a live query (T objects, results R) on a store
// thread, turns its results into rows (I) grouped in named sections (S), follows the query's change notifications
// and hands each new snapshot with its change set to its delegate on the main thread, in the order computed.
// Opening blocks the caller only until a first batch of rows is in place; the rest of a long list follows as one
// change set. A concrete source supplies the rows (and, with sections, the grouping); it loads at most once.
// Thread: loading, notifications and change computation on io(); the accessors, lookups and delivery on main;
// invalidate() from either. Owned by its list; made with makeDataSource(). The source is the monitor of its token,
// snapshot, row count, delegate and invalidated flag, a leaf: tokens are registered and ended outside it, and the
// queue has a monitor of its own.
template <typename T, typename S, typename I, typename R>
class Store::DataSource : public Monitor, public std::enable_shared_from_this<Store::DataSource<T, S, I, R>> {
public:
    using Data = StoreDataSourceData<S, I>;
    using Section = typename Data::Section;
    using Queue = StoreDataSourceQueue<S, I>;
    using IndexIterator = StoreDataSourceIndexIterator;
    using SectionOrder = StoreDataSourceSectionOrder;
    using Delegate = StoreDataSourceDelegate<DataSource>;
    using Change = StoreCollectionChange<R>;
    using ExecutionHandler = std::function<R(platform::Database&, DataSource&)>;

    struct Options {
        std::optional<std::string> sectionKeyName; // present exactly when the source has sections
        SectionOrder sectionOrdering = SectionOrder::ascending;
        std::optional<std::int64_t> initialBatchSize; // 100 when absent
    };

    DataSource(Options options, ExecutionHandler executionHandler);
    virtual ~DataSource(); // invalidates, and lets the query go on its own thread
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Loads the query once. Without a completion the caller waits until the first batch is in data(); with one it
    // returns at once and the completion runs on main (the store thread waiting for it) after the first batch.
    // Neither may be called on io()'s own thread. A second call does nothing.
    void reload(std::function<void()> completion = {});
    // Stops all further work: nothing more is queued, delivered or told. Final.
    virtual void invalidate();
    bool isInvalidated() const; // any thread
    // The executor that loads and observes; the shared reader unless a source brings its own.
    virtual std::shared_ptr<Store::IO> io() const { return Store::IO::reader(); }

    std::shared_ptr<const Data> data() const; // the snapshot the table shows
    std::int64_t itemCount() const;
    bool isReady() const { return m_isReady.load(); } // every row is in data() or queued
    std::shared_ptr<Delegate> delegate() const;
    void setDelegate(std::weak_ptr<Delegate> delegate);
    bool hasSections() const { return m_sectionKeyName.has_value(); }
    const std::optional<std::string>& sectionKeyName() const { return m_sectionKeyName; }
    SectionOrder sectionOrdering() const { return m_sectionOrdering; }
    std::int64_t intitialBatchSize() const { return m_intitialBatchSize; } // sic: the design's spelling
    // Called on the store thread with the results as the load begins; set before reload().
    void setOnInitialLoad(std::function<void(const R&)> onInitialLoad) { m_onInitialLoad = std::move(onInitialLoad); }
    Queue& updateQueue() { return m_updateQueue; }
    double creationTime() const { return m_t; } // seconds since 1970

    // Lookups on the current snapshot (main).
    std::int64_t numberOfItems(std::int64_t section) const { return data()->numberOfItems(section); }
    // The first row, in table order, whose identifier is the object's.
    std::optional<IndexPath> indexPath(const T& object) const;
    // The first row, in table order, that satisfies the predicate; it is not asked again after a match.
    std::optional<IndexPath> firstIndexPath(const std::function<bool(const I&)>& predicate) const;

protected:
    // The steps a concrete source may override; all but the delivery run on io().
    virtual void collectionDidChange(const Change& change);
    // How the query's updates are spaced; the base delivers each at once. Asked once, as observing starts.
    virtual StoreCollectionPacing updatePacing() { return {}; }
    // Brings the last snapshot produced in line with results that may have changed since it was made.
    virtual void reconcile(const R& results);
    virtual void didPublishFirstBatch() {}
    virtual void didBecomeReady() {}
    virtual void loadInitial(const R& results, const std::shared_ptr<AnySemaphore>& semaphore,
                             const std::function<void()>& afterFirstBatch);
    // deletions: positions in the previous results; insertions: positions in these results; both ascending.
    // Modifications are not read: a row's identity is all a table is told about.
    virtual void update(const R& results, const std::vector<std::int64_t>& deletions,
                        const std::vector<std::int64_t>& insertions, const std::vector<std::int64_t>& modifications);
    virtual std::shared_ptr<const Data> makeData(const R& results, std::int64_t start, std::int64_t end, bool all);
    // Rows for the objects, in their order: every concrete source supplies it.
    virtual std::vector<I> dataItems(const std::vector<std::shared_ptr<T>>& objects) = 0;
    // The identifiers of the results' objects in order, as their rows' would be; a source may read them without
    // loading the objects.
    virtual std::vector<std::string> identifiers(const R& results) const;
    // Sections for rows in result order, keeping each section's rows in that order. The base makes the one
    // unsectioned section; a source with sections must supply its own.
    virtual std::vector<Section> dataItems(const std::vector<I>& rows);
    // With every new snapshot before it becomes current or is queued; no change set for the first batch.
    virtual void willPublish(const std::shared_ptr<const Data>& data, const Store::Changes* changes);

    void enqueue(std::shared_ptr<const Data> data, std::shared_ptr<Store::Changes> changes);
    void scheduleDelivery(); // any thread
    void deliverQueued();    // main
    // The snapshot the next change starts from: the last one queued, else the current one.
    std::shared_ptr<const Data> lastProducedData() const;

private:
    void startObserving(platform::Database& database, const ExecutionHandler& handler,
                        const std::shared_ptr<AnySemaphore>& semaphore, const std::function<void()>& afterFirstBatch);
    void markReady();
    // Takes the rows over when they already come in section order, else leaves them as they are.
    std::shared_ptr<Data> snapshot(std::vector<I>&& rows);
    std::vector<std::shared_ptr<T>> objects(const R& results, std::int64_t start, std::int64_t end) const;
    static bool fits(const std::vector<std::int64_t>& deletions, const std::vector<std::int64_t>& insertions,
                     std::int64_t oldCount, std::int64_t newCount);
    static const std::string& identifier(const I& row) {
        if constexpr (requires { row->id; })
            return row->id;
        else
            return row.id;
    }

    const std::optional<std::string> m_sectionKeyName;
    const SectionOrder m_sectionOrdering;
    const std::int64_t m_intitialBatchSize;
    const double m_t;
    ExecutionHandler m_executionHandler; // this monitor; taken by the first reload()
    std::function<void(const R&)> m_onInitialLoad;
    std::shared_ptr<AnySemaphore> m_loadingSemaphore;
    std::shared_ptr<Store::IO> m_io; // the executor of the load, which also sees the query go

    bool m_isInvalidated = false;                  // this monitor
    std::weak_ptr<Delegate> m_delegate;            // this monitor
    std::shared_ptr<const Data> m_data;            // this monitor
    std::int64_t m_itemCount = 0;                  // this monitor
    std::unique_ptr<StoreCollectionToken> m_token; // this monitor
    std::atomic<bool> m_isReady = false;
    Queue m_updateQueue;

    // Store thread only.
    std::optional<R> m_collection;
    bool m_lastBuiltRegrouped = false;
    // The last snapshot produced had to regroup the query's rows, so its flat positions are not result positions
    // and the next notification is compared row by row instead of by position.
    bool m_positionsDiffer = false;
    bool m_reconciling = false;
    bool m_loggedRegrouping = false;

    bool m_retryPending = false; // main only: one 0.1 s retry at a time, however many pairs wait
};

// Makes a concrete source and, with load set, loads it at once, returning once its first batch is in place.
template <typename Source, typename... Args> std::shared_ptr<Source> makeDataSource(bool load, Args&&... args) {
    auto source = std::make_shared<Source>(std::forward<Args>(args)...);
    if (load)
        source->reload();
    return source;
}

// --- construction and loading ---

template <typename T, typename S, typename I, typename R>
Store::DataSource<T, S, I, R>::DataSource(Options options, ExecutionHandler executionHandler)
    : m_sectionKeyName(std::move(options.sectionKeyName)), m_sectionOrdering(options.sectionOrdering),
      m_intitialBatchSize(options.initialBatchSize.value_or(100)), m_t(platform::secondsSince1970()),
      m_executionHandler(std::move(executionHandler)), m_data(std::make_shared<Data>()) {
}

template <typename T, typename S, typename I, typename R> Store::DataSource<T, S, I, R>::~DataSource() {
    DataSource::invalidate();
    // The results belong to the connection of the load's thread; they are let go there.
    if (m_collection && m_io && !m_io->isCurrent()) {
        auto collection = std::make_shared<std::optional<R>>(std::move(m_collection));
        m_io->perform(false, [collection](platform::Database&) { collection->reset(); });
    }
}

template <typename T, typename S, typename I, typename R>
void Store::DataSource<T, S, I, R>::reload(std::function<void()> completion) {
    ExecutionHandler handler = synchronized(*this, [&] { return std::exchange(m_executionHandler, nullptr); });
    if (!handler)
        return;
    auto semaphore = AnySemaphore::create(0);
    m_loadingSemaphore = semaphore;
    m_io = io();
    std::weak_ptr<DataSource> weak = this->weak_from_this();
    if (!completion) {
        // Waiting here for a block of the same executor would never end.
        TARVEL_CHECK(!m_io->isCurrent());
        m_io->perform(false, [weak, semaphore, handler](platform::Database& database) {
            if (auto self = weak.lock())
                self->startObserving(database, handler, semaphore, {});
            semaphore->signal(); // also when the source went before its load: the caller must not wait forever
        });
        semaphore->wait();
        return;
    }
    m_io->perform(false, [weak, semaphore, handler, completion](platform::Database& database) {
        auto self = weak.lock();
        if (!self)
            return;
        self->startObserving(database, handler, semaphore, [semaphore, completion] {
            semaphore->signal();
            platform::MainQueue::sync(completion);
        });
    });
}

template <typename T, typename S, typename I, typename R>
void Store::DataSource<T, S, I, R>::startObserving(platform::Database& database, const ExecutionHandler& handler,
                                                   const std::shared_ptr<AnySemaphore>& semaphore,
                                                   const std::function<void()>& afterFirstBatch) {
    if (isInvalidated())
        return;
    m_collection.emplace(handler(database, *this));
    std::weak_ptr<DataSource> weak = this->weak_from_this();
    auto token = observeCollection(
        *m_collection,
        [weak](const Change& change) {
            if (auto self = weak.lock())
                self->collectionDidChange(change);
        },
        updatePacing());
    const bool stored = synchronized(*this, [&] {
        if (m_isInvalidated)
            return false;
        m_token = std::move(token);
        return true;
    });
    if (!stored && token) // invalidated while registering
        token->invalidate();
    loadInitial(*m_collection, semaphore, afterFirstBatch);
}

template <typename T, typename S, typename I, typename R>
void Store::DataSource<T, S, I, R>::loadInitial(const R& results, const std::shared_ptr<AnySemaphore>& semaphore,
                                                const std::function<void()>& afterFirstBatch) {
    if (m_onInitialLoad)
        m_onInitialLoad(results);
    const auto count = static_cast<std::int64_t>(results.count());
    const std::int64_t batch = m_intitialBatchSize;
    const bool allAtOnce = count <= 2 * batch;
    const std::int64_t first = allAtOnce ? count : batch;

    auto firstData = makeData(results, 0, first, false);
    m_positionsDiffer = m_lastBuiltRegrouped;
    willPublish(firstData, nullptr);
    synchronized(*this, [&] {
        m_data = firstData;
        m_itemCount = static_cast<std::int64_t>(firstData->items.size());
    });
    if (semaphore)
        semaphore->signal();
    if (afterFirstBatch)
        afterFirstBatch();
    didPublishFirstBatch();

    if (!allAtOnce) {
        auto full = makeData(results, 0, count, true);
        if (!isInvalidated()) {
            m_positionsDiffer = m_lastBuiltRegrouped;
            // Within each section the first batch's rows come first (they are the earliest results of it), so the
            // rest are the rows past them in sections the first batch had, and whole sections it did not have.
            std::unordered_map<S, std::size_t> firstCounts;
            for (const auto& section : firstData->sections)
                firstCounts.emplace(section.name, section.items.size());
            auto changes = std::make_shared<Store::Changes>();
            changes->isInitialLoad = true;
            for (std::size_t s = 0; s < full->sections.size(); ++s) {
                const auto known = firstCounts.find(full->sections[s].name);
                if (known == firstCounts.end()) {
                    changes->insertSections.push_back(static_cast<std::int64_t>(s));
                    continue;
                }
                for (std::size_t r = known->second; r < full->sections[s].items.size(); ++r)
                    changes->insertRows.push_back(
                        makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r)));
            }
            enqueue(std::move(full), std::move(changes));
        }
    }
    markReady();
}

template <typename T, typename S, typename I, typename R> void Store::DataSource<T, S, I, R>::markReady() {
    if (isInvalidated())
        return;
    m_isReady = true;
    didBecomeReady();
}

template <typename T, typename S, typename I, typename R>
std::shared_ptr<const typename Store::DataSource<T, S, I, R>::Data>
Store::DataSource<T, S, I, R>::makeData(const R& results, std::int64_t start, std::int64_t end, bool all) {
    if (all) {
        start = 0;
        end = static_cast<std::int64_t>(results.count());
    }
    return snapshot(dataItems(objects(results, start, end)));
}

template <typename T, typename S, typename I, typename R>
std::vector<std::shared_ptr<T>> Store::DataSource<T, S, I, R>::objects(const R& results, std::int64_t start,
                                                                       std::int64_t end) const {
    std::vector<std::shared_ptr<T>> objects;
    objects.reserve(end > start ? static_cast<std::size_t>(end - start) : 0);
    for (std::int64_t i = start; i < end; ++i)
        objects.push_back(results.at(static_cast<std::size_t>(i)));
    return objects;
}

template <typename T, typename S, typename I, typename R>
std::vector<std::string> Store::DataSource<T, S, I, R>::identifiers(const R& results) const {
    std::vector<std::string> ids;
    ids.reserve(results.count());
    for (std::size_t i = 0; i < results.count(); ++i)
        ids.push_back(results.at(i)->id());
    return ids;
}

// The flat rows are always the sections' rows one after the other, so that a flat position and its index path name
// the same row. When the grouping had to reorder the query's rows (its sort disagrees with the section order), the
// snapshot still follows the sections and the source stops trusting result positions.
template <typename T, typename S, typename I, typename R>
std::shared_ptr<typename Store::DataSource<T, S, I, R>::Data>
Store::DataSource<T, S, I, R>::snapshot(std::vector<I>&& rows) {
    auto data = std::make_shared<Data>();
    data->sections = dataItems(rows);
    std::size_t position = 0;
    bool inOrder = true;
    for (const auto& section : data->sections) {
        for (const auto& row : section.items) {
            if (position >= rows.size() || !(rows[position] == row)) {
                inOrder = false;
                break;
            }
            ++position;
        }
        if (!inOrder)
            break;
    }
    inOrder = inOrder && position == rows.size();
    m_lastBuiltRegrouped = !inOrder;
    if (inOrder) {
        data->items = std::move(rows);
    } else {
        if (!m_loggedRegrouping)
            logLine("data source: the query's rows do not come grouped in section order; following the sections");
        m_loggedRegrouping = true;
        for (const auto& section : data->sections)
            data->items.insert(data->items.end(), section.items.begin(), section.items.end());
    }
    data->buildIndex();
    return data;
}

template <typename T, typename S, typename I, typename R>
std::vector<typename Store::DataSource<T, S, I, R>::Section>
Store::DataSource<T, S, I, R>::dataItems(const std::vector<I>& rows) {
    if (hasSections())
        platform::checkFailed(
            "DataSource.dataItems(from:) must be implemented by subclasses (for sources with sections)", __FILE__,
            __LINE__);
    return {Section{StoreDataSourceSectionName<S>::unsectionedName(), rows}};
}

template <typename T, typename S, typename I, typename R>
void Store::DataSource<T, S, I, R>::willPublish(const std::shared_ptr<const Data>&, const Store::Changes*) {
}

// --- observation ---

template <typename T, typename S, typename I, typename R>
void Store::DataSource<T, S, I, R>::collectionDidChange(const Change& change) {
    if (isInvalidated() || !change.results)
        return;
    switch (change.kind) {
    case Change::Kind::initial:
        reconcile(*change.results);
        break;
    case Change::Kind::update:
        if (m_positionsDiffer)
            reconcile(*change.results);
        else
            update(*change.results, change.deletions, change.insertions, change.modifications);
        break;
    case Change::Kind::error:
        break;
    }
}

template <typename T, typename S, typename I, typename R>
void Store::DataSource<T, S, I, R>::reconcile(const R& results) {
    if (isInvalidated())
        return;
    const auto last = lastProducedData();
    // Compared by identifier: making and measuring rows for a long list again, to find it unchanged, is the cost of
    // opening it; only the rows that enter are made, by update().
    const std::vector<std::string> ids = identifiers(results);
    if (isInvalidated())
        return;
    if (ids.size() == last->items.size() &&
        std::equal(ids.begin(), ids.end(), last->items.begin(),
                   [](const std::string& id, const I& row) { return id == identifier(row); }))
        return;
    // Rows on both sides are matched by identity; the rows that keep their relative order stay, every other one
    // that is on both sides moves, so the rows end exactly in the results' order.
    std::unordered_map<std::string_view, std::int64_t> oldPositions;
    oldPositions.reserve(last->items.size());
    for (std::size_t i = 0; i < last->items.size(); ++i)
        oldPositions.emplace(identifier(last->items[i]), static_cast<std::int64_t>(i));
    std::vector<std::int64_t> oldPositionOfNew(ids.size(), -1);
    for (std::size_t j = 0; j < ids.size(); ++j) {
        const auto found = oldPositions.find(ids[j]);
        if (found == oldPositions.end())
            continue;
        oldPositionOfNew[j] = found->second;
        oldPositions.erase(found); // a row twice in the results is new the second time
    }
    auto difference = rowDifference(last->items.size(), oldPositionOfNew);
    if (isInvalidated() || (difference.deletions.empty() && difference.insertions.empty()))
        return;
    m_reconciling = true;
    update(results, difference.deletions, difference.insertions, {});
    m_reconciling = false;
}

template <typename T, typename S, typename I, typename R>
bool Store::DataSource<T, S, I, R>::fits(const std::vector<std::int64_t>& deletions,
                                         const std::vector<std::int64_t>& insertions, std::int64_t oldCount,
                                         std::int64_t newCount) {
    const auto ascendingWithin = [](const std::vector<std::int64_t>& positions, std::int64_t count) {
        for (std::size_t k = 0; k < positions.size(); ++k)
            if (positions[k] < 0 || positions[k] >= count || (k > 0 && positions[k] <= positions[k - 1]))
                return false;
        return true;
    };
    return ascendingWithin(deletions, oldCount) && ascendingWithin(insertions, newCount) &&
           oldCount - static_cast<std::int64_t>(deletions.size()) + static_cast<std::int64_t>(insertions.size()) ==
               newCount;
}

// --- change computation ---

template <typename T, typename S, typename I, typename R>
void Store::DataSource<T, S, I, R>::update(const R& results, const std::vector<std::int64_t>& deletions,
                                           const std::vector<std::int64_t>& insertions,
                                           const std::vector<std::int64_t>&) {
    if (isInvalidated() || (deletions.empty() && insertions.empty()))
        return;
    const auto old = lastProducedData();
    const auto oldCount = static_cast<std::int64_t>(old->items.size());
    const auto total = static_cast<std::int64_t>(results.count());
    if (!fits(deletions, insertions, oldCount, total)) {
        // Positions that do not address the last rows would put rows in the wrong places; compare by identity.
        TARVEL_CHECK(!m_reconciling);
        logLine("data source: a change does not fit the last rows; comparing all rows instead");
        reconcile(results);
        return;
    }

    auto changes = std::make_shared<Store::Changes>();
    for (const auto d : deletions)
        changes->deleteRows.push_back(old->indexPathForIndex[d]);
    std::unordered_map<S, std::int64_t> oldSections;
    for (std::size_t s = 0; s < old->sections.size(); ++s)
        oldSections.emplace(old->sections[s].name, static_cast<std::int64_t>(s));

    std::vector<I> survivors;
    std::vector<std::int64_t> survivorPositions;
    {
        std::vector<char> gone(static_cast<std::size_t>(oldCount), 0);
        for (const auto d : deletions)
            gone[d] = 1;
        survivors.reserve(oldCount - deletions.size());
        survivorPositions.reserve(oldCount - deletions.size());
        for (std::int64_t i = 0; i < oldCount; ++i)
            if (!gone[i]) {
                survivors.push_back(old->items[i]);
                survivorPositions.push_back(i);
            }
    }
    if (isInvalidated())
        return;

    std::vector<I> rows, inserted;
    std::vector<std::int64_t> oldPositionOf;
    if (!insertions.empty()) {
        std::vector<std::shared_ptr<T>> insertedObjects;
        insertedObjects.reserve(insertions.size());
        for (const auto n : insertions)
            insertedObjects.push_back(results.at(static_cast<std::size_t>(n)));
        if (isInvalidated())
            return;
        inserted = dataItems(insertedObjects);
        if (isInvalidated())
            return;
        TARVEL_CHECK(inserted.size() == insertions.size());
        rows.assign(static_cast<std::size_t>(total), I());
        oldPositionOf.assign(static_cast<std::size_t>(total), -1);
        IndexIterator cursor(insertions);
        auto next = cursor.next();
        std::size_t write = 0, k = 0;
        for (std::size_t j = 0; j < survivors.size(); ++j) {
            while (next && *next == static_cast<std::int64_t>(write)) {
                rows[write++] = inserted[k++];
                next = cursor.next();
            }
            rows[write] = std::move(survivors[j]);
            oldPositionOf[write++] = survivorPositions[j];
        }
        while (next) {
            rows[write++] = inserted[k++];
            next = cursor.next();
        }
    } else {
        rows = std::move(survivors);
        oldPositionOf = std::move(survivorPositions);
    }

    const auto data = snapshot(std::move(rows));
    const bool regrouped = m_lastBuiltRegrouped;
    // The rows in result order: the snapshot's own unless it had to regroup them.
    const std::vector<I>& flat = regrouped ? rows : data->items;
    // Where the row at a result position ended up; only a regrouped snapshot needs the search by identity.
    std::unordered_map<I, IndexPath> regroupedPaths;
    if (regrouped)
        for (std::size_t i = 0; i < data->items.size(); ++i)
            regroupedPaths.emplace(data->items[i], data->indexPathForIndex[i]);
    const auto newIndexPath = [&](std::int64_t position) {
        return regrouped ? regroupedPaths.at(flat[position]) : data->indexPathForIndex[position];
    };

    for (const auto n : insertions)
        changes->insertRows.push_back(newIndexPath(n));
    std::unordered_map<S, std::int64_t> newSections;
    for (std::size_t s = 0; s < data->sections.size(); ++s)
        newSections.emplace(data->sections[s].name, static_cast<std::int64_t>(s));
    TARVEL_CHECK(oldSections.size() == old->sections.size() && newSections.size() == data->sections.size());
    for (std::size_t s = 0; s < old->sections.size(); ++s)
        if (!newSections.contains(old->sections[s].name))
            changes->deleteSections.push_back(static_cast<std::int64_t>(s));
    for (std::size_t s = 0; s < data->sections.size(); ++s)
        if (!oldSections.contains(data->sections[s].name))
            changes->insertSections.push_back(static_cast<std::int64_t>(s));

    Store::Changes::IndexPathMap oldToNew, newToOld;
    oldToNew.reserve(flat.size() + data->sections.size());
    newToOld.reserve(flat.size() + data->sections.size());
    for (std::size_t i = 0; i < oldPositionOf.size(); ++i) {
        if (oldPositionOf[i] < 0)
            continue;
        const IndexPath from = old->indexPathForIndex[oldPositionOf[i]], to = newIndexPath(i);
        oldToNew[from] = to;
        newToOld[to] = from;
    }
    for (std::size_t s = 0; s < old->sections.size(); ++s) {
        const auto found = newSections.find(old->sections[s].name);
        if (found == newSections.end())
            continue;
        oldToNew[sectionIndexPath(static_cast<std::int64_t>(s))] = sectionIndexPath(found->second);
        newToOld[sectionIndexPath(found->second)] = sectionIndexPath(static_cast<std::int64_t>(s));
    }

    // A row reported as gone at one place and new at another moved; it keeps its identity across sections too.
    if (!deletions.empty() && !inserted.empty()) {
        std::unordered_set<I> deletedRows;
        for (const auto d : deletions)
            deletedRows.insert(old->items[d]);
        std::unordered_map<I, std::int64_t> firstOld, firstNew;
        for (const auto& row : inserted)
            if (deletedRows.contains(row))
                firstOld.emplace(row, -1), firstNew.emplace(row, -1);
        for (std::int64_t i = 0; i < oldCount && !firstOld.empty(); ++i)
            if (const auto found = firstOld.find(old->items[i]); found != firstOld.end() && found->second < 0)
                found->second = i;
        for (std::int64_t i = 0; i < total && !firstNew.empty(); ++i)
            if (const auto found = firstNew.find(flat[i]); found != firstNew.end() && found->second < 0)
                found->second = i;
        std::unordered_set<IndexPath> movedFrom, movedTo;
        for (const auto& [row, oldPosition] : firstOld) {
            const std::int64_t newPosition = firstNew.at(row);
            if (oldPosition < 0 || newPosition < 0)
                continue;
            const IndexPath from = old->indexPathForIndex[oldPosition], to = newIndexPath(newPosition);
            movedFrom.insert(from);
            movedTo.insert(to);
            oldToNew[from] = to;
            newToOld[to] = from;
            changes->moveRows[from] = to; // even to the same place: the rows around it may have reordered
        }
        std::erase_if(changes->deleteRows, [&](IndexPath path) { return movedFrom.contains(path); });
        std::erase_if(changes->insertRows, [&](IndexPath path) { return movedTo.contains(path); });
    }
    changes->oldToNewIndexPathUpdates = std::make_shared<const Store::Changes::IndexPathMap>(std::move(oldToNew));
    changes->newToOldIndexPathUpdates = std::make_shared<const Store::Changes::IndexPathMap>(std::move(newToOld));

    // Rows of a deleted or inserted section go with their section.
    const std::unordered_set<std::int64_t> deletedSections(changes->deleteSections.begin(),
                                                           changes->deleteSections.end());
    const std::unordered_set<std::int64_t> insertedSections(changes->insertSections.begin(),
                                                            changes->insertSections.end());
    std::erase_if(changes->deleteRows,
                  [&](IndexPath path) { return deletedSections.contains(indexPathSection(path)); });
    std::erase_if(changes->insertRows,
                  [&](IndexPath path) { return insertedSections.contains(indexPathSection(path)); });

    m_positionsDiffer = regrouped;
    enqueue(data, std::move(changes));
}

// --- queue and delivery ---

template <typename T, typename S, typename I, typename R>
std::shared_ptr<const typename Store::DataSource<T, S, I, R>::Data>
Store::DataSource<T, S, I, R>::lastProducedData() const {
    if (auto last = m_updateQueue.lastData())
        return last;
    return data();
}

template <typename T, typename S, typename I, typename R>
void Store::DataSource<T, S, I, R>::enqueue(std::shared_ptr<const Data> data, std::shared_ptr<Store::Changes> changes) {
    willPublish(data, changes.get());
    m_updateQueue.enqueue(std::move(data), std::move(changes));
    scheduleDelivery();
}

template <typename T, typename S, typename I, typename R> void Store::DataSource<T, S, I, R>::scheduleDelivery() {
    if (isInvalidated())
        return;
    platform::MainQueue::async([weak = this->weak_from_this()] {
        if (auto self = weak.lock())
            self->deliverQueued();
    });
}

template <typename T, typename S, typename I, typename R> void Store::DataSource<T, S, I, R>::deliverQueued() {
    if (isInvalidated())
        return;
    while (!m_updateQueue.isEmpty()) {
        const auto delegate = this->delegate();
        if (delegate && !delegate->dataSourceShouldDeliver(*this))
            break;
        auto pair = m_updateQueue.dequeue();
        if (!pair)
            break;
        if (isInvalidated())
            return;
        synchronized(*this, [&] {
            m_data = pair->data;
            m_itemCount = static_cast<std::int64_t>(pair->data->items.size());
        });
        if (delegate)
            delegate->dataSource(*this, pair->changes);
    }
    // 0.1 s: the list declined while its table is busy; one retry at a time, however many pairs wait.
    if (!m_updateQueue.isEmpty() && !m_retryPending) {
        m_retryPending = true;
        platform::MainQueue::asyncAfter(0.1, [weak = this->weak_from_this()] {
            if (auto self = weak.lock()) {
                self->m_retryPending = false;
                self->scheduleDelivery();
            }
        });
    }
}

// --- state and lookups ---

template <typename T, typename S, typename I, typename R> void Store::DataSource<T, S, I, R>::invalidate() {
    std::unique_ptr<StoreCollectionToken> token = synchronized(*this, [&] {
        m_delegate.reset();
        m_isInvalidated = true;
        return std::move(m_token);
    });
    m_updateQueue.invalidate();
    if (token)
        token->invalidate();
}

template <typename T, typename S, typename I, typename R> bool Store::DataSource<T, S, I, R>::isInvalidated() const {
    return synchronized(*this, [&] { return m_isInvalidated; });
}

template <typename T, typename S, typename I, typename R>
std::shared_ptr<const typename Store::DataSource<T, S, I, R>::Data> Store::DataSource<T, S, I, R>::data() const {
    return synchronized(*this, [&] { return m_data; });
}

template <typename T, typename S, typename I, typename R>
std::int64_t Store::DataSource<T, S, I, R>::itemCount() const {
    return synchronized(*this, [&] { return m_itemCount; });
}

template <typename T, typename S, typename I, typename R>
std::shared_ptr<typename Store::DataSource<T, S, I, R>::Delegate> Store::DataSource<T, S, I, R>::delegate() const {
    return synchronized(*this, [&] { return m_delegate.lock(); });
}

template <typename T, typename S, typename I, typename R>
void Store::DataSource<T, S, I, R>::setDelegate(std::weak_ptr<Delegate> delegate) {
    synchronized(*this, [&] { m_delegate = std::move(delegate); });
}

template <typename T, typename S, typename I, typename R>
std::optional<IndexPath> Store::DataSource<T, S, I, R>::indexPath(const T& object) const {
    const std::string id = object.id();
    return firstIndexPath([&](const I& row) { return identifier(row) == id; });
}

template <typename T, typename S, typename I, typename R>
std::optional<IndexPath>
Store::DataSource<T, S, I, R>::firstIndexPath(const std::function<bool(const I&)>& predicate) const {
    const auto current = data();
    for (std::size_t s = 0; s < current->sections.size(); ++s) {
        const auto& items = current->sections[s].items;
        for (std::size_t r = 0; r < items.size(); ++r)
            if (predicate(items[r]))
                return makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
    }
    return std::nullopt;
}

} // namespace tarvel
