/*
 * Creates or updates a folder together with its stream row. The feeds passed in replace the
 * folder's membership, and the row's three counts are summed afresh from the feeds' own rows. The
 * handler sees both objects filled in before a new pair is stored.
 */
#include <unordered_set>

#include "platform/objectdb/Database.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel {

std::shared_ptr<Folder> Store::upsertFolder(std::string_view extId, std::string_view title,
                                            const std::vector<std::shared_ptr<Feed>>& feeds,
                                            const std::shared_ptr<User>& user, platform::Database& database,
                                            const FolderHandler& handler) {
    auto stream = Streamable::fetchOrCreate<Folder>(user, extId, true, database);
    if (!stream)
        return nullptr;
    auto folder = std::dynamic_pointer_cast<Folder>(stream->representedObject());
    if (!folder)
        return nullptr;
    const bool isNew = !stream->isManaged();

    // A feed listed twice counts once.
    std::vector<std::shared_ptr<Feed>> given;
    // Null entries are dropped and the id decides what is a repeat: A, null, B, A gives A, B.
    std::unordered_set<std::string> seen;
    for (const auto& feed : feeds) {
        if (feed && seen.insert(feed->id()).second)
            given.push_back(feed);
    }

    auto members = folder->feeds();
    // Starts as the old members and loses each given feed, so what remains is what must go. With
    // A, B, C stored and C, D given, D is appended and A and B are removed. Feeds already held
    // keep their place, whatever order they are given in.
    auto previous = members.objects();
    auto holds = [](const std::vector<std::shared_ptr<Feed>>& list, const Feed& feed) {
        for (std::size_t index = 0; index < list.size(); ++index) {
            if (list[index]->isSameObject(feed))
                return std::optional<std::size_t>(index);
        }
        return std::optional<std::size_t>();
    };
    for (const auto& feed : given) {
        if (auto index = holds(previous, *feed))
            previous.erase(previous.begin() + static_cast<std::ptrdiff_t>(*index));
        if (!members.contains(*feed))
            members.append(feed);
    }
    for (const auto& feed : previous) {
        // Looked up anew for each removal, since an earlier one shifts the positions behind it.
        if (auto index = members.indexOf(*feed))
            members.remove(*index);
    }

    stream->setTitle(title);
    stream->setListed(true);
    stream->setLink(std::nullopt);
    std::int64_t unread = 0, starred = 0, readLater = 0;
    for (const auto& feed : given) {
        // A feed with no stored row adds nothing to the sums.
        if (auto row = database.object<Stream>(feed->id())) {
            unread += row->unreadCount();
            starred += row->starredCount();
            readLater += row->readLaterCount();
        }
    }
    stream->setUnreadCount(unread);
    stream->setStarredCount(starred);
    stream->setReadLaterCount(readLater);

    if (handler)
        handler(isNew, *stream, *folder);
    if (!folder->isManaged() && !stream->isManaged()) {
        // The folder goes in before the row that stands for it.
        if (!database.add(folder) || !database.add(stream))
            return nullptr;
        return database.object<Folder>(folder->id());
    }
    return folder;
}

} // namespace tarvel
