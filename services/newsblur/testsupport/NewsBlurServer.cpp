#include "services/newsblur/testsupport/NewsBlurServer.h"

#include <algorithm>
#include <cstdlib>

#include "platform/support/SecondsSince1970.h"
#include "services/common/testsupport/ServiceDocuments.h"

namespace tarvel::test {

namespace {

using OrderedJSON = nlohmann::ordered_json;

template <typename JSON> FakeServer::Response jsonAnswer(const JSON& body, int status = 200) {
    return FakeServer::Response{.status = status, .body = body.dump(), .contentType = "application/json"};
}

// The service's error document.
FakeServer::Response refusal(int status, std::string_view message) {
    return jsonAnswer(nlohmann::json{{"result", "error"}, {"message", message}, {"authenticated", false}}, status);
}

FakeServer::Response ok() {
    return jsonAnswer(nlohmann::json{{"result", "ok"}, {"authenticated", true}});
}

std::int64_t feedOfHash(const std::string& hash) {
    return std::strtoll(hash.substr(0, hash.find(':')).c_str(), nullptr, 10);
}

// The service names the top level with no folder, an empty one or a single space.
std::optional<std::string> folderName(std::optional<std::string> name) {
    if (!name || name->empty() || *name == " ")
        return std::nullopt;
    return name;
}

std::optional<std::int64_t> number(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    const auto value = std::strtoll(text->c_str(), &end, 10);
    return *end == '\0' ? std::optional(value) : std::nullopt;
}

} // namespace

NewsBlurServer::NewsBlurServer(FakeServer::Connections connections)
    : m_profile(document("profile.json")), m_grants({.refusal = &refusal, .codeGrantNeedsRedirect = true}),
      m_server(connections) {
    // The recorded documents are the account's first state; every hash they list gets a story.
    const auto feeds = OrderedJSON::parse(documentText("feeds.json"));
    for (const auto& [key, value] : feeds.at("feeds").items())
        m_feeds[value.at("id").get<std::int64_t>()] = Feed{.id = value.at("id").get<std::int64_t>(),
                                                           .title = value.value("feed_title", ""),
                                                           .address = value.value("feed_address", ""),
                                                           .link = value.value("feed_link", ""),
                                                           .active = value.value("active", true)};
    m_folders = feeds.at("folders");
    const auto river = OrderedJSON::parse(documentText("river_stories.json"));
    for (const auto& story : river.at("stories"))
        addStory(story, false, false);
    const auto unread = document("unread_story_hashes.json");
    const auto starred = document("starred_story_hashes.json");
    for (const auto& [feed, hashes] : unread.at("unread_feed_story_hashes").items())
        for (const auto& hash : hashes)
            addStory({{"story_hash", hash}, {"story_feed_id", feedOfHash(hash)}}, true, false);
    for (const auto& hash : starred.at("starred_story_hashes"))
        addStory({{"story_hash", hash}, {"story_feed_id", feedOfHash(hash)}}, false, true);
    for (const auto& [feed, hashes] : unread.at("unread_feed_story_hashes").items())
        for (const auto& hash : hashes)
            m_stories.at(hash.get<std::string>()).unread = true;
    for (const auto& hash : starred.at("starred_story_hashes"))
        m_stories.at(hash.get<std::string>()).starred = true;

    m_server.handle("GET", "/oauth/authorize",
                    [this](const FakeServer::Request& request) { return m_grants.authorize(request); });
    m_server.handle("POST", "/oauth/token", [this](const FakeServer::Request& request) { return token(request); });
    route("GET", "social/load_user_profile", [this](const FakeServer::Request&) { return jsonAnswer(m_profile); });
    route("GET", "reader/feeds", [this](const FakeServer::Request& request) { return feedsAnswer(request); });
    route("GET", "reader/unread_story_hashes", [this](const FakeServer::Request& request) {
        OrderedJSON grouped = OrderedJSON::object();
        for (const auto& hash : m_storyOrder) {
            const auto& story = m_stories.at(hash);
            if (story.unread)
                grouped[std::to_string(story.feed)].push_back(hash);
        }
        return jsonAnswer(OrderedJSON{{"unread_feed_story_hashes", std::move(grouped)},
                                      {"result", "ok"},
                                      {"authenticated", authenticated(request)}});
    });
    route("GET", "reader/starred_story_hashes", [this](const FakeServer::Request& request) {
        auto hashes = OrderedJSON::array();
        for (const auto& hash : m_storyOrder)
            if (m_stories.at(hash).starred)
                hashes.push_back(hash);
        return jsonAnswer(OrderedJSON{
            {"starred_story_hashes", std::move(hashes)}, {"result", "ok"}, {"authenticated", authenticated(request)}});
    });
    for (const auto* path : {"reader/river_stories", "reader/starred_stories"})
        route("GET", path, [this](const FakeServer::Request& request) { return storiesAnswer(request); });
    const std::pair<const char*, std::function<void(Story&)>> marks[] = {
        {"reader/mark_story_hashes_as_read", [](Story& story) { story.unread = false; }},
        {"reader/mark_story_hash_as_unread", [](Story& story) { story.unread = true; }},
        {"reader/mark_story_hash_as_starred", [](Story& story) { story.starred = true; }},
        {"reader/mark_story_hash_as_unstarred", [](Story& story) { story.starred = false; }},
    };
    for (const auto& [path, mark] : marks) {
        route("POST", path, [this, mark = mark](const FakeServer::Request& request) {
            for (const auto& hash : values(request, "story_hash"))
                if (auto found = m_stories.find(hash); found != m_stories.end())
                    mark(found->second);
            return ok();
        });
    }
    route("POST", "reader/add_url", [this](const FakeServer::Request& request) { return addURL(request); });
    route("POST", "reader/add_folder", [this](const FakeServer::Request& request) {
        const auto name = request.parameter("folder").value_or("");
        if (name.empty())
            return refusal(400, "no folder");
        const bool exists = std::any_of(m_folders.begin(), m_folders.end(), [&](const OrderedJSON& element) {
            return element.is_object() && element.contains(name);
        });
        if (!exists)
            m_folders.push_back(OrderedJSON{{name, OrderedJSON::array()}});
        return ok();
    });
    route("POST", "reader/delete_feed", [this](const FakeServer::Request& request) { return deleteFeed(request); });
    route("POST", "reader/move_feed_to_folder", [this](const FakeServer::Request& request) {
        const auto id = number(request.parameter("feed_id"));
        if (!id || !m_feeds.contains(*id))
            return refusal(400, "no such feed");
        moveFeed(*id, folderName(request.parameter("in_folder")), folderName(request.parameter("to_folder")));
        return ok();
    });
    route("POST", "reader/rename_feed", [this](const FakeServer::Request& request) {
        const auto id = number(request.parameter("feed_id"));
        auto found = id ? m_feeds.find(*id) : m_feeds.end();
        if (found == m_feeds.end())
            return refusal(400, "no such feed");
        found->second.title = request.parameter("feed_title").value_or("");
        return ok();
    });
}

void NewsBlurServer::route(std::string method, std::string path, Body body) {
    m_server.handle(std::move(method), "/" + path, [this, body = std::move(body)](const FakeServer::Request& request) {
        return authorized(request, body);
    });
}

std::string NewsBlurServer::apiBase() const {
    return m_server.url("/");
}

std::string NewsBlurServer::documentText(std::string_view name) {
    return serviceDocumentText("newsblur", name, "NewsBlurServer");
}

nlohmann::json NewsBlurServer::document(std::string_view name) {
    return serviceDocument("newsblur", name, "NewsBlurServer");
}

void NewsBlurServer::clear() {
    std::lock_guard guard(m_lock);
    m_feeds.clear();
    m_folders = OrderedJSON::array();
    m_storyOrder.clear();
    m_stories.clear();
}

void NewsBlurServer::addFeed(Feed feed, std::optional<std::string> folder) {
    std::lock_guard guard(m_lock);
    const auto id = feed.id;
    m_feeds[id] = std::move(feed);
    if (!folder) {
        m_folders.push_back(id);
        return;
    }
    for (auto& element : m_folders)
        if (element.is_object() && element.contains(*folder)) {
            element[*folder].push_back(id);
            return;
        }
    m_folders.push_back(OrderedJSON{{*folder, {id}}});
}

void NewsBlurServer::removeFeed(std::int64_t id) {
    std::lock_guard guard(m_lock);
    m_feeds.erase(id);
    removeFromFolders(id, std::nullopt);
    for (auto& element : m_folders)
        if (element.is_object())
            for (auto& [name, members] : element.items())
                members.erase(std::remove(members.begin(), members.end(), OrderedJSON(id)), members.end());
    std::erase_if(m_storyOrder, [&](const std::string& hash) {
        if (m_stories.at(hash).feed != id)
            return false;
        m_stories.erase(hash);
        return true;
    });
}

void NewsBlurServer::setFolders(nlohmann::ordered_json folders) {
    std::lock_guard guard(m_lock);
    m_folders = std::move(folders);
}

void NewsBlurServer::addStories(std::int64_t feed, int count, bool unread, bool starred, std::string_view prefix) {
    const auto now = static_cast<long long>(platform::secondsSince1970());
    for (int n = 0; n < count; ++n) {
        const auto hash = std::to_string(feed) + ":" + std::string(prefix) + std::to_string(n);
        addStory({{"story_hash", hash},
                  {"story_feed_id", feed},
                  {"story_title", "Story " + hash},
                  {"story_content", "<p>The text of " + hash + ".</p>"},
                  {"story_authors", "Jo Writer"},
                  // Within the hour, so that no archive limit purges them.
                  {"story_timestamp", std::to_string(now - 60 - n)},
                  {"story_permalink", "https://feed" + std::to_string(feed) + ".example/" + std::to_string(n)}},
                 unread, starred);
    }
}

void NewsBlurServer::addStory(nlohmann::ordered_json story, bool unread, bool starred) {
    std::lock_guard guard(m_lock);
    const auto hash = story.at("story_hash").get<std::string>();
    const auto feed = story.at("story_feed_id").get<std::int64_t>();
    if (m_stories.contains(hash))
        return;
    m_storyOrder.push_back(hash);
    m_stories.emplace(hash, Story{std::move(story), feed, unread, starred});
}

void NewsBlurServer::setUnread(const std::string& hash, bool unread) {
    std::lock_guard guard(m_lock);
    m_stories.at(hash).unread = unread;
}

std::set<std::string> NewsBlurServer::unreadHashes() const {
    std::lock_guard guard(m_lock);
    std::set<std::string> out;
    for (const auto& [hash, story] : m_stories)
        if (story.unread)
            out.insert(hash);
    return out;
}

std::set<std::string> NewsBlurServer::starredHashes() const {
    std::lock_guard guard(m_lock);
    std::set<std::string> out;
    for (const auto& [hash, story] : m_stories)
        if (story.starred)
            out.insert(hash);
    return out;
}

std::optional<NewsBlurServer::Feed> NewsBlurServer::feed(std::int64_t id) const {
    std::lock_guard guard(m_lock);
    auto found = m_feeds.find(id);
    return found == m_feeds.end() ? std::nullopt : std::optional(found->second);
}

nlohmann::ordered_json NewsBlurServer::folders() const {
    std::lock_guard guard(m_lock);
    return m_folders;
}

void NewsBlurServer::setProfile(nlohmann::json profile) {
    std::lock_guard guard(m_lock);
    m_profile = std::move(profile);
}

void NewsBlurServer::refuseAuthentication(std::string path) {
    std::lock_guard guard(m_lock);
    m_unauthenticated.insert("/" + path);
}

void NewsBlurServer::expireAccessToken() {
    std::lock_guard guard(m_lock);
    m_grants.expireAccessToken();
}

void NewsBlurServer::failPath(std::string path, int status) {
    std::lock_guard guard(m_lock);
    m_failing.emplace_back("/" + path, status);
}

int NewsBlurServer::refreshGrants() const {
    std::lock_guard guard(m_lock);
    return m_grants.refreshGrants();
}

std::vector<FakeServer::Request> NewsBlurServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> out;
    for (auto& request : m_server.requests())
        if (request.path == std::string("/").append(path)) // not "/" + ...: g++ 12 warns falsely at -O3
            out.push_back(std::move(request));
    return out;
}

