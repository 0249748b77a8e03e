#include "platform/cloud/CloudError.h"

#include <array>

namespace tarvel::cloud {

namespace {

constexpr std::array<std::string_view, 36> kNames = {
    "internalError",
    "partialFailure",
    "networkUnavailable",
    "networkFailure",
    "badContainer",
    "serviceUnavailable",
    "requestRateLimited",
    "missingEntitlement",
    "notAuthenticated",
    "permissionFailure",
    "unknownItem",
    "invalidArguments",
    "resultsTruncated",
    "serverRecordChanged",
    "serverRejectedRequest",
    "assetFileNotFound",
    "assetFileModified",
    "incompatibleVersion",
    "constraintViolation",
    "operationCancelled",
    "changeTokenExpired",
    "batchRequestFailed",
    "zoneBusy",
    "badDatabase",
    "quotaExceeded",
    "zoneNotFound",
    "limitExceeded",
    "userDeletedZone",
    "tooManyParticipants",
    "alreadyShared",
    "referenceViolation",
    "managedAccountRestricted",
    "participantMayNeedVerification",
    "serverResponseLost",
    "assetNotAvailable",
    "accountTemporarilyUnavailable",
};

} // namespace

std::string_view codeName(int code) {
    if (code < 1 || code > static_cast<int>(kNames.size()))
        return {};
    return kNames[static_cast<std::size_t>(code - 1)];
}

CloudError CloudError::make(CloudErrorCode code, std::string description) {
    CloudError error;
    error.code = static_cast<int>(code);
    error.description = description.empty() ? std::string(codeName(error.code)) : std::move(description);
    return error;
}

CloudError CloudError::retryAfter(CloudErrorCode code, double seconds) {
    CloudError error = make(code);
    error.userInfo.emplace(kRetryAfterKey, seconds);
    return error;
}

CloudError CloudError::limitExceeded(bool recordTooLarge) {
    CloudError error = make(CloudErrorCode::limitExceeded);
    if (recordTooLarge)
        error.userInfo.emplace(kServerErrorDescriptionKey, std::string(kRecordTooLarge));
    return error;
}

CloudError CloudError::credentialsRefused(std::string description) {
    CloudError error = make(CloudErrorCode::notAuthenticated, std::move(description));
    error.userInfo.emplace(kCredentialsRefusedKey, std::int64_t{1});
    return error;
}

bool CloudError::isCredentialsRefused() const {
    auto found = userInfo.find(kCredentialsRefusedKey);
    return is(CloudErrorCode::notAuthenticated) && found != userInfo.end() &&
           found->second == FieldValue(std::int64_t{1});
}

CloudError CloudError::plainHttpUnconfirmed(const std::string& address) {
    CloudError error =
        make(CloudErrorCode::notAuthenticated, "cloud server: plain http to " + address + " is not confirmed");
    error.userInfo.emplace(kPlainHttpUnconfirmedKey, address);
    return error;
}

std::optional<std::string> CloudError::unconfirmedPlainHttpAddress() const {
    auto found = userInfo.find(kPlainHttpUnconfirmedKey);
    if (!is(CloudErrorCode::notAuthenticated) || found == userInfo.end())
        return std::nullopt;
    if (const auto* address = std::get_if<std::string>(&found->second))
        return *address;
    return std::nullopt;
}

CloudError CloudError::zoneRecreated() {
    CloudError error = make(CloudErrorCode::changeTokenExpired, "the zone was made again");
    error.userInfo.emplace(kZoneRecreatedKey, std::int64_t{1});
    return error;
}

bool CloudError::isZoneRecreated() const {
    if (!is(CloudErrorCode::changeTokenExpired))
        return false;
    auto found = userInfo.find(kZoneRecreatedKey);
    return found != userInfo.end() && found->second == FieldValue(std::int64_t{1});
}

CloudError CloudError::of(const RecordError& recordError) {
    CloudError error;
    error.code = recordError.code;
    error.description = std::string(codeName(recordError.code)) + " (" + recordError.id.name + ")";
    error.userInfo = recordError.userInfo;
    return error;
}

std::optional<double> CloudError::retryAfterSeconds() const {
    auto found = userInfo.find(kRetryAfterKey);
    if (found == userInfo.end())
        return std::nullopt;
    if (const auto* seconds = std::get_if<double>(&found->second))
        return *seconds;
    if (const auto* whole = std::get_if<std::int64_t>(&found->second))
        return static_cast<double>(*whole);
    return std::nullopt;
}

std::optional<std::string> CloudError::serverErrorDescription() const {
    auto found = userInfo.find(kServerErrorDescriptionKey);
    if (found == userInfo.end())
        return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second))
        return *text;
    return std::nullopt;
}

const RecordError* CloudError::errorFor(const RecordId& id) const {
    for (const auto& recordError : partialErrors)
        if (recordError.id == id)
            return &recordError;
    return nullptr;
}

} // namespace tarvel::cloud
