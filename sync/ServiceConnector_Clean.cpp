#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/SecondsSince1970.h"
#include "store/Item.h"
#include "store/ObjectDataViews.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceConnector.h"
#include "sync/SyncEnvironment.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;
using platform::Predicate;

constexpr double kSecondsPerDay = 24 * 60 * 60;

// The temporary read and starred markers (2 and above) of every account go back to 0, except the article on screen.
// TODO(store-model): Items::clearTemporaryStates once the store has it.
void clearTemporaryStates(Database& database, const std::optional<std::string>& currentItemId) {
    auto keep = currentItemId ? Field(Item::Properties::id) != *currentItemId : Predicate::always();
    database.query<Item>().filter(Field(Item::Properties::unread) > 1 && keep).setValue(Item::Properties::unread, 0);
    database.query<Item>().filter(Field(Item::Properties::starred) > 1 && keep).setValue(Item::Properties::starred, 0);
}

// Read, unstarred live articles beyond the archive limit are marked deleted; the purge removes them later. No setter
// runs, so no edit is recorded and no count moves: the recount follows. The articles the server listed inside its
// own window stay.
void purgeByArchiveAge(Database& database, User& user, const std::optional<std::string>& currentItemId,
                       const std::unordered_set<std::string>& archivedItemIds) {
    // A missing value reads as the service's registered default; an explicit 0 keeps no read article.
    const auto days = User::Defaults::forUser(user)->integer(User::Defaults::Key::syncingMaxArchive);
    if (days < 0)
        return;
    auto candidates = Field(Item::Properties::user) == user && Field(Item::Properties::deleted) == false &&
                      Field(Item::Properties::unread) != 1 && Field(Item::Properties::starred) != 1;
    if (days > 0)
        candidates = candidates && Field(Item::Properties::publishedDate) <
                                       platform::secondsSince1970() - static_cast<double>(days) * kSecondsPerDay;
    if (currentItemId)
        candidates = candidates && Field(Item::Properties::id) != *currentItemId;
    auto old = database.query<Item>().filter(candidates);
    if (archivedItemIds.empty()) {
        old.setValue(Item::Properties::deleted, true);
        return;
    }
    old.filter(Field(Item::Properties::extId) == nullptr).setValue(Item::Properties::deleted, true);
    std::vector<platform::Operand> expired;
    for (const auto& value : old.values(Item::Properties::extId)) {
        const auto* extId = std::get_if<std::string>(&value);
        if (extId && !archivedItemIds.contains(*extId))
            expired.emplace_back(*extId);
    }
    // In slices: a statement takes a bounded number of parameters.
    constexpr std::size_t kSlice = 500;
    for (std::size_t from = 0; from < expired.size(); from += kSlice) {
        const std::vector<platform::Operand> slice(
            expired.begin() + static_cast<std::ptrdiff_t>(from),
            expired.begin() + static_cast<std::ptrdiff_t>(std::min(expired.size(), from + kSlice)));
        old.filter(Field(Item::Properties::extId).in(slice)).setValue(Item::Properties::deleted, true);
    }
}

// The run ends, and its completion runs, only once what the step wrote is committed: a block posted from inside the
// writer's transaction runs after its commit.
void finishAfterCommit(const std::weak_ptr<ServiceConnector>& weak) {
    Store::IO::writer()->perform(false, [weak](Database&) {
        if (auto self = weak.lock())
            self->cleanDidFinish();
    });
}

} // namespace

void ServiceConnector::cleanStep(const std::weak_ptr<ServiceConnector>& weak, bool success, bool hasMaxArchiveAge,
                                 Sync& sync, const std::optional<std::string>& since, Database& database) {
    auto connector = weak.lock();
    if (!connector)
        return;
    auto user = database.object<User>(connector->userid());
    if (!user) {
        // Nothing to write, but the run must still end: a registered connector outlives its deleted account, and
        // a run left in success would answer "Already syncing." to every later request.
        finishAfterCommit(weak);
        return;
    }
    connector.reset();

    const auto environment = SyncEnvironment::current();
    if (success) {
        const auto currentItemId = environment.currentItemId();
        if (auto currentUserId = environment.currentUserId(); currentUserId && *currentUserId == user->id())
            clearTemporaryStates(database, currentItemId);
        if (hasMaxArchiveAge)
            purgeByArchiveAge(database, *user, currentItemId, sync.archivedItemIds);
        sync.deleteFeeds(database);
        sync.deleteFolders(database);
        sync.deleteSearches(database);
        sync.deleteTags(database);
    }
    // The counts follow from the rows alone: when no row changed since this account's last recount, they stand.
    const auto stamp = database.changeStamp();
    if (success) {
        user->setLastSync(platform::secondsSince1970());
        ObjectDataViews::setDataValue(since, "since", user->data());
        for (const auto& [key, headers] : sync.cachingHeaders)
            ObjectDataViews::setStringDictionary(headers, key, user->data());
    }

    if (auto self = weak.lock()) {
        const auto& counted = self->m_counted;
        if (!counted || counted->database.lock().get() != &database || !(counted->stamp == stamp)) {
            self->updateUnreadCounts(database);
            self->updateStarredCounts(database);
        }
        self->m_counted = Counted{database.weak_from_this(), database.changeStamp()};
    }

    for (const auto& row : Store::listedStreamsOfType(*user, "Feed", database)) {
        if (auto link = row->link())
            environment.fetchIcon(*link);
    }

    finishAfterCommit(weak);
}

} // namespace tarvel