std::vector<std::string> NewsBlurServer::values(const FakeServer::Request& request, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& [key, value] : request.parameters)
        if (key == name)
            out.push_back(value);
    return out;
}

std::optional<std::string> NewsBlurServer::followAuthorizationPage(const std::string& url) {
    return OAuth2Grants::followAuthorizationPage(url);
}

FakeServer::Response NewsBlurServer::token(const FakeServer::Request& request) {
    std::lock_guard guard(m_lock);
    return m_grants.token(request, document("token.json"));
}

FakeServer::Response NewsBlurServer::authorized(const FakeServer::Request& request, const Body& body) {
    std::lock_guard guard(m_lock);
    for (const auto& [path, status] : m_failing)
        if (path == request.path)
            return refusal(status, "failed on purpose: secret-server-detail");
    if (auto refused = m_grants.refusal(request))
        return *refused;
    return body(request);
}

bool NewsBlurServer::authenticated(const FakeServer::Request& request) const {
    return !m_unauthenticated.contains(request.path);
}

OrderedJSON NewsBlurServer::feedJSON(const Feed& feed) const {
    OrderedJSON out{{"id", feed.id}, {"feed_title", feed.title}, {"feed_address", feed.address}};
    if (!feed.link.empty())
        out["feed_link"] = feed.link;
    out["active"] = feed.active;
    std::int64_t unread = 0;
    for (const auto& [hash, story] : m_stories)
        unread += story.feed == feed.id && story.unread ? 1 : 0;
    out["nt"] = unread;
    return out;
}

