#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// A loopback Feedbin for the tests and the benchmarks: the v2 API under "/v2/" on a FakeServer that answers 401 to
// anything without the account's Basic credentials. It keeps an account's state, which starts as the recorded-shape
// documents of services/feedbin/tests/data/ say and which the requests change: the marks, the subscriptions (a feed
// subscribed again answers 302 with its subscription and a Location, as the service does) and the taggings.
//
// The three lists and page 1 of a saved search's ids carry an ETag made from their content and answer 304 to a
// request that sends it back. The entry pages hold the entries created after "since" (compared as text, as the
// service's one date form allows), "per_page" at a time; a page past the last is empty. A saved search's ids come
// 100 a page. Thread: any; the handlers run on the server's threads under one lock.
class FeedbinServer final {
public:
    static constexpr const char* kUsername = "reader@example.com";
    static constexpr const char* kPassword = "s3cret";

    struct State {
        nlohmann::json subscriptions;
        nlohmann::json taggings;
        nlohmann::json savedSearches;
        nlohmann::json entries; // the account's entries, in the order the pages give them
        std::set<std::int64_t> unread;
        std::set<std::int64_t> starred;
        std::map<std::int64_t, std::vector<std::int64_t>> searchIds; // saved search id to its entry ids
        // Every entry page answers this many of the entries from the first, page number regardless: a server that
        // never ends its pages.
        std::size_t endlessPage = 0;
        int entryPagesStatus = 200;        // the status of the entry pages (not of the reads by "ids"); 404 empty
        std::set<std::string> notModified; // API paths that answer 304 whatever they are sent
    };

    // Benchmarks keep connections open, as a real client would; tests close each so stop() never waits.
    explicit FeedbinServer(FakeServer::Connections connections = FakeServer::Connections::closeAfterEach);

    FakeServer& server() { return m_server; }
    // "http://127.0.0.1:<port>/v2/": the API base setting the tests install.
    std::string apiBase() const;
    // The account of kUsername in the store, "Feedbin/<kUsername>", with its service row; no keychain item.
    static void addAccount();
    static std::string accountId() { return std::string("Feedbin/") + kUsername; }
    // A document of services/feedbin/tests/data/.
    static nlohmann::json document(std::string_view name);

    // Changes the state under the lock; the routes of new subscriptions, taggings and searches follow.
    void edit(const std::function<void(State&)>& change);
    State state() const;
    // Called with the page number before an entry page is answered, outside the lock; may block.
    void onEntryPage(std::function<void(int page)> hook);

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
    // The routes of the state's subscriptions, taggings and saved searches.
    void routeState();
    FakeServer::Response entries(const FakeServer::Request& request);
    FakeServer::Response searchIds(const FakeServer::Request& request, std::int64_t id) const;
    // A list with its ETag; 304 when the request sent that one back. Under m_lock.
    FakeServer::Response validated(const FakeServer::Request& request, std::string_view path,
                                   const nlohmann::json& body) const;
    // POST adds the body's ids to the list, DELETE takes them out; the answer lists the ids it applied.
    FakeServer::Response mark(const FakeServer::Request& request, std::string_view key, bool starred);
    FakeServer::Response subscribe(const FakeServer::Request& request);
    FakeServer::Response tag(const FakeServer::Request& request);
    // The routes of one subscription and one tagging ("subscriptions/<id>.json", "taggings/<id>.json").
    void routeSubscription(std::int64_t id);
    void routeTagging(std::int64_t id);

    mutable std::mutex m_lock;
    State m_state;                                                    // m_lock
    std::int64_t m_nextId = 9000;                                     // m_lock, the ids of what the tests create
    std::vector<std::tuple<std::string, std::string, int>> m_failing; // m_lock
    std::function<void(int page)> m_entryPageHook;                    // m_lock
    FakeServer m_server;                                              // last: its threads use the state above
};

} // namespace tarvel::test
