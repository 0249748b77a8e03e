#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// How a data source spaces its query's updates, as platform::CollectionPacing does: `delay` is asked with the numbers
// of positions an update deletes and inserts, and `wait` runs outside the query's snapshot.
struct StoreCollectionPacing {
    std::function<double(std::size_t deletions, std::size_t insertions)> delay;
    std::function<void(double seconds)> wait;
};

// The registration of a change handler; after invalidate() (any thread) the handler is not called again.
class StoreCollectionToken {
public:
    virtual ~StoreCollectionToken() = default;
    virtual void invalidate() = 0;
};

} // namespace tarvel
