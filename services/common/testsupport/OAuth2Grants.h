#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// The OAuth 2 side of a loopback service (FeedlyServer, NewsBlurServer): the code flow's authorisation page and
// token endpoint, and the bearer check of its API. Access tokens come in generations ("A1", "A2", …): the current one
// is accepted, an earlier one counts as expired. Refusals are the service's own error document, made by `refusal`.
// Thread: none of its own; the server keeps it under its lock.
class OAuth2Grants final {
public:
    static constexpr const char* kCode = "C0DE";
    static constexpr const char* kFirstToken = "A1";
    static constexpr const char* kRefreshToken = "R1";

    using Refusal = FakeServer::Response (*)(int status, std::string_view message);
    struct Rules {
        Refusal refusal = nullptr;
        bool authorizeNeedsScope = false;    // the page refuses a request without a "scope"
        bool codeGrantNeedsRedirect = false; // the code grant refuses a form without its "redirect_uri"
        // The client names itself by HTTP Basic ("Authorization: Basic", its id and secret) instead of in the form.
        bool basicClientAuthentication = false;
    };

    explicit OAuth2Grants(Rules rules) : m_rules(rules) {}

    std::string accessToken() const;
    // The current token counts as expired from now on; the next renewal grants its successor.
    void expireAccessToken() { ++m_generation; }
    // The refresh-token grant answers 401 from now on.
    void refuseRenewals() { m_refusesRenewals = true; }
    int refreshGrants() const { return m_refreshGrants; }

    // The authorisation page: a redirect to "redirect_uri" with the code and the state it was given.
    FakeServer::Response authorize(const FakeServer::Request& request) const;
    // The token endpoint: `answer` with the current access token, for the code (with the refresh token) or for the
    // refresh token (without one: a renewal keeps it). The client must name its id and secret, in the form or by
    // HTTP Basic as the rules say.
    FakeServer::Response token(const FakeServer::Request& request, nlohmann::json answer);
    // None when the request carries the current token; else a 401, naming "invalid_token" for an expired one.
    std::optional<FakeServer::Response> refusal(const FakeServer::Request& request) const;

    // Stands in for the browser on the authorisation page: fetches it and gives the address it redirects to.
    static std::optional<std::string> followAuthorizationPage(const std::string& url);

private:
    const Rules m_rules;
    int m_generation = 1;
    int m_refreshGrants = 0;
    bool m_refusesRenewals = false;
};

} // namespace tarvel::test
