// The edit phase: the account's pending edits sent to its zone one at a time, oldest first, each deleted once the
// zone took it. The phase prepares a block of edits in one writer block and sends them from the answers' threads.
#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/objectdb/Database.h"
#include "services/cloudrecords/CloudFeedRecords.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "store/Edit_Phase.h"
#include "store/Item.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"

namespace tarvel::services {

using platform::Database;

// Tells whether sending the same edit again is pointless. An error with a retry delay never is,
// whatever its code, so that check comes first.
bool ServiceCloud::isRefusedForGood(const cloud::CloudError& error) {
    if (CoreCloud::retryAfterSeconds(error))
        return false;
    if (error.is(cloud::CloudErrorCode::invalidArguments))
        return true;
    // An empty list must be ruled out here: the check below holds for an empty range and would
    // give up an edit without knowing why it failed.
    if (!error.is(cloud::CloudErrorCode::partialFailure) || error.partialErrors.empty())
        return false;
    // Records the policy lets go count as done; of the others, only invalid arguments are never taken.
    return std::all_of(error.partialErrors.begin(), error.partialErrors.end(), [](const cloud::RecordError& record) {
        // One record that failed for another reason is enough to keep the edit: two with invalid
        // arguments and one with, say, a network error give false.
        return record.code == static_cast<int>(cloud::CloudErrorCode::invalidArguments) ||
               CoreCloud::isSuccess(cloud::CloudError::of(record));
    });
}

std::vector<cloud::RecordId> ServiceCloud::recordIDs(const std::vector<std::string>& extIds) const {
    std::vector<cloud::RecordId> ids;
    ids.reserve(extIds.size());
    for (const auto& extId : extIds)
        ids.push_back({extId, m_cloud->zone()});
    return ids;
}

// Sets up the callbacks for the phase and starts it. They hold the connector weakly, so a running
// phase doesn't keep it alive.
void ServiceCloud::edit() {
    auto weak = weakCloud();
    // The verdict of the last failed send, asked right after it by the phase.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    Edit::Phase::Service service;
    // The same ten actions prepareEdit has cases for; an action added to one has to be added to
    // the other.
    service.handles = [](std::int64_t action) {
        using Action = Edit::Action;
        for (auto handled :
             {Action::read, Action::unread, Action::starred, Action::unstarred, Action::itemsRead, Action::tagsChanged,
              Action::streamAdded, Action::itemsChanged, Action::feedItemsChanged, Action::streamChanged}) {
            if (action == static_cast<std::int64_t>(handled))
                return true;
        }
        return false;
    };
    // Runs in the writer block and reads whatever it needs from the database there. The function
    // it returns is called later without one, so it has to carry its data along. Null means this
    // edit has nothing to send.
    service.prepare = [weak, refused](const Edit::Phase::Request& request, Database& database) -> Edit::Phase::Sending {
        auto self = weak.lock();
        if (!self)
            return [](Edit::Phase::Sent) {}; // the phase stops once the connector has gone
        auto call = self->prepareEdit(request, database);
        if (!call)
            return nullptr;
        return [weak, refused, call = std::move(call)](Edit::Phase::Sent sent) mutable {
            auto connector = weak.lock();
            if (!connector)
                return;
            // Cleared before each send, so the verdict on the previous edit can't be taken for
            // this one's.
            refused->store(false);
            call(*connector->m_cloud,
                 [refused, sent = std::move(sent)](bool success, std::optional<cloud::CloudError> error) {
                     if (success) {
                         sent({});
                         return;
                     }
                     // Set before `sent` is called, as the phase asks for the verdict right after.
                     // It is worked out here because the cloud error, with its errors per record,
                     // is at hand; the phase gets the converted error.
                     refused->store(error && isRefusedForGood(*error));
                     sent(fail(syncError(error)));
                 });
        };
    };
    service.refusedForGood = [refused](const Error&) { return refused->load(); };
    service.finish = [weak](Result<> result) {
        if (auto self = weak.lock())
            self->editDidFinish(result.has_value(), result ? std::nullopt : std::optional<Error>(result.error()));
    };
    Edit::Phase::run(userid(), weak, std::move(service));
}

// Turns one edit into a call that can be made later without the database. Null means there is
// nothing to send, because the object is gone, the list is empty or the action isn't handled.
ServiceCloud::EditCall ServiceCloud::prepareEdit(const Edit::Phase::Request& request, Database& database) const {
    using Action = Edit::Action;
    const auto& zone = m_cloud->zone();
    // Changes a single field of a record. Name, key and value are moved into the call, which
    // outlives this function and the request.
    auto update = [&](std::string name, std::string key, cloud::FieldValue value) -> EditCall {
        return [id = cloud::RecordId{std::move(name), zone}, key = std::move(key),
                value = std::move(value)](CoreCloudFeeds& cloud, CoreCloud::Completion done) {
            cloud.updateRecord(id, {{key, value}}, std::move(done));
        };
    };
    switch (static_cast<Action>(request.action)) {
    case Action::read:
    case Action::unread:
        // The comparison becomes the number: `unread` gives 1 and `read` gives 0. The starred pair
        // below works the same way.
        return update(request.data, "unread",
                      std::int64_t{request.action == static_cast<std::int64_t>(Action::unread)});
    case Action::starred:
    case Action::unstarred:
        return update(request.data, "starred",
                      std::int64_t{request.action == static_cast<std::int64_t>(Action::starred)});
    case Action::tagsChanged: {
        const auto data = Edit::TagData::decode(request.data);
        auto item = data && data->itemId ? database.object<Item>(*data->itemId) : nullptr;
        if (!item)
            return nullptr;
        // Sends the tags the article has now, not the difference the edit was written for, so
        // several edits of one article still end with the current set.
        std::vector<std::string> tags;
        for (const auto& tag : item->tags().objects())
            tags.push_back(tag->extId());
        return update(item->extId(), "tags", std::move(tags));
    }
    case Action::streamAdded:
    case Action::streamChanged: {
        auto stream = database.object<Stream>(Streamable::identifier(userid(), "Feed", request.data));
        if (!stream)
            return nullptr;
        // The record is built now from the stored stream and moved out when sent, so this call is
        // good for one send.
        return [record = CloudFeedRecords::streamRecord(*stream, zone)](CoreCloudFeeds& cloud,
                                                                        CoreCloud::Completion done) mutable {
            cloud.saveRecord(std::move(record), std::move(done));
        };
    }
    case Action::itemsRead: {
        std::vector<cloud::Record> records;
        records.reserve(request.extIds.size());
        for (const auto& extId : request.extIds) {
            // Built from the ids alone, with "unread" as the one field set, so the articles
            // needn't be in the store any more.
            cloud::Record record(std::string(CloudFeedRecords::kItemType), {extId, zone});
            record.set("unread", std::int64_t{0});
            records.push_back(std::move(record));
        }
        return inBatches(std::move(records), &CoreCloud::saveRecords);
    }
    case Action::itemsChanged: {
        // Articles gone since the edit was written are left out; the others' content still goes up.
        auto account = database.object<User>(userid());
        std::vector<cloud::Record> records;
        for (const auto& extId : request.extIds) {
            if (auto item = account ? Item::object(account, nullptr, extId, false, database) : nullptr)
                records.push_back(CloudFeedRecords::itemRecord(*item, zone));
        }
        return inBatches(std::move(records), &CoreCloud::saveRecords);
    }
    case Action::feedItemsChanged:
        // Just the ids are needed, since the articles may already have been removed here.
        return inBatches(recordIDs(request.extIds), &CoreCloud::deleteRecords);
    default:
        return nullptr;
    }
}

template <typename Element>
ServiceCloud::EditCall ServiceCloud::inBatches(std::vector<Element> elements, BatchRun<Element> run) {
    // An empty list is reported as nothing to send instead of making a call without records.
    if (elements.empty())
        return nullptr;
    // Cut when sent, so a size the engine shrank meanwhile holds for this run too.
    return [elements = std::move(elements), run](CoreCloudFeeds& cloud, CoreCloud::Completion done) {
        // One reading of the size serves both the cutting and the run, so the two agree. At a size
        // of 200, 450 elements go as 200, 200 and 50.
        const int size = CoreCloud::startingBatchSize();
        (cloud.*run)(CoreCloud::batches(elements, static_cast<std::size_t>(size)), size, std::move(done));
    };
}

} // namespace tarvel::services
