#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tarvel::platform {

// The rows of one stored list in order, held by its connection between uses. Chunks of at most kChunk entries keep
// an insertion near the head of a 100,000-row list from moving the whole array, while element-at-index stays a walk
// over a few hundred chunk sizes. Thread: its connection's.
class ListCache final {
public:
    struct Entry {
        double rank;
        std::int64_t target; // the key of the listed object
        std::int64_t row;    // the rowid of the list row
        // The target's value of the list's key column (keyProperty), once read: a search over a long list then reads
        // each probed value from here, not from the connection's cache of rows.
        enum class Key : std::uint8_t { unknown, null, integer, real };
        Key key = Key::unknown;
        std::int64_t keyBits = 0; // the integer, or the bits of the real
    };

    // An element that takes its place in a list kept in descending order of one number column when the list is next
    // read: a batch of them is sorted and merged in one pass (Database::Connection::mergeOrdered).
    struct Ordered {
        double value; // the column's value, 0 for a null or a text
        bool isReal;  // whether the stored value is a real, which the entry's key then keeps
        std::int64_t target;
    };

    void assign(std::vector<Entry> entries); // drops the waiting elements too
    std::size_t size() const { return m_size; }
    Entry& at(std::size_t index);
    void insert(std::size_t index, Entry entry);
    void erase(std::size_t index);
    void eraseIf(const std::function<bool(const Entry&)>& matches); // the waiting elements' targets too
    void addOrdered(int column, Ordered element);
    bool hasOrdered() const { return !m_ordered.empty(); }
    int orderedColumn() const { return m_orderedColumn; }
    std::vector<Ordered> takeOrdered() { return std::exchange(m_ordered, {}); }
    // Forgets every entry's key value, so that the next reads take `property`'s values as of `epoch`.
    void resetKeys(int property, std::uint64_t epoch);
    int keyProperty() const { return m_keyProperty; }
    std::uint64_t keyEpoch() const { return m_keyEpoch; }
    template <typename F> void forEach(F&& visit) const {
        for (const auto& chunk : m_chunks)
            for (const auto& entry : chunk)
                visit(entry);
    }
    template <typename F> void forEachIndexed(F&& visit) { // visit(index, entry), which may change the entry
        std::size_t index = 0;
        for (auto& chunk : m_chunks)
            for (auto& entry : chunk)
                visit(index++, entry);
    }

private:
    static constexpr std::size_t kChunk = 1024;

    std::vector<std::vector<Entry>> m_chunks;
    std::size_t m_size = 0;
    int m_keyProperty = -1;
    std::uint64_t m_keyEpoch = 0;
    std::vector<Ordered> m_ordered; // in the order they were added
    int m_orderedColumn = -1;
};

} // namespace tarvel::platform
