/*
 * Collects count changes per row in memory and writes the sums when the batch is destroyed. The
 * constructor registers the batch in a thread-local pointer, through which the setters in Item
 * find it with current(). Only the batch that registered itself clears the pointer and writes.
 */
#include "store/Item_CountBatch.h"

#include "platform/objectdb/Database.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel {
namespace {

thread_local Item::CountBatch* t_batch = nullptr;

} // namespace

Item::CountBatch::CountBatch(platform::Database& database) : m_database(database) {
    if (!t_batch) {
        t_batch = this;
        m_installed = true;
    }
}

Item::CountBatch::~CountBatch() {
    if (!m_installed)
        return;
    // Cleared before the writes, so a count change made from here on goes directly to its row and
    // not into maps that are being emptied out.
    t_batch = nullptr;
    for (const auto& [id, delta] : m_streams) {
        auto stream = m_database.object<Stream>(id);
        if (!stream)
            continue; // a missing row is skipped; the others still move
        // Changes that cancel out, such as +1 and -1, leave 0 and cost no write.
        if (delta.unread)
            stream->setUnreadCount(stream->unreadCount() + delta.unread);
        if (delta.starred)
            stream->setStarredCount(stream->starredCount() + delta.starred);
    }
    for (const auto& [id, delta] : m_accounts) {
        auto account = m_database.object<User>(id);
        if (!account)
            continue;
        if (delta.unread)
            account->setUnreadCount(account->unreadCount() + delta.unread);
        if (delta.starred)
            account->setStarredCount(account->starredCount() + delta.starred);
    }
}

Item::CountBatch* Item::CountBatch::current() {
    return t_batch;
}

void Item::CountBatch::addToStream(const std::string& streamId, std::int64_t delta, bool unread) {
    auto& row = m_streams[streamId];
    (unread ? row.unread : row.starred) += delta;
}

void Item::CountBatch::addToAccount(const std::string& userId, std::int64_t delta, bool unread) {
    auto& row = m_accounts[userId];
    (unread ? row.unread : row.starred) += delta;
}

const std::vector<std::string>& Item::CountBatch::folderIds(const Feed& feed) {
    // A feed without folders is remembered as an empty list and not asked again. The returned
    // reference survives later insertions, because unordered_map does not move its elements.
    auto [found, isNew] = m_folders.try_emplace(feed.id());
    if (isNew) {
        for (const auto& folder : feed.folders())
            found->second.push_back(folder->id());
    }
    return found->second;
}

} // namespace tarvel
