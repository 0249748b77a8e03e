// The edit phase: the account's pending edits sent to its zone one at a time, oldest first, each deleted once the
// zone took it.
#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/objectdb/Database.h"
#include "services/icloud/CloudFeedRecords.h"
#include "services/icloud/ServiceCloud.h"
#include "store/Edit-Phase.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"

namespace tarvel::services {

bool ServiceCloud::isRefusedForGood(const cloud::CloudError& error) {
    if (error.retryAfterSeconds())
        return false;
    if (error.is(cloud::CloudErrorCode::invalidArguments))
        return true;
    if (!error.is(cloud::CloudErrorCode::partialFailure) || error.partialErrors.empty())
        return false;
    // Records the policy lets go count as done; of the others, only invalid arguments are never taken.
    return std::all_of(error.partialErrors.begin(), error.partialErrors.end(), [](const cloud::RecordError& record) {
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

void ServiceCloud::edit() {
    auto weak = weakCloud();
    // The verdict of the last failed send, asked right after it by the phase.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    Edit::Phase::Service service;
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
    service.send = [weak, refused](const Edit::Phase::Request& request, Edit::Phase::Sent sent) {
        auto self = weak.lock();
        if (!self)
            return; // the phase stops once the connector has gone
        refused->store(false);
        self->pushEdit(request,
                       [refused, sent = std::move(sent)](bool success, std::optional<cloud::CloudError> error) {
                           if (success) {
                               sent({});
                               return;
                           }
                           refused->store(error && isRefusedForGood(*error));
                           sent(fail(syncError(error)));
                       });
    };
    service.refusedForGood = [refused](const Error&) { return refused->load(); };
    service.finish = [weak](Result<> result) {
        if (auto self = weak.lock())
            self->editDidFinish(result.has_value(), result ? std::nullopt : std::optional<Error>(result.error()));
    };
    Edit::Phase::run(userid(), weak, std::move(service));
}

void ServiceCloud::pushEdit(const Edit::Phase::Request& request, CoreCloud::Completion done) {
    using Action = Edit::Action;
    auto database = Store::realm(); // the writer's, inside the phase's step
    const auto& zone = m_cloud->zone();
    auto drop = [&] { done(true, std::nullopt); };
    auto update = [&](std::string name, std::string key, cloud::FieldValue value) {
        m_cloud->updateRecord({std::move(name), zone}, {{std::move(key), std::move(value)}}, std::move(done));
    };
    switch (static_cast<Action>(request.action)) {
    case Action::read:
    case Action::unread:
        update(request.data, "unread", std::int64_t{request.action == static_cast<std::int64_t>(Action::unread)});
        return;
    case Action::starred:
    case Action::unstarred:
        update(request.data, "starred", std::int64_t{request.action == static_cast<std::int64_t>(Action::starred)});
        return;
    case Action::tagsChanged: {
        const auto data = Edit::TagData::decode(request.data);
        auto item = data && data->itemId ? database->object<Item>(*data->itemId) : nullptr;
        if (!item) {
            drop();
            return;
        }
        std::vector<std::string> tags;
        for (const auto& tag : item->tags().objects())
            tags.push_back(tag->extId());
        update(item->extId(), "tags", std::move(tags));
        return;
    }
    case Action::streamAdded:
    case Action::streamChanged: {
        auto stream = database->object<Stream>(Streamable::identifier(userid(), "Feed", request.data));
        if (!stream) {
            drop();
            return;
        }
        m_cloud->saveRecord(CloudFeedRecords::streamRecord(*stream, zone), std::move(done));
        return;
    }
    case Action::itemsRead: {
        std::vector<cloud::Record> records;
        for (const auto& extId : request.extIds) {
            cloud::Record record(std::string(CloudFeedRecords::kItemType), {extId, zone});
            record.set("unread", std::int64_t{0});
            records.push_back(std::move(record));
        }
        saveInBatches(std::move(records), std::move(done));
        return;
    }
    case Action::itemsChanged: {
        // Articles gone since the edit was written are left out; the others' content still goes up.
        auto account = database->object<User>(userid());
        std::vector<cloud::Record> records;
        for (const auto& extId : request.extIds) {
            if (auto item = account ? Item::object(account, nullptr, extId, false, *database) : nullptr)
                records.push_back(CloudFeedRecords::itemRecord(*item, zone));
        }
        saveInBatches(std::move(records), std::move(done));
        return;
    }
    case Action::feedItemsChanged: {
        const int size = CoreCloud::startingBatchSize();
        auto batches = CoreCloud::batches(recordIDs(request.extIds), static_cast<std::size_t>(size));
        if (batches.empty()) {
            drop();
            return;
        }
        m_cloud->deleteRecords(std::move(batches), size, std::move(done));
        return;
    }
    default:
        drop();
        return;
    }
}

void ServiceCloud::saveInBatches(std::vector<cloud::Record> records, CoreCloud::Completion done) {
    const int size = CoreCloud::startingBatchSize();
    auto batches = CoreCloud::batches(records, static_cast<std::size_t>(size));
    if (batches.empty()) {
        done(true, std::nullopt);
        return;
    }
    m_cloud->saveRecords(std::move(batches), size, std::move(done));
}

} // namespace tarvel::services
