#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "store/Store_DataSource.h"

namespace tarvel {

// A data source without sections: every snapshot holds one section named by the largest integer. A concrete source
// supplies only the rows. Thread: as Store::DataSource.
template <typename T, typename I, typename R>
class Store::FlatDataSource : public Store::DataSource<T, std::int64_t, I, R> {
public:
    using Base = Store::DataSource<T, std::int64_t, I, R>;
    using typename Base::ExecutionHandler;

    explicit FlatDataSource(ExecutionHandler executionHandler, std::optional<std::int64_t> initialBatchSize = {})
        : Base(typename Base::Options{.initialBatchSize = initialBatchSize}, std::move(executionHandler)) {}
};

} // namespace tarvel
