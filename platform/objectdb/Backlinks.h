#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/objectdb/Downcast.h"
#include "platform/objectdb/Results.h"
#include "platform/objectdb/SnapshotIterator.h"

namespace tarvel::platform {

class Object;

// The objects whose link or list property points to the owner, computed from the other side when read (never
// stored); an owner held twice in one list appears twice. Ordered by the referring rows. Thread: the owner's.
class BacklinksCore {
public:
    BacklinksCore(std::shared_ptr<Object> owner, int property);

    std::size_t count() const;
    std::vector<std::shared_ptr<Object>> objects() const;
    ResultsCore results() const; // a managed owner's elements as a live query, in their order

private:
    std::vector<std::int64_t> keys() const;

    std::shared_ptr<Object> m_owner;
    int m_property;
};

template <typename T> class Backlinks {
public:
    Backlinks(std::shared_ptr<Object> owner, int property) : m_core(std::move(owner), property) {}

    std::size_t count() const { return m_core.count(); }
    std::vector<std::shared_ptr<T>> objects() const { return downcast<T>(m_core.objects()); }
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
    BacklinksCore m_core;
};

} // namespace tarvel::platform
