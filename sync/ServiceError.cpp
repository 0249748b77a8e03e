#include "sync/ServiceError.h"

#include <string>

#include "platform/http/URLError.h"

namespace tarvel {

Error serviceError(std::string_view message, int code) {
    // TODO(localization): look the message up in the string table once there is one; English is its key.
    return Error{.domain = Error::kDomain, .code = code, .message = std::string(message)};
}

const Error& unknownError() {
    static const Error error = serviceError("\u2013", 0);
    return error;
}

const Error& unableToSignInError() {
    static const Error error = serviceError("Unable to sign in.", kUnableToSignInCode);
    return error;
}

const Error& wrongCredentialsError() {
    static const Error error = serviceError("The username or password you entered is incorrect.", 401);
    return error;
}

const Error& accountAlreadyAddedError() {
    static const Error error = serviceError("You have already added this account to Tarvel.", 1);
    return error;
}

const Error& wrongUserError() {
    static const Error error = serviceError("Wrong user.", 2);
    return error;
}

const Error& importIncompleteError() {
    static const Error error = serviceError("Tarvel couldn't import all feeds from the OPML file.", 3);
    return error;
}

const Error& silentFailure() {
    static const Error error = serviceError("", 4);
    return error;
}

const Error& alreadySyncingError() {
    static const Error error = serviceError("Already syncing.", 10);
    return error;
}

const Error& userCancelledError() {
    static const Error error = serviceError("User cancelled.", 0);
    return error;
}

Error refusedEditError(int status, std::string_view body) {
    constexpr std::size_t kLoggedBody = 200;
    auto error = serviceError("The server refused the change.", kRefusedEditCode);
    error.detail = "HTTP " + std::to_string(status) + ": " + std::string(body.substr(0, kLoggedBody));
    return error;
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
    // TODO(cloudrecords): also the cloud database's network-unavailable code once its error domain exists.
    return platform::isURLError(error, platform::URLErrorCode::notConnectedToInternet);
}

bool isSilentFailure(const Error& error) {
    return isServiceError(error) && error.code == silentFailure().code;
}

Result<> resultOf(bool success, std::optional<Error> error) {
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
