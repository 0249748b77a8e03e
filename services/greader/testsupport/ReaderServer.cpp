#include "services/greader/testsupport/ReaderServer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>

#include <nlohmann/json.hpp>

namespace tarvel::test {

namespace {

using JSON = nlohmann::json;

constexpr std::string_view kApi = "/reader/api/0/";
constexpr const char* kReadingList = "user/-/state/com.google/reading-list";
constexpr const char* kRead = "user/-/state/com.google/read";
constexpr const char* kStarred = "user/-/state/com.google/starred";

FakeServer::Response json(const JSON& body) {
    return {.body = body.dump(), .contentType = "application/json"};
}

bool authorised(const FakeServer::Request& request) {
    return request.header("Authorization") == std::string("GoogleLogin auth=") + ReaderServer::kToken;
}

// The long form of a decimal id, as the contents answer it.
std::string longId(const std::string& decimal) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", std::stoull(decimal));
    return std::string("tag:google.com,2005:reader/item/") + hex;
}

// Every value of a form or query parameter, decoded.
std::vector<std::string> valuesOf(const FakeServer::Request& request, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [key, value] : request.parameters)
        if (key == name)
            values.push_back(value);
    return values;
}

// An item id as a client sends it: decimal, the 16 hex digits, or the long form that ends in them.
std::string decimalOf(const std::string& id) {
    const auto slash = id.rfind('/');
    const auto tail = slash == std::string::npos ? id : id.substr(slash + 1);
    const bool hex = tail.size() == 16 && tail.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!hex)
        return tail;
    return std::to_string(std::stoull(tail, nullptr, 16));
}

} // namespace

ReaderServer::ReaderServer() : m_server(std::make_unique<FakeServer>()) {
    m_port = m_server->port();
    serve();
}

void ReaderServer::stop() {
    if (!m_server)
        return;
    auto requests = m_server->requests();
    m_earlier.insert(m_earlier.end(), requests.begin(), requests.end());
    m_server.reset();
}

void ReaderServer::start() {
    if (m_server)
        return;
    m_server = std::make_unique<FakeServer>(FakeServer::Connections::closeAfterEach, m_port);
    serve();
}

void ReaderServer::setFailingStatus(std::optional<int> status) {
    std::lock_guard lock(m_lock);
    m_failingStatus = status;
}

void ReaderServer::serve() {
    m_server->handle("POST", "/accounts/ClientLogin", [](const FakeServer::Request& request) {
        if (request.parameter("Email") != kUser || request.parameter("Passwd") != kPassword)
            return FakeServer::Response{.status = 401, .body = "Error=BadAuthentication\n"};
        return FakeServer::Response{.body = std::string("SID=none\nLSID=none\nAuth=") + kToken + "\n"};
    });
    const auto api = [this](std::string method, std::string_view path,
                            std::function<FakeServer::Response(const FakeServer::Request&)> answer) {
        m_server->handle(std::move(method), std::string(kApi) + std::string(path),
                         [this, answer = std::move(answer)](const FakeServer::Request& request) {
                             if (!authorised(request))
                                 return FakeServer::Response{.status = 401, .body = "Unauthorized"};
                             std::lock_guard lock(m_lock);
                             if (m_failingStatus)
                                 return FakeServer::Response{.status = *m_failingStatus,
                                                             .body = "<html>Service Unavailable</html>",
                                                             .contentType = "text/html"};
                             return answer(request);
                         });
    };
    api("GET", "user-info", [](const FakeServer::Request&) {
        return json({{"userId", kUserId}, {"userName", kUser}, {"userProfileId", kUserId}});
    });
    api("GET", "token", [](const FakeServer::Request&) { return FakeServer::Response{.body = "write-token"}; });
    api("GET", "subscription/list", [this](const FakeServer::Request&) {
        JSON list = JSON::array();
        for (const auto& subscription : m_subscriptions) {
            JSON categories = JSON::array();
            if (!subscription.folder.empty())
                categories.push_back({{"id", "user/-/label/" + subscription.folder}, {"label", subscription.folder}});
            list.push_back({{"id", subscription.id},
                            {"title", subscription.title},
                            {"categories", categories},
                            {"url", subscription.url},
                            {"htmlUrl", subscription.url}});
        }
        return json({{"subscriptions", list}});
    });
    api("GET", "stream/items/ids", [this](const FakeServer::Request& request) { return ids(request); });
    api("POST", "stream/items/contents", [this](const FakeServer::Request& request) { return contents(request); });
    api("POST", "edit-tag", [this](const FakeServer::Request& request) {
        edit(request);
        return FakeServer::Response{.body = "OK"};
    });
}

