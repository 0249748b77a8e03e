#include "platform/ui/Action.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace tarvel::ui {
namespace {

struct InternTable {
    std::mutex lock;
    std::unordered_map<std::string_view, std::unique_ptr<std::string>> names; // m_lock; keys view their values
};

InternTable& table() {
    // Never destroyed: action constants of other translation units may outlive any static here.
    static auto* const instance = new InternTable;
    return *instance;
}

} // namespace

Action::Action(std::string_view name) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    auto found = t.names.find(name);
    if (found == t.names.end()) {
        auto owned = std::make_unique<std::string>(name);
        const std::string_view key(*owned);
        found = t.names.emplace(key, std::move(owned)).first;
    }
    m_name = found->second.get();
}

} // namespace tarvel::ui
