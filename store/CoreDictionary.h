#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/support/Check.h"
#include "platform/support/Monitor.h"

namespace tarvel {

// A map that several users share by reference, e.g. the callers waiting for each image address. It is its own lock:
// read and change data() only inside synchronized(dictionary, ...); an access outside it aborts. Thread: any (its
// monitor).
template <typename Key, typename Value, typename Hash = std::hash<Key>> class CoreDictionary final : public Monitor {
public:
    using Map = std::unordered_map<Key, Value, Hash>;

    static std::shared_ptr<CoreDictionary> create() { return std::shared_ptr<CoreDictionary>(new CoreDictionary()); }

    Map& data() {
        TARVEL_CHECK(isHeldByCurrentThread());
        return m_data;
    }
    const Map& data() const {
        TARVEL_CHECK(isHeldByCurrentThread());
        return m_data;
    }

private:
    CoreDictionary() = default;

    Map m_data; // this monitor
};

} // namespace tarvel
