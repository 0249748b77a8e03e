#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tarvel::corekit {

// Idle instances by reuse identifier, and what makes a new one when none is idle (the table view keeps one pool for
// rows and one for section headers and footers). Instances are told apart by identity. Thread: main.
template <typename T> class Reusables final {
public:
    using Factory = std::function<std::shared_ptr<T>(const std::string& identifier)>;

    // Stores the factory and empties the identifier's idle set.
    void registerFactory(const std::string& identifier, Factory factory) {
        m_registered[identifier] = std::move(factory);
        m_reusables[identifier].clear();
    }

    // Any idle instance of the identifier, else a new one from its factory, else none.
    std::shared_ptr<T> dequeue(const std::string& identifier) {
        if (auto idle = m_reusables.find(identifier); idle != m_reusables.end() && !idle->second.empty()) {
            auto instance = *idle->second.begin();
            idle->second.erase(idle->second.begin());
            return instance;
        }
        if (auto factory = m_registered.find(identifier); factory != m_registered.end() && factory->second)
            return factory->second(identifier);
        return nullptr;
    }

    // Puts an instance back among the identifier's idle ones; one already there stays there once.
    void enqueue(const std::string& identifier, std::shared_ptr<T> instance) {
        if (instance)
            m_reusables[identifier].insert(std::move(instance));
    }

    const std::map<std::string, std::unordered_set<std::shared_ptr<T>>, std::less<>>& reusables() const {
        return m_reusables;
    }

private:
    std::map<std::string, std::unordered_set<std::shared_ptr<T>>, std::less<>> m_reusables;
    std::map<std::string, Factory, std::less<>> m_registered;
};

} // namespace tarvel::corekit
