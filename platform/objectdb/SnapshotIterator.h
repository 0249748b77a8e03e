#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace tarvel::platform {

// Walks the objects a list or backlinks read when iteration began. Each iterator shares the vector it walks, so a
// loop over a value nested inside a loop over the same value reads its own snapshot and leaves the outer one alone.
// Every iterator past its last element equals end(), which needs no snapshot of its own.
template <typename T> class SnapshotIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::shared_ptr<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    SnapshotIterator() = default;
    explicit SnapshotIterator(std::vector<std::shared_ptr<T>> objects)
        : m_objects(std::make_shared<const std::vector<std::shared_ptr<T>>>(std::move(objects))) {}

    reference operator*() const { return (*m_objects)[m_index]; }
    pointer operator->() const { return &(*m_objects)[m_index]; }
    SnapshotIterator& operator++() {
        ++m_index;
        return *this;
    }
    SnapshotIterator operator++(int) {
        SnapshotIterator before = *this;
        ++m_index;
        return before;
    }
    bool operator==(const SnapshotIterator& other) const {
        if (atEnd() || other.atEnd())
            return atEnd() && other.atEnd();
        return m_objects == other.m_objects && m_index == other.m_index;
    }

private:
    bool atEnd() const { return !m_objects || m_index >= m_objects->size(); }

    std::shared_ptr<const std::vector<std::shared_ptr<T>>> m_objects;
    std::size_t m_index = 0;
};

} // namespace tarvel::platform
