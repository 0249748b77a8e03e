// The recount of an account's unread and starred counts after bulk changes, which skip the items' own setters.
#include <unordered_map>
#include <variant>

#include "platform/objectdb/Database.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;

struct CountKind {
    platform::PropertyName flag;
    std::int64_t (Stream::*count)() const;
    void (Stream::*setCount)(std::int64_t);
    void (User::*setAccountCount)(std::int64_t);
};

constexpr CountKind kUnread{Item::Properties::unread, &Stream::unreadCount, &Stream::setUnreadCount,
                            &User::setUnreadCount};
constexpr CountKind kStarred{Item::Properties::starred, &Stream::starredCount, &Stream::setStarredCount,
                             &User::setStarredCount};

void recount(const CountKind& kind, const std::string& userId, Database& database) {
    auto user = database.object<User>(userId);
    if (!user)
        return;
    // Every stored article is in the shared lists, so the account's articles are counted on their own table, by
    // its index and in one grouped statement; articles without a feed count for the account only.
    auto selected = database.query<Item>().filter(Field(kind.flag) == 1 && Field(Item::Properties::user) == *user &&
                                                  Field(Item::Properties::deleted) == false);
    // Grouped by the feed link itself: joining the feed's row for its id costs a lookup per article.
    auto feeds = database.query<Feed>().filter(Field(Feed::Properties::user) == *user);
    const auto feedKeys = feeds.keys();
    const auto feedIds = feeds.values(Feed::Properties::id);
    std::unordered_map<std::int64_t, const std::string*> idOfKey;
    for (std::size_t i = 0; i < feedKeys.size() && i < feedIds.size(); ++i) {
        if (const auto* id = std::get_if<std::string>(&feedIds[i]))
            idOfKey.emplace(feedKeys[i], id);
    }
    std::int64_t total = 0;
    std::unordered_map<std::string, std::int64_t> perFeed;
    for (const auto& [value, count] : selected.countsBy(Item::Properties::feed)) {
        total += static_cast<std::int64_t>(count);
        const auto* key = std::get_if<std::int64_t>(&value);
        auto found = key ? idOfKey.find(*key) : idOfKey.end();
        if (found != idOfKey.end())
            perFeed[*found->second] += static_cast<std::int64_t>(count);
    }
    ((*user).*kind.setAccountCount)(total);
    // The folders' sums read the same feed rows again: each is looked up once.
    std::unordered_map<std::string, std::shared_ptr<Stream>> rows;
    const auto rowOf = [&](const std::string& feedId) -> const std::shared_ptr<Stream>& {
        auto [found, isNew] = rows.try_emplace(feedId);
        if (isNew)
            found->second = database.object<Stream>(feedId);
        return found->second;
    };
    for (const auto& [feedId, count] : perFeed) {
        if (const auto& row = rowOf(feedId))
            ((*row).*kind.setCount)(count);
    }

    auto listed = user->allStreams().filter(Field(Stream::Properties::listed) == true);
    for (const auto& row : listed.filter(Field(Stream::Properties::representedObjectType) == "Feed")) {
        auto feed = std::dynamic_pointer_cast<Feed>(row->representedObject());
        if (feed && !perFeed.contains(feed->id()))
            ((*row).*kind.setCount)(0);
    }
    for (const auto& row : listed.filter(Field(Stream::Properties::representedObjectType) == "Folder")) {
        std::int64_t sum = 0;
        if (auto folder = std::dynamic_pointer_cast<Folder>(row->representedObject())) {
            for (const auto& feed : folder->feeds()) {
                if (const auto& feedRow = rowOf(feed->id()))
                    sum += ((*feedRow).*kind.count)();
            }
        }
        ((*row).*kind.setCount)(sum);
    }
    for (const auto& row : listed.filter(Field(Stream::Properties::representedObjectType) != "Feed" &&
                                         Field(Stream::Properties::representedObjectType) != "Folder")) {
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
