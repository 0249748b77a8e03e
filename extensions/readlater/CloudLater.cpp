#include "extensions/readlater/CloudLater.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/dispatch/Clock.h"
#include "platform/http/URLError.h"

namespace tarvel::ext {

using cloud::CloudError;
using cloud::CloudErrorCode;

std::shared_ptr<CloudLater> CloudLater::create() {
    return std::make_shared<CloudLater>(cloud::Container::create(std::string(kReadLaterContainer)),
                                        cloud::ZoneId{std::string(kReadLaterZone)});
}

CloudLater::CloudLater(std::shared_ptr<cloud::Container> container, cloud::ZoneId zone)
    : m_container(std::move(container)), m_database(m_container->privateDatabase()), m_zone(std::move(zone)) {
}

void CloudLater::save(cloud::Record record, Completion completion) {
    auto operation =
        std::make_shared<cloud::ModifyRecordsOperation>(std::vector{std::move(record)}, std::vector<cloud::RecordId>{});
    // The record's callback normally decides and the operation's then does nothing; the time-out may race both from
    // the clock's thread, hence the atomic.
    struct Once {
        std::atomic<bool> done = false;
        Completion completion;
    };
    auto once = std::make_shared<Once>();
    once->completion = std::move(completion);
    auto finish = [once, weakSelf = weak_from_this()](std::optional<CloudError> error) {
        if (once->done.exchange(true))
            return;
        const bool success = weakSelf.lock() ? cloudSaveSucceeded(error) : false;
        auto report = std::move(once->completion);
        report(success, std::move(error));
    };
    operation->onRecordSaved = [finish](const cloud::RecordId&, const cloud::CloudResult<cloud::Record>& saved) {
        finish(saved ? std::nullopt : std::optional<CloudError>(saved.error()));
    };
    operation->onCompleted = [finish](std::vector<cloud::Record>, std::vector<cloud::RecordId>,
                                      std::optional<CloudError> error) { finish(std::move(error)); };
    platform::Clock::current().schedule(kTimeout, [finish, weakOperation = std::weak_ptr(operation)] {
        if (auto running = weakOperation.lock())
            running->cancel();
        finish(CloudError::make(CloudErrorCode::networkFailure, "the save timed out"));
    });
    m_database->add(std::move(operation));
}

bool cloudSaveSucceeded(const std::optional<CloudError>& error) {
    if (!error)
        return true;
    switch (static_cast<CloudErrorCode>(error->code)) {
    case CloudErrorCode::partialFailure:
    case CloudErrorCode::unknownItem:
    case CloudErrorCode::resultsTruncated:
    case CloudErrorCode::serverRecordChanged:
    case CloudErrorCode::assetFileNotFound:
    case CloudErrorCode::assetFileModified:
    case CloudErrorCode::constraintViolation:
    case CloudErrorCode::tooManyParticipants:
    case CloudErrorCode::alreadyShared:
    case CloudErrorCode::referenceViolation:
    case CloudErrorCode::participantMayNeedVerification:
    case CloudErrorCode::assetNotAvailable:
        return true;
    default:
        return false;
    }
}

bool isNoInternetConnection(const CloudError& error) {
    return error.is(CloudErrorCode::networkUnavailable);
}

bool isNoInternetConnection(const Error& error) {
    return platform::isURLError(error, platform::URLErrorCode::notConnectedToInternet);
}

} // namespace tarvel::ext
