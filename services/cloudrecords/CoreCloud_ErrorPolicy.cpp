#include <algorithm>
#include <array>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/support/Check.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "services/cloudrecords/CloudAlerts.h"
#include "services/cloudrecords/CoreCloud.h"
#include "store/Store_IO.h"
#include "store/User.h"

namespace tarvel::services {

namespace {

// Whether the caller may go on, by code 1 to 36; 2 and 27 need more than the code (see isSuccess).
constexpr std::array<bool, 37> kVerdicts = {
    false,                                                         // 0: no such code
    false, true,  false, false, false, false, false, false, false, // 1-9
    false, true,  false, true,  true,  false, true,  true,  false, // 10-18
    true,  false, false, false, false, false, false, false, false, // 19-27
    false, true,  true,  true,  false, true,  false, true,  false, // 28-36
};

} // namespace

std::optional<double> CoreCloud::retryAfterSeconds(const cloud::CloudError& error) {
    auto longest = error.retryAfterSeconds();
    if (error.is(cloud::CloudErrorCode::partialFailure))
        for (const auto& recordError : error.partialErrors)
            if (auto seconds = cloud::CloudError::of(recordError).retryAfterSeconds())
                longest = std::max(longest.value_or(0), *seconds);
    return longest;
}

bool CoreCloud::isStorageFull(const cloud::CloudError& error) {
    if (error.is(cloud::CloudErrorCode::quotaExceeded))
        return true;
    return error.is(cloud::CloudErrorCode::partialFailure) &&
           std::any_of(error.partialErrors.begin(), error.partialErrors.end(), [](const cloud::RecordError& record) {
               return record.code == static_cast<int>(cloud::CloudErrorCode::quotaExceeded);
           });
}

bool CoreCloud::isSuccess(const cloud::CloudError& error) {
    if (error.is(cloud::CloudErrorCode::partialFailure)) {
        // The whole counts as done only when each failed record's own error would: a record refused for good
        // (invalid arguments, no storage) must not be dropped as if it had been saved.
        for (const auto& recordError : error.partialErrors)
            if (!isSuccess(cloud::CloudError::of(recordError)))
                return false;
        return true;
    }
    if (error.is(cloud::CloudErrorCode::limitExceeded))
        return error.serverErrorDescription() == cloud::kRecordTooLarge;
    if (error.code < 1 || error.code > 36)
        return false;
    return kVerdicts[static_cast<std::size_t>(error.code)];
}

bool CoreCloud::handle(const Error& error) {
    logLine("Cloud Sync failed: " + error.message + " (code " + std::to_string(error.code) +
            (error.detail.empty() ? "" : ": " + error.detail) + ")");
    return true;
}

bool CoreCloud::handle(const std::optional<cloud::CloudError>& error) {
    if (!error)
        return true;
    // The text goes in as an argument: a server's description can hold anything.
    logLine("Cloud Sync failed: " + EngineError::meaning(error->code) + " " + EngineError::describe(*error));
    platform::MainQueue::async([weak = weak_from_this(), logged = *error] {
        if (auto self = weak.lock())
            self->addError(logged);
    });
    if (error->is(cloud::CloudErrorCode::changeTokenExpired)) {
        resetTokens();
        if (error->isZoneRecreated())
            m_zoneRecreated = true;
    } else if (isStorageFull(*error))
        CloudAlerts::showNotEnoughStorage();
    return isSuccess(*error);
}

void CoreCloud::resetTokens() {
    setUpdatedToken(std::nullopt);
    Store::IO::writer()->perform(true, [weak = weak_from_this()](platform::Database&) {
        auto self = weak.lock();
        if (!self)
            return;
        self->setToken(std::nullopt);
        self->setInitialSyncToken(std::nullopt);
    });
}

void CoreCloud::addError(const cloud::CloudError& error) {
    TARVEL_CHECK(platform::MainQueue::isCurrent());
    m_errors.push_back(EngineError{platform::secondsSince1970(), error});
    platform::NotificationCenter::defaultCenter().post(std::string(kCoreCloudDidAddErrorNotification),
                                                       platform::NotificationObject(shared_from_this()));
}

const std::vector<CoreCloud::EngineError>& CoreCloud::errors() const {
    TARVEL_CHECK(platform::MainQueue::isCurrent());
    return m_errors;
}

} // namespace tarvel::services
