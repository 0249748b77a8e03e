#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"
#include "services/common/testsupport/OAuth2Grants.h"

namespace tarvel::test {

// A loopback Reddit for the tests and the benchmarks: the web origin's OAuth endpoints and the API origin on one
// FakeServer, so both settings point at origin(). "/api/v1/authorize" redirects with a code and the state it was
// given; "/api/v1/access_token" grants it (the client names itself by HTTP Basic) and renews with the refresh token;
// "/api/v1/me", the about pages and the listings answer only the current access token, with the documents of
// services/reddit/tests/data/. Thread: any; the handlers run on the server's threads under one lock.
class RedditServer final {
public:
    static constexpr const char* kFirstToken = OAuth2Grants::kFirstToken;
    static constexpr const char* kRefreshToken = OAuth2Grants::kRefreshToken;
    static constexpr const char* kAccountId = "9zx8y7"; // me.json
    static constexpr const char* kUserName = "reader_one";

    // How the API refuses its next requests.
    enum class Refusal {
        unauthorized,      // 401
        insufficientScope, // 403 with "www-authenticate: Bearer error="insufficient_scope"", lower case as HTTP/2
    };

    explicit RedditServer(FakeServer::Connections connections = FakeServer::Connections::closeAfterEach);

    FakeServer& server() { return m_server; }
    // "http://127.0.0.1:<port>": the web and API origin settings the tests install.
    std::string origin() const;
    // A document of services/reddit/tests/data/.
    static std::string document(std::string_view name);

    // The answer of "<listing>.json" ("/r/apple/hot"), "<path>/about.json" ("/r/apple") and "/api/v1/me".
    void setListing(const std::string& listing, std::string body);
    void setAbout(const std::string& path, std::string body);
    void setProfile(nlohmann::json profile);
    // "/api/v1/authorize" answers a page instead of redirecting: one #ff4500 block and an "Allow" link (id "allow")
    // to the address it would redirect to, as a browser shows the service's page.
    void showAuthorizationPage();
    // The next `count` API requests are refused so; the token endpoint is not counted.
    void refuseNext(Refusal refusal, int count = 1);
    // The token the API accepts; the earlier one now gets 401 naming "invalid_token".
    void expireAccessToken();
    std::string accessToken() const;
    int refreshGrants() const;

    // The requests that reached this path ("/api/v1/me", "/r/apple/hot.json").
    std::vector<FakeServer::Request> requests(std::string_view path) const;

    // Stands in for the browser on the authorisation page: fetches it and gives the address it redirects to.
    static std::optional<std::string> followAuthorizationPage(const std::string& url);

private:
    // The document of the request's path when it carries the current token and no refusal is due, else the
    // refusal.
    FakeServer::Response authorized(const FakeServer::Request& request);

    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_documents; // m_lock; path → body
    std::vector<Refusal> m_refusals;                // m_lock; the next ones first
    bool m_showsPage = false;                       // m_lock
    OAuth2Grants m_grants;                          // m_lock
    FakeServer m_server;                            // last: its threads use the state above
};

} // namespace tarvel::test
