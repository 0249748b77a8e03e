#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "platform/objectdb/Results.h"
#include "store/StoreCollectionChange.h"

namespace tarvel {

// Registers a data source's handler on a live query's change notifications, delivered on the calling thread's run
// loop; the data source finds it by argument-dependent lookup, so a test's own results type brings its own.
// TODO(notifications): register on the object layer's collection notifications once results have them; until then a
// live query loads once and no change reaches its data source.
template <typename T>
std::unique_ptr<StoreCollectionToken>
observeCollection(platform::Results<T>&,
                  std::type_identity_t<std::function<void(const StoreCollectionChange<platform::Results<T>>&)>>) {
    return nullptr;
}

} // namespace tarvel
