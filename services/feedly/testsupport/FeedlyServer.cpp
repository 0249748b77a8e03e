/*
 * Computes a small Feedly API from one State that tests can change between requests. The
 * constructor loads the recorded documents and registers a handler for each path. A handler builds
 * its answer from the state and hands it to authorized, which replaces it with a refusal when the
 * path is set to fail or the token is not accepted. The state is guarded by a lock that is not
 * recursive, so handlers release it before they call authorized, which takes it again.
 */
#include "services/feedly/testsupport/FeedlyServer.h"

#include <set>

#include "services/common/testsupport/ServiceDocuments.h"

namespace tarvel::test {

namespace {

constexpr std::string_view kPrefix = "/v3/";

FakeServer::Response jsonAnswer(const nlohmann::json& body, int status = 200) {
    return FakeServer::Response{.status = status, .body = body.dump(), .contentType = "application/json"};
}

// The service's error document.
FakeServer::Response refusal(int status, std::string_view message) {
    return jsonAnswer({{"errorCode", status}, {"errorId", "ap5int-sv2.2026121708.1234"}, {"errorMessage", message}},
                      status);
}

} // namespace

// The refusal function goes to the grants, so that token errors have the same error document as
// the other refusals.
FeedlyServer::FeedlyServer(FakeServer::Connections connections)
    : m_accountId(document("profile.json").at("id")), m_grants({.refusal = &refusal, .authorizeNeedsScope = true}),
      m_server(connections) {
    // No handler is registered yet, so the state can be filled without the lock.
    m_state.profile = document("profile.json");
    m_state.subscriptions = document("subscriptions.json");
    m_state.collections = document("collections.json");
    m_state.tags = document("tags.json");
    const auto recorded = document("streams-contents.json");
    m_state.entries = recorded.at("items");
    m_state.updated = recorded.at("updated").get<std::int64_t>();

    const std::string prefix(kPrefix);
    m_server.handle("GET", prefix + "auth/auth",
                    [this](const FakeServer::Request& request) { return m_grants.authorize(request); });
    m_server.handle("POST", prefix + "auth/token",
                    [this](const FakeServer::Request& request) { return token(request); });
    // Four plain lists differ only in the State member they answer with, so one handler serves
    // them through a pointer to member.
    const std::pair<const char*, nlohmann::json State::*> lists[] = {{"profile", &State::profile},
                                                                     {"subscriptions", &State::subscriptions},
                                                                     {"collections", &State::collections},
                                                                     {"tags", &State::tags}};
    for (const auto& [name, member] : lists) {
        // The pointer is copied into the handler, because the list is gone by the time a request
        // arrives. The member is read anew for each request, so edits show at once.
        m_server.handle("GET", prefix + name, [this, member = member](const FakeServer::Request& request) {
            const auto answer = state().*member;
            return authorized(request, answer);
        });
    }
    m_server.handle("GET", prefix + "streams/contents",
                    [this](const FakeServer::Request& request) { return contents(request); });
    m_server.handle("GET", prefix + "streams/ids", [this](const FakeServer::Request& request) { return ids(request); });
    m_server.handle("POST", prefix + "entries/.mget",
                    [this](const FakeServer::Request& request) { return entries(request); });
    m_server.handle("POST", prefix + "subscriptions", [this](const FakeServer::Request& request) {
        // With exceptions turned off, a broken body parses to a discarded value, which is no
        // object and gets the 400.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("id"))
            return refusal(400, "expected a subscription");
        nlohmann::json subscription = {{"id", body.at("id")},
                                       {"title", body.value("title", std::string("A new feed"))},
                                       {"website", "https://site.example/"},
                                       {"categories", body.value("categories", nlohmann::json::array())}};
        {
            // Posting an id that is already there replaces that subscription and moves it to the
            // end: A, B and a new A become B, A. The block ends before authorized takes the lock.
            std::lock_guard guard(m_lock);
            auto kept = nlohmann::json::array();
            for (const auto& existing : m_state.subscriptions)
                if (existing.at("id") != subscription.at("id"))
                    kept.push_back(existing);
            kept.push_back(subscription);
            m_state.subscriptions = std::move(kept);
        }
        return authorized(request, nlohmann::json::array({subscription}));
    });
    m_server.handle("POST", prefix + "markers", [this](const FakeServer::Request& request) {
        bool fails = false;
        {
            std::lock_guard guard(m_lock);
            // Counts from 1, so a failingMarker of 2 lets the first request pass and fails the
            // second, while the default 0 matches none.
            fails = ++m_state.markers == m_state.failingMarker;
        }
        return fails ? refusal(500, "marker failed") : authorized(request, nlohmann::json());
    });
}

std::string FeedlyServer::apiBase() const {
    return m_server.url(kPrefix);
}

nlohmann::json FeedlyServer::document(std::string_view name) {
    return serviceDocument("feedly", name, "FeedlyServer");
}

// The change runs with the lock held, so it must not call state() or another member that locks, or
// it would deadlock.
void FeedlyServer::edit(const std::function<void(State&)>& change) {
    std::lock_guard guard(m_lock);
    change(m_state);
}

// Gives a full copy, so the caller can read it without the lock and later edits do not touch it.
FeedlyServer::State FeedlyServer::state() const {
    std::lock_guard guard(m_lock);
    return m_state;
}

void FeedlyServer::setAccountId(nlohmann::json id) {
    std::lock_guard guard(m_lock);
    m_accountId = std::move(id);
}

void FeedlyServer::expireAccessToken() {
    std::lock_guard guard(m_lock);
    m_grants.expireAccessToken();
}

std::string FeedlyServer::accessToken() const {
    std::lock_guard guard(m_lock);
    return m_grants.accessToken();
}

// Takes the path without "/v3/" and stores it with it, as requests carry it. It works through
// authorized, so the paths under "auth/" are not affected.
void FeedlyServer::failPath(std::string path, int status) {
    std::lock_guard guard(m_lock);
    m_failing.emplace_back(std::string(kPrefix) + path, status);
}

void FeedlyServer::refuseRenewals() {
    std::lock_guard guard(m_lock);
    m_grants.refuseRenewals();
}

int FeedlyServer::refreshGrants() const {
    std::lock_guard guard(m_lock);
    return m_grants.refreshGrants();
}

// Compares the whole path but not the method: "subscriptions" gives both the GET and the POST
// requests.
std::vector<FakeServer::Request> FeedlyServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> out;
    for (auto& request : m_server.requests())
        if (request.path == std::string(kPrefix) + std::string(path))
            out.push_back(std::move(request));
    return out;
}

