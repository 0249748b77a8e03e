#include "store/Edit.h"

#include <algorithm>
#include <atomic>

#include <nlohmann/json.hpp>

#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "store/Item.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"

namespace tarvel {
namespace {

using platform::Field;

// Seconds since 1 January 2001 UTC, the reference time of the stamps already stored.
constexpr double kReferenceDateSince1970 = 978307200.0;

std::atomic<double> s_lastStamp = 0; // the newest stamp handed out in this process

// Never earlier than a stamp handed out before: the queue's order is the order of the changes.
double nextStamp(double atLeast = 0) {
    const double now = platform::secondsSince1970() - kReferenceDateSince1970;
    double last = s_lastStamp.load();
    double stamp;
    do {
        stamp = std::max({now, last, atLeast});
    } while (!s_lastStamp.compare_exchange_weak(last, stamp));
    return stamp;
}

void add(platform::Database& database, const std::shared_ptr<Edit>& edit) {
    auto added = database.add(edit);
    (void)added; // an object without a primary key is never refused
}

std::vector<std::string> ids(const std::vector<std::shared_ptr<Tag>>& tags) {
    std::vector<std::string> result;
    result.reserve(tags.size());
    for (const auto& tag : tags)
        result.push_back(tag->id());
    return result;
}

} // namespace

const platform::ObjectSchema& Edit::schema() {
    using platform::Property;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s =
        *new platform::ObjectSchema("Edit", std::nullopt,
                                    {Property::real(Properties::stamp), Property::link(Properties::user, "User"),
                                     Property::integer(Properties::action, -1), Property::string(Properties::data)},
                                    [] { return std::shared_ptr<platform::Object>(std::make_shared<Edit>()); }, false,
                                    {{Properties::user, Properties::stamp}}); // an account's next edit
    return s;
}

Edit::Edit() : Object(schema()) {
    setStamp(nextStamp());
}

std::shared_ptr<User> Edit::user() const {
    return Object::link<User>(Properties::user);
}
void Edit::setUser(const std::shared_ptr<User>& value) {
    Object::setLink(Properties::user, value);
}

void Edit::record(platform::Database& database, const std::shared_ptr<User>& user, Action action,
                  std::string_view data) {
    auto edit = std::make_shared<Edit>();
    // A stamp stored by an earlier process may lie ahead of a clock that has been set back since.
    if (auto newest = queue(database, *user).sorted(Edit::Properties::stamp, false).first();
        newest && newest->stamp() > edit->stamp())
        edit->setStamp(nextStamp(newest->stamp()));
    edit->setUser(user);
    edit->setAction(static_cast<std::int64_t>(action));
    edit->setData(data);
    add(database, edit);
}

void Edit::record(platform::Database& database, const Item& item, Action action) {
    if (auto user = item.user())
        record(database, user, action, item.extId());
}

void Edit::record(platform::Database& database, const Stream& stream, Action action) {
    if (auto user = stream.user())
        record(database, user, action, stream.extId());
}

void Edit::recordReadEdits(platform::Database& database, const std::shared_ptr<User>& user,
                           const std::vector<std::shared_ptr<Item>>& items, std::size_t chunk) {
    if (!user || chunk == 0)
        return;
    std::string joined;
    std::size_t inChunk = 0;
    auto flush = [&] {
        if (inChunk > 0)
            record(database, user, Action::itemsRead, joined);
        joined.clear();
        inChunk = 0;
    };
    for (const auto& item : items) {
        const auto extId = item->extId();
        if (extId.find(',') != std::string::npos) {
            record(database, user, Action::read, extId);
            continue;
        }
        if (inChunk > 0)
            joined += ',';
        joined += extId;
        if (++inChunk == chunk)
            flush();
    }
    flush();
}

platform::Results<Edit> Edit::queue(platform::Database& database, const User& user) {
    // Equal stamps keep insertion order: the query breaks ties by row key, which only grows.
    return database.query<Edit>().filter(Field(Edit::Properties::user) == user).sorted(Edit::Properties::stamp);
}

std::shared_ptr<Edit> Edit::next(platform::Database& database, const User& user) {
    return queue(database, user).first();
}

Edit::TagData Edit::TagData::make(const Item& item, const Tag* createdTag,
                                  const std::vector<std::shared_ptr<Tag>>& added,
                                  const std::vector<std::shared_ptr<Tag>>& removed) {
    TagData data;
    data.itemId = item.id();
    if (createdTag)
        data.createdTagId = createdTag->id();
    data.addedTagIds = ids(added);
    data.removedTagIds = ids(removed);
    return data;
}

std::string Edit::TagData::json() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (itemId)
        object["i"] = *itemId;
    if (createdTagId)
        object["c"] = *createdTagId;
    if (addedTagIds)
        object["a"] = *addedTagIds;
    if (removedTagIds)
        object["r"] = *removedTagIds;
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Edit::TagData> Edit::TagData::decode(std::string_view json) {
    auto object = nlohmann::json::parse(json, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    TagData data;
    auto text = [&](const char* key, std::optional<std::string>& into) {
        auto found = object.find(key);
        if (found == object.end())
            return true;
        if (!found->is_string())
            return false;
        into = found->get<std::string>();
        return true;
    };
    auto list = [&](const char* key, std::optional<std::vector<std::string>>& into) {
        auto found = object.find(key);
        if (found == object.end())
            return true;
        if (!found->is_array())
            return false;
        std::vector<std::string> values;
        for (const auto& element : *found) {
            if (!element.is_string())
                return false;
            values.push_back(element.get<std::string>());
        }
        into = std::move(values);
        return true;
    };
    if (!text("i", data.itemId) || !text("c", data.createdTagId) || !list("a", data.addedTagIds) ||
        !list("r", data.removedTagIds))
        return std::nullopt;
    return data;
}

} // namespace tarvel
