/*
 * Plays the service's side of an OAuth 1.0a sign-in and of a few signed API calls, over a
 * FakeServer. The constructor registers a handler for each route; each handler takes m_lock and
 * then runs its answer, so signedAPI, requestToken and accessToken expect the lock to be held
 * already. A sign-in goes from the request token, which stores the callback, through the
 * authorisation page, which builds its link from that callback, to the access token. The public
 * setters and counters take the same lock, which is not recursive, so code run inside a handler
 * must not call them.
 */
#include "services/twitter/testsupport/TwitterServer.h"

#include <algorithm>
#include <cctype>

#include <httplib.h>

#include "platform/oauth/OAuthParameters.h"
#include "services/common/testsupport/OAuth1Requests.h"
#include "services/common/testsupport/ServiceDocuments.h"

namespace tarvel::test {

namespace {

constexpr std::string_view kAPIRoot = "/1.1/";

// The lambda takes unsigned char because std::tolower is undefined for negative char values.
// Storing and looking up both go through here, so "First_User" finds "first_user".
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

FakeServer::Response json(const nlohmann::json& body, int status = 200) {
    return FakeServer::Response{.status = status, .body = body.dump(), .contentType = "application/json"};
}

// The braces nest to an array holding one object: code 50 gives
// {"errors":[{"code":50,"message":"User not found."}]}.
FakeServer::Response twitterError(int code, std::string message, int status) {
    return json({{"errors", {{{"code", code}, {"message", std::move(message)}}}}}, status);
}

} // namespace

TwitterServer::TwitterServer(FakeServer::Connections connections) : m_server(connections) {
    m_profile = {{"id_str", kUserId}, {"screen_name", kScreenName}, {"name", "First User"}};
    // "first_user" becomes "First user": only the first letter is raised. These entries serve
    // "users/show.json" and are separate from m_profile, so first_user has the id 1001 in the
    // credentials check but 2000 here.
    for (const auto* name : {"first_user", "second_user", "third_user"}) {
        std::string display = name;
        display[0] = static_cast<char>(std::toupper(display[0]));
        std::replace(display.begin(), display.end(), '_', ' ');
        addUser(name, display);
    }
    const auto search = serviceDocument("twitter", "search.json", "TwitterServer");
    // The search answers with the whole document, while the two timelines answer with its
    // "statuses" array alone. All three need an entry in m_answers, because signedAPI looks them
    // up with at(), which throws for a missing path.
    answer("search/tweets.json",
           FakeServer::Response{.body = serviceDocumentText("twitter", "search.json", "TwitterServer"),
                                .contentType = "application/json"});
    answer("statuses/user_timeline.json", json(search["statuses"]));
    answer("statuses/home_timeline.json", json(search["statuses"]));

    m_server.handle("POST", "/oauth/request_token", [this](const FakeServer::Request& request) {
        std::lock_guard guard(m_lock);
        return requestToken(request);
    });
    // The page is built from m_callback, so the request-token call has to come first.
    m_server.handle("GET", "/oauth/authorize", [this](const FakeServer::Request& request) {
        std::lock_guard guard(m_lock);
        if (request.parameter("oauth_token") != kRequestToken)
            return FakeServer::Response{.status = 400, .body = "unknown request token"};
        // A callback that already has a query, such as one ending in "?a=1", is continued with
        // "&"; one without gets "?".
        const auto link = m_callback + (m_callback.find('?') == std::string::npos ? "?" : "&") +
                          "oauth_token=" + kRequestToken + "&oauth_verifier=" + kVerifier;
        return FakeServer::Response{.body = "<html><body><a id=\"allow\" href=\"" + link +
                                            "\">Authorize app</a>"
                                            "</body></html>",
                                    .contentType = "text/html"};
    });
    m_server.handle("POST", "/oauth/access_token", [this](const FakeServer::Request& request) {
        std::lock_guard guard(m_lock);
        return accessToken(request);
    });
    // Each path is both a route and, for the timelines and the search, the key into m_answers. An
    // answer set for a path outside this list gets no route from it, and one set for the
    // credentials check or "users/show.json" is not used, since signedAPI handles those two
    // itself.
    for (const auto* path : {"account/verify_credentials.json", "users/show.json", "statuses/user_timeline.json",
                             "statuses/home_timeline.json", "search/tweets.json"})
        m_server.handle("GET", std::string(kAPIRoot) + path,
                        [this, path = std::string(path)](const FakeServer::Request& request) {
                            std::lock_guard guard(m_lock);
                            return signedAPI(request, path);
                        });
    // The avatars need no signature. "guarded" has a route but no user until a test adds one; a
    // user added under another name gets a profile whose picture has no route here.
    for (const auto* name : {"first_user", "second_user", "third_user", "guarded"})
        m_server.handle("GET", std::string("/avatars/") + name + "_bigger.png",
                        [this, name = std::string(name)](const FakeServer::Request&) {
                            std::lock_guard guard(m_lock);
                            ++m_avatarRequests;
                            return FakeServer::Response{.body = avatarBytes(name), .contentType = "image/png"};
                        });
}

std::string TwitterServer::origin() const {
    return m_server.url("");
}

void TwitterServer::addUser(std::string screenName, std::string name, bool isProtected) {
    std::lock_guard guard(m_lock);
    // The right side is evaluated before the key is inserted, so the three users of the
    // constructor get the ids 2000, 2001 and 2002. Adding a known name again, in any letter case,
    // replaces its entry.
    m_users[lowered(screenName)] = {
        {"id_str", std::to_string(2000 + m_users.size())},
        {"name", std::move(name)},
        {"screen_name", screenName},
        {"protected", isProtected},
        {"profile_image_url_https", m_server.url("/avatars/" + screenName + "_normal.png")}};
}

void TwitterServer::answer(std::string_view path, FakeServer::Response response) {
    // The lambda keeps the response and returns a copy, so one call serves any number of requests.
    answer(path, [response = std::move(response)](const FakeServer::Request&) { return response; });
}

void TwitterServer::answer(std::string_view path, FakeServer::Handler handler) {
    std::lock_guard guard(m_lock);
    m_answers[std::string(path)] = std::move(handler);
}

void TwitterServer::refuse(int count) {
    std::lock_guard guard(m_lock);
    // Replaces what is left of an earlier count instead of adding to it; 0 ends the refusals.
    m_refusals = count;
}

void TwitterServer::setProfile(nlohmann::json profile) {
    std::lock_guard guard(m_lock);
    m_profile = std::move(profile);
}

std::vector<FakeServer::Request> TwitterServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> matching;
    // "users/show.json" matches through the API root and "oauth/access_token" through the bare
    // slash, so callers pass both without a leading slash.
    for (auto& request : m_server.requests())
        if (request.path == std::string(kAPIRoot) + std::string(path) || request.path == "/" + std::string(path))
            matching.push_back(std::move(request));
    return matching;
}

