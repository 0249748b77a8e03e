#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// A loopback Feedbin for the tests: the v2 API under "/v2/" on a FakeServer that answers 401 to anything without the
// account's Basic credentials, with the recorded-shape documents of services/feedbin/tests/data/. It keeps the
// account's unread and starred ids, which the mark requests change, and its subscriptions and taggings: a feed
// subscribed again answers 302 with its subscription and a Location, as the service does. Thread: any; the
// handlers run on the server's threads under one lock.
class FeedbinServer final {
public:
    static constexpr const char* kUsername = "reader@example.com";
    static constexpr const char* kPassword = "s3cret";

    FeedbinServer();

    FakeServer& server() { return m_server; }
    // "http://127.0.0.1:<port>/v2/": the API base setting the tests install.
    std::string apiBase() const;
    // The account of kUsername in the store, "Feedbin/<kUsername>", with its service row; no keychain item.
    static void addAccount();
    static std::string accountId() { return std::string("Feedbin/") + kUsername; }
    // A document of services/feedbin/tests/data/.
    static nlohmann::json document(std::string_view name);

    // Every request of this method to this API path ("subscriptions.json") answers this status with an error
    // document, once its credentials passed; until clearFailures().
    void failPath(std::string method, std::string path, int status);
    void clearFailures();
    nlohmann::json subscriptions() const;
    nlohmann::json taggings() const;
    std::set<std::int64_t> unreadIds() const;
    std::set<std::int64_t> starredIds() const;

    // The requests that reached this API path.
    std::vector<FakeServer::Request> requests(std::string_view path) const;

private:
    using Handler = FakeServer::Handler;
    // The route's answer unless the test made the path fail.
    void route(std::string method, std::string_view path, Handler handler);
    FakeServer::Response entries(const FakeServer::Request& request) const;
    // POST adds the body's ids to the list, DELETE takes them out; the answer lists the ids it applied.
    FakeServer::Response mark(const FakeServer::Request& request, std::string_view key, std::set<std::int64_t>& ids);
    FakeServer::Response subscribe(const FakeServer::Request& request);
    FakeServer::Response tag(const FakeServer::Request& request);
    // The routes of one subscription and one tagging ("subscriptions/<id>.json", "taggings/<id>.json").
    void routeSubscription(std::int64_t id);
    void routeTagging(std::int64_t id);

    mutable std::mutex m_lock;
    std::set<std::int64_t> m_unread;                                  // m_lock
    std::set<std::int64_t> m_starred;                                 // m_lock
    nlohmann::json m_subscriptions;                                   // m_lock
    nlohmann::json m_taggings;                                        // m_lock
    std::int64_t m_nextId = 9000;                                     // m_lock, the ids of what the tests create
    std::vector<std::tuple<std::string, std::string, int>> m_failing; // m_lock
    FakeServer m_server;                                              // last: its threads use the state above
};

} // namespace tarvel::test
