#include "platform/support/Memory.h"

#include <cstdio>
#include <cstdlib> // the C library's own macros, __GLIBC__ among them

#include <unistd.h>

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

std::int64_t residentBytes() {
    // The second number of statm: resident pages. One short read, cheap enough to ask at every sync's end.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    long long size = 0;
    long long resident = 0;
    const bool read = std::fscanf(file, "%lld %lld", &size, &resident) == 2;
    std::fclose(file);
    const long page = sysconf(_SC_PAGESIZE);
    return read && page > 0 ? static_cast<std::int64_t>(resident) * page : 0;
}

void giveLargeBlocksTheirOwnPages() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Setting the size also ends its adjustment, and the trimming threshold's with it.
    (void)::mallopt(M_MMAP_THRESHOLD, kOwnPagesBlockBytes);
#endif
}

} // namespace tarvel