std::optional<std::string> FeedlyServer::followAuthorizationPage(const std::string& url) {
    return OAuth2Grants::followAuthorizationPage(url);
}

// The recorded document gives the answer its shape; only the id is replaced, so setAccountId takes
// effect with the next token request.
FakeServer::Response FeedlyServer::token(const FakeServer::Request& request) {
    std::lock_guard guard(m_lock);
    auto answer = document("token.json");
    answer["id"] = m_accountId;
    return m_grants.token(request, std::move(answer));
}

// Takes the lock, so callers must have released it. A path set to fail wins over the token check
// and gives its status even to an expired token. A null answer becomes an empty response without a
// JSON body.
FakeServer::Response FeedlyServer::authorized(const FakeServer::Request& request, const nlohmann::json& answer) const {
    std::lock_guard guard(m_lock);
    for (const auto& [path, status] : m_failing)
        if (path == request.path)
            return refusal(status, "failed on purpose: secret-server-detail");
    if (auto refused = m_grants.refusal(request))
        return *refused;
    return answer.is_null() ? FakeServer::Response{} : jsonAnswer(answer);
}

// Answers in the order of the stored entries, not of the ids asked for. Repeated ids give one
// entry, and unknown ids are left out without an error.
FakeServer::Response FeedlyServer::entries(const FakeServer::Request& request) const {
    const auto ids = nlohmann::json::parse(request.body, nullptr, false);
    if (!ids.is_array())
        return refusal(400, "expected a list of entry ids");
    std::set<std::string> wanted;
    for (const auto& id : ids)
        if (id.is_string())
            wanted.insert(id.get<std::string>());
    auto found = nlohmann::json::array();
    // The loop binds to a member of the returned copy, which keeps the whole copy alive until the
    // loop ends.
    for (const auto& entry : state().entries)
        if (wanted.contains(entry.at("id").get<std::string>()))
            found.push_back(entry);
    return authorized(request, found);
}

