// The allocator's settings for the benchmark programs that run on it. A writer transaction frees what its store
// steps made at the commit and makes as much again in the next; with the default 25 ms before freed pages go back to
// the system, every transaction faulted its pages in anew, a third of the first refresh's page faults.
#include <mimalloc.h>

namespace {

const bool s_keepsFreedPagesAWhile = [] {
    mi_option_set(mi_option_decommit_delay, 1000); // milliseconds
    return true;
}();

} // namespace
