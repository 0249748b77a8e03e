#include "platform/support/PooledBlocks.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TARVEL_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define TARVEL_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define TARVEL_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#define TARVEL_POISON(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace tarvel {

struct PooledBlocks::Page {
    std::atomic<std::int64_t> references; // its live blocks, and one while it is being cut
    std::atomic<std::int64_t>* pages;     // its pool's count
    std::size_t size;                     // bytes of space after the header
    std::byte* space() { return reinterpret_cast<std::byte*>(this + 1); }
};

namespace {

// Before each block: its page, so that a block is freed without its pool, and its size, so that the address
// checker can tell a freed block's use.
struct Header {
    void* page;
    std::size_t bytes;
};
constexpr std::size_t kHeaderBytes = sizeof(Header);

constexpr std::size_t roundedUp(std::size_t bytes) {
    return (bytes + 7) & ~std::size_t{7};
}

} // namespace

PooledBlocks::~PooledBlocks() {
    std::lock_guard lock(m_lock);
    if (m_open)
        unref(m_open);
}

PooledBlocks::Page* PooledBlocks::newPage(std::size_t bytes, std::atomic<std::int64_t>& pages) {
    void* memory = std::malloc(sizeof(Page) + bytes);
    if (!memory)
        throw std::bad_alloc();
    pages.fetch_add(1, std::memory_order_relaxed);
    return new (memory) Page{{1}, &pages, bytes};
}

void PooledBlocks::unref(Page* page) {
    if (page->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    page->pages->fetch_sub(1, std::memory_order_relaxed);
    page->~Page();
    std::free(page);
}

void* PooledBlocks::allocate(std::size_t bytes) {
    const std::size_t needed = kHeaderBytes + roundedUp(bytes);
    const std::size_t pageSpace = kPageBytes - sizeof(Page);
    Page* page = nullptr;
    std::byte* block = nullptr;
    if (needed > pageSpace / 4) {
        // Its page's one reference is the block's.
        page = newPage(needed, m_pages);
        block = page->space();
    } else {
        std::lock_guard lock(m_lock);
        if (!m_open || m_used + needed > m_open->size) {
            if (m_open)
                unref(m_open);
            m_open = newPage(pageSpace, m_pages);
            TARVEL_POISON(m_open->space(), m_open->size); // uncut space is no block's
            m_used = 0;
        }
        page = m_open;
        page->references.fetch_add(1, std::memory_order_relaxed);
        block = page->space() + m_used;
        m_used += needed;
        TARVEL_UNPOISON(block, needed);
    }
    const Header header{page, needed - kHeaderBytes};
    std::memcpy(block, &header, sizeof header);
    return block + kHeaderBytes;
}

void PooledBlocks::release(void* block) {
    if (!block)
        return;
    Header header;
    std::memcpy(&header, static_cast<std::byte*>(block) - kHeaderBytes, sizeof header);
    TARVEL_POISON(block, header.bytes);
    unref(static_cast<Page*>(header.page));
}

} // namespace tarvel
