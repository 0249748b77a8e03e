#include <algorithm>
#include <atomic>
#include <utility>

#include "extensions/readlater/CloudLater.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/dispatch/Clock.h"

namespace tarvel::ext {

using cloud::CloudError;
using cloud::CloudErrorCode;

namespace {

// One batch save under way: the batches still to send and the one completion. The operations run one after
// another, so only one of them touches it at a time.
struct BatchRun {
    std::vector<std::vector<cloud::Record>> batches;
    std::size_t next = 0;
    CloudLater::Completion completion;

    void complete(bool success, std::optional<CloudError> error) {
        auto report = std::move(completion);
        report(success, std::move(error));
    }
};

// The error to hand on for a batch that failed: the first rejected record's own, which says why.
std::optional<CloudError> batchFailure(std::optional<CloudError> error) {
    if (error && error->is(CloudErrorCode::partialFailure))
        for (const auto& recordError : error->partialErrors)
            if (!cloudSaveSucceeded(CloudError::of(recordError)))
                return CloudError::of(recordError);
    return error;
}

void saveNextBatch(const std::shared_ptr<CloudLater>& cloud, const std::shared_ptr<BatchRun>& run) {
    if (run->next == run->batches.size())
        return run->complete(true, std::nullopt);
    auto operation = std::make_shared<cloud::ModifyRecordsOperation>(std::move(run->batches[run->next++]),
                                                                     std::vector<cloud::RecordId>{});
    // The operation's answer and the time-out race from two threads; the first decides.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // A record writer let go before the answer ends the save as failed rather than leaving it unanswered.
    auto finish = [done, run, weakCloud = std::weak_ptr(cloud)](std::optional<CloudError> error) {
        if (done->exchange(true))
            return;
        auto self = weakCloud.lock();
        if (!self || !batchSaveSucceeded(error))
            return run->complete(false, batchFailure(std::move(error)));
        saveNextBatch(self, run);
    };
    operation->onCompleted = [finish](std::vector<cloud::Record>, std::vector<cloud::RecordId>,
                                      std::optional<CloudError> error) { finish(std::move(error)); };
    platform::Clock::current().schedule(
        CloudLater::kTimeout, [finish, container = cloud->container(), weakOperation = std::weak_ptr(operation)] {
            if (auto running = weakOperation.lock())
                running->cancel();
            finish(timeoutError(*container));
        });
    cloud->database()->add(std::move(operation));
}

} // namespace

void CloudLater::save(std::vector<std::vector<cloud::Record>> batches, Completion completion) {
    auto run = std::make_shared<BatchRun>();
    run->batches = std::move(batches);
    run->completion = std::move(completion);
    saveNextBatch(shared_from_this(), run);
}

bool batchSaveSucceeded(const std::optional<CloudError>& error) {
    if (!error || !error->is(CloudErrorCode::partialFailure))
        return cloudSaveSucceeded(error);
    return std::all_of(error->partialErrors.begin(), error->partialErrors.end(), [](const cloud::RecordError& record) {
        return record.code != static_cast<int>(CloudErrorCode::partialFailure) &&
               cloudSaveSucceeded(CloudError::of(record));
    });
}

} // namespace tarvel::ext
