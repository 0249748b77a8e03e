#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "platform/support/Monitor.h"
#include "store/StoreDataSourceData.h"
#include "store/Store_Changes.h"

namespace tarvel {

// Store::DataSource<T, S, I>::Queue: the snapshots and change sets a data source has computed and its table has not
// taken yet, oldest first out. The store thread queues, main takes. lastData stays after its pair is taken, so the
// next change is computed from the last one produced, whatever main has applied. Thread: any (its own monitor).
template <StoreDataSourceSectionNameType S, StoreDataSourceItem I> class StoreDataSourceQueue final : public Monitor {
public:
    using Data = StoreDataSourceData<S, I>;
    struct Pair {
        std::shared_ptr<const Data> data;
        std::shared_ptr<Store::Changes> changes;
    };

    bool isEmpty() const {
        return synchronized(*this, [&] { return m_items.empty(); });
    }
    bool isInvalidated() const { return m_isInvalidated.load(); }
    void invalidate() { m_isInvalidated = true; }
    std::shared_ptr<const Data> lastData() const {
        return synchronized(*this, [&] { return m_lastData; });
    }

    void enqueue(std::shared_ptr<const Data> data, std::shared_ptr<Store::Changes> changes) {
        synchronized(*this, [&] {
            m_lastData = data;
            m_items.push_front(Pair{std::move(data), std::move(changes)});
        });
    }
    // Nothing once invalidated, or when empty.
    std::optional<Pair> dequeue() {
        return synchronized(*this, [&]() -> std::optional<Pair> {
            if (m_isInvalidated || m_items.empty())
                return std::nullopt;
            Pair pair = std::move(m_items.back());
            m_items.pop_back();
            return pair;
        });
    }

private:
    std::deque<Pair> m_items; // this monitor; the newest at the front
    std::atomic<bool> m_isInvalidated = false;
    std::shared_ptr<const Data> m_lastData; // this monitor
};

} // namespace tarvel
