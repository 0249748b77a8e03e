// Local changes of a syncing account recorded as pending edits, which the next edit phase sends.
#include <glib.h>
#include <nlohmann/json.hpp>

#include "platform/objectdb/Database.h"
#include "store/Edit.h"
#include "store/Item.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel {
namespace {

using platform::Database;

// TODO(store-model): the store's action codes once the edit queue names them.
enum EditAction : std::int64_t {
    kRead = 0,
    kUnread = 1,
    kStarred = 2,
    kUnstarred = 3,
    kItemAdded = 4,
    kItemDeleted = 5,
    kContentChanged = 6,
    kReadMany = 7,
    kTagsChanged = 10,
    kStreamAdded = 100,
    kStreamChanged = 103,
};

constexpr std::size_t kReadEditChunk = 1000;

void addEdit(std::int64_t action, std::string_view data, const std::shared_ptr<User>& user, Database& database) {
    auto edit = std::make_shared<Edit>();
    edit->setAction(action);
    edit->setData(data);
    edit->setUser(user);
    (void)database.add(edit); // a new object without a primary key cannot collide
}

std::vector<std::string> tagIds(const std::vector<std::shared_ptr<Tag>>& tags) {
    std::vector<std::string> ids;
    for (const auto& tag : tags)
        ids.push_back(tag->id());
    return ids;
}

} // namespace

void ServiceConnector::recordReadEdits(const std::vector<std::shared_ptr<Item>>& items,
                                       const std::optional<std::string>&, Database& database) {
    if (isLocal() || items.empty())
        return;
    auto user = database.object<User>(m_userid);
    if (!user)
        return;
    std::vector<std::string> chunk;
    auto flush = [&] {
        if (chunk.empty())
            return;
        std::string data;
        for (const auto& id : chunk) {
            if (!data.empty())
                data += ',';
            data += id;
        }
        addEdit(kReadMany, data, user, database);
        chunk.clear();
    };
    for (const auto& item : items) {
        auto extId = item->extId();
        // The sender splits the list at commas, so such an id travels alone.
        if (extId.find(',') != std::string::npos) {
            addEdit(kRead, extId, user, database);
            continue;
        }
        chunk.push_back(std::move(extId));
        if (chunk.size() == kReadEditChunk)
            flush();
    }
    flush();
}

void ServiceConnector::recordUnreadEdit(Item& item, std::int64_t unread, Database& database) {
    if (!isLocal())
        addEdit(unread == 1 ? kUnread : kRead, item.extId(), item.user(), database);
}

void ServiceConnector::recordStarredEdit(Item& item, std::int64_t starred, Database& database) {
    if (!isLocal())
        addEdit(starred == 1 ? kStarred : kUnstarred, item.extId(), item.user(), database);
}

void ServiceConnector::recordTagsEdit(Item& item, const std::shared_ptr<Tag>& created,
                                      const std::vector<std::shared_ptr<Tag>>& added,
                                      const std::vector<std::shared_ptr<Tag>>& removed, Database& database) {
    if (isLocal())
        return;
    auto ids = std::vector<std::string>{item.id()};
    auto addedIds = tagIds(added), removedIds = tagIds(removed);
    ids.insert(ids.end(), addedIds.begin(), addedIds.end());
    ids.insert(ids.end(), removedIds.begin(), removedIds.end());
    if (created)
        ids.push_back(created->id());
    // An id a service sent as broken UTF-8 cannot be written as JSON; nothing is recorded rather than a broken edit.
    for (const auto& id : ids) {
        if (!g_utf8_validate(id.data(), static_cast<gssize>(id.size()), nullptr))
            return;
    }
    nlohmann::json data = {{"i", item.id()}, {"a", addedIds}, {"r", removedIds}};
    if (created)
        data["c"] = created->id();
    addEdit(kTagsChanged, data.dump(), item.user(), database);
}

void ServiceConnector::recordItemAdded(Item& item, Database& database) {
    if (!isLocal())
        addEdit(kItemAdded, item.extId(), item.user(), database);
}

void ServiceConnector::recordItemDeleted(Item& item, Database& database) {
    if (!isLocal())
        addEdit(kItemDeleted, item.extId(), item.user(), database);
}

void ServiceConnector::recordItemContentChanged(Item& item, Database& database) {
    if (!isLocal())
        addEdit(kContentChanged, item.extId(), item.user(), database);
}

void ServiceConnector::recordStreamAdded(Stream& stream, Database& database) {
    if (!isLocal())
        addEdit(kStreamAdded, stream.extId(), stream.user(), database);
}

void ServiceConnector::recordStreamChanged(Stream& stream, Database& database) {
    if (!isLocal())
        addEdit(kStreamChanged, stream.extId(), stream.user(), database);
}

} // namespace tarvel
