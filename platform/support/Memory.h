#pragma once

#include <cstdint>

namespace tarvel {

// Hands the allocator's free pages back to the system. After a burst of work on many threads (a whole refresh)
// the C library keeps what was freed in its per-thread pools, so an idle program would go on holding its peak.
// Costs a walk over the pools: call it when such a burst ends, not per item. Thread: any.
void returnFreedMemory();

// The pages of this process in memory now, in bytes (the kernel's count: its heaps, maps and loaded files); 0 when
// the kernel does not tell. Thread: any.
std::int64_t residentBytes();

// Gives every block of kOwnPagesBlockBytes or more pages of its own, handed back when it is freed. The C library's
// default raises that size to up to 32 MB once the first large block is freed, and from then on pictures, layer
// drawings (a column's is 1-3 MB) and the GL renderer's textures are cut from the per-thread pools, which keep their
// peak however little is left in them. Call once, first in main, before other threads start.
void giveLargeBlocksTheirOwnPages();
// 512 KiB kept about as little, but a start on a large store, whose lists' vectors grow through that range, was
// slower in some runs.
inline constexpr int kOwnPagesBlockBytes = 1024 * 1024;

} // namespace tarvel
