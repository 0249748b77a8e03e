#pragma once

#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Error.h"

namespace tarvel::platform {

inline constexpr const char* kOAuthErrorDomain = "OAuth";

enum class OAuthErrorCode : int {
    configuration = 1, // an endpoint that is no URL, a signature method we cannot compute
    requestError = 2,  // the transfer failed, or the server answered 400 or more: see `underlying`
    tokenExpired = 3,  // the access token ran out and could not be renewed; `underlying` holds why, when known
    missingToken = 4,  // a token answer without the token
    stateNotEqual = 5, // the callback came back without this flow's `state`
    accessDenied = 6,  // the user or the service refused on the authorisation page
    cancelled = 7,
};

// A failure of the OAuth client. `underlying` is the transport error (the URL error domain) or, for an HTTP status
// of 400 or more, an error of domain "HTTP" whose code is the status; `response` and `data` are that answer's.
// Neither `message` nor `detail` ever holds a token, a secret or a code.
struct OAuthError {
    OAuthErrorCode code = OAuthErrorCode::requestError;
    std::string message; // for the user
    std::string detail;  // for the log
    std::optional<Error> underlying;
    std::optional<HTTPURLResponse> response;
    std::optional<std::string> data;

    // The status the server answered with, when it was an HTTP failure.
    std::optional<int> statusCode() const;
    // As a plain error of domain "OAuth" for callers that only show it.
    Error error() const;
};

template <typename T> using OAuthResult = tl::expected<T, OAuthError>;

inline tl::unexpected<OAuthError> failOAuth(OAuthError error) {
    return tl::unexpected<OAuthError>(std::move(error));
}

OAuthError oauthError(OAuthErrorCode code, std::string detail = {});

} // namespace tarvel::platform
