#include "store/Items.h"

#include <utility>

#include "platform/support/Check.h"
#include "platform/support/Version.h"
#include "store/Item.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"

namespace tarvel {
namespace {

using platform::Field;

void resetMarkers(const std::optional<std::string>& spared, platform::Database& database) {
    auto list = Items::shared(database)->descending();
    auto unread = Field(Item::Properties::unread) > 1;
    auto starred = Field(Item::Properties::starred) > 1;
    if (spared) {
        unread = unread && Field(Item::Properties::id) != *spared;
        starred = starred && Field(Item::Properties::id) != *spared;
    }
    list.filter(unread).setValue(Item::Properties::unread, 0);
    list.filter(starred).setValue(Item::Properties::starred, 0);
}

void reset(std::optional<std::string> spared) {
    // The calling thread's own connection on purpose: only it can tell whether this call sits inside a write.
    auto database = Store::realm();
    if (database->isInWriteTransaction()) {
        resetMarkers(spared, *database);
        return;
    }
    Store::IO::writer()->perform(
        true, [spared = std::move(spared)](platform::Database& writing) { resetMarkers(spared, writing); });
}

} // namespace

std::string_view appVersion() {
    return platform::kVersion;
}

const platform::ObjectSchema& Items::schema() {
    using platform::Property;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s = *new platform::ObjectSchema(
        "Items", std::nullopt,
        {Property::reversedList(Properties::ascending, Properties::descending),
         Property::list(Properties::descending, "Item")},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<Items>()); }, true);
    return s;
}

Items::Items() : Object(schema()) {
}

std::shared_ptr<Items> Items::shared(platform::Database& database) {
    auto items = database.singleton<Items>();
    TARVEL_CHECK(items != nullptr); // the schema made the row with the table
    return items;
}

platform::Results<Item> Items::ofUser(const User& user, const platform::List<Item>& list) {
    return list.filter(Field(Item::Properties::user) == user && Field(Item::Properties::deleted) == false);
}

void Items::resetTemporaryStates() {
    reset(std::nullopt);
}

void Items::resetTemporaryStates(bool keepingCurrentItem) {
    reset(keepingCurrentItem ? stateItemId() : std::nullopt);
}

platform::List<Item> Items::ascending() const {
    return list<Item>(Properties::ascending);
}
platform::List<Item> Items::descending() const {
    return list<Item>(Properties::descending);
}

} // namespace tarvel