int TwitterServer::badSignatures() const {
    std::lock_guard guard(m_lock);
    return m_badSignatures;
}

int TwitterServer::avatarRequests() const {
    std::lock_guard guard(m_lock);
    return m_avatarRequests;
}

std::optional<std::string> TwitterServer::followAuthorizationPage(const std::string& pageURL) {
    const auto schemeEnd = pageURL.find("://");
    // The search starts after "://", as its slashes would otherwise count as the start of the
    // path. What comes before that slash becomes the client's origin, the rest the request path
    // with its query.
    const auto pathStart = pageURL.find('/', schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    if (schemeEnd == std::string::npos || pathStart == std::string::npos)
        return std::nullopt;
    httplib::Client client(pageURL.substr(0, pathStart));
    const auto page = client.Get(pageURL.substr(pathStart));
    if (!page || page->status != 200)
        return std::nullopt;
    const std::string_view marker = "href=\"";
    const auto start = page->body.find(marker);
    // A missing marker makes end npos too, so the one check below covers both a missing link and
    // an unclosed one.
    const auto end = start == std::string::npos ? start : page->body.find('"', start + marker.size());
    if (end == std::string::npos)
        return std::nullopt;
    // The marker has 6 characters: with start 10 and end 20 the link is the 4 characters from 16.
    // It is returned as it stands in the page, which writes it unescaped.
    return page->body.substr(start + marker.size(), end - start - marker.size());
}

std::string TwitterServer::avatarBytes(std::string_view screenName) {
    // The name after the PNG signature makes each user's bytes different; there is no image data
    // to decode.
    return "\x89PNG\r\n\x1a\n avatar of " + std::string(screenName);
}

FakeServer::Response TwitterServer::signedAPI(const FakeServer::Request& request, const std::string& path) {
    const auto protocol = oauth1ProtocolParameters(request);
    const auto* token = platform::oauthParameter(protocol, "oauth_token");
    // The signature is checked before the refusals, so a badly signed request raises
    // m_badSignatures and uses up no refusal, while a refused one leaves that counter alone. The
    // client gets the same 401 body for both.
    if (!token || *token != kToken || !signedWith(request, kTokenSecret)) {
        ++m_badSignatures;
        return twitterError(89, "Invalid or expired token.", 401);
    }
    if (m_refusals > 0) {
        --m_refusals;
        return twitterError(89, "Invalid or expired token.", 401);
    }
    if (path == "account/verify_credentials.json")
        return json(m_profile);
    if (path == "users/show.json") {
        const auto found = m_users.find(lowered(request.parameter("screen_name").value_or("")));
        if (found == m_users.end())
            return twitterError(50, "User not found.", 404);
        return json(found->second);
    }
    return m_answers.at(path)(request);
}

bool TwitterServer::signedWith(const FakeServer::Request& request, const std::string& tokenSecret) const {
    return isOAuth1Signed(m_server, request, kConsumerKey, kConsumerSecret, tokenSecret);
}

FakeServer::Response TwitterServer::requestToken(const FakeServer::Request& request) {
    const auto protocol = oauth1ProtocolParameters(request);
    const auto* callback = platform::oauthParameter(protocol, "oauth_callback");
    // No token exists at this step, so a request that names one is refused, and the signature is
    // checked with an empty token secret. The callback is stored only once these checks pass.
    if (platform::oauthParameter(protocol, "oauth_token") || !callback || !signedWith(request, "")) {
        ++m_badSignatures;
        return FakeServer::Response{.status = 401, .body = "Invalid signature"};
    }
    m_callback = *callback;
    return FakeServer::Response{.body = std::string("oauth_token=") + kRequestToken +
                                        "&oauth_token_secret=" + kRequestSecret + "&oauth_callback_confirmed=true"};
}

FakeServer::Response TwitterServer::accessToken(const FakeServer::Request& request) {
    const auto protocol = oauth1ProtocolParameters(request);
    const auto* token = platform::oauthParameter(protocol, "oauth_token");
    const auto* verifier = platform::oauthParameter(protocol, "oauth_verifier");
    // This step is signed with the request token's secret, not the one it hands out. A wrong
    // verifier counts in m_badSignatures as well. Nothing is used up, so the same exchange can be
    // repeated.
    if (!token || *token != kRequestToken || !verifier || *verifier != kVerifier ||
        !signedWith(request, kRequestSecret)) {
        ++m_badSignatures;
        return FakeServer::Response{.status = 401, .body = "Invalid request token"};
    }
    return FakeServer::Response{.body = std::string("oauth_token=") + kToken + "&oauth_token_secret=" + kTokenSecret +
                                        "&user_id=" + kUserId + "&screen_name=" + kScreenName};
}

} // namespace tarvel::test
