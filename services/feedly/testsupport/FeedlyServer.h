#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"
#include "services/common/testsupport/OAuth2Grants.h"

namespace tarvel::test {

// A loopback Feedly for the tests: the v3 API under "/v3/" on a FakeServer, answering with the recorded-shape
// documents of services/feedly/tests/data/. Its OAuth endpoints (OAuth2Grants) run the code flow ("auth/auth" redirects
// to the redirect address with a code and the state it was given; "auth/token" grants the code and the refresh token)
// and its API answers only the current access token: a token it expired gets 401 naming "invalid_token", any other one
// a plain 401. Thread: any; the handlers run on the server's threads under one lock.
class FeedlyServer final {
public:
    static constexpr const char* kCode = OAuth2Grants::kCode;
    static constexpr const char* kFirstToken = OAuth2Grants::kFirstToken;
    static constexpr const char* kRefreshToken = OAuth2Grants::kRefreshToken;

    // What the account holds at the service; the stream and entry answers are computed from it, so a test can
    // sync, change it, and sync again. Starts as the documents of services/feedly/tests/data/.
    struct State {
        nlohmann::json profile;
        nlohmann::json subscriptions; // the answer of "subscriptions"
        nlohmann::json collections;
        nlohmann::json tags;
        nlohmann::json entries; // every entry, each as "streams/contents" sends it; "unread" and "tags" are its state
        std::int64_t updated = 0;
        bool repeatsContinuation = false; // every page names the same next page
        int failingMarker = 0;            // the "markers" request of this number (from 1) answers 500
        int markers = 0;                  // "markers" requests so far
    };

    // Benchmarks keep connections open, as a real client would; tests close each so stop() never waits.
    explicit FeedlyServer(FakeServer::Connections connections = FakeServer::Connections::closeAfterEach);

    // Changes the state under the server's lock.
    void edit(const std::function<void(State&)>& change);
    State state() const;

    FakeServer& server() { return m_server; }
    // "http://127.0.0.1:<port>/v3/": the API base setting the tests install.
    std::string apiBase() const;
    // A document of services/feedly/tests/data/.
    static nlohmann::json document(std::string_view name);

    // The account's id in the token answers (a JSON value, so a test can make it a number).
    void setAccountId(nlohmann::json id);
    // The token the API accepts; the earlier one now counts as expired.
    void expireAccessToken();
    std::string accessToken() const;
    // Every answer of this path is this status (and body) until cleared; a 401 here names no invalid_token.
    void failPath(std::string path, int status);
    // The refresh-token grant answers 401 from now on.
    void refuseRenewals();
    int refreshGrants() const;

    // The requests that reached this API path ("profile", "auth/token").
    std::vector<FakeServer::Request> requests(std::string_view path) const;

    // Stands in for the browser on the authorisation page: fetches it and gives the address it redirects to.
    static std::optional<std::string> followAuthorizationPage(const std::string& url);

private:
    FakeServer::Response token(const FakeServer::Request& request);
    // The document when the request carries the current token, else the refusal.
    FakeServer::Response authorized(const FakeServer::Request& request, const nlohmann::json& answer) const;
    FakeServer::Response entries(const FakeServer::Request& request) const;
    FakeServer::Response contents(const FakeServer::Request& request) const;
    FakeServer::Response ids(const FakeServer::Request& request) const;
    // The entries of a stream id (the whole account, the saved ones, a tag), crawled after newerThan.
    std::vector<const nlohmann::json*> streamEntries(const FakeServer::Request& request, bool unreadOnly) const;
    // One page of `all` from the request's continuation, and the next continuation.
    template <typename T>
    std::pair<std::vector<T>, std::optional<std::string>> page(const FakeServer::Request& request,
                                                               const std::vector<T>& all) const;

    mutable std::mutex m_lock;
    State m_state;                                      // m_lock
    nlohmann::json m_accountId;                         // m_lock
    OAuth2Grants m_grants;                              // m_lock
    std::vector<std::pair<std::string, int>> m_failing; // m_lock
    FakeServer m_server;                                // last: its threads use the state above
};

} // namespace tarvel::test
