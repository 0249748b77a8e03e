/*
 * Builds the errors that sync, sign-in and import code pass around, recognises them again, and
 * turns them into text for the user. An error is identified by its domain and code together; its
 * message is for display. syncFailureOf() sorts errors from several domains into a few kinds, and
 * the two text functions choose their wording from that kind. Silent failures take their own path:
 * resultOf() supplies one when a failure has no error, and reportedError() turns it into no error.
 */
#include "sync/ServiceError.h"

#include <string>

#include "platform/foundation/Localization.h"
#include "platform/http/URLError.h"

namespace tarvel {

Error serviceError(std::string_view message, int code) {
    // TODO(localization): look the message up in the string table once there is one; English is its key.
    return Error{.domain = Error::kDomain, .code = code, .message = std::string(message)};
}

const Error& unknownError() {
    // Built on the first call and then shared, as in the functions below that return a reference,
    // so a localized message keeps the language of that first call.
    static const Error error = serviceError("\u2013", 0);
    return error;
}

const Error& unableToSignInError() {
    static const Error error = serviceError(platform::localizedString("Unable to sign in."), kUnableToSignInCode);
    return error;
}

const Error& wrongCredentialsError() {
    static const Error error =
        serviceError(platform::localizedString("The username or password you entered is incorrect."), 401);
    return error;
}

const Error& accountAlreadyAddedError() {
    static const Error error =
        serviceError(platform::localizedString("You have already added this account to Tarvel."), 1);
    return error;
}

const Error& wrongUserError() {
    static const Error error = serviceError(platform::localizedString("Wrong user."), 2);
    return error;
}

const Error& importIncompleteError() {
    static const Error error =
        serviceError(platform::localizedString("Tarvel couldn't import all feeds from the OPML file."), 3);
    return error;
}

const Error& silentFailure() {
    static const Error error = serviceError("", 4);
    return error;
}

const Error& alreadySyncingError() {
    static const Error error = serviceError(platform::localizedString("Already syncing."), 10);
    return error;
}

const Error& userCancelledError() {
    // Shares domain and code with unknownError(), so the two cannot be told apart by code.
    static const Error error = serviceError(platform::localizedString("User cancelled."), 0);
    return error;
}

Error refusedEditError(int status, std::string_view body) {
    constexpr std::size_t kLoggedBody = 200;
    auto error = serviceError(platform::localizedString("The server refused the change."), kRefusedEditCode);
    // A shorter body is taken whole. Status 409 with a body of 5000 bytes gives "HTTP 409: " and
    // the first 200 bytes, and the message stays free of server text.
    error.detail = "HTTP " + std::to_string(status) + ": " + std::string(body.substr(0, kLoggedBody));
    return error;
}

Error unreadableImportError(UnreadableImport kind, std::string_view detail) {
    std::string message;
    switch (kind) {
    case UnreadableImport::notOPML:
        message = platform::localizedString("The file is not an OPML subscription list.");
        break;
    case UnreadableImport::damaged:
        message = platform::localizedString("The OPML file is damaged or incomplete.");
        break;
    case UnreadableImport::noFeeds:
        message = platform::localizedString("The OPML file lists no feeds.");
        break;
    case UnreadableImport::notJSONExport:
        message = platform::localizedString("The file is not a subscription export of Tarvel.");
        break;
    case UnreadableImport::damagedJSONExport:
        message = platform::localizedString("The subscription export is damaged or incomplete.");
        break;
    }
    // The kind itself becomes the code, which is how unreadableImportOf() gets it back.
    auto error = serviceError(message, static_cast<int>(kind));
    error.detail = std::string(detail);
    return error;
}

std::optional<UnreadableImport> unreadableImportOf(const Error& error) {
    // Codes have meaning only within their domain: the same number from an HTTP or network error
    // is not an import failure.
    if (!isServiceError(error))
        return std::nullopt;
    // A new kind has to be added here as well as to the switch above, or its errors come back as
    // nullopt.
    for (auto kind : {UnreadableImport::notOPML, UnreadableImport::damaged, UnreadableImport::noFeeds,
                      UnreadableImport::notJSONExport, UnreadableImport::damagedJSONExport})
        if (error.code == static_cast<int>(kind))
            return kind;
    return std::nullopt;
}

Error httpStatusError(int status, std::string_view address) {
    return Error{.domain = kHTTPStatusDomain,
                 .code = status,
                 .message = platform::fillingPlaceholder(
                     platform::localizedString("The server answered with status %@."), std::to_string(status)),
                 .detail = std::string(address)};
}

std::optional<int> httpStatusOf(const Error& error) {
    if (error.domain != kHTTPStatusDomain)
        return std::nullopt;
    return error.code;
}

bool isRefusedEditError(const Error& error) {
    return isServiceError(error) && error.code == kRefusedEditCode;
}

bool isServiceError(const Error& error) {
    return error.domain == Error::kDomain;
}

bool isUnableToSignInError(const Error& error) {
    return isServiceError(error) && error.code == kUnableToSignInCode;
}

bool isOfflineError(const Error& error) {
    // Two sources can report a missing connection, the URL loader and the cloud store, each under
    // its own domain and code.
    return platform::isURLError(error, platform::URLErrorCode::notConnectedToInternet) ||
           (error.domain == kCloudErrorDomain && error.code == kCloudNetworkUnavailableCode);
}

namespace {

enum class SyncFailure { offline, unreachable, refused, unconfirmed, busy, status, tooLarge, other };

// The order of the tests decides the result: offline and too large are URL errors as well, and
// would count as unreachable if the domain test came first.
SyncFailure syncFailureOf(const Error& error) {
    if (isOfflineError(error))
        return SyncFailure::offline;
    if (platform::isURLError(error, platform::URLErrorCode::dataLengthExceedsMaximum))
        return SyncFailure::tooLarge;
    if (error.domain == platform::kURLErrorDomain)
        return SyncFailure::unreachable;
    if (error.domain == kHTTPStatusDomain)
        return error.code == 401 || error.code == 403 ? SyncFailure::refused : SyncFailure::status;
    if (error.domain == kCloudErrorDomain) {
        if (error.code == kCloudServerUnconfirmedCode)
            return SyncFailure::unconfirmed;
        // The store's codes: network failure, server response lost; not authenticated; service unavailable, rate
        // limited, zone busy.
        switch (error.code) {
        case 4:
        case 34:
            return SyncFailure::unreachable;
        case 9:
            return SyncFailure::refused;
        case 6:
        case 7:
        case 23:
            return SyncFailure::busy;
        default:
            return SyncFailure::other;
        }
    }
    // A service's HTTP status, as the services and the sign-in errors carry it.
    if (error.code == kUnableToSignInCode && isServiceError(error))
        return SyncFailure::refused;
    switch (error.code) {
    case 401:
    case 403:
        return SyncFailure::refused;
    case 429:
    case 502:
    case 503:
    case 504:
        return SyncFailure::busy;
    default:
        return SyncFailure::other;
    }
}

} // namespace

std::string syncFailureText(const Error& error) {
    switch (syncFailureOf(error)) {
    case SyncFailure::offline:
        return platform::localizedString("Offline");
    case SyncFailure::unreachable:
        return platform::localizedString("Couldn't reach the server");
    case SyncFailure::refused:
        return platform::localizedString("The server refused the password");
    case SyncFailure::unconfirmed:
        return platform::localizedString("Plain-http server not confirmed: see the account's settings");
    case SyncFailure::busy:
        return platform::localizedString("The sync server is busy");
    case SyncFailure::status:
        return platform::fillingPlaceholder(platform::localizedString("The server answered with status %@"),
                                            std::to_string(error.code));
    case SyncFailure::tooLarge:
        return platform::localizedString("The server's answer was too large");
    case SyncFailure::other:
        break;
    }
    // The general text leaves out the error's own message, unlike signInFailureText(), which shows
    // it for such errors.
    return platform::localizedString("Couldn't sync");
}

std::string signInFailureText(const std::optional<Error>& error, std::string_view service) {
    const auto fill = [&](std::string_view text) {
        // The text is looked up with its placeholder still in it and filled afterwards, so one
        // entry serves all service names.
        return platform::fillingPlaceholder(platform::localizedString(text), service);
    };
    // Tested before the kind, so even an offline error gets this text if its message is empty.
    if (!error || error->message.empty())
        return fill(platform::localizable("%@ did not finish the sign-in. Try again in a moment."));
    switch (syncFailureOf(*error)) {
    case SyncFailure::offline:
        return platform::localizedString("The Internet connection appears to be offline. Connect, then try again.");
    case SyncFailure::unreachable:
        return fill(platform::localizable("Couldn't reach %@. Check the network connection, then try again."));
    case SyncFailure::refused:
        return fill(platform::localizable("%@ refused the sign-in. Check the account, then try again."));
    case SyncFailure::unconfirmed:
        return error->message; // the address, and where to confirm it
    case SyncFailure::busy:
        return fill(platform::localizable("%@ is busy. Try again in a few minutes."));
    case SyncFailure::status:
    case SyncFailure::tooLarge:
    case SyncFailure::other:
        break;
    }
    // These kinds show the error's own message: status 500 reads "The server answered with status
    // 500. Try again in a moment."
    return error->message + " " + platform::localizedString("Try again in a moment.");
}

bool isSilentFailure(const Error& error) {
    // Goes by domain and code, not by the message.
    return isServiceError(error) && error.code == silentFailure().code;
}

Result<> resultOf(bool success, std::optional<Error> error) {
    // Success wins: an error passed along with it is dropped. A failure without an error becomes
    // the silent one, so a run that fails with it stores no error to show.
    if (success)
        return {};
    return fail(error ? std::move(*error) : silentFailure());
}

std::optional<Error> reportedError(const Error& error) {
    if (isSilentFailure(error))
        return std::nullopt;
    return error;
}

} // namespace tarvel