std::string ReaderServer::address() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

void ReaderServer::subscribe(Subscription subscription) {
    std::lock_guard lock(m_lock);
    m_subscriptions.push_back(std::move(subscription));
}

void ReaderServer::add(Article article) {
    std::lock_guard lock(m_lock);
    m_articles.push_back(std::move(article));
}

bool ReaderServer::isRead(std::string_view id) const {
    std::lock_guard lock(m_lock);
    const auto found =
        std::find_if(m_articles.begin(), m_articles.end(), [&](const Article& article) { return article.id == id; });
    return found != m_articles.end() && !found->unread;
}

std::vector<FakeServer::Request> ReaderServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> found;
    auto all = m_earlier;
    if (m_server) {
        auto current = m_server->requests();
        all.insert(all.end(), current.begin(), current.end());
    }
    for (auto& request : all)
        if (request.path == path)
            found.push_back(std::move(request));
    return found;
}

FakeServer::Response ReaderServer::ids(const FakeServer::Request& request) const {
    const auto stream = request.parameter("s").value_or("");
    const bool unreadOnly = request.parameter("xt") == std::string(kRead);
    JSON refs = JSON::array();
    for (const auto& article : m_articles) {
        const bool listed = stream == kStarred ? article.starred
                            : stream == kRead  ? !article.unread
                                               : stream == kReadingList && (!unreadOnly || article.unread);
        if (listed)
            refs.push_back({{"id", article.id}});
    }
    return json({{"itemRefs", refs}});
}

FakeServer::Response ReaderServer::contents(const FakeServer::Request& request) const {
    JSON items = JSON::array();
    // Fetched and published an hour ago: new to the account, inside any archive's days.
    const std::int64_t fetched = static_cast<std::int64_t>(std::time(nullptr)) - 3600;
    const auto now = std::to_string(fetched);
    for (const auto& id : valuesOf(request, "i")) {
        const auto wanted = decimalOf(id);
        for (const auto& article : m_articles) {
            if (article.id != wanted)
                continue;
            JSON categories = JSON::array({kReadingList});
            if (!article.unread)
                categories.push_back(kRead);
            if (article.starred)
                categories.push_back(kStarred);
            items.push_back({{"id", longId(article.id)},
                             {"title", article.title},
                             {"crawlTimeMsec", now + "000"},
                             {"timestampUsec", now + "000000"},
                             {"published", fetched},
                             {"categories", categories},
                             {"origin", {{"streamId", article.feed}}},
                             {"summary", {{"content", "<p>" + article.title + "</p>"}}}});
        }
    }
    return json({{"items", items}});
}

void ReaderServer::edit(const FakeServer::Request& request) {
    const auto added = valuesOf(request, "a");
    const auto removed = valuesOf(request, "r");
    const auto has = [](const std::vector<std::string>& tags, const char* tag) {
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    };
    for (const auto& id : valuesOf(request, "i")) {
        const auto wanted = decimalOf(id);
        for (auto& article : m_articles) {
            if (article.id != wanted)
                continue;
            if (has(added, kRead))
                article.unread = false;
            if (has(removed, kRead))
                article.unread = true;
            if (has(added, kStarred))
                article.starred = true;
            if (has(removed, kStarred))
                article.starred = false;
        }
    }
}

} // namespace tarvel::test
