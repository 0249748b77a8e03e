#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tarvel {

// Small blocks that are made in long runs beside blocks that stay and let go in bulk later (a long list's row texts,
// freed once the row is measured), cut in order from pages of kPageBytes; a page is freed whole once its last block
// goes. Taken from the allocator one by one, each such block leaves a hole between its staying neighbours that
// requests of other sizes do not fill and that the system never gets back: All Items' 250,000 measured rows kept
// some 80 MB of such holes in memory. A page is kept while any of its blocks lives, so blocks that outlive their
// neighbours by far do not belong here. Thread: any; the pool outlives its blocks.
class PooledBlocks final {
public:
    // Enough for some hundred row texts, small enough that the allocator reuses a freed page's space.
    static constexpr std::size_t kPageBytes = 64 * 1024;

    PooledBlocks() = default;
    ~PooledBlocks(); // the page being cut goes once its blocks do
    PooledBlocks(const PooledBlocks&) = delete;
    PooledBlocks& operator=(const PooledBlocks&) = delete;

    // A block of `bytes`, aligned to 8 (16 bytes beside it tell its page and size); a block above a quarter of a page
    // gets a page of its own.
    void* allocate(std::size_t bytes);
    // Frees a block of any pool, on any thread; null does nothing.
    static void release(void* block);

    // The pages this pool holds now, the one being cut included.
    std::int64_t pages() const { return m_pages.load(std::memory_order_relaxed); }

private:
    struct Page;
    static Page* newPage(std::size_t bytes, std::atomic<std::int64_t>& pages);
    static void unref(Page* page);

    std::mutex m_lock;
    Page* m_open = nullptr; // holds one reference of its own while blocks are cut from it
    std::size_t m_used = 0; // bytes of m_open's space cut
    std::atomic<std::int64_t> m_pages = 0;
};

} // namespace tarvel
