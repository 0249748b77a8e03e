#pragma once

namespace tarvel {

// Hands the allocator's free pages back to the system. After a burst of work on many threads (a whole refresh)
// the C library keeps what was freed in its per-thread pools, so an idle program would go on holding its peak.
// Costs a walk over the pools: call it when such a burst ends, not per item. Thread: any.
void returnFreedMemory();

} // namespace tarvel
