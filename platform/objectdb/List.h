#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "platform/objectdb/Downcast.h"
#include "platform/objectdb/Results.h"
#include "platform/objectdb/SnapshotIterator.h"

namespace tarvel::platform {

class Object;

// An ordered to-many property of one owner, untyped; List<T> is its typed face. Duplicates are allowed. On a managed
// owner every call reads the stored list, so two List values of one property always agree; element-at-index is an
// in-memory step after the list's first use in a transaction. A list declared as the mirror of another reads that
// list backwards and cannot be changed: change the stored one. Thread: the owner's.
class ListCore {
public:
    ListCore(std::shared_ptr<Object> owner, int property);

    std::size_t count() const;
    std::shared_ptr<Object> at(std::size_t index) const;
    // One column of the element at the index, read without making its object (a search over a long list).
    Value valueAt(std::size_t index, PropertyName property) const;
    std::optional<std::size_t> indexOf(const Object& object) const;
    bool contains(const Object& object) const { return indexOf(object).has_value(); }
    std::vector<std::shared_ptr<Object>> objects() const;
    ResultsCore results() const; // a managed owner's elements as a live query, in their order

    // Appending or inserting an unmanaged object into a managed list adds the object (a duplicate key is fatal).
    void append(const std::shared_ptr<Object>& object);
    void insert(std::size_t index, const std::shared_ptr<Object>& object);
    // Inserts into a list kept in descending order of a number column (a null or a text counts as 0), after the
    // elements whose value is not smaller. While the database defers list inserts the element waits, and the list
    // merges its waiting elements in one pass, sorted, when it is next read or written: the order single ordered
    // insertions give, for the cost of one search per element.
    void insertOrdered(const std::shared_ptr<Object>& object, PropertyName property);
    void remove(std::size_t index);
    void removeAll();

private:
    std::size_t storedIndex(std::size_t index) const;

    std::shared_ptr<Object> m_owner;
    int m_property;
    int m_stored; // the property that holds the rows
    bool m_reversed;
};

template <typename T> class List {
public:
    List(std::shared_ptr<Object> owner, int property) : m_core(std::move(owner), property) {}

    std::size_t count() const { return m_core.count(); }
    bool isEmpty() const { return m_core.count() == 0; }
    std::shared_ptr<T> at(std::size_t index) const { return std::static_pointer_cast<T>(m_core.at(index)); }
    Value valueAt(std::size_t index, PropertyName property) const { return m_core.valueAt(index, property); }
    std::optional<std::size_t> indexOf(const Object& object) const { return m_core.indexOf(object); }
    bool contains(const Object& object) const { return m_core.contains(object); }
    std::vector<std::shared_ptr<T>> objects() const { return downcast<T>(m_core.objects()); }
    void append(const std::shared_ptr<T>& object) { m_core.append(object); }
    void insert(std::size_t index, const std::shared_ptr<T>& object) { m_core.insert(index, object); }
    void insertOrdered(const std::shared_ptr<T>& object, PropertyName property) {
        m_core.insertOrdered(object, property);
    }
    void remove(std::size_t index) { m_core.remove(index); }
    void removeAll() { m_core.removeAll(); }

    // Iterates in list order, reading the list once.
    Results<T> results() const { return Results<T>(m_core.results()); }
    Results<T> filter(const Predicate& predicate) const { return results().filter(predicate); }
    Results<T> sorted(std::vector<SortDescriptor> sorts) const { return results().sorted(std::move(sorts)); }
    [[nodiscard]] NotificationToken
    observe(std::function<void(const Results<T>&, const CollectionChange&)> callback) const {
        return results().observe(std::move(callback));
    }

    // Reads the elements once, when iteration begins; each iteration has its own snapshot.
    SnapshotIterator<T> begin() const { return SnapshotIterator<T>(objects()); }
    SnapshotIterator<T> end() const { return {}; }

private:
    ListCore m_core;
};

} // namespace tarvel::platform
