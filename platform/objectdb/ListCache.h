#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tarvel::platform {

// The rows of one stored list in order, held by its connection between uses. Chunks of at most kChunk entries keep
// an insertion near the head of a 100,000-row list from moving the whole array; element-at-index halves over the
// chunks' starts. A batch merged into a long list copies only the chunks it lands in, and a chunk that holds entries
// without a stored row is marked, so writing a batch's rows walks those chunks, not the list. Thread: its
// connection's.
class ListCache final {
public:
    struct Entry {
        double rank;
        std::int64_t target; // the key of the listed object
        std::int64_t row;    // the rowid of the list row, 0 until written
        // The target's value of the list's key column (keyProperty), once read: a search over a long list then reads
        // each probed value from here, not from the connection's cache of rows.
        enum class Key : std::uint8_t { unknown, null, integer, real };
        Key key = Key::unknown;
        std::uint32_t keyGeneration = 0; // the key counts only while this is the cache's
        std::int64_t keyBits = 0;        // the integer, or the bits of the real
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
    // Inserts entries[i] before the element now at places[i]; places do not decrease, and entries sharing a place
    // keep their order. Costs the chunks the places fall in, not the list.
    void insertAt(const std::vector<std::size_t>& places, std::vector<Entry> entries);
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
    bool hasKey(const Entry& entry) const {
        return entry.key != Entry::Key::unknown && entry.keyGeneration == m_keyGeneration;
    }
    void setKey(Entry& entry, Entry::Key key, std::int64_t bits) const {
        entry.key = key;
        entry.keyGeneration = m_keyGeneration;
        entry.keyBits = bits;
    }
    template <typename F> void forEach(F&& visit) const {
        for (const auto& chunk : m_chunks)
            for (const auto& entry : chunk.entries)
                visit(entry);
    }
    // visit(index, entry), which may change the entry, over the chunks that hold entries without a row: those
    // inserted since the last markWritten and their chunk's neighbours.
    template <typename F> void forEachUnwrittenChunk(F&& visit) {
        std::size_t index = 0;
        for (auto& chunk : m_chunks) {
            if (chunk.unwritten)
                for (std::size_t i = 0; i < chunk.entries.size(); ++i)
                    visit(index + i, chunk.entries[i]);
            index += chunk.entries.size();
        }
    }
    void markWritten(); // every entry has its row

private:
    static constexpr std::size_t kChunk = 1024;
    struct Chunk {
        std::vector<Entry> entries;
        bool unwritten = false; // holds an entry whose row is 0
    };

    void split(std::vector<Chunk>& into, std::vector<Entry> entries, bool unwritten);

    std::vector<Chunk> m_chunks;
    std::vector<std::size_t> m_starts; // each chunk's first index, rebuilt on use after a change of the chunks
    bool m_startsValid = false;
    std::size_t m_size = 0;
    int m_keyProperty = -1;
    std::uint64_t m_keyEpoch = 0;
    std::uint32_t m_keyGeneration = 1;
    std::vector<Ordered> m_ordered; // in the order they were added
    int m_orderedColumn = -1;
};

} // namespace tarvel::platform