// The pointers lead into m_state.entries, so the caller must hold the lock until it has copied
// what they point to.
std::vector<const nlohmann::json*> FeedlyServer::streamEntries(const FakeServer::Request& request,
                                                               bool unreadOnly) const {
    const auto streamId = request.parameter("streamId").value_or("");
    const auto newerThan = std::stoll(request.parameter("newerThan").value_or("0"));
    const bool all = streamId.ends_with("/category/global.all");
    std::vector<const nlohmann::json*> out;
    for (const auto& entry : m_state.entries) {
        // The bound is exclusive: an entry crawled exactly at newerThan is left out. Without the
        // parameter it is 0, which lets any entry with a positive time through.
        if (entry.at("crawled").get<std::int64_t>() <= newerThan)
            continue;
        if (unreadOnly && !entry.at("unread").get<bool>())
            continue;
        bool inStream = all;
        // Saved entries match by suffix whatever user id stands before it; other tags must match
        // the whole stream id.
        for (const auto& tag : entry.value("tags", nlohmann::json::array()))
            inStream = inStream || tag.at("id") == streamId ||
                       (streamId.ends_with("/tag/global.saved") &&
                        tag.at("id").get<std::string>().ends_with("/tag/global.saved"));
        if (inStream)
            out.push_back(&entry);
    }
    return out;
}

// The continuation is simply the index of the next entry. With 120 entries and a count of 100, the
// first page names "100", and the second starts there and names none, as 200 is past the end. A
// start past the end gives an empty page.
template <typename T>
std::pair<std::vector<T>, std::optional<std::string>> FeedlyServer::page(const FakeServer::Request& request,
                                                                         const std::vector<T>& all) const {
    const auto from = std::stoul(request.parameter("continuation").value_or("0"));
    const auto count = std::stoul(request.parameter("count").value_or("20"));
    std::vector<T> out;
    for (auto index = from; index < all.size() && index < from + count; ++index)
        out.push_back(all[index]);
    std::optional<std::string> next;
    // Even a last page names "1" here, so a client that just follows continuations would never
    // finish.
    if (m_state.repeatsContinuation)
        next = "1";
    else if (from + count < all.size())
        next = std::to_string(from + count);
    return {std::move(out), std::move(next)};
}

FakeServer::Response FeedlyServer::contents(const FakeServer::Request& request) const {
    nlohmann::json answer;
    {
        // The entries are copied into the answer while the lock is held, as the page has only
        // pointers to them.
        std::lock_guard guard(m_lock);
        auto [entries, next] = page(request, streamEntries(request, false));
        answer = {{"id", request.parameter("streamId").value_or("")}, {"updated", m_state.updated}};
        answer["items"] = nlohmann::json::array();
        for (const auto* entry : entries)
            answer["items"].push_back(*entry);
        if (next)
            answer["continuation"] = *next;
    }
    return authorized(request, answer);
}

// Pages over ids in the same way as contents does over entries. Only the exact value "true" limits
// them to unread ones.
FakeServer::Response FeedlyServer::ids(const FakeServer::Request& request) const {
    nlohmann::json answer;
    {
        std::lock_guard guard(m_lock);
        std::vector<std::string> all;
        for (const auto* entry : streamEntries(request, request.parameter("unreadOnly") == "true"))
            all.push_back(entry->at("id").get<std::string>());
        auto [ids, next] = page(request, all);
        answer = {{"ids", ids}};
        if (next)
            answer["continuation"] = *next;
    }
    return authorized(request, answer);
}

} // namespace tarvel::test
