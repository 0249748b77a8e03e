#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvel {

// One change notification of a data source's live query, in the form the object layer delivers it on the
// registering thread: first an initial one with the results, then updates with the positions that left (in the
// previous results), entered and changed (in the new results), each list ascending; errors carry no results.
template <typename R> struct StoreCollectionChange {
    enum class Kind { initial, update, error };
    Kind kind = Kind::initial;
    std::optional<R> results;
    std::vector<std::int64_t> deletions;
    std::vector<std::int64_t> insertions;
    std::vector<std::int64_t> modifications;
};

// The registration of a change handler; after invalidate() (any thread) the handler is not called again.
class StoreCollectionToken {
public:
    virtual ~StoreCollectionToken() = default;
    virtual void invalidate() = 0;
};

} // namespace tarvel
