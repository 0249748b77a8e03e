#include "platform/objectdb/Observation.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include <glib.h>

#include "platform/objectdb/Database_Connection.h"
#include "platform/objectdb/Object.h"
#include "platform/support/Check.h"

namespace tarvel::platform {

namespace {

std::mutex s_registryLock;
// s_registryLock: the observations of each file, by path
std::map<std::filesystem::path, std::vector<std::weak_ptr<Observation>>> s_registry;

// A position per key, for the keys of one diff: open addressing in arrays sized once, since a long list's keys would
// otherwise cost an allocation each. A key's value starts as kNone.
class KeyPositions final {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    explicit KeyPositions(std::size_t count); // at most this many distinct keys
    std::size_t& at(std::int64_t key);        // the key's value, added as kNone when absent
    std::size_t* find(std::int64_t key);      // none when the key was never added

private:
    std::size_t slotOf(std::int64_t key) const;

    std::vector<std::int64_t> m_keys;
    std::vector<std::size_t> m_values;
    std::vector<std::uint8_t> m_used;
    int m_shift = 0;
};

KeyPositions::KeyPositions(std::size_t count) {
    std::size_t capacity = 16;
    int bits = 4;
    while (capacity < 2 * count) {
        capacity <<= 1;
        ++bits;
    }
    m_shift = 64 - bits;
    m_keys.resize(capacity);
    m_values.assign(capacity, kNone);
    m_used.assign(capacity, 0);
}

std::size_t KeyPositions::slotOf(std::int64_t key) const {
    // Fibonacci hashing: consecutive keys, as a table's rows have them, spread over the whole table.
    std::size_t slot = static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> m_shift);
    const std::size_t mask = m_keys.size() - 1;
    while (m_used[slot] && m_keys[slot] != key)
        slot = (slot + 1) & mask;
    return slot;
}

std::size_t& KeyPositions::at(std::int64_t key) {
    const std::size_t slot = slotOf(key);
    if (!m_used[slot]) {
        m_used[slot] = 1;
        m_keys[slot] = key;
    }
    return m_values[slot];
}

std::size_t* KeyPositions::find(std::int64_t key) {
    const std::size_t slot = slotOf(key);
    return m_used[slot] ? &m_values[slot] : nullptr;
}

} // namespace

void ChangeSet::merge(const ChangeSet& other, const std::set<std::string>& names) {
    for (const auto& [name, rows] : other.tables) {
        if (!names.count(name))
            continue;
        auto& mine = tables[name];
        mine.written.insert(rows.written.begin(), rows.written.end());
        mine.deleted.insert(rows.deleted.begin(), rows.deleted.end());
    }
}

Observation::Observation(std::filesystem::path file, std::set<std::string> dependencies)
    : m_file(std::move(file)), m_tables(std::move(dependencies)), m_context(g_main_context_ref_thread_default()) {
}

Observation::~Observation() {
    g_main_context_unref(m_context);
}

void Observation::start(const std::shared_ptr<Observation>& observation) {
    {
        std::lock_guard guard(s_registryLock);
        auto& observers = s_registry[observation->m_file];
        std::erase_if(observers, [](const auto& weak) { return weak.expired(); });
        observers.push_back(observation);
    }
    // The first delivery is always posted, so it runs after the registering block has returned.
    {
        std::lock_guard guard(observation->m_lock);
        observation->m_scheduled = true;
    }
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, dispatch, new std::shared_ptr<Observation>(observation),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Observation>*>(data); });
    g_source_attach(source, observation->m_context);
    g_source_unref(source);
}

void Observation::publish(const std::filesystem::path& file, const ChangeSet& changes) {
    std::vector<std::shared_ptr<Observation>> touched;
    {
        std::lock_guard guard(s_registryLock);
        auto found = s_registry.find(file);
        if (found == s_registry.end())
            return;
        for (const auto& weak : found->second) {
            auto observation = weak.lock();
            if (!observation || !observation->isValid())
                continue;
            // A query that reads none of the changed tables is not run again.
            if (std::any_of(changes.tables.begin(), changes.tables.end(),
                            [&](const auto& entry) { return observation->m_tables.count(entry.first) > 0; }))
                touched.push_back(std::move(observation));
        }
    }
    for (const auto& observation : touched) {
        bool post;
        {
            std::lock_guard guard(observation->m_lock);
            observation->m_pending.merge(changes, observation->m_tables);
            post = !observation->m_scheduled;
            observation->m_scheduled = true;
        }
        if (post)
            observation->schedule();
    }
}

