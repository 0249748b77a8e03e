/*
 * Plays Reddit's OAuth and API answers from memory: m_grants settles the authorise and token
 * steps, and m_documents maps a request path to the JSON body served there. The API routes share
 * authorized(), which checks the token, then the queued refusals, then the document. Tests change
 * this state while handlers read it on the server's threads, so the setters and the handlers take
 * m_lock.
 */
#include "services/reddit/testsupport/RedditServer.h"

#include "services/common/testsupport/ServiceDocuments.h"

namespace tarvel::test {

namespace {

FakeServer::Response jsonAnswer(std::string body, int status = 200) {
    return FakeServer::Response{.status = status, .body = std::move(body), .contentType = "application/json"};
}

// The service's error document.
FakeServer::Response refusal(int status, std::string_view message) {
    // refusal(404, "Not Found") gives status 404 and the body {"error":404,"message":"Not Found"}.
    // m_grants gets this function too, so it can refuse in the same shape.
    return jsonAnswer(nlohmann::json{{"message", message}, {"error", status}}.dump(), status);
}

} // namespace

RedditServer::RedditServer(FakeServer::Connections connections)
    : m_grants({.refusal = &refusal, .authorizeNeedsScope = true, .basicClientAuthentication = true}),
      m_server(connections) {
    // Stored without m_lock: no route is registered yet, so no handler can be reading the map.
    m_documents["/api/v1/me"] = document("me.json");
    m_server.handle("GET", "/api/v1/authorize", [this](const FakeServer::Request& request) {
        std::lock_guard guard(m_lock);
        auto answer = m_grants.authorize(request);
        // Only a redirect becomes the page; an error from m_grants goes out unchanged even when
        // m_showsPage is set.
        if (!m_showsPage || answer.status != 302)
            return answer;
        std::string link;
        for (const auto& [name, value] : answer.headers)
            if (name == "Location")
                link = value;
        return FakeServer::Response{
            .body = "<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; background: #ff4500; }"
                    "a { color: white; font: 20px sans-serif; }</style></head><body><a id=\"allow\" href=\"" +
                    link + "\">Allow</a></body></html>",
            .contentType = "text/html"};
    });
    m_server.handle("POST", "/api/v1/access_token", [this](const FakeServer::Request& request) {
        std::lock_guard guard(m_lock);
        return m_grants.token(request, {{"token_type", "bearer"}, {"expires_in", 86400}, {"scope", "identity read"}});
    });
    m_server.handle("GET", "/api/v1/me", [this](const FakeServer::Request& request) { return authorized(request); });
    setAbout("/r/apple", document("about.json"));
    setListing("/r/apple/hot", document("listing-text-post.json"));
}

std::string RedditServer::origin() const {
    return m_server.url("");
}

std::string RedditServer::document(std::string_view name) {
    return serviceDocumentText("reddit", name, "RedditServer");
}

void RedditServer::setListing(const std::string& listing, std::string body) {
    const auto path = listing + ".json";
    {
        // The body goes in before the route, so the first request to a new path finds its
        // document. A second call for the same listing replaces the body.
        std::lock_guard guard(m_lock);
        m_documents[path] = std::move(body);
    }
    m_server.handle("GET", path, [this](const FakeServer::Request& request) { return authorized(request); });
}

void RedditServer::setAbout(const std::string& path, std::string body) {
    // "/r/apple" becomes "/r/apple/about" here and "/r/apple/about.json" in setListing().
    setListing(path + "/about", std::move(body));
}

void RedditServer::showAuthorizationPage() {
    std::lock_guard guard(m_lock);
    m_showsPage = true;
}

void RedditServer::setProfile(nlohmann::json profile) {
    std::lock_guard guard(m_lock);
    m_documents["/api/v1/me"] = profile.dump();
}

void RedditServer::refuseNext(Refusal kind, int count) {
    std::lock_guard guard(m_lock);
    // Queued behind refusals still due: refuseNext(unauthorized, 2) and then
    // refuseNext(insufficientScope) give 401, 401, 403.
    m_refusals.insert(m_refusals.end(), count, kind);
}

void RedditServer::expireAccessToken() {
    std::lock_guard guard(m_lock);
    m_grants.expireAccessToken();
}

std::string RedditServer::accessToken() const {
    std::lock_guard guard(m_lock);
    return m_grants.accessToken();
}

int RedditServer::refreshGrants() const {
    std::lock_guard guard(m_lock);
    return m_grants.refreshGrants();
}

std::vector<FakeServer::Request> RedditServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> out;
    // Reads the server's own record, not the state under m_lock. The whole path must match, so
    // "/r/apple/hot" does not find "/r/apple/hot.json".
    for (auto& request : m_server.requests())
        if (request.path == path)
            out.push_back(std::move(request));
    return out;
}

std::optional<std::string> RedditServer::followAuthorizationPage(const std::string& url) {
    return OAuth2Grants::followAuthorizationPage(url);
}

FakeServer::Response RedditServer::authorized(const FakeServer::Request& request) {
    std::lock_guard guard(m_lock);
    // The token comes first, so a request that m_grants turns away uses up none of the queued
    // refusals.
    if (auto refused = m_grants.refusal(request))
        return *refused;
    if (!m_refusals.empty()) {
        const auto kind = m_refusals.front();
        m_refusals.erase(m_refusals.begin());
        if (kind == Refusal::unauthorized)
            return refusal(401, "Unauthorized");
        auto forbidden = refusal(403, "Forbidden");
        forbidden.headers.emplace_back("www-authenticate", R"(Bearer realm="reddit", error="insufficient_scope")");
        return forbidden;
    }
    const auto found = m_documents.find(request.path);
    return found != m_documents.end() ? jsonAnswer(found->second) : refusal(404, "Not Found");
}

} // namespace tarvel::test