FakeServer::Response NewsBlurServer::feedsAnswer(const FakeServer::Request& request) const {
    OrderedJSON feeds = OrderedJSON::object();
    for (const auto& [id, feed] : m_feeds)
        feeds[std::to_string(id)] = feedJSON(feed);
    return jsonAnswer(OrderedJSON{{"feeds", std::move(feeds)},
                                  {"folders", m_folders},
                                  {"authenticated", authenticated(request)},
                                  {"result", "ok"}});
}

FakeServer::Response NewsBlurServer::storiesAnswer(const FakeServer::Request& request) const {
    auto stories = OrderedJSON::array();
    for (const auto& hash : values(request, "h"))
        if (auto found = m_stories.find(hash); found != m_stories.end())
            stories.push_back(found->second.json);
    return jsonAnswer(
        OrderedJSON{{"stories", std::move(stories)}, {"result", "ok"}, {"authenticated", authenticated(request)}});
}

FakeServer::Response NewsBlurServer::addURL(const FakeServer::Request& request) {
    const auto url = request.parameter("url").value_or("");
    if (url.empty())
        return refusal(400, "no url");
    auto found =
        std::find_if(m_feeds.begin(), m_feeds.end(), [&](const auto& entry) { return entry.second.address == url; });
    if (found == m_feeds.end()) {
        const auto id = m_feeds.empty() ? 1 : m_feeds.rbegin()->first + 1;
        found = m_feeds.emplace(id, Feed{.id = id, .title = "Feed " + std::to_string(id), .address = url}).first;
    }
    const auto id = found->first;
    if (const auto folder = request.parameter("folder"); folder && !folder->empty()) {
        bool filed = false;
        for (auto& element : m_folders)
            if (element.is_object() && element.contains(*folder)) {
                auto& members = element[*folder];
                if (std::find(members.begin(), members.end(), OrderedJSON(id)) == members.end())
                    members.push_back(id);
                filed = true;
            }
        if (!filed)
            m_folders.push_back(OrderedJSON{{*folder, {id}}});
    } else if (!isFiled(id)) {
        m_folders.push_back(id);
    }
    return jsonAnswer(OrderedJSON{{"feed", feedJSON(found->second)},
                                  {"folders", m_folders},
                                  {"code", 1},
                                  {"result", "ok"},
                                  {"authenticated", authenticated(request)}});
}

