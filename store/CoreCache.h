#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/support/Check.h"
#include "platform/support/Monitor.h"

namespace tarvel {

// A named map shared by reference, e.g. the icon cache "icons". The cache is its own lock: read and change cache()
// only inside synchronized(cache, ...); an access outside it aborts. Thread: any (its monitor).
template <typename Key, typename Value, typename Hash = std::hash<Key>> class CoreCache final : public Monitor {
public:
    using Map = std::unordered_map<Key, Value, Hash>;

    static std::shared_ptr<CoreCache> create(std::string name) {
        return std::shared_ptr<CoreCache>(new CoreCache(std::move(name)));
    }

    const std::string& name() const { return m_name; }

    Map& cache() {
        TARVEL_CHECK(isHeldByCurrentThread());
        return m_cache;
    }
    const Map& cache() const {
        TARVEL_CHECK(isHeldByCurrentThread());
        return m_cache;
    }

    // Replaces the map by an empty one, so the memory of a large cache goes too.
    void removeAll() {
        synchronized(*this, [this] { Map().swap(m_cache); });
    }

private:
    explicit CoreCache(std::string name) : m_name(std::move(name)) {}

    const std::string m_name;
    Map m_cache; // this monitor
};

} // namespace tarvel
