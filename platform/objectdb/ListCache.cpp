#include "platform/objectdb/ListCache.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/support/Check.h"

namespace tarvel::platform {

void ListCache::assign(std::vector<Entry> entries) {
    m_ordered.clear();
    m_chunks.clear();
    m_size = entries.size();
    for (std::size_t start = 0; start < entries.size(); start += kChunk / 2) {
        const std::size_t end = std::min(entries.size(), start + kChunk / 2);
        m_chunks.emplace_back(std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(start)),
                              std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(end)));
    }
}

ListCache::Entry& ListCache::at(std::size_t index) {
    TARVEL_CHECK(index < m_size);
    for (auto& chunk : m_chunks) {
        if (index < chunk.size())
            return chunk[index];
        index -= chunk.size();
    }
    TARVEL_CHECK(false);
    return m_chunks.front().front();
}

void ListCache::insert(std::size_t index, Entry entry) {
    TARVEL_CHECK(index <= m_size);
    ++m_size;
    if (m_chunks.empty()) {
        m_chunks.push_back({entry});
        return;
    }
    auto chunk = m_chunks.begin();
    while (index > chunk->size() && std::next(chunk) != m_chunks.end()) {
        index -= chunk->size();
        ++chunk;
    }
    chunk->insert(chunk->begin() + static_cast<std::ptrdiff_t>(index), entry);
    if (chunk->size() > kChunk) {
        std::vector<Entry> upper(chunk->begin() + kChunk / 2, chunk->end());
        chunk->resize(kChunk / 2);
        m_chunks.insert(std::next(chunk), std::move(upper));
    }
}

void ListCache::erase(std::size_t index) {
    TARVEL_CHECK(index < m_size);
    --m_size;
    for (auto chunk = m_chunks.begin(); chunk != m_chunks.end(); ++chunk) {
        if (index < chunk->size()) {
            chunk->erase(chunk->begin() + static_cast<std::ptrdiff_t>(index));
            if (chunk->empty())
                m_chunks.erase(chunk);
            return;
        }
        index -= chunk->size();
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
    for (auto& chunk : m_chunks)
        for (auto& entry : chunk)
            entry.key = Entry::Key::unknown;
    m_keyProperty = property;
    m_keyEpoch = epoch;
}

} // namespace tarvel::platform
