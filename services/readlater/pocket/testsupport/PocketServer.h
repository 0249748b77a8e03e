#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// A loopback Pocket for the tests: the web host and the text host at the root of one FakeServer, answering as the
// service does. The sign-in: "v3/oauth/request" grants kRequestToken to the consumer key kConsumerKey and a redirect
// URI (a form answer); "auth/authorize" with that token is the page a person allows it on, one "Allow" link to the
// redirect URI over the whole page in kPageColour; "v3/oauth/authorize" trades that token for kAccessToken and
// kUsername, as JSON when the request says "X-Accept: application/json", else as a form; a wrong key or token gets the
// service's 403.
//
// The account: a list of entries, each with the server time of its last change. "v3/get" (JSON, with the key and
// the token; else 401) answers the entries changed after "since" (all without it), oldest first, "count" of them
// from "offset", with the server's time as "since" and an empty page as []. "v3/send" and "v3/add" answer
// success; "v3/text" (a form with the key) answers each URL's article as set, else a short one of its own.
// Thread: any; the handlers run on the server's threads under one lock.
class PocketServer final {
public:
    static constexpr const char* kConsumerKey = "12345-0a1b2c3d4e5f60718293a4b5";
    static constexpr const char* kRequestToken = "dcba4321-dcba-4321-dcba-4321dc";
    static constexpr const char* kAccessToken = "5678defa-5678-defa-5678-defa56";
    static constexpr const char* kUsername = "reader@example.com";
    static constexpr const char* kPageColour = "#ef4056";

    explicit PocketServer(FakeServer::Connections connections = FakeServer::Connections::closeAfterEach);

    FakeServer& server() { return m_server; }
    // "http://127.0.0.1:<port>/": the web-base and text-base settings the tests install.
    std::string webBase() const;

    // The account's list: an entry as the service writes it ("item_id" and the rest), changed at `time`; a later
    // put of the same id replaces it. remove() makes it a deletion ({"item_id", "status": "2"}) at `time`; forget()
    // drops it without a trace, as an item gone before the client ever asked.
    void put(nlohmann::json entry, std::int64_t time);
    void remove(const std::string& itemId, std::int64_t time);
    void forget(const std::string& itemId);
    void setTime(std::int64_t time); // the "since" of the next answers
    // A full entry of the service's form: unread, not a favorite, an article without tags.
    static nlohmann::json entry(std::string itemId, std::string url, std::string title);

    // The article answered for this URL from now on; none: the answer carries no "article".
    void setArticle(std::string url, std::optional<std::string> article);
    // The text request for this URL answers this status, with no body, from now on.
    void failText(std::string url, int status);

    // From now on a request of this path ("v3/get", "v3/text") waits until `until` is ready (10 s at most) before
    // it is answered.
    void hold(std::string_view path, std::shared_future<void> until);
    // Every answer of this path ("v3/oauth/authorize") is this one from now on.
    void answerPath(std::string_view method, std::string_view path, FakeServer::Response response);
    void answerPath(std::string_view method, std::string_view path, FakeServer::Handler handler);
    // The requests that reached this path, and all of them.
    std::vector<FakeServer::Request> requests(std::string_view path) const;
    std::vector<FakeServer::Request> requests() const { return m_server.requests(); }

private:
    struct Stored {
        nlohmann::json entry;
        std::int64_t time = 0;
        std::int64_t order = 0;
    };
    void waitIfHeld(const std::string& path) const;
    FakeServer::Response get(const nlohmann::json& body) const; // under m_lock
    FakeServer::Response text(const FakeServer::Request& request) const;

    mutable std::mutex m_lock;
    std::map<std::string, Stored> m_entries;                      // m_lock
    std::map<std::string, std::optional<std::string>> m_articles; // m_lock
    std::map<std::string, int> m_textFailures;                    // m_lock
    std::int64_t m_time = 1700000000;                             // m_lock
    std::int64_t m_nextOrder = 0;                                 // m_lock
    mutable std::mutex m_holdLock;                                // apart: a held request waits outside m_lock
    std::map<std::string, std::shared_future<void>> m_holds;      // m_holdLock, by request path
    FakeServer m_server;                                          // last: its threads use the state above
};

} // namespace tarvel::test
