#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"
#include "services/common/testsupport/OAuth2Grants.h"

namespace tarvel::test {

// A loopback NewsBlur for the tests: the API at the root of a FakeServer, keeping an account's state (feeds, the
// folder tree, stories with their unread and starred marks), which starts as the recorded-shape documents of
// services/newsblur/tests/data/ say and which the requests change: the marks, "add_url", "add_folder",
// "delete_feed", "move_feed_to_folder" and "rename_feed" apply to it. Its OAuth endpoints (OAuth2Grants) run the code
// flow ("oauth/authorize" redirects to the redirect address with a code and the state it was given; "oauth/token"
// grants the code and the refresh token) and its API answers only the current access token: a token it expired gets 401
// naming "invalid_token", any other one a plain 401. Thread: any; the handlers run on the server's threads under one
// lock.
class NewsBlurServer final {
public:
    static constexpr const char* kCode = OAuth2Grants::kCode;
    static constexpr const char* kFirstToken = OAuth2Grants::kFirstToken;
    static constexpr const char* kRefreshToken = OAuth2Grants::kRefreshToken;

    struct Feed {
        std::int64_t id = 0;
        std::string title;
        std::string address;
        std::string link;
        bool active = true;
    };

    // Benchmarks keep connections open, as a real client would; tests close each so stop() never waits.
    explicit NewsBlurServer(FakeServer::Connections connections = FakeServer::Connections::closeAfterEach);

    FakeServer& server() { return m_server; }
    // "http://127.0.0.1:<port>/": the API base setting the tests install.
    std::string apiBase() const;
    // A document of services/newsblur/tests/data/, parsed, and as its text (whose member order a parse loses).
    static nlohmann::json document(std::string_view name);
    static std::string documentText(std::string_view name);

    // The account's state, replaced or changed by the tests.
    void clear(); // no feeds, folders or stories
    void addFeed(Feed feed, std::optional<std::string> folder = std::nullopt);
    void removeFeed(std::int64_t id); // with its stories, from every folder
    void setFolders(nlohmann::ordered_json folders);
    // `count` stories of the feed, hashes "<feed>:<prefix><n>", unread and starred as given.
    void addStories(std::int64_t feed, int count, bool unread, bool starred, std::string_view prefix = "s");
    void addStory(nlohmann::ordered_json story, bool unread, bool starred);
    void setUnread(const std::string& hash, bool unread);
    std::set<std::string> unreadHashes() const;
    std::set<std::string> starredHashes() const;
    std::optional<Feed> feed(std::int64_t id) const;
    nlohmann::ordered_json folders() const;

    // The profile answer from now on (the recorded one at first).
    void setProfile(nlohmann::json profile);
    // Answers of this path say "authenticated": false.
    void refuseAuthentication(std::string path);
    // The token the API accepts; the earlier one now counts as expired.
    void expireAccessToken();
    // Every answer of this path is this status until the server goes.
    void failPath(std::string path, int status);
    int refreshGrants() const;

    // The requests that reached this API path ("social/load_user_profile", "oauth/token"), and all of them.
    std::vector<FakeServer::Request> requests(std::string_view path) const;
    std::vector<FakeServer::Request> requests() const { return m_server.requests(); }
    // The values of the request's parameters of this name, in the order sent.
    static std::vector<std::string> values(const FakeServer::Request& request, std::string_view name);

    // Stands in for the browser on the authorisation page: fetches it and gives the address it redirects to.
    static std::optional<std::string> followAuthorizationPage(const std::string& url);

private:
    struct Story {
        nlohmann::ordered_json json;
        std::int64_t feed = 0;
        bool unread = false;
        bool starred = false;
    };
    using Body = std::function<FakeServer::Response(const FakeServer::Request&)>; // run under m_lock

    // The body when the request carries the current token and the path does not fail, else the refusal.
    FakeServer::Response authorized(const FakeServer::Request& request, const Body& body);
    void route(std::string method, std::string path, Body body);
    FakeServer::Response token(const FakeServer::Request& request);
    // Answers, under m_lock.
    FakeServer::Response feedsAnswer(const FakeServer::Request& request) const;
    FakeServer::Response storiesAnswer(const FakeServer::Request& request) const;
    FakeServer::Response addURL(const FakeServer::Request& request);
    FakeServer::Response deleteFeed(const FakeServer::Request& request);
    nlohmann::ordered_json feedJSON(const Feed& feed) const;
    bool authenticated(const FakeServer::Request& request) const;
    // Out of `from` and into `to`; no folder is the top level.
    void moveFeed(std::int64_t id, const std::optional<std::string>& from, const std::optional<std::string>& to);
    void removeFromFolders(std::int64_t id, const std::optional<std::string>& folder);
    bool isFiled(std::int64_t id) const;

    mutable std::mutex m_lock;
    nlohmann::json m_profile;                           // m_lock
    std::map<std::int64_t, Feed> m_feeds;               // m_lock
    nlohmann::ordered_json m_folders;                   // m_lock
    std::vector<std::string> m_storyOrder;              // m_lock
    std::map<std::string, Story> m_stories;             // m_lock
    std::set<std::string> m_unauthenticated;            // m_lock
    OAuth2Grants m_grants;                              // m_lock
    std::vector<std::pair<std::string, int>> m_failing; // m_lock
    FakeServer m_server;                                // last: its threads use the state above
};

} // namespace tarvel::test