void Observation::schedule() {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, dispatch, new std::shared_ptr<Observation>(shared_from_this()),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Observation>*>(data); });
    g_source_attach(source, m_context);
    g_source_unref(source);
}

int Observation::dispatch(void* data) {
    (*static_cast<std::shared_ptr<Observation>*>(data))->run();
    return G_SOURCE_REMOVE;
}

void Observation::run() {
    ChangeSet changes;
    {
        std::lock_guard guard(m_lock);
        changes = std::move(m_pending);
        m_pending = {};
        m_scheduled = false;
    }
    std::unique_lock callback(m_callbackLock);
    // After the first delivery only commits make one: nothing pending means a resumed delivery took it.
    if (m_invalidated || (m_deliveredOnce && changes.isEmpty()))
        return;
    m_deliveredOnce = true;
    m_delivering = true;
    const double hold = deliver(changes);
    m_delivering = false;
    if (hold <= 0)
        return;
    callback.unlock();
    wait(hold);
    callback.lock();
    if (m_invalidated)
        return;
    {
        // The results read after the wait include the commits that came during it.
        std::lock_guard guard(m_lock);
        changes.merge(m_pending, m_tables);
        m_pending = {};
    }
    m_delivering = true;
    resume(changes);
    m_delivering = false;
}

void Observation::invalidate() {
    bool inCallback;
    {
        std::lock_guard callback(m_callbackLock); // waits for a callback running on another thread
        if (m_invalidated.exchange(true))
            return;
        inCallback = m_delivering;
    }
    {
        std::lock_guard guard(s_registryLock);
        auto found = s_registry.find(m_file);
        if (found != s_registry.end())
            std::erase_if(found->second, [&](const auto& weak) {
                auto observation = weak.lock();
                return !observation || observation.get() == this;
            });
    }
    // What belongs to the observer's thread is dropped there, never on another thread, and never under the running
    // callback, which release() would destroy.
    if (!inCallback && g_main_context_is_owner(m_context)) {
        release();
        return;
    }
    auto self = shared_from_this();
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::shared_ptr<Observation>*>(data))->release();
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Observation>(std::move(self)),
        [](gpointer data) { delete static_cast<std::shared_ptr<Observation>*>(data); });
    g_source_attach(source, m_context);
    g_source_unref(source);
}

CollectionObservation::CollectionObservation(ResultsCore results, std::set<std::string> dependencies, Callback callback,
                                             CollectionPacing pacing)
    : Observation(results.database()->path(), std::move(dependencies)), m_results(std::move(results)),
      m_callback(std::move(callback)), m_pacing(std::move(pacing)) {
}

double CollectionObservation::deliver(const ChangeSet& changes) {
    return readAndDeliver(changes, m_pacing.delay && m_pacing.wait);
}

void CollectionObservation::wait(double seconds) {
    m_pacing.wait(seconds);
}

void CollectionObservation::resume(const ChangeSet& changes) {
    readAndDeliver(changes, false);
}

double CollectionObservation::readAndDeliver(const ChangeSet& changes, bool askPacing) {
    if (!m_results)
        return 0;
    if (m_results->database()->isClosed()) {
        CollectionChange failed;
        failed.kind = CollectionChange::Kind::error;
        failed.error = Error{"SQLite", 0, "The database was closed.", "observed results of a closed connection"};
        m_callback(*m_results, failed);
        invalidate();
        return 0;
    }
    double hold = 0;
    // One snapshot for the keys and the callback: a commit landing in between would otherwise hand the callback
    // rows that are already gone.
    m_results->database()->read([&] {
        std::vector<std::int64_t> keys = m_results->keys();
        if (!m_started) {
            m_started = true;
            m_last = std::move(keys);
            m_callback(*m_results, CollectionChange{});
            return;
        }
        static const std::unordered_set<std::int64_t> kNone;
        auto rows = changes.tables.find(m_results->type().name());
        CollectionChange change =
            collectionChange(m_last, keys, rows == changes.tables.end() ? kNone : rows->second.written);
        if (change.isEmpty()) {
            m_last = std::move(keys);
            return;
        }
        change.kind = CollectionChange::Kind::update;
        if (askPacing && (hold = m_pacing.delay(change)) > 0)
            return; // m_last stays: the update read after the wait is made from it
        m_last = std::move(keys);
        m_callback(*m_results, change);
    });
    return hold;
}

