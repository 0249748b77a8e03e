#include "services/readlater/pocket/testsupport/PocketServer.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace tarvel::test {

namespace {

// The service refuses with 403 and says why in a header only.
FakeServer::Response refused(std::string reason) {
    FakeServer::Response response;
    response.status = 403;
    response.headers = {{"X-Error-Code", "152"}, {"X-Error", std::move(reason)}};
    return response;
}

std::string textMember(const nlohmann::json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string())
        return {};
    return body[key].get<std::string>();
}

} // namespace

PocketServer::PocketServer() {
    m_server.handle("POST", "/v3/oauth/request", [](const FakeServer::Request& request) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (textMember(body, "consumer_key") != kConsumerKey || textMember(body, "redirect_uri").empty())
            return refused("Invalid consumer key.");
        FakeServer::Response response;
        response.contentType = "application/x-www-form-urlencoded";
        response.body = std::string("code=") + kRequestToken + "&state=";
        return response;
    });
    m_server.handle("POST", "/v3/oauth/authorize", [](const FakeServer::Request& request) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (textMember(body, "consumer_key") != kConsumerKey || textMember(body, "code") != kRequestToken)
            return refused("User rejected code.");
        FakeServer::Response response;
        if (request.header("X-Accept") == "application/json") {
            response.contentType = "application/json";
            response.body = nlohmann::json{{"access_token", kAccessToken}, {"username", kUsername}}.dump();
        } else {
            response.contentType = "application/x-www-form-urlencoded";
            response.body = std::string("access_token=") + kAccessToken + "&username=reader%40example.com";
        }
        return response;
    });
}

std::string PocketServer::webBase() const {
    return m_server.url("/");
}

void PocketServer::answerPath(std::string_view method, std::string_view path, FakeServer::Response response) {
    m_server.respond(std::string(method), "/" + std::string(path), std::move(response));
}

std::vector<FakeServer::Request> PocketServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> out;
    const auto full = "/" + std::string(path);
    for (auto& request : m_server.requests())
        if (request.path == full)
            out.push_back(std::move(request));
    return out;
}

} // namespace tarvel::test
