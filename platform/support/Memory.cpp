#include "platform/support/Memory.h"

#include <cstdlib> // the C library's own macros, __GLIBC__ among them

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvel {

void returnFreedMemory() {
    // The sanitizers' allocator keeps its own pools; the C library's call would only walk its empty ones.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    (void)::malloc_trim(0);
#endif
}

void giveLargeBlocksTheirOwnPages() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Setting the size also ends its adjustment, and the trimming threshold's with it.
    (void)::mallopt(M_MMAP_THRESHOLD, kOwnPagesBlockBytes);
#endif
}

} // namespace tarvel
