#include "services/newsblur/tests/NewsBlurServer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <httplib.h>

namespace tarvel::test {

namespace {

std::string tokenOfGeneration(int generation) {
    return "A" + std::to_string(generation);
}

FakeServer::Response jsonAnswer(const nlohmann::json& body, int status = 200) {
    return FakeServer::Response{.status = status, .body = body.dump(), .contentType = "application/json"};
}

// The service's error document.
FakeServer::Response refusal(int status, std::string_view message) {
    return jsonAnswer({{"result", "error"}, {"message", message}, {"authenticated", false}}, status);
}

std::string queryEncoded(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

NewsBlurServer::NewsBlurServer() : m_profile(document("profile.json")) {
    m_server.handle("GET", "/oauth/authorize",
                    [this](const FakeServer::Request& request) { return authorize(request); });
    m_server.handle("POST", "/oauth/token", [this](const FakeServer::Request& request) { return token(request); });
    m_server.handle("GET", "/social/load_user_profile", [this](const FakeServer::Request& request) {
        nlohmann::json profile;
        {
            std::lock_guard guard(m_lock);
            profile = m_profile;
        }
        return authorized(request, profile.dump());
    });
    for (const auto* name : {"feeds", "unread_story_hashes", "starred_story_hashes", "river_stories"}) {
        m_server.handle("GET", "/reader/" + std::string(name),
                        [this, body = documentText(std::string(name) + ".json")](const FakeServer::Request& request) {
                            return authorized(request, body);
                        });
    }
    for (const auto* name : {"mark_story_hashes_as_read", "mark_story_hash_as_unread", "mark_story_hash_as_starred",
                             "mark_story_hash_as_unstarred"}) {
        m_server.handle("POST", "/reader/" + std::string(name), [this](const FakeServer::Request& request) {
            return authorized(request, R"({"result": "ok", "authenticated": true})");
        });
    }
}

std::string NewsBlurServer::apiBase() const {
    return m_server.url("/");
}

std::string NewsBlurServer::documentText(std::string_view name) {
    std::filesystem::path root;
    if (const char* source = std::getenv("TARVEL_SOURCE_DIR"))
        root = source;
    else
        root = std::filesystem::current_path();
    std::ifstream file(root / "services" / "newsblur" / "tests" / "data" / std::string(name));
    if (!file) {
        std::fprintf(stderr, "NewsBlurServer: cannot read the document %s\n", std::string(name).c_str());
        std::abort();
    }
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

nlohmann::json NewsBlurServer::document(std::string_view name) {
    auto json = nlohmann::json::parse(documentText(name), nullptr, false);
    if (json.is_discarded()) {
        std::fprintf(stderr, "NewsBlurServer: the document %s is no JSON\n", std::string(name).c_str());
        std::abort();
    }
    return json;
}

void NewsBlurServer::setProfile(nlohmann::json profile) {
    std::lock_guard guard(m_lock);
    m_profile = std::move(profile);
}

void NewsBlurServer::expireAccessToken() {
    std::lock_guard guard(m_lock);
    ++m_tokenGeneration;
}

void NewsBlurServer::failPath(std::string path, int status) {
    std::lock_guard guard(m_lock);
    m_failing.emplace_back("/" + path, status);
}

int NewsBlurServer::refreshGrants() const {
    std::lock_guard guard(m_lock);
    return m_refreshGrants;
}

std::vector<FakeServer::Request> NewsBlurServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> out;
    for (auto& request : m_server.requests())
        if (request.path == "/" + std::string(path))
            out.push_back(std::move(request));
    return out;
}

std::optional<std::string> NewsBlurServer::followAuthorizationPage(const std::string& url) {
    const auto schemeEnd = url.find("://");
    const auto pathStart = url.find('/', schemeEnd + 3);
    if (schemeEnd == std::string::npos || pathStart == std::string::npos)
        return std::nullopt;
    httplib::Client client(url.substr(0, pathStart));
    auto answer = client.Get(url.substr(pathStart));
    if (!answer || answer->status != 302 || !answer->has_header("Location"))
        return std::nullopt;
    return answer->get_header_value("Location");
}

FakeServer::Response NewsBlurServer::authorize(const FakeServer::Request& request) const {
    const auto redirect = request.parameter("redirect_uri");
    const auto state = request.parameter("state");
    if (request.parameter("response_type") != "code" || !request.parameter("client_id") || !redirect || !state)
        return refusal(400, "invalid authorization request");
    FakeServer::Response response{.status = 302};
    response.headers.emplace_back("Location", *redirect + "?code=" + kCode + "&state=" + queryEncoded(*state));
    return response;
}

FakeServer::Response NewsBlurServer::token(const FakeServer::Request& request) {
    std::lock_guard guard(m_lock);
    auto answer = document("token.json");
    const auto grant = request.parameter("grant_type");
    if (!request.parameter("client_id") || !request.parameter("client_secret"))
        return refusal(401, "invalid client");
    if (grant == "authorization_code" && request.parameter("code") == kCode && request.parameter("redirect_uri")) {
        answer["access_token"] = tokenOfGeneration(m_tokenGeneration);
        answer["refresh_token"] = kRefreshToken;
        return jsonAnswer(answer);
    }
    if (grant == "refresh_token" && request.parameter("refresh_token") == kRefreshToken) {
        ++m_refreshGrants;
        answer["access_token"] = tokenOfGeneration(m_tokenGeneration);
        answer.erase("refresh_token"); // a renewal keeps the refresh token
        return jsonAnswer(answer);
    }
    return refusal(400, "invalid grant");
}

FakeServer::Response NewsBlurServer::authorized(const FakeServer::Request& request, std::string body) const {
    std::lock_guard guard(m_lock);
    for (const auto& [path, status] : m_failing)
        if (path == request.path)
            return refusal(status, "failed on purpose: secret-server-detail");
    const auto header = request.header("Authorization").value_or("");
    if (header == "Bearer " + tokenOfGeneration(m_tokenGeneration))
        return FakeServer::Response{.body = std::move(body), .contentType = "application/json"};
    for (int generation = 1; generation < m_tokenGeneration; ++generation) {
        if (header == "Bearer " + tokenOfGeneration(generation)) {
            auto expired = refusal(401, "token expired");
            expired.headers.emplace_back("WWW-Authenticate", R"(Bearer error="invalid_token")");
            return expired;
        }
    }
    return refusal(401, "not authorized");
}

} // namespace tarvel::test
