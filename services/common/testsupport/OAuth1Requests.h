#pragma once

#include <string>

#include "platform/oauth/OAuthParameters.h"
#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// The OAuth 1.0a side of a loopback service, as the services' servers check their requests. Thread: any.

// The oauth_* values of a request's Authorization header.
platform::OAuthParameters oauth1ProtocolParameters(const FakeServer::Request& request);

// Whether the request carries the consumer's key and an HMAC-SHA1 signature made with the consumer's secret and
// `tokenSecret` ("" for a request signed with the consumer alone) over what was sent to `server`: the query, and a
// form body.
bool isOAuth1Signed(const FakeServer& server, const FakeServer::Request& request, const std::string& consumerKey,
                    const std::string& consumerSecret, const std::string& tokenSecret);

} // namespace tarvel::test
