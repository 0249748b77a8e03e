#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/objectdb/Downcast.h"
#include "platform/objectdb/NotificationToken.h"
#include "platform/objectdb/ObjectSchema.h"
#include "platform/objectdb/Predicate.h"

namespace tarvel::platform {

class Database;
class Object;
struct ResultsSource;

// A live query, untyped; Results<T> is its typed face. Nothing is read when it is made: every read runs the query
// against the connection's current state (writes of the open transaction included), and keeps what it read only
// until the next write or commit. count() counts in SQL and builds no objects; element reads load the matching keys
// once, never the rows. With no sort a result over a list keeps the list's order, a result over all rows of a type
// their insertion order. Copies share what was read. Thread: its connection's.
class ResultsCore {
public:
    ResultsCore(std::shared_ptr<Database> database, const ResultsSource& source);

    std::size_t count() const;
    std::shared_ptr<Object> at(std::size_t index) const;
    std::shared_ptr<Object> first() const; // null when empty
    std::vector<std::shared_ptr<Object>> objects() const;
    // The first rows in result order, at most count of them, read with a limit rather than as every key.
    std::vector<std::shared_ptr<Object>> prefix(std::size_t count) const;
    std::vector<std::int64_t> keys() const; // the rows' keys in result order
    // The same keys without a copy: the list read last, kept until the next write or commit.
    std::shared_ptr<const std::vector<std::int64_t>> sharedKeys() const;
    std::shared_ptr<Object> object(std::int64_t key) const;
    // One column through a key path for every row, in result order, in one statement.
    std::vector<Value> values(std::string_view path) const;
    // How many rows hold each value of a column through a key path (a missing link gives the empty value), counted
    // in SQL; in no particular order.
    std::vector<std::pair<Value, std::size_t>> countsBy(std::string_view path) const;
    // The greatest value of a column through a key path, empty when no row holds one: one statement, a single index
    // probe where an index leads with the filter's equalities and then the column, where first() on a descending sort
    // also orders the ties by key and may sort.
    Value maximum(std::string_view path) const;

    ResultsCore filter(const Predicate& predicate) const; // joins the current filter with AND
    ResultsCore sorted(std::vector<SortDescriptor> sorts) const;
    // The same rows found through a declared index of their type first and only then put in the source's order: for
    // a filter whose equalities on the index's first columns pick a few of a long list's rows. Without the planner's
    // statistics SQLite takes any equality for a tenth and walks the list in its order instead, reading each row in
    // full (long texts and all) to test it.
    ResultsCore through(const ObjectSchema::Index& index) const;

    // Sets one column of every row in one statement; no setter of a model class runs. Rows that hold the value already
    // are left alone. Needs a write transaction.
    void setValue(std::string_view property, const Operand& value) const;
    void removeAll() const; // deletes every row, as Database::removeAll does

    // First an initial notification, then one update after each commit (on any connection) that changed a table
    // the query reads, unless the results came out the same; commits made before the observer's thread gets to run
    // make one update; `pacing` may put updates off (CollectionPacing). Thread: one with a GMainContext as its thread
    // default (main, a RunLoopThread), where the callbacks run and whose connection the results belong to.
    using Observer = std::function<void(const ResultsCore&, const CollectionChange&)>;
    [[nodiscard]] NotificationToken observe(Observer callback, CollectionPacing pacing = {}) const;

    const ObjectSchema& type() const;
    const std::shared_ptr<Database>& database() const;

private:
    struct State; // the SQL, its prepared statements and the last keys read
    ResultsCore(std::shared_ptr<Database> database, std::shared_ptr<const ResultsSource> source,
                std::optional<Predicate> predicate, std::vector<SortDescriptor> sorts, std::string through);
    State& state() const;

    std::shared_ptr<Database> m_database;
    std::shared_ptr<const ResultsSource> m_source;
    std::optional<Predicate> m_predicate;
    std::vector<SortDescriptor> m_sorts;
    std::string m_through; // the quoted name of the index the rows are found by, or empty
    std::shared_ptr<State> m_state;
};

template <typename T> class Results {
public:
    explicit Results(ResultsCore core) : m_core(std::move(core)) {}

    std::size_t count() const { return m_core.count(); }
    bool isEmpty() const { return m_core.count() == 0; }
    std::shared_ptr<T> at(std::size_t index) const { return std::static_pointer_cast<T>(m_core.at(index)); }
    std::shared_ptr<T> first() const { return std::static_pointer_cast<T>(m_core.first()); }
    std::vector<std::shared_ptr<T>> objects() const { return downcast<T>(m_core.objects()); }
    std::vector<std::shared_ptr<T>> prefix(std::size_t count) const { return downcast<T>(m_core.prefix(count)); }
    std::vector<Value> values(std::string_view path) const { return m_core.values(path); }
    std::vector<std::int64_t> keys() const { return m_core.keys(); } // what a link to each row holds, in order
    std::vector<std::pair<Value, std::size_t>> countsBy(std::string_view path) const { return m_core.countsBy(path); }
    Value maximum(std::string_view path) const { return m_core.maximum(path); }
    Results filter(const Predicate& predicate) const { return Results(m_core.filter(predicate)); }
    Results sorted(std::vector<SortDescriptor> sorts) const { return Results(m_core.sorted(std::move(sorts))); }
    Results sorted(std::string_view keyPath, bool ascending = true) const {
        return sorted({SortDescriptor{std::string(keyPath), ascending}});
    }
    Results through(const ObjectSchema::Index& index) const { return Results(m_core.through(index)); }
    void setValue(std::string_view property, const Operand& value) const { m_core.setValue(property, value); }
    void removeAll() const { m_core.removeAll(); }
    [[nodiscard]] NotificationToken observe(std::function<void(const Results&, const CollectionChange&)> callback,
                                            CollectionPacing pacing = {}) const {
        return m_core.observe(
            [callback = std::move(callback)](const ResultsCore& core, const CollectionChange& change) {
                callback(Results(core), change);
            },
            std::move(pacing));
    }
    const ResultsCore& core() const { return m_core; }

    // Iterates the rows as the query found them when iteration began, making each object when it is reached.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::shared_ptr<T>;
        using difference_type = std::ptrdiff_t;
        Iterator(const ResultsCore* core, std::shared_ptr<const std::vector<std::int64_t>> keys, std::size_t index)
            : m_core(core), m_keys(std::move(keys)), m_index(index) {}
        std::shared_ptr<T> operator*() const { return std::static_pointer_cast<T>(m_core->object((*m_keys)[m_index])); }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        const ResultsCore* m_core;
        std::shared_ptr<const std::vector<std::int64_t>> m_keys;
        std::size_t m_index;
    };
    Iterator begin() const {
        m_iterated = m_core.sharedKeys();
        return Iterator(&m_core, m_iterated, 0);
    }
    Iterator end() const { return Iterator(&m_core, m_iterated, m_iterated ? m_iterated->size() : 0); }

private:
    ResultsCore m_core;
    mutable std::shared_ptr<const std::vector<std::int64_t>> m_iterated;
};

} // namespace tarvel::platform