void CollectionObservation::release() {
    m_results.reset();
    m_callback = nullptr;
    m_pacing = {};
}

ObjectObservation::ObjectObservation(std::shared_ptr<Object> object, Callback callback)
    : Observation(object->m_database->path(), {object->objectSchema().name()}), m_object(std::move(object)),
      m_table(m_object->objectSchema().name()), m_key(m_object->m_key), m_callback(std::move(callback)) {
}

double ObjectObservation::deliver(const ChangeSet& changes) {
    if (!m_object)
        return 0;
    if (m_object->m_database->isClosed()) {
        m_callback(ObjectChange{ObjectChange::Kind::error, Error{"SQLite", 0, "The database was closed.",
                                                                 "observed object of a closed connection"}});
        invalidate();
        return 0;
    }
    auto rows = changes.tables.find(m_table);
    if (rows == changes.tables.end())
        return 0; // the first delivery: nothing to report
    if (rows->second.deleted.count(m_key) || m_object->isInvalidated()) {
        m_callback(ObjectChange{ObjectChange::Kind::deleted, {}});
        invalidate();
        return 0;
    }
    if (rows->second.written.count(m_key))
        m_callback(ObjectChange{ObjectChange::Kind::changed, {}});
    return 0;
}

void ObjectObservation::release() {
    m_object.reset();
    m_callback = nullptr;
}

CollectionChange collectionChange(const std::vector<std::int64_t>& before, const std::vector<std::int64_t>& after,
                                  const std::unordered_set<std::int64_t>& written) {
    CollectionChange change;
    change.kind = CollectionChange::Kind::update;
    // The positions of each key in the new results, consumed in order as the old occurrences find them: the first
    // unused one by key, the later ones of a repeated key chained through `later`.
    constexpr std::size_t kNone = KeyPositions::kNone;
    KeyPositions first(after.size());
    std::vector<std::size_t> later(after.size(), kNone);
    for (std::size_t j = after.size(); j-- > 0;) {
        std::size_t& slot = first.at(after[j]);
        if (slot != kNone)
            later[j] = slot;
        slot = j;
    }
    std::vector<std::size_t> oldIndex; // old positions that have a match
    std::vector<std::size_t> newIndex; // and the new position each matched
    oldIndex.reserve(before.size());
    newIndex.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        std::size_t* found = first.find(before[i]);
        if (!found || *found == kNone)
            continue;
        oldIndex.push_back(i);
        newIndex.push_back(*found);
        *found = later[*found];
    }
    // Longest increasing subsequence of the new positions, in old order: those rows keep their relative order.
    std::vector<std::size_t> tails; // tails[k]: index into newIndex ending the best run of length k + 1
    std::vector<std::ptrdiff_t> previous(newIndex.size(), -1);
    for (std::size_t m = 0; m < newIndex.size(); ++m) {
        // Rows mostly keep their order, so the run usually just grows: no search for its place then.
        auto at = !tails.empty() && newIndex[tails.back()] < newIndex[m]
                      ? tails.end()
                      : std::lower_bound(tails.begin(), tails.end(), newIndex[m],
                                         [&](std::size_t tail, std::size_t value) { return newIndex[tail] < value; });
        if (at != tails.begin())
            previous[m] = static_cast<std::ptrdiff_t>(*(at - 1));
        if (at == tails.end())
            tails.push_back(m);
        else
            *at = m;
    }
    std::vector<bool> keptOld(before.size(), false);
    std::vector<bool> keptNew(after.size(), false);
    for (std::ptrdiff_t m = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); m >= 0;
         m = previous[static_cast<std::size_t>(m)]) {
        keptOld[oldIndex[static_cast<std::size_t>(m)]] = true;
        keptNew[newIndex[static_cast<std::size_t>(m)]] = true;
    }
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!keptOld[i])
            change.deletions.push_back(i);
    for (std::size_t j = 0; j < after.size(); ++j) {
        if (!keptNew[j])
            change.insertions.push_back(j);
        else if (written.count(after[j]))
            change.modifications.push_back(j);
    }
    return change;
}

} // namespace tarvel::platform
