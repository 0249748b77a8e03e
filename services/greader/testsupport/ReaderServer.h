#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// A loopback Reader API server for the journeys, at the root of one FakeServer, answering as a self-hosted server
// does: "accounts/ClientLogin" grants kToken to kUser and kPassword (a form answer, 401 otherwise); below
// "reader/api/0/", with "Authorization: GoogleLogin auth=<kToken>" (401 otherwise), "user-info" names kUserId,
// "token" answers a write token, "subscription/list" the feeds, each in its folder, "stream/items/ids" the unread,
// starred and read ids of the reading list, "stream/items/contents" the articles, and "edit-tag" takes the read and
// starred changes into the lists. stop() takes the server away, as a machine gone off the network; start() brings it
// back on the same port with the same account; setFailingStatus() has every API request answered with a status (a
// 503 of a server that is down behind its proxy) until it is cleared. Thread: the test's for stop() and start(); the
// handlers run on the server's threads under one lock.
class ReaderServer final {
public:
    static constexpr const char* kUser = "reader";
    static constexpr const char* kPassword = "journey-password";
    static constexpr const char* kToken = "reader-auth-token";
    static constexpr const char* kUserId = "1001";

    struct Subscription {
        std::string id;     // "feed/1"
        std::string title;  // the feed's name
        std::string folder; // the label's name, "" for none
        std::string url;    // the feed's address
    };
    struct Article {
        std::string id; // decimal
        std::string feed;
        std::string title;
        bool unread = true;
        bool starred = false;
    };

    ReaderServer();

    // "http://127.0.0.1:<port>/": the address a person types as the server.
    std::string address() const;
    void stop();
    void start();
    void setFailingStatus(std::optional<int> status);

    void subscribe(Subscription subscription);
    void add(Article article);
    // Whether the article is read on the server now.
    bool isRead(std::string_view id) const;
    std::vector<FakeServer::Request> requests(std::string_view path) const;

private:
    void serve();
    FakeServer::Response ids(const FakeServer::Request& request) const;      // under m_lock
    FakeServer::Response contents(const FakeServer::Request& request) const; // under m_lock
    void edit(const FakeServer::Request& request);                           // under m_lock

    mutable std::mutex m_lock;
    std::vector<Subscription> m_subscriptions; // m_lock
    std::vector<Article> m_articles;           // m_lock
    std::optional<int> m_failingStatus;        // m_lock
    int m_port = 0;
    std::vector<FakeServer::Request> m_earlier; // the requests of the servers stopped before
    std::unique_ptr<FakeServer> m_server;       // last: its threads use the state above
};

} // namespace tarvel::test
