#pragma once

#include <functional>
#include <string>

#include "platform/oauth/OAuthParameters.h"
#include "platform/support/Error.h"
#include "sync/ServiceConnectorOAuth.h"

namespace tarvel::services {

// Loads the signed-in user's profile with the screen's new token, then reports once.
using ProfileLoad = std::function<void(ServiceConnectorOAuthController& screen, std::function<void()> success,
                                       std::function<void(Error)> failure)>;

// The code flow of a sign-in whose account identity is not in the token answer: once the token is in, `loadProfile`
// runs, and the flow ends with its success (the token's credential and answer) or its error. Every step holds the
// screen weakly, so a screen closed meanwhile ends the flow silently. The screen has made its client (setClient)
// with its page handler installed. Thread: main.
void authorizeWithProfile(ServiceConnectorOAuthController& screen, std::string redirectURL, std::string scope,
                          platform::OAuthParameters parameters, ProfileLoad loadProfile);

} // namespace tarvel::services