void NewsBlurServer::moveFeed(std::int64_t id, const std::optional<std::string>& from,
                              const std::optional<std::string>& to) {
    removeFromFolders(id, from);
    const OrderedJSON value(id);
    if (!to) {
        if (std::find(m_folders.begin(), m_folders.end(), value) == m_folders.end())
            m_folders.push_back(value);
        return;
    }
    for (auto& element : m_folders)
        if (element.is_object() && element.contains(*to)) {
            auto& members = element[*to];
            if (std::find(members.begin(), members.end(), value) == members.end())
                members.push_back(value);
            return;
        }
    m_folders.push_back(OrderedJSON{{*to, {id}}});
}

FakeServer::Response NewsBlurServer::deleteFeed(const FakeServer::Request& request) {
    const auto id = number(request.parameter("feed_id"));
    if (!id || !m_feeds.contains(*id))
        return refusal(400, "no such feed");
    removeFromFolders(*id, request.parameter("in_folder"));
    if (!isFiled(*id))
        m_feeds.erase(*id);
    return ok();
}

void NewsBlurServer::removeFromFolders(std::int64_t id, const std::optional<std::string>& folder) {
    const OrderedJSON value(id);
    if (!folder) {
        m_folders.erase(std::remove(m_folders.begin(), m_folders.end(), value), m_folders.end());
        return;
    }
    for (auto& element : m_folders)
        if (element.is_object() && element.contains(*folder)) {
            auto& members = element[*folder];
            members.erase(std::remove(members.begin(), members.end(), value), members.end());
        }
}

bool NewsBlurServer::isFiled(std::int64_t id) const {
    const OrderedJSON value(id);
    for (const auto& element : m_folders) {
        if (element == value)
            return true;
        if (element.is_object())
            for (const auto& [name, members] : element.items())
                if (std::find(members.begin(), members.end(), value) != members.end())
                    return true;
    }
    return false;
}

} // namespace tarvel::test
