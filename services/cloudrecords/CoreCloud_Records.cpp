#include <cmath>

#include "platform/cloud/Database.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/support/Log.h"
#include "services/cloudrecords/CoreCloud.h"

namespace tarvel::services {

namespace {

constexpr double kBatchSizeHoldSeconds = 300;

using RecordsDelivered = std::function<void(std::vector<cloud::Record> records, std::optional<cloud::CloudError>)>;

// What differs between the three batch runs.
template <typename Element> struct BatchKind {
    // Adds the operation for one batch; `done` gets the batch's records (fetches) and the operation's error.
    std::function<void(CoreCloud&, std::vector<Element>, RecordsDelivered done)> send;
    bool halvesOnRetryAfter = true;
    CoreCloud::FetchRecordsCompletion completion;
};

template <typename Element>
std::vector<std::vector<Element>> recut(const std::vector<std::vector<Element>>& batches, int size) {
    std::vector<Element> all;
    for (const auto& batch : batches)
        all.insert(all.end(), batch.begin(), batch.end());
    return CoreCloud::batches(all, static_cast<std::size_t>(size));
}

bool runWasStopped(CoreCloud& engine) {
    auto delegate = engine.delegate();
    return !delegate || delegate->isSyncStopped();
}

template <typename Element>
void runBatches(std::weak_ptr<CoreCloud> weak, BatchKind<Element> kind, std::vector<std::vector<Element>> batches,
                int size);

// Retries everything from the failed batch on, unless the account stopped its run meanwhile: resending to a
// stopped run would go on for as long as the store keeps answering the same.
template <typename Element>
void retry(std::weak_ptr<CoreCloud> weak, BatchKind<Element> kind, std::vector<std::vector<Element>> remaining,
           int previousSize, int size, const cloud::CloudError& error) {
    auto self = weak.lock();
    if (!self) {
        kind.completion(false, std::nullopt, {}, false);
        return;
    }
    if (runWasStopped(*self)) {
        kind.completion(false, error, {}, false);
        return;
    }
    // The same batches again when the size stays (a fetch, or a size of 1); else this run's records cut anew.
    auto batches = size == previousSize ? std::move(remaining) : recut(remaining, size);
    if (batches.empty()) {
        kind.completion(true, std::nullopt, {}, true);
        return;
    }
    runBatches(weak, std::move(kind), std::move(batches), size);
}

template <typename Element>
void runBatches(std::weak_ptr<CoreCloud> weak, BatchKind<Element> kind, std::vector<std::vector<Element>> batches,
                int size) {
    auto self = weak.lock();
    if (!self) {
        kind.completion(false, std::nullopt, {}, false);
        return;
    }
    if (batches.empty()) {
        kind.completion(true, std::nullopt, {}, true);
        return;
    }
    std::vector<Element> batch = batches.front();
    auto send = kind.send;
    send(*self, std::move(batch),
         [weak, kind = std::move(kind), batches = std::move(batches), size](std::vector<cloud::Record> records,
                                                                            std::optional<cloud::CloudError> error) {
             if (!records.empty())
                 kind.completion(true, std::nullopt, std::move(records), false);
             auto engine = weak.lock();
             if (!engine) {
                 kind.completion(false, error, {}, false);
                 return;
             }
             if (engine->handle(error)) {
                 std::vector<std::vector<Element>> rest(batches.begin() + 1, batches.end());
                 const double pause = CoreCloud::batchSize >= 10 ? 0.1 : 0.01;
                 platform::MainQueue::asyncAfter(
                     pause, [weak, kind, rest = std::move(rest), size] { runBatches(weak, kind, rest, size); });
                 return;
             }
             const auto retryAfter = CoreCloud::retryAfterSeconds(*error);
             if (retryAfter && *retryAfter > 0) {
                 platform::MainQueue::asyncAfter(*retryAfter, [weak, kind, batches, size, failure = *error] {
                     int next = size;
                     if (kind.halvesOnRetryAfter && size >= 2) {
                         next = (size + 1) / 2;
                         CoreCloud::batchSize = next;
                         CoreCloud::batchSizeResetTime = CoreCloud::now() + kBatchSizeHoldSeconds;
                     }
                     retry(weak, kind, batches, size, next, failure);
                 });
                 return;
             }
             if (error->is(cloud::CloudErrorCode::limitExceeded) && size >= 2) {
                 retry(weak, kind, batches, size, (size + 1) / 2, *error);
                 return;
             }
             kind.completion(false, error, {}, false);
         });
}

CoreCloud::FetchRecordsCompletion ignoringRecords(CoreCloud::Completion completion) {
    return [completion = std::move(completion)](bool success, std::optional<cloud::CloudError> error, auto,
                                                bool finished) {
        // Only the end of a run reaches the caller: a delivery never comes for saves and deletes.
        if (finished || !success)
            completion(success, std::move(error));
    };
}

void guardFullHtmlContent(cloud::Record& record) {
    const auto* value = record.value("fullHtmlContent");
    if (!value)
        return;
    if (const auto* text = std::get_if<std::string>(value); text && text->size() > CoreCloud::kMaxFullHtmlContentBytes)
        record.remove("fullHtmlContent");
}

} // namespace

double CoreCloud::now() {
    return std::chrono::duration<double>(platform::Clock::current().now().time_since_epoch()).count();
}

int CoreCloud::startingBatchSize() {
    if (now() > batchSizeResetTime)
        batchSize = kDefaultBatchSize;
    return batchSize;
}

void CoreCloud::fetchRecord(const cloud::RecordId& id, FetchRecordCompletion completion) {
    auto operation = std::make_shared<cloud::FetchRecordsOperation>(std::vector{id});
    operation->desiredKeys = std::vector<std::string>{"extId"};
    auto done = std::make_shared<std::atomic<bool>>(false);
    operation->onRecordFetched = [weak = weak_from_this(), done, completion](const cloud::RecordId&,
                                                                             cloud::CloudResult<cloud::Record> record) {
        if (done->exchange(true))
            return;
        auto self = weak.lock();
        if (record) {
            completion(self != nullptr, std::nullopt, std::move(*record));
            return;
        }
        const bool success = self && self->handle(record.error());
        completion(success, record.error(), std::nullopt);
    };
    operation->onCompleted = [done, completion](auto, std::optional<cloud::CloudError> error) {
        if (!done->exchange(true))
            completion(false, std::move(error), std::nullopt);
    };
    m_database->add(operation);
}

void CoreCloud::fetchFullRecord(const cloud::RecordId& id,
                                std::function<void(std::optional<cloud::Record>)> completion) {
    auto operation = std::make_shared<cloud::FetchRecordsOperation>(std::vector{id});
    operation->onCompleted = [id, completion = std::move(completion)](std::map<cloud::RecordId, cloud::Record> records,
                                                                      auto) {
        auto found = records.find(id);
        completion(found == records.end() ? std::nullopt : std::optional(std::move(found->second)));
    };
    m_database->add(operation);
}

void CoreCloud::updateRecord(const cloud::RecordId& id, std::map<std::string, cloud::FieldValue> values,
                             Completion completion) {
    fetchRecord(id, [weak = weak_from_this(), id, values = std::move(values), completion](
                        bool success, std::optional<cloud::CloudError> error, std::optional<cloud::Record> record) {
        if (!success) {
            completion(false, std::move(error));
            return;
        }
        if (!record) {
            // Not an error of the zone, but the change stays on this machine only: say so.
            logLine("cloud: no record " + id.name + " to update; the change is not sent");
            completion(true, std::nullopt);
            return;
        }
        auto self = weak.lock();
        if (!self)
            return;
        for (const auto& [key, value] : values)
            record->set(key, value);
        self->saveRecord(std::move(*record), completion);
    });
}

void CoreCloud::saveRecord(cloud::Record record, Completion completion) {
    guardFullHtmlContent(record);
    auto operation =
        std::make_shared<cloud::ModifyRecordsOperation>(std::vector{std::move(record)}, std::vector<cloud::RecordId>{});
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto judge = [weak = weak_from_this(), done, completion](std::optional<cloud::CloudError> error) {
        if (done->exchange(true))
            return;
        auto self = weak.lock();
        const bool success = self && self->handle(error);
        completion(success, std::move(error));
    };
    operation->onRecordSaved = [judge](const cloud::RecordId&, const cloud::CloudResult<cloud::Record>& saved) {
        judge(saved ? std::nullopt : std::optional(saved.error()));
    };
    operation->onCompleted = [judge](auto, auto, std::optional<cloud::CloudError> error) { judge(std::move(error)); };
    m_database->add(operation);
}

void CoreCloud::saveRecord(cloud::Record record) {
    guardFullHtmlContent(record);
    m_database->add(std::make_shared<cloud::ModifyRecordsOperation>(std::vector{std::move(record)},
                                                                    std::vector<cloud::RecordId>{}));
}

void CoreCloud::deleteRecord(const cloud::RecordId& id, Completion completion) {
    auto operation = std::make_shared<cloud::ModifyRecordsOperation>(std::vector<cloud::Record>{}, std::vector{id});
    operation->onCompleted = [weak = weak_from_this(), completion](auto, auto, std::optional<cloud::CloudError> error) {
        auto self = weak.lock();
        const bool success = self && self->handle(error);
        completion(success, std::move(error));
    };
    m_database->add(operation);
}

void CoreCloud::saveRecords(std::vector<std::vector<cloud::Record>> batches, int size, Completion completion) {
    BatchKind<cloud::Record> kind;
    kind.send = [](CoreCloud& engine, std::vector<cloud::Record> batch, RecordsDelivered done) {
        auto operation =
            std::make_shared<cloud::ModifyRecordsOperation>(std::move(batch), std::vector<cloud::RecordId>{});
        operation->onCompleted = [done](auto, auto, std::optional<cloud::CloudError> error) {
            done({}, std::move(error));
        };
        engine.database()->add(operation);
    };
    kind.completion = ignoringRecords(std::move(completion));
    runBatches(weak_from_this(), std::move(kind), std::move(batches), size);
}

void CoreCloud::deleteRecords(std::vector<std::vector<cloud::RecordId>> batches, int size, Completion completion) {
    BatchKind<cloud::RecordId> kind;
    kind.send = [](CoreCloud& engine, std::vector<cloud::RecordId> batch, RecordsDelivered done) {
        auto operation =
            std::make_shared<cloud::ModifyRecordsOperation>(std::vector<cloud::Record>{}, std::move(batch));
        operation->onCompleted = [done](auto, auto, std::optional<cloud::CloudError> error) {
            done({}, std::move(error));
        };
        engine.database()->add(operation);
    };
    kind.completion = ignoringRecords(std::move(completion));
    runBatches(weak_from_this(), std::move(kind), std::move(batches), size);
}

void CoreCloud::fetchRecords(std::vector<std::vector<cloud::RecordId>> batches, int size,
                             FetchRecordsCompletion completion) {
    BatchKind<cloud::RecordId> kind;
    kind.send = [](CoreCloud& engine, std::vector<cloud::RecordId> batch, RecordsDelivered done) {
        auto operation = std::make_shared<cloud::FetchRecordsOperation>(std::move(batch));
        auto fetched = std::make_shared<std::vector<cloud::Record>>(); // in the order they came
        operation->onRecordFetched = [fetched](const cloud::RecordId&, cloud::CloudResult<cloud::Record> record) {
            if (record)
                fetched->push_back(std::move(*record));
        };
        operation->onCompleted = [done, fetched](auto, std::optional<cloud::CloudError> error) {
            done(std::move(*fetched), std::move(error));
        };
        engine.database()->add(operation);
    };
    kind.halvesOnRetryAfter = false;
    kind.completion = std::move(completion);
    runBatches(weak_from_this(), std::move(kind), std::move(batches), size);
}

} // namespace tarvel::services
