/*
 * Builds OAuth failures with a fixed user sentence for each code and reduces them to a plain error
 * or an HTTP status.
 */
#include "platform/oauth/OAuthError.h"

namespace tarvel::platform {

namespace {

std::string messageFor(OAuthErrorCode code) {
    switch (code) {
    case OAuthErrorCode::configuration:
        return "The sign-in is not set up correctly.";
    case OAuthErrorCode::requestError:
        return "The server could not be reached or refused the request.";
    case OAuthErrorCode::tokenExpired:
        return "The sign-in has expired.";
    case OAuthErrorCode::missingToken:
        return "The server did not grant access.";
    case OAuthErrorCode::stateNotEqual:
        return "The sign-in answer did not belong to this sign-in.";
    case OAuthErrorCode::accessDenied:
        return "Access was denied.";
    case OAuthErrorCode::cancelled:
        return "The sign-in was cancelled.";
    }
    return "The sign-in failed.";
}

} // namespace

// The domain decides, because a transport error's code is a number too and would otherwise pass
// for a status.
std::optional<int> OAuthError::statusCode() const {
    if (underlying && underlying->domain == "HTTP")
        return underlying->code;
    return std::nullopt;
}

// Drops the underlying error, the response and its data; a caller that needs the status must ask
// before converting.
Error OAuthError::error() const {
    return Error{.domain = kOAuthErrorDomain, .code = static_cast<int>(code), .message = message, .detail = detail};
}

OAuthError oauthError(OAuthErrorCode code, std::string detail) {
    return OAuthError{.code = code, .message = messageFor(code), .detail = std::move(detail)};
}

} // namespace tarvel::platform
