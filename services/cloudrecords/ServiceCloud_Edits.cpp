// The account's local changes as pending edits for its zone, and its unsubscribe, which changes the feed's record
// directly.
#include <algorithm>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceError.h"

namespace tarvel::services {

using platform::Database;
using platform::Field;
using platform::MainQueue;

namespace {

// Joins the external ids of the range from `from` up to, not including, `to`: from 0 to 3 over a,
// b, c, d gives "a,b,c". An empty range gives an empty string.
std::string joined(const std::vector<std::shared_ptr<Item>>& items, std::size_t from, std::size_t to) {
    std::string data;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            data += ',';
        data += items[i]->extId();
    }
    return data;
}

// Reports an unsubscribe on the main queue, whichever thread it is called from. A failure is
// passed on as a silent one, and an empty completion is allowed.
void answer(ServiceConnector::Completion completion, bool success) {
    MainQueue::async([completion = std::move(completion), success] {
        if (completion)
            completion(success ? Result<>() : Result<>(fail(silentFailure())));
    });
}

} // namespace

void ServiceCloud::startEditOnlySync(const User& user) {
    // The account's own connector is this one; another account's is the registry's.
    if (user.id() == userid()) {
        syncer()->start(false);
        return;
    }
    if (auto connector = userConnector(user))
        connector->syncer()->start(false);
}

// The edit is written before the run is started, so that the run finds it. A stream without an
// owner has no account to send for and is left alone.
void ServiceCloud::recordStreamChange(Feed&, Stream& stream, Database& database) {
    auto owner = stream.user();
    if (!owner)
        return;
    recordStreamChanged(stream, database);
    startEditOnlySync(*owner);
}

void ServiceCloud::streamDidChange(Feed& feed, Stream& stream, Database& database) {
    recordStreamChange(feed, stream, database);
}

// Writes one edit per chunk instead of one per article. If a chunk held 100, then 250 articles
// would give three edits, the last with 50. The owner is read from a chunk's first article, so
// articles passed together must belong to one account.
void ServiceCloud::recordItemEdits(const std::vector<std::shared_ptr<Item>>& items, Edit::Action action,
                                   Database& database) {
    for (std::size_t start = 0; start < items.size(); start += kEditChunk) {
        const auto end = std::min(items.size(), start + kEditChunk);
        auto owner = items[start]->user();
        if (!owner)
            continue;
        Edit::record(database, owner, action, joined(items, start, end));
    }
}

// New articles go up with their content: the edit holds just their ids, and the records are built
// from the store when the edit is prepared. With nothing created, no edit is written and no run is
// started.
void ServiceCloud::recordItemChanges(const std::vector<std::shared_ptr<Item>>& created, Feed&, Stream& stream,
                                     Database& database) {
    auto owner = stream.user();
    if (created.empty() || !owner)
        return;
    recordItemEdits(created, Edit::Action::itemsChanged, database);
    startEditOnlySync(*owner);
}

// For articles removed here: when sent, this edit deletes their records from the zone, unlike the
// one for created articles, which saves them.
void ServiceCloud::recordFeedChanges(const std::vector<std::shared_ptr<Item>>& purged, Feed&, Stream& stream,
                                     Database& database) {
    auto owner = stream.user();
    if (purged.empty() || !owner)
        return;
    recordItemEdits(purged, Edit::Action::feedItemsChanged, database);
    startEditOnlySync(*owner);
}

void ServiceCloud::recordReadEdits(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>&,
                                   Database& database) {
    // The store's bulk mark only ever marks read; its caller starts the edit run.
    if (items.empty())
        return;
    if (auto account = database.object<User>(userid()))
        Edit::recordReadEdits(database, account, items, kEditChunk);
}

// Works in three steps: collect the articles to remove, clear the feed's record in the zone, then
// write the deletion edits. The edits wait for the zone's answer, so a failed update leaves the
// articles' records in place and answers with a failure.
void ServiceCloud::unsubscribe(std::string extId, Completion completion) {
    auto weak = weakCloud();
    performOnWriter(false, [weak, extId = std::move(extId), completion = std::move(completion)](Database& database) {
        auto self = weak.lock();
        auto account = self && self->m_cloud ? database.object<User>(self->userid()) : nullptr;
        auto stream = account ? database.object<Stream>(Streamable::identifier(account->id(), "Feed", extId)) : nullptr;
        auto feed = stream ? std::dynamic_pointer_cast<Feed>(stream->representedObject()) : nullptr;
        // Also reached when the connector, its cloud object or the account is gone, as each lookup
        // above passes null on to the next.
        if (!feed) {
            answer(completion, false);
            return;
        }
        // What the zone no longer needs once the feed is gone: starred and tagged articles stay for the other
        // machines.
        std::vector<std::string> doomed;
        // An article must be both unstarred and untagged to be collected; an unstarred one with a
        // single tag stays.
        for (const auto& item : feed->sortedItems()
                                    .filter(Field(Item::Properties::starred) != 1)
                                    .filter(Field(Item::Properties::tags).count() == 0)
                                    .objects())
            doomed.push_back(item->id());
        // Takes the feed off the list and out of its folders and resets its other listed values;
        // the record itself isn't deleted.
        std::map<std::string, cloud::FieldValue> values{
            {"f_listed", std::int64_t{0}},
            {"f_folders", std::vector<std::string>{}},
            {"f_override_title", std::int64_t{0}},
            {"f_newest", 0.0},
            {"f_previously", std::vector<std::string>{}},
        };
        self->m_cloud->updateRecord(
            {extId, self->m_cloud->zone()}, std::move(values),
            [weak, doomed = std::move(doomed), completion](bool success, std::optional<cloud::CloudError>) {
                if (!success) {
                    answer(completion, false);
                    return;
                }
                performOnWriter(true, [weak, doomed, completion](Database& writing) {
                    if (auto again = weak.lock()) {
                        std::vector<std::shared_ptr<Item>> items;
                        for (const auto& id : doomed) {
                            // Articles that have left the store since they were collected are
                            // passed over.
                            if (auto item = writing.object<Item>(id))
                                items.push_back(std::move(item));
                        }
                        if (!items.empty()) {
                            recordItemEdits(items, Edit::Action::feedItemsChanged, writing);
                            if (auto owner = writing.object<User>(again->userid()))
                                again->startEditOnlySync(*owner);
                        }
                    }
                    // Success is answered even if there was nothing to delete or the connector has
                    // gone, since the zone has taken the change to the feed by now. The deletions
                    // themselves may still be waiting to be sent.
                    answer(completion, true);
                });
            });
    });
}

} // namespace tarvel::services
