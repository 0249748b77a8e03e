#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// A loopback NewsBlur for the tests: the API at the root of a FakeServer, answering with the recorded-shape
// documents of services/newsblur/tests/data/. Its OAuth endpoints run the code flow ("oauth/authorize" redirects to
// the redirect address with a code and the state it was given; "oauth/token" grants the code and the refresh
// token) and its API answers only the current access token: a token it expired gets 401 naming "invalid_token", any
// other one a plain 401. The mark requests answer {"result": "ok"}. Thread: any; the handlers run on the server's
// threads under one lock.
class NewsBlurServer final {
public:
    static constexpr const char* kCode = "C0DE";
    static constexpr const char* kFirstToken = "A1";
    static constexpr const char* kRefreshToken = "R1";

    NewsBlurServer();

    FakeServer& server() { return m_server; }
    // "http://127.0.0.1:<port>/": the API base setting the tests install.
    std::string apiBase() const;
    // A document of services/newsblur/tests/data/, parsed, and as its text (whose member order a parse loses).
    static nlohmann::json document(std::string_view name);
    static std::string documentText(std::string_view name);

    // The profile answer from now on (the recorded one at first).
    void setProfile(nlohmann::json profile);
    // The token the API accepts; the earlier one now counts as expired.
    void expireAccessToken();
    // Every answer of this path is this status until the server goes.
    void failPath(std::string path, int status);
    int refreshGrants() const;

    // The requests that reached this API path ("social/load_user_profile", "oauth/token"), and all of them.
    std::vector<FakeServer::Request> requests(std::string_view path) const;
    std::vector<FakeServer::Request> requests() const { return m_server.requests(); }

    // Stands in for the browser on the authorisation page: fetches it and gives the address it redirects to.
    static std::optional<std::string> followAuthorizationPage(const std::string& url);

private:
    FakeServer::Response authorize(const FakeServer::Request& request) const;
    FakeServer::Response token(const FakeServer::Request& request);
    // The answer's body when the request carries the current token, else the refusal.
    FakeServer::Response authorized(const FakeServer::Request& request, std::string body) const;

    mutable std::mutex m_lock;
    nlohmann::json m_profile;                           // m_lock
    int m_tokenGeneration = 1;                          // m_lock
    int m_refreshGrants = 0;                            // m_lock
    std::vector<std::pair<std::string, int>> m_failing; // m_lock
    FakeServer m_server;                                // last: its threads use the state above
};

} // namespace tarvel::test
