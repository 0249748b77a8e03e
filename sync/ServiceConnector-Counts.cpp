// The recount of an account's unread and starred counts after bulk changes, which skip the items' own setters.
#include <unordered_map>
#include <variant>

#include "platform/objectdb/Database.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Store-IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;

struct CountKind {
    const char* flag;
    std::int64_t (Stream::*count)() const;
    void (Stream::*setCount)(std::int64_t);
    void (User::*setAccountCount)(std::int64_t);
};

constexpr CountKind kUnread{"unread", &Stream::unreadCount, &Stream::setUnreadCount, &User::setUnreadCount};
constexpr CountKind kStarred{"starred", &Stream::starredCount, &Stream::setStarredCount, &User::setStarredCount};

void recount(const CountKind& kind, const std::string& userId, Database& database) {
    auto user = database.object<User>(userId);
    if (!user)
        return;
    auto selected = Items::shared()->ascending().filter(Field(kind.flag) == 1 && Field("user") == *user &&
                                                        Field("deleted") == false);
    // One statement reads every selected item's feed; items without a feed count for the account only.
    const auto feedIds = selected.values("feed.id");
    ((*user).*kind.setAccountCount)(static_cast<std::int64_t>(feedIds.size()));
    std::unordered_map<std::string, std::int64_t> perFeed;
    for (const auto& value : feedIds) {
        if (const auto* id = std::get_if<std::string>(&value))
            ++perFeed[*id];
    }
    for (const auto& [feedId, count] : perFeed) {
        if (auto row = database.object<Stream>(feedId))
            ((*row).*kind.setCount)(count);
    }

    auto listed = user->allStreams().filter(Field("listed") == true);
    for (const auto& row : listed.filter(Field("representedObjectType") == "Feed")) {
        auto feed = std::dynamic_pointer_cast<Feed>(row->representedObject());
        if (feed && !perFeed.contains(feed->id()))
            ((*row).*kind.setCount)(0);
    }
    for (const auto& row : listed.filter(Field("representedObjectType") == "Folder")) {
        std::int64_t sum = 0;
        if (auto folder = std::dynamic_pointer_cast<Folder>(row->representedObject())) {
            for (const auto& feed : folder->feeds()) {
                if (auto feedRow = database.object<Stream>(feed->id()))
                    sum += ((*feedRow).*kind.count)();
            }
        }
        ((*row).*kind.setCount)(sum);
    }
    for (const auto& row :
         listed.filter(Field("representedObjectType") != "Feed" && Field("representedObjectType") != "Folder")) {
        auto object = row->representedObject();
        auto count = object ? object->sortedItems().filter(Field(kind.flag) == 1).count() : 0;
        ((*row).*kind.setCount)(static_cast<std::int64_t>(count));
    }
}

} // namespace

void ServiceConnector::updateUnreadCounts(Database& database) {
    recount(kUnread, m_userid, database);
}

void ServiceConnector::updateStarredCounts(Database& database) {
    recount(kStarred, m_userid, database);
}

void ServiceConnector::updateUnreadCounts() {
    Store::IO::writer()->perform(true, [weak = weak_from_this()](Database& database) {
        if (auto self = weak.lock())
            self->updateUnreadCounts(database);
    });
}

void ServiceConnector::updateStarredCounts() {
    Store::IO::writer()->perform(true, [weak = weak_from_this()](Database& database) {
        if (auto self = weak.lock())
            self->updateStarredCounts(database);
    });
}

} // namespace tarvel
