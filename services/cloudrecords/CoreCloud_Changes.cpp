#include "platform/cloud/Database.h"
#include "platform/cloud/FetchZoneChangesOperation.h"
#include "platform/cloud/FetchZonesOperation.h"
#include "platform/cloud/QueryOperation.h"
#include "platform/dispatch/MainQueue.h"
#include "services/cloudrecords/CoreCloud.h"
#include "store/Store_IO.h"
#include "store/User.h"

namespace tarvel::services {

namespace {

// The stop check of one fetch operation: once the engine or its delegate is gone, or the account's run was stopped,
// the operation is cancelled and none of its callbacks does anything any more, the completion included.
struct StopCheck {
    std::weak_ptr<CoreCloud> engine;
    std::weak_ptr<cloud::Operation> operation;
    std::atomic<bool> cancelled = false;

    bool shouldStop() {
        if (cancelled)
            return true;
        auto self = engine.lock();
        auto delegate = self ? self->delegate() : nullptr;
        if (delegate && !delegate->isSyncStopped())
            return false;
        cancelled = true;
        if (auto running = operation.lock())
            running->cancel();
        return true;
    }
};

std::vector<CoreCloud::Change> taken(std::vector<CoreCloud::Change>& changes) {
    std::vector<CoreCloud::Change> out;
    out.swap(changes);
    return out;
}

} // namespace

void CoreCloud::fetchChanges(std::optional<std::vector<std::string>> desiredKeys, std::vector<std::string> recordTypes,
                             FetchChangesCompletion completion) {
    // A committed token that no longer reads falls back to the initial-sync token, never to the whole zone over
    // what the account already applied.
    std::optional<cloud::ChangeToken> previous = token();
    if (!previous)
        previous = initialSyncToken();
    if (!recordTypes.empty() && !previous) {
        startInitialFetch(std::move(recordTypes), std::move(completion));
        return;
    }
    fetchZoneChanges(std::move(desiredKeys), std::move(previous), std::move(completion));
}

void CoreCloud::fetchZoneChanges(std::optional<std::vector<std::string>> desiredKeys,
                                 std::optional<cloud::ChangeToken> previous, FetchChangesCompletion completion) {
    auto delegate = m_delegate.lock();
    auto user = delegate ? delegate->user() : nullptr;
    const bool reportsDeletions = user && user->lastSyncDate().has_value();

    auto operation = std::make_shared<cloud::FetchZoneChangesOperation>(m_zone, std::move(previous));
    operation->desiredKeys = std::move(desiredKeys);
    auto stop = std::make_shared<StopCheck>();
    stop->engine = weak_from_this();
    stop->operation = operation;
    auto changes = std::make_shared<std::vector<Change>>(); // touched only by the operation's callbacks

    operation->onRecordChanged = [stop, changes](const cloud::Record& record) {
        if (!stop->shouldStop())
            changes->emplace_back(record);
    };
    if (reportsDeletions)
        operation->onRecordDeleted = [stop, changes](const cloud::RecordId& id) {
            if (!stop->shouldStop())
                changes->emplace_back(id);
        };
    operation->onTokenUpdated = [stop, changes, completion](const cloud::ZoneId&, const cloud::ChangeToken& token) {
        if (stop->shouldStop())
            return;
        if (auto self = stop->engine.lock())
            self->setUpdatedToken(token);
        completion(true, std::nullopt, taken(*changes), token, false);
    };
    operation->onZoneCompleted = [stop](const cloud::ZoneId&, std::optional<cloud::ChangeToken> token,
                                        std::optional<cloud::CloudError> error) {
        if (stop->shouldStop())
            return;
        if (auto self = stop->engine.lock(); self && !error && token)
            self->setUpdatedToken(std::move(token));
    };
    operation->onCompleted = [stop, changes, completion](std::optional<cloud::CloudError> error) {
        if (stop->shouldStop())
            return;
        auto self = stop->engine.lock();
        const bool success = self && self->handle(error);
        completion(success, std::move(error), taken(*changes), std::nullopt, true);
    };
    m_database->add(operation);
}

void CoreCloud::storeUpdatedToken() {
    TARVEL_CHECK(Store::IO::writer()->isCurrent());
    setToken(updatedToken());
    setInitialSyncToken(std::nullopt);
}

void CoreCloud::startInitialFetch(std::vector<std::string> recordTypes, FetchChangesCompletion completion) {
    // On the writer, where the account's row is read.
    Store::IO::writer()->perform(false, [weak = weak_from_this(), recordTypes = std::move(recordTypes),
                                         completion = std::move(completion)](platform::Database&) mutable {
        auto self = weak.lock();
        if (!self) {
            completion(false, std::nullopt, {}, std::nullopt, true);
            return;
        }
        auto delegate = self->delegate();
        auto user = delegate ? delegate->user() : nullptr;
        std::optional<InitialFetch> stored;
        if (auto text = user ? user->dataValue(kInitialFetch) : std::nullopt)
            stored = InitialFetch::fromJSON(*text);
        bool resumes = false;
        if (stored) {
            resumes = stored->token && decodeToken(*stored->token).has_value();
            self->setInitialFetchData(std::move(*stored));
        }
        if (resumes)
            self->continueInitialFetch(std::move(recordTypes), std::move(completion));
        else
            self->beginInitialFetch(std::move(recordTypes), std::move(completion));
    });
}

void CoreCloud::beginInitialFetch(std::vector<std::string> recordTypes, FetchChangesCompletion completion) {
    auto operation = std::make_shared<cloud::FetchZonesOperation>(std::vector{m_zone});
    operation->onCompleted = [weak = weak_from_this(), recordTypes = std::move(recordTypes),
                              completion = std::move(completion)](std::map<cloud::ZoneId, cloud::ChangeToken> zones,
                                                                  auto) mutable {
        auto self = weak.lock();
        if (!self) {
            completion(false, std::nullopt, {}, std::nullopt, true);
            return;
        }
        auto found = zones.find(self->m_zone);
        if (found == zones.end()) {
            // Without the zone's current token there is no point to resume from: the whole zone, as changes.
            self->fetchZoneChanges(std::nullopt, std::nullopt, std::move(completion));
            return;
        }
        synchronized(self->m_initialFetchDataLock,
                     [&] { self->m_initialFetchData.token = encodeToken(found->second); });
        self->continueInitialFetch(std::move(recordTypes), std::move(completion));
    };
    m_database->add(operation);
}

void CoreCloud::continueInitialFetch(std::vector<std::string> recordTypes, FetchChangesCompletion completion) {
    if (recordTypes.empty()) {
        synchronized(m_initialFetchDataLock, [&] {
            const auto token = m_initialFetchData.token ? decodeToken(*m_initialFetchData.token) : std::nullopt;
            setUpdatedToken(token);
            completion(true, std::nullopt, {}, token, true);
        });
        return;
    }
    std::string type = recordTypes.front();
    recordTypes.erase(recordTypes.begin());
    queryInitialFetchPage(std::move(type), std::nullopt, std::move(recordTypes), std::move(completion));
}

void CoreCloud::queryInitialFetchPage(std::string type, std::optional<cloud::QueryCursor> cursor,
                                      std::vector<std::string> rest, FetchChangesCompletion completion) {
    std::shared_ptr<cloud::QueryOperation> operation;
    if (cursor) {
        operation = std::make_shared<cloud::QueryOperation>(std::move(*cursor));
    } else {
        cloud::Query query;
        query.recordType = type;
        const auto below = synchronized(m_initialFetchDataLock, [&]() -> std::optional<double> {
            auto found = m_initialFetchData.timestamps.find(type);
            return found == m_initialFetchData.timestamps.end() ? std::nullopt : std::optional(found->second);
        });
        // "published <= value": a record of exactly the stored value comes again, so none is skipped.
        if (below)
            query.predicate = cloud::Predicate::compare("published", cloud::Predicate::Comparison::lessOrEqual, *below);
        if (type == "Item")
            query.sort = cloud::SortDescriptor{"published", false};
        operation = std::make_shared<cloud::QueryOperation>(m_zone, std::move(query));
    }
    auto stop = std::make_shared<StopCheck>();
    stop->engine = weak_from_this();
    stop->operation = operation;
    auto page = std::make_shared<std::vector<Change>>();
    operation->onRecordFetched = [stop, page](const cloud::Record& record) {
        if (!stop->shouldStop())
            page->emplace_back(record);
    };
    operation->onCompleted = [stop, page, type = std::move(type), rest = std::move(rest),
                              completion = std::move(completion)](std::optional<cloud::QueryCursor> next,
                                                                  std::optional<cloud::CloudError> error) mutable {
        if (stop->shouldStop())
            return;
        auto self = stop->engine.lock();
        if (self)
            self->handle(error);
        if (!self || error) {
            completion(false, std::move(error), {}, std::nullopt, true);
            return;
        }
        completion(true, std::nullopt, taken(*page), std::nullopt, false);
        if (next)
            self->queryInitialFetchPage(std::move(type), std::move(next), std::move(rest), std::move(completion));
        else
            self->continueInitialFetch(std::move(rest), std::move(completion));
    };
    m_database->add(operation);
}

void CoreCloud::queryRecords(std::string type, std::optional<cloud::QueryCursor> cursor,
                             QueryRecordsCompletion completion) {
    std::shared_ptr<cloud::QueryOperation> operation;
    if (cursor)
        operation = std::make_shared<cloud::QueryOperation>(std::move(*cursor));
    else
        operation = std::make_shared<cloud::QueryOperation>(m_zone, cloud::Query{type});
    auto page = std::make_shared<std::vector<cloud::Record>>();
    operation->onRecordFetched = [page](const cloud::Record& record) { page->push_back(record); };
    operation->onCompleted = [weak = weak_from_this(), type, page, completion](std::optional<cloud::QueryCursor> next,
                                                                               std::optional<cloud::CloudError> error) {
        if (error) {
            if (auto self = weak.lock())
                self->handle(error);
            platform::MainQueue::async([completion, error] { completion({}, true, error); });
            return;
        }
        platform::MainQueue::async([weak, type, page, completion, next] {
            if (!next) {
                completion(std::move(*page), true, std::nullopt);
                return;
            }
            completion(std::move(*page), false, std::nullopt);
            if (auto self = weak.lock())
                self->queryRecords(type, next, completion);
        });
    };
    m_database->add(operation);
}

} // namespace tarvel::services
