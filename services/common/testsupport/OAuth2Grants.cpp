/*
 * Plays the provider's half of the OAuth 2 code flow for a loopback server: it redirects with a
 * fixed code, trades that code or the refresh token for an access token, and checks bearer
 * headers. Issued tokens are not stored: token and refusal both derive them from m_generation, so
 * raising that counter is what makes a token expire. The rules' refusal callback must be set,
 * since each rejected request is answered through it.
 */
#include "services/common/testsupport/OAuth2Grants.h"

#include <cctype>

#include <httplib.h>

namespace tarvel::test {

namespace {

std::string tokenOfGeneration(int generation) {
    std::string token = "A"; // appended: g++ 12 at -O3 warns falsely about "A" + std::string
    token += std::to_string(generation);
    return token;
}

// Percent-encodes byte by byte: "a b/c" becomes "a%20b%2Fc". The loop variable is unsigned because
// isalnum is undefined for negative values other than EOF, and c >> 4 must stay within 0 to 15 to
// index kHex.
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

FakeServer::Response jsonAnswer(const nlohmann::json& body) {
    return FakeServer::Response{.status = 200, .body = body.dump(), .contentType = "application/json"};
}

} // namespace

std::string OAuth2Grants::accessToken() const {
    return tokenOfGeneration(m_generation);
}

FakeServer::Response OAuth2Grants::authorize(const FakeServer::Request& request) const {
    const auto redirect = request.parameter("redirect_uri");
    const auto state = request.parameter("state");
    if (request.parameter("response_type") != "code" || !request.parameter("client_id") || !redirect || !state ||
        (m_rules.authorizeNeedsScope && request.parameter("scope").value_or("").empty()))
        return m_rules.refusal(400, "invalid authorization request");
    FakeServer::Response response{.status = 302};
    response.headers.emplace_back("Location", *redirect + "?code=" + kCode + "&state=" + queryEncoded(*state));
    return response;
}

FakeServer::Response OAuth2Grants::token(const FakeServer::Request& request, nlohmann::json answer) {
    const auto grant = request.parameter("grant_type");
    // The client is judged before the grant, so an unnamed one gets 401 even with a valid code.
    // Only the presence of its credentials counts, not their values.
    const bool named = m_rules.basicClientAuthentication
                           ? request.header("Authorization").value_or("").starts_with("Basic ")
                           : request.parameter("client_id") && request.parameter("client_secret");
    if (!named)
        return m_rules.refusal(401, "invalid client");
    if (grant == "authorization_code" && request.parameter("code") == kCode &&
        (!m_rules.codeGrantNeedsRedirect || request.parameter("redirect_uri"))) {
        answer["access_token"] = accessToken();
        answer["refresh_token"] = kRefreshToken;
        return jsonAnswer(answer);
    }
    if (grant == "refresh_token" && request.parameter("refresh_token") == kRefreshToken) {
        // Counted before the refusal check, so refreshGrants() includes renewals answered with
        // 401.
        ++m_refreshGrants;
        if (m_refusesRenewals)
            return m_rules.refusal(401, "invalid refresh token");
        answer["access_token"] = accessToken();
        answer.erase("refresh_token"); // a renewal keeps the refresh token
        return jsonAnswer(answer);
    }
    return m_rules.refusal(400, "invalid grant");
}

std::optional<FakeServer::Response> OAuth2Grants::refusal(const FakeServer::Request& request) const {
    const auto header = request.header("Authorization").value_or("");
    if (header == "Bearer " + accessToken())
        return std::nullopt;
    // With m_generation at 3, A1 and A2 count as expired, while A4 or a missing header falls
    // through to the plain 401.
    for (int generation = 1; generation < m_generation; ++generation) {
        if (header == "Bearer " + tokenOfGeneration(generation)) {
            auto expired = m_rules.refusal(401, "token expired");
            expired.headers.emplace_back("WWW-Authenticate", R"(Bearer error="invalid_token")");
            return expired;
        }
    }
    return m_rules.refusal(401, "not authorized");
}

std::optional<std::string> OAuth2Grants::followAuthorizationPage(const std::string& url) {
    const auto schemeEnd = url.find("://");
    // Without "://" the sum wraps round to 2, so the search is still defined; the check that
    // follows discards its result.
    const auto pathStart = url.find('/', schemeEnd + 3);
    if (schemeEnd == std::string::npos || pathStart == std::string::npos)
        return std::nullopt;
    httplib::Client client(url.substr(0, pathStart));
    auto answer = client.Get(url.substr(pathStart));
    // The client does not follow redirects by default, so the 302 itself arrives here with its
    // Location.
    if (!answer || answer->status != 302 || !answer->has_header("Location"))
        return std::nullopt;
    return answer->get_header_value("Location");
}

} // namespace tarvel::test
