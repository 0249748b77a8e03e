#include "platform/objectdb/ListCache.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/support/Check.h"

namespace tarvel::platform {

void ListCache::split(std::vector<Chunk>& into, std::vector<Entry> entries, bool unwritten) {
    if (entries.size() <= kChunk) {
        into.push_back({std::move(entries), unwritten});
        return;
    }
    for (std::size_t start = 0; start < entries.size(); start += kChunk / 2) {
        const std::size_t end = std::min(entries.size(), start + kChunk / 2);
        Chunk piece{{std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(start)),
                     std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(end))},
                    false};
        piece.unwritten = unwritten && std::any_of(piece.entries.begin(), piece.entries.end(),
                                                   [](const Entry& e) { return e.row == 0; });
        into.push_back(std::move(piece));
    }
}

void ListCache::assign(std::vector<Entry> entries) {
    m_ordered.clear();
    m_chunks.clear();
    m_startsValid = false;
    m_size = entries.size();
    const bool unwritten = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.row == 0; });
    if (!entries.empty())
        split(m_chunks, std::move(entries), unwritten);
}

ListCache::Entry& ListCache::at(std::size_t index) {
    TARVEL_CHECK(index < m_size);
    if (!m_startsValid) {
        m_starts.resize(m_chunks.size());
        std::size_t start = 0;
        for (std::size_t i = 0; i < m_chunks.size(); ++i) {
            m_starts[i] = start;
            start += m_chunks[i].entries.size();
        }
        m_startsValid = true;
    }
    const auto chunk =
        static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), index) - m_starts.begin() - 1);
    return m_chunks[chunk].entries[index - m_starts[chunk]];
}

void ListCache::insert(std::size_t index, Entry entry) {
    TARVEL_CHECK(index <= m_size);
    ++m_size;
    m_startsValid = false;
    if (m_chunks.empty()) {
        m_chunks.push_back({{entry}, entry.row == 0});
        return;
    }
    auto chunk = m_chunks.begin();
    while (index > chunk->entries.size() && std::next(chunk) != m_chunks.end()) {
        index -= chunk->entries.size();
        ++chunk;
    }
    chunk->entries.insert(chunk->entries.begin() + static_cast<std::ptrdiff_t>(index), entry);
    chunk->unwritten = chunk->unwritten || entry.row == 0;
    if (chunk->entries.size() > kChunk) {
        Chunk upper{{chunk->entries.begin() + kChunk / 2, chunk->entries.end()}, chunk->unwritten};
        chunk->entries.resize(kChunk / 2);
        m_chunks.insert(std::next(chunk), std::move(upper));
    }
}

void ListCache::insertAt(const std::vector<std::size_t>& places, std::vector<Entry> entries) {
    TARVEL_CHECK(places.size() == entries.size());
    if (entries.empty())
        return;
    TARVEL_CHECK(places.back() <= m_size);
    m_startsValid = false;
    if (m_chunks.empty()) {
        m_size = entries.size();
        split(m_chunks, std::move(entries), true);
        return;
    }
    std::vector<Chunk> chunks;
    chunks.reserve(m_chunks.size() + entries.size() / (kChunk / 2) + 1);
    std::size_t next = 0, start = 0;
    for (std::size_t c = 0; c < m_chunks.size(); ++c) {
        Chunk& chunk = m_chunks[c];
        const std::size_t end = start + chunk.entries.size();
        const bool last = c + 1 == m_chunks.size();
        // The chunk takes the places inside it, and the last one those at the list's end too.
        const auto inside = [&](std::size_t place) { return place < end || (last && place == end); };
        if (next == entries.size() || !inside(places[next])) {
            chunks.push_back(std::move(chunk));
            start = end;
            continue;
        }
        std::vector<Entry> merged;
        merged.reserve(chunk.entries.size() + 16);
        for (std::size_t i = 0; i < chunk.entries.size(); ++i) {
            while (next < entries.size() && places[next] == start + i)
                merged.push_back(entries[next++]);
            merged.push_back(chunk.entries[i]);
        }
        while (next < entries.size() && inside(places[next]))
            merged.push_back(entries[next++]);
        split(chunks, std::move(merged), true);
        start = end;
    }
    TARVEL_CHECK(next == entries.size());
    m_size += entries.size();
    m_chunks = std::move(chunks);
}

void ListCache::erase(std::size_t index) {
    TARVEL_CHECK(index < m_size);
    --m_size;
    m_startsValid = false;
    for (auto chunk = m_chunks.begin(); chunk != m_chunks.end(); ++chunk) {
        if (index < chunk->entries.size()) {
            chunk->entries.erase(chunk->entries.begin() + static_cast<std::ptrdiff_t>(index));
            if (chunk->entries.empty())
                m_chunks.erase(chunk);
            return;
        }
        index -= chunk->entries.size();
    }
}

void ListCache::eraseIf(const std::function<bool(const Entry&)>& matches) {
    std::erase_if(m_ordered, [&](const Ordered& element) { return matches({0, element.target, 0}); });
    auto waiting = std::move(m_ordered); // assign drops them
    std::vector<Entry> kept;
    kept.reserve(m_size);
    forEach([&](const Entry& entry) {
        if (!matches(entry))
            kept.push_back(entry);
    });
    if (kept.size() != m_size)
        assign(std::move(kept));
    m_ordered = std::move(waiting);
}

void ListCache::addOrdered(int column, Ordered element) {
    TARVEL_CHECK(m_ordered.empty() || m_orderedColumn == column); // one list keeps one order
    m_orderedColumn = column;
    m_ordered.push_back(element);
}

void ListCache::resetKeys(int property, std::uint64_t epoch) {
    // The entries keep their stale keys, which no longer count: a reset costs nothing however long the list, but
    // once the generations wrap around.
    if (++m_keyGeneration == 0) {
        for (auto& chunk : m_chunks)
            for (auto& entry : chunk.entries)
                entry.key = Entry::Key::unknown;
        m_keyGeneration = 1;
    }
    m_keyProperty = property;
    m_keyEpoch = epoch;
}

void ListCache::markWritten() {
    for (auto& chunk : m_chunks)
        chunk.unwritten = false;
}

} // namespace tarvel::platform
