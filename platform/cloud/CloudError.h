#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/cloud/Record.h"

namespace tarvel::cloud {

// The platform's record-store error codes, 1 to 36.
enum class CloudErrorCode : int {
    internalError = 1,
    partialFailure = 2,
    networkUnavailable = 3,
    networkFailure = 4,
    badContainer = 5,
    serviceUnavailable = 6,
    requestRateLimited = 7,
    missingEntitlement = 8,
    notAuthenticated = 9,
    permissionFailure = 10,
    unknownItem = 11,
    invalidArguments = 12,
    resultsTruncated = 13,
    serverRecordChanged = 14,
    serverRejectedRequest = 15,
    assetFileNotFound = 16,
    assetFileModified = 17,
    incompatibleVersion = 18,
    constraintViolation = 19,
    operationCancelled = 20,
    changeTokenExpired = 21,
    batchRequestFailed = 22,
    zoneBusy = 23,
    badDatabase = 24,
    quotaExceeded = 25,
    zoneNotFound = 26,
    limitExceeded = 27,
    userDeletedZone = 28,
    tooManyParticipants = 29,
    alreadyShared = 30,
    referenceViolation = 31,
    managedAccountRestricted = 32,
    participantMayNeedVerification = 33,
    serverResponseLost = 34,
    assetNotAvailable = 35,
    accountTemporarilyUnavailable = 36,
};

// The case name of a code ("zoneBusy"), empty outside 1 to 36.
std::string_view codeName(int code);

// User-info keys the engine reads.
inline constexpr std::string_view kRetryAfterKey = "RetryAfter"; // seconds, a double
inline constexpr std::string_view kServerErrorDescriptionKey = "ServerErrorDescription";
inline constexpr std::string_view kRecordTooLarge = "record too large";
// On not authenticated (9): the server refused the user name or password (an integer 1), rather than no account
// being set up or the keychain being out of reach.
inline constexpr std::string_view kCredentialsRefusedKey = "CredentialsRefused";
// On not authenticated (9): plain http to another machine the user has not confirmed; the address, as text.
inline constexpr std::string_view kPlainHttpUnconfirmedKey = "PlainHttpUnconfirmed";
// On a change token expired (21): the token's zone was deleted and made again, so its records are gone (an integer 1).
inline constexpr std::string_view kZoneRecreatedKey = "ZoneRecreated";

// On an internal error (1) of the embedded store: its file is not a database or is damaged (an integer 1).
inline constexpr std::string_view kStoreDamagedKey = "StoreDamaged";
// On not authenticated (9): the password could not be read, the keyring being out of reach (an integer 1).
inline constexpr std::string_view kKeyringUnavailableKey = "KeyringUnavailable";
// On not authenticated (9): the password could not be read, the keyring being locked (an integer 1).
inline constexpr std::string_view kKeyringLockedKey = "KeyringLocked";

struct CloudError;

// One record's error inside a partial failure.
struct RecordError {
    RecordId id;
    int code = 0;
    std::map<std::string, FieldValue, std::less<>> userInfo;
};

// An error of the record store: a code of CloudErrorCode (other numbers may come from a server), its user info and,
// for a partial failure, the errors of the single records.
struct CloudError {
    int code = 0;
    std::string description; // for the log
    std::map<std::string, FieldValue, std::less<>> userInfo;
    std::vector<RecordError> partialErrors;

    static CloudError make(CloudErrorCode code, std::string description = {});
    static CloudError retryAfter(CloudErrorCode code, double seconds);
    static CloudError limitExceeded(bool recordTooLarge);
    // 9 for a user name or password the server refused.
    static CloudError credentialsRefused(std::string description);
    // 9 for plain http to another machine that the user has not confirmed for this address.
    static CloudError plainHttpUnconfirmed(const std::string& address);
    // 21 for a token of a zone that was deleted and made again since.
    static CloudError zoneRecreated();
    static CloudError of(const RecordError& recordError);

    // The retry-after entry when it is a number.
    std::optional<double> retryAfterSeconds() const;
    // The "ServerErrorDescription" entry when it is text.
    std::optional<std::string> serverErrorDescription() const;
    const RecordError* errorFor(const RecordId& id) const;
    bool isZoneRecreated() const;
    bool isCredentialsRefused() const;
    std::optional<std::string> unconfirmedPlainHttpAddress() const;
    bool is(CloudErrorCode other) const { return code == static_cast<int>(other); }
};

template <typename T> using CloudResult = tl::expected<T, CloudError>;
inline tl::unexpected<CloudError> cloudFail(CloudError error) {
    return tl::unexpected<CloudError>(std::move(error));
}

} // namespace tarvel::cloud
