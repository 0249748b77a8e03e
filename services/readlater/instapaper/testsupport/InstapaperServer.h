#pragma once

#include <cstdint>
#include <functional>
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

// A loopback Instapaper for the tests: the API 1.1 under "/api/1.1/" of a FakeServer, checking every request's
// OAuth 1.0a signature against the secrets it knows. The xAuth access token ("oauth/access_token") is granted for
// kUsername and kPassword to a request signed with the consumer alone (a wrong password answers 403, as the service
// does); every other request must be signed with kToken and kTokenSecret, else it answers 403 too. It keeps an
// account's folders and bookmarks (each in "unread", "archive" or a folder, and starred or not) and their texts,
// which the requests read and change. Thread: any; the handlers run on the server's threads under one lock.
class InstapaperServer final {
public:
    static constexpr const char* kConsumerKey = "7e02c9b4f15a83d6e0c74b29a1f86d50";
    static constexpr const char* kConsumerSecret = "c4a08f3b6e92d17c5b03e8f4a92c61d7";
    static constexpr const char* kUsername = "reader@example.com";
    static constexpr const char* kPassword = "pa&ss w\u00f6rd";
    static constexpr std::int64_t kUserId = 54321;
    static constexpr const char* kToken = "token-7f3a";
    static constexpr const char* kTokenSecret = "secret-91c2";

    struct Folder {
        std::int64_t id = 0;
        std::string title;
    };
    struct Bookmark {
        std::int64_t id = 0;
        std::string url;
        std::string title;
        double time = 0;
        std::string list = "unread"; // "unread", "archive" or a folder id in decimal
        bool starred = false;
    };

    InstapaperServer();

    FakeServer& server() { return m_server; }
    // "http://127.0.0.1:<port>/api/1.1/": the API base setting the tests install.
    std::string apiBase() const;

    void addFolder(Folder folder);
    void renameFolder(std::int64_t id, std::string title);
    void addBookmark(Bookmark bookmark);
    void removeBookmark(std::int64_t id);
    void setText(std::int64_t bookmarkId, std::string html);
    std::optional<Bookmark> bookmark(std::int64_t id) const;
    std::vector<Folder> folders() const;

    // From now on a request of this API path ("bookmarks/list") waits until `until` is ready (10 s at most) before
    // it is answered.
    void hold(std::string_view path, std::shared_future<void> until);
    // Every answer of this API path ("bookmarks/list") is this one from now on, after the signature check.
    void answerPath(std::string_view method, std::string_view path, FakeServer::Response response);
    void answerPath(std::string_view method, std::string_view path, FakeServer::Handler handler);

    // The requests that reached this API path, and all of them.
    std::vector<FakeServer::Request> requests(std::string_view path) const;
    std::vector<FakeServer::Request> requests() const { return m_server.requests(); }
    // How many requests had a signature that did not check out.
    int badSignatures() const;

    // Instapaper's error answer: a one-element array.
    static FakeServer::Response error(int code, std::string message, int status = 400);
    // The oauth_* values of a request's Authorization header.
    static std::vector<std::pair<std::string, std::string>> protocolParameters(const FakeServer::Request& request);

private:
    using Body = std::function<FakeServer::Response(const FakeServer::Request&)>; // run under m_lock

    void route(std::string method, std::string path, Body body);
    bool signedWith(const FakeServer::Request& request, const std::string& tokenSecret) const;
    FakeServer::Response accessToken(const FakeServer::Request& request);
    FakeServer::Response listBookmarks(const FakeServer::Request& request) const;
    FakeServer::Response changeBookmark(const FakeServer::Request& request, std::string_view change);
    nlohmann::ordered_json bookmarkJSON(const Bookmark& bookmark) const;

    mutable std::mutex m_lock;
    std::vector<Folder> m_folders;                           // m_lock
    std::map<std::int64_t, Bookmark> m_bookmarks;            // m_lock
    std::map<std::int64_t, std::string> m_texts;             // m_lock
    std::map<std::string, Body> m_overrides;                 // m_lock: "METHOD path"
    std::int64_t m_nextId = 7000;                            // m_lock
    int m_badSignatures = 0;                                 // m_lock
    mutable std::mutex m_holdLock;                           // apart: a held request waits outside m_lock
    std::map<std::string, std::shared_future<void>> m_holds; // m_holdLock, by API path
    FakeServer m_server;                                     // last: its threads use the state above
};

} // namespace tarvel::test
