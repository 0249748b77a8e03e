#include "store/User.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/support/Monitor.h"
#include "platform/support/SecondsSince1970.h"
#include "store/AccountConnector.h"
#include "store/ConnectorHooks.h"
#include "store/CountText.h"
#include "store/Edit.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/ObjectData.h"
#include "store/Service.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"

namespace tarvel {
namespace {

using platform::Field;

struct LastSyncDates {
    LockObject lock; // a leaf: one read or write of the map, nothing else locked inside
    std::map<std::string, double, std::less<>> dates; // lock
};

LastSyncDates& lastSyncDates() {
    static LastSyncDates s;
    return s;
}

template <typename T> void removeData(platform::Database& database, const T& owner) {
    database.remove(owner.data().objects());
}

} // namespace

const platform::ObjectSchema& User::schema() {
    using platform::Property;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s = *new platform::ObjectSchema(
        "User", Properties::id,
        {Property::string(Properties::id), Property::string(Properties::extId), Property::string(Properties::username),
         Property::link(Properties::service, "Service"), Property::string(Properties::title),
         Property::optionalDate(Properties::lastSync), Property::integer(Properties::unreadCount),
         Property::integer(Properties::starredCount), Property::integer(Properties::readLaterCount),
         Property::boolean(Properties::deleted, false), Property::boolean(Properties::sharingOnly, false),
         Property::list(Properties::data, "ObjectData"),
         Property::backlinks(Properties::allStreams, "Stream", Stream::Properties::user)},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<User>()); });
    return s;
}

User::User() : Object(schema()) {
}

User::User(const std::shared_ptr<Service>& service, std::string_view extId) : User() {
    setService(service);
    setExtId(extId);
    setId(identifier(service->id(), extId));
}

std::string User::identifier(std::string_view serviceId, std::string_view extId) {
    std::string id(serviceId);
    id += '/';
    id += extId;
    return id;
}

bool User::exists(const Service& service, std::string_view extId) {
    auto* database = service.database();
    return database && database->object<User>(identifier(service.id(), extId)) != nullptr;
}

Counter& User::counter() {
    static Counter counter;
    return counter;
}

const std::vector<std::string>& User::readLaterServiceIds() {
    static const std::vector<std::string> ids = {"ReadLater", "Instapaper", "Pocket", "ReadingList"};
    return ids;
}

std::shared_ptr<Service> User::service() const {
    return Object::link<Service>(Properties::service);
}
void User::setService(const std::shared_ptr<Service>& value) {
    Object::setLink(Properties::service, value);
}
platform::List<ObjectData> User::data() const {
    return list<ObjectData>(Properties::data);
}
platform::Backlinks<Stream> User::allStreams() const {
    return backlinks<Stream>(Properties::allStreams);
}

void User::setUnreadCount(std::int64_t value) {
    Object::setInteger(Properties::unreadCount, value);
    counter().setUnreadCount(value, id());
}

void User::setStarredCount(std::int64_t value) {
    Object::setInteger(Properties::starredCount, value);
    counter().setStarredCount(value, id());
}

void User::didSync(std::optional<double> at) {
    setLastSync(at.value_or(platform::secondsSince1970()));
    auto stored = lastSync();
    auto& table = lastSyncDates();
    synchronized(table.lock, [&] {
        if (stored)
            table.dates.insert_or_assign(id(), *stored);
        else
            table.dates.erase(id());
    });
}

std::optional<double> User::lastSyncDate() const {
    auto& table = lastSyncDates();
    const auto userId = id();
    auto recorded = synchronized(table.lock, [&]() -> std::optional<double> {
        auto found = table.dates.find(userId);
        return found == table.dates.end() ? std::nullopt : std::optional<double>(found->second);
    });
    return recorded ? recorded : lastSync();
}

Counter::Counts User::counts() const {
    return counter().counts(id(), {unreadCount(), starredCount()});
}

void User::primeCounter() const {
    counter().registerCounts(unreadCount(), starredCount(), id());
}

platform::Results<Item> User::sortedItems() const {
    // An unmanaged account has no connection of its own: the calling thread's lists hold none of its articles.
    auto items = Items::shared(database() ? *database() : *Store::realm());
    return Items::ofUser(*this, listsOldestFirst() ? items->ascending() : items->descending());
}

platform::Results<Stream> User::listedStreams() const {
    auto owner = service();
    const auto& readLater = readLaterServiceIds();
    bool isReadLater = owner && std::find(readLater.begin(), readLater.end(), owner->id()) != readLater.end();
    return allStreams().filter(Field(Stream::Properties::listed) == true &&
                               Field(Stream::Properties::representedObjectType) != (isReadLater ? "Feed" : "Tag"));
}

std::string User::countText() const {
    return tarvel::countText(stateFilter(), unreadCount(), starredCount());
}

void User::purge(platform::Database& database) {
    for (const auto& stream : allStreams().objects()) {
        if (auto object = stream->representedObject()) {
            removeData(database, *object);
            database.remove(object);
        }
        removeData(database, *stream);
        Stream::counter().removeCounts(stream->id());
        database.remove(stream);
    }
    database.query<Edit>().filter(Field(Edit::Properties::user) == *this).removeAll();
    counter().removeCounts(id());
    removeData(database, *this);
    database.remove(shared_from_this());
}

void User::markDeleted(std::string_view id, platform::Database& database, std::function<void()> completion) {
    const auto user = database.object<User>(id);
    if (!user) {
        if (completion)
            platform::MainQueue::async(std::move(completion));
        return;
    }
    user->setDeleted(true);
    ConnectorHooks::current().accountRemoved(id);
    for (const auto& item : database.query<Item>().filter(Field(Item::Properties::user) == *user).objects())
        item->setDeleted(true);
    if (!Store::isPurging())
        Store::purgeDeleted();
    if (completion)
        Store::IO::writer()->perform(false, [completion = std::move(completion)](platform::Database&) {
            platform::MainQueue::async(completion);
        });
}

std::size_t User::commitReadOnScroll(platform::Database& database, bool startSync) {
    const auto ids = stringArray(kReadOnScrollKey);
    auto connector = AccountConnector::forUser(*this);
    if (!ids || ids->empty() || !connector)
        return 0; // without a connector the ids wait for the next commit
    setStringArray({}, kReadOnScrollKey);
    std::vector<std::shared_ptr<Item>> items;
    items.reserve(ids->size());
    for (const auto& id : *ids)
        if (auto item = database.object<Item>(id); item && !item->deleted())
            items.push_back(std::move(item));
    if (items.empty())
        return 0;
    connector->recordReadEdits(items, std::nullopt, database);
    if (startSync)
        connector->startEditSync();
    return items.size();
}

} // namespace tarvel
