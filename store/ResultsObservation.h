#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/objectdb/NotificationToken.h"
#include "platform/objectdb/Results.h"
#include "store/StoreCollectionChange.h"

namespace tarvel {

class ResultsObservationToken final : public StoreCollectionToken {
public:
    explicit ResultsObservationToken(platform::NotificationToken token) : m_token(std::move(token)) {}
    void invalidate() override { m_token.invalidate(); }

private:
    platform::NotificationToken m_token;
};

// Registers a data source's handler on a live query's change notifications, delivered on the calling thread's run
// loop (a store executor's); the data source finds it by argument-dependent lookup, so a test's own results type can
// bring its own.
template <typename T>
std::unique_ptr<StoreCollectionToken>
observeCollection(platform::Results<T>& results,
                  std::type_identity_t<std::function<void(const StoreCollectionChange<platform::Results<T>>&)>> handler,
                  StoreCollectionPacing pacing = {}) {
    using Change = StoreCollectionChange<platform::Results<T>>;
    platform::CollectionPacing paced;
    if (pacing.delay && pacing.wait) {
        paced.delay = [delay = std::move(pacing.delay)](const platform::CollectionChange& change) {
            return delay(change.deletions.size(), change.insertions.size());
        };
        paced.wait = std::move(pacing.wait);
    }
    auto token = results.observe(
        [handler = std::move(handler)](const platform::Results<T>& current, const platform::CollectionChange& change) {
            Change converted;
            switch (change.kind) {
            case platform::CollectionChange::Kind::initial:
                converted.kind = Change::Kind::initial;
                break;
            case platform::CollectionChange::Kind::update:
                converted.kind = Change::Kind::update;
                break;
            case platform::CollectionChange::Kind::error:
                converted.kind = Change::Kind::error;
                break;
            }
            if (converted.kind != Change::Kind::error)
                converted.results.emplace(current);
            converted.deletions.assign(change.deletions.begin(), change.deletions.end());
            converted.insertions.assign(change.insertions.begin(), change.insertions.end());
            converted.modifications.assign(change.modifications.begin(), change.modifications.end());
            handler(converted);
        },
        std::move(paced));
    return std::make_unique<ResultsObservationToken>(std::move(token));
}

} // namespace tarvel
