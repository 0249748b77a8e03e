#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// A loopback Feed Wrangler for the tests and the benchmarks: the API at the root of a FakeServer, keeping an
// account's state (feeds, smart streams, items with their read and starred marks), which the requests read and
// change, answered in the shapes the service answers (the envelope "result" and "error", the keys the connector
// ignores). "users/authorize" grants kToken for kEmail and kPassword with the application's client key; every other
// request without that "access_token" (in the query or the form) gets the service's "Not Authorized" envelope.
// Thread: any; the handlers run on the server's threads under one lock.
class FeedWranglerServer final {
public:
    static constexpr const char* kEmail = "reader@example.com";
    static constexpr const char* kPassword = "pa&ss word";
    static constexpr const char* kToken = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

    struct Feed {
        std::int64_t id = 0;
        std::string title;
        std::string feedURL;
        std::string siteURL;
    };
    struct Item {
        std::int64_t id = 0;
        std::int64_t feed = 0;
        double publishedAt = 0;
        bool read = false;
        bool starred = false;
        std::string title;
        std::string url;
        std::string author;
        std::string body;
    };
    struct Stream {
        std::int64_t id = 0;
        std::string title;
        std::vector<std::int64_t> items;
    };

    // Benchmarks keep connections open, as a real client would; tests close each so stop() never waits.
    explicit FeedWranglerServer(FakeServer::Connections connections = FakeServer::Connections::closeAfterEach);

    FakeServer& server() { return m_server; }
    // "http://127.0.0.1:<port>/api/v2/": the API base setting the tests install.
    std::string apiBase() const;

    // The account's state, set and read by the tests.
    void addFeed(Feed feed);
    void addItem(Item item);
    void addStream(Stream stream);
    std::optional<Feed> feed(std::int64_t id) const;
    std::optional<Item> item(std::int64_t id) const;
    // Feed URLs "add_feed_and_wait" cannot resolve: its failure envelope.
    void refuseFeedURL(std::string url);
    // Every answer of this path ("feed_items/update") is this one from now on.
    void answerPath(std::string_view method, std::string_view path, FakeServer::Response response);
    void answerPath(std::string_view method, std::string_view path, FakeServer::Handler handler);

    // The requests that reached this API path ("feed_items/list_ids"), and all of them.
    std::vector<FakeServer::Request> requests(std::string_view path) const;
    std::vector<FakeServer::Request> requests() const { return m_server.requests(); }

    // An envelope answer with the given members, as the service writes it.
    static FakeServer::Response envelope(nlohmann::ordered_json members, std::string_view result = "success",
                                         std::optional<std::string> error = std::nullopt, int status = 200);

private:
    using Body = std::function<FakeServer::Response(const FakeServer::Request&)>; // run under m_lock

    void route(std::string method, std::string path, Body body);
    FakeServer::Response authorize(const FakeServer::Request& request) const;
    // Answers, under m_lock.
    FakeServer::Response listIds(const FakeServer::Request& request) const;
    FakeServer::Response getItems(const FakeServer::Request& request) const;
    FakeServer::Response updateItem(const FakeServer::Request& request);
    FakeServer::Response addFeedAndWait(const FakeServer::Request& request);
    nlohmann::ordered_json feedJSON(const Feed& feed) const;
    nlohmann::ordered_json itemJSON(const Item& item) const;

    mutable std::mutex m_lock;
    std::map<std::int64_t, Feed> m_feeds; // m_lock
    std::map<std::int64_t, Item> m_items; // m_lock
    std::vector<Stream> m_streams;        // m_lock
    std::set<std::string> m_refusedURLs;  // m_lock
    std::int64_t m_nextFeedId = 9000;     // m_lock
    FakeServer m_server;                  // last: its threads use the state above
};

} // namespace tarvel::test
