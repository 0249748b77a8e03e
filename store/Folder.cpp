#include "store/Folder.h"

#include <utility>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/support/Monitor.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel {
namespace {

constexpr std::string_view kExpandedKey = "expanded";

// The sidebar toggles on main while its data source and the local account's folder steps read on their threads.
struct ExpandedIds {
    // Also held while the set is saved to the settings (which take their own mutex), so that saves keep their order.
    LockObject lock;
    bool loaded = false;       // lock
    std::set<std::string> ids; // lock
};

ExpandedIds& expanded() {
    static ExpandedIds s;
    return s;
}

std::set<std::string> loadExpandedIds() {
    auto stored = platform::UserDefaults::standard()->stringArray(kExpandedKey); // absent if any element is not text
    if (!stored)
        return {};
    std::set<std::string> listed;
    // The calling thread's connection: the sidebar asks on main, once per process.
    for (const auto& value : Store::realm()
                                 ->query<Stream>()
                                 .filter(platform::Field(Stream::Properties::listed) == true)
                                 .values(Stream::Properties::id))
        if (const auto* id = std::get_if<std::string>(&value))
            listed.insert(*id);
    std::set<std::string> ids;
    for (auto& id : *stored)
        if (listed.count(id))
            ids.insert(std::move(id));
    return ids;
}

// Runs body on the loaded set; the database and the settings are read outside the lock.
template <typename Body> decltype(auto) withExpandedIds(Body&& body) {
    auto& state = expanded();
    if (!synchronized(state.lock, [&] { return state.loaded; })) {
        auto ids = loadExpandedIds();
        synchronized(state.lock, [&] {
            if (!state.loaded) {
                state.ids = std::move(ids);
                state.loaded = true;
            }
        });
    }
    return synchronized(state.lock, [&]() -> decltype(auto) { return body(state.ids); });
}

} // namespace

const platform::ObjectSchema& Folder::schema() {
    using platform::Property;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s = *new platform::ObjectSchema([] {
        auto properties = Streamable::properties();
        for (auto& property : std::vector<Property>{Property::list(Properties::feeds, "Feed")})
            properties.push_back(std::move(property));
        return platform::ObjectSchema("Folder", Properties::id, std::move(properties),
                                      [] { return std::shared_ptr<platform::Object>(std::make_shared<Folder>()); });
    }());
    return s;
}

Folder::Folder() : Streamable(schema()) {
}

platform::List<Feed> Folder::feeds() const {
    return list<Feed>(Properties::feeds);
}

platform::Results<Item> Folder::sortedItems() const {
    auto owner = user();
    if (!owner || !isManaged())
        return noItems();
    return owner->sortedItems().filter(
        platform::Field(Item::Properties::feed, Feed::Properties::folders).contains(*this));
}

platform::Results<Item> Folder::newestItems() const {
    auto owner = user();
    if (!owner || !isManaged())
        return noItems();
    return Items::ofUser(*owner, Items::shared(*database())->descending())
        .filter(platform::Field(Item::Properties::feed, Feed::Properties::folders).contains(*this));
}

std::set<std::string> Folder::expandedIds() {
    return withExpandedIds([](const std::set<std::string>& ids) { return ids; });
}

bool Folder::isExpanded(std::string_view id) {
    return withExpandedIds([&](const std::set<std::string>& ids) { return ids.count(std::string(id)) > 0; });
}

void Folder::setExpanded(bool expanded, std::string_view id, bool save) {
    withExpandedIds([&](std::set<std::string>& ids) {
        if (expanded)
            ids.insert(std::string(id));
        else
            ids.erase(std::string(id));
        if (!save)
            return;
        // Written under the lock, so that two saves land in the order of their changes.
        platform::UserDefaults::standard()->set(platform::PropertyValue::Array(ids.begin(), ids.end()), kExpandedKey);
    });
}

void Folder::discardExpandedIdsForTesting() {
    auto& state = expanded();
    synchronized(state.lock, [&] {
        state.ids.clear();
        state.loaded = false;
    });
}

} // namespace tarvel
