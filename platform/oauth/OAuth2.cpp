#include "platform/oauth/OAuth2.h"

#include <charconv>
#include <utility>

#include <glib.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/oauth/OAuthSignature.h"
#include "platform/support/Handle.h"

namespace tarvel::platform {

namespace {

using GText = Handle<char, g_free>;

std::string withoutQuery(std::string_view url) {
    return std::string(url.substr(0, url.find_first_of("?#")));
}

// The answer's pairs from both the query and the fragment (where the implicit grant puts them).
OAuthParameters answerParameters(std::string_view url) {
    OAuthParameters out;
    const auto question = url.find('?');
    const auto hash = url.find('#');
    if (question != std::string_view::npos && (hash == std::string_view::npos || question < hash))
        out =
            oauthParsedForm(url.substr(question + 1, hash == std::string_view::npos ? url.npos : hash - question - 1));
    if (hash != std::string_view::npos) {
        auto fragment = oauthParsedForm(url.substr(hash + 1));
        out.insert(out.end(), fragment.begin(), fragment.end());
    }
    return out;
}

// The token endpoint may answer JSON (RFC 6749) or, at some services, a form.
nlohmann::json tokenAnswer(const std::string& body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_discarded() && json.is_object())
        return json;
    nlohmann::json form = nlohmann::json::object();
    for (const auto& [name, value] : oauthParsedForm(body))
        form[name] = value;
    return form;
}

std::optional<std::string> textValue(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<double> secondsValue(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    if (found->is_number())
        return found->get<double>();
    if (found->is_string()) {
        const auto text = found->get<std::string>();
        long long seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error == std::errc() && end == text.data() + text.size())
            return static_cast<double>(seconds);
    }
    return std::nullopt;
}

bool namesInvalidToken(const OAuthError& error) {
    if (error.statusCode() != 401 || !error.response)
        return false;
    if (const auto challenge = error.response->value("WWW-Authenticate"))
        if (challenge->find("invalid_token") != std::string::npos)
            return true;
    const auto body = nlohmann::json::parse(error.data.value_or(""), nullptr, false);
    return !body.is_discarded() && body.is_object() && textValue(body, "error") == "invalid_token";
}

OAuthError asTokenExpired(OAuthError cause) {
    auto error = oauthError(OAuthErrorCode::tokenExpired, cause.detail);
    error.underlying = cause.underlying;
    error.response = std::move(cause.response);
    error.data = std::move(cause.data);
    return error;
}

} // namespace

OAuth2::OAuth2(Configuration configuration)
    : OAuthBase(OAuthCredential{.consumerKey = configuration.clientID,
                                .consumerSecret = configuration.clientSecret,
                                .version = OAuthCredential::Version::oauth2}),
      m_configuration(std::move(configuration)) {
}

std::shared_ptr<OAuth2> OAuth2::create(Configuration configuration) {
    return std::shared_ptr<OAuth2>(new OAuth2(std::move(configuration)));
}

void OAuth2::authorize(std::string redirectURL, std::string scope, OAuthParameters parameters, HeaderFields headers,
                       AuthorizeCompletion completion) {
    const auto flow = beginFlow(std::move(completion));
    const auto state = OAuthSignature::randomToken();
    const auto& page = m_configuration.authorizeURL;
    auto items = answerParameters(page.substr(0, page.find('#'))); // the page's own query comes first
    items.insert(items.end(), {{"client_id", m_configuration.clientID},
                               {"redirect_uri", redirectURL},
                               {"response_type", m_configuration.responseType}});
    if (!scope.empty())
        items.emplace_back("scope", scope);
    items.emplace_back("state", state);
    items.insert(items.end(), parameters.begin(), parameters.end());
    const auto base = URL::lenient(withoutQuery(page));
    const auto url = base ? base->replacingQuery(items) : std::nullopt;
    if (!url) {
        finishFlow(flow, failOAuth(oauthError(OAuthErrorCode::configuration, "OAuth 2.0: no valid authorisation URL")));
        return;
    }
    std::weak_ptr<OAuth2> weak = std::static_pointer_cast<OAuth2>(shared_from_this());
    waitForCallback(flow, [weak, flow, redirectURL, state, headers](const std::string& answer) {
        auto self = weak.lock();
        return self && self->takeCallback(flow, answer, redirectURL, state, headers);
    });
    openAuthorizationPage(*url);
}

bool OAuth2::takeCallback(std::uint64_t flow, const std::string& url, const std::string& redirectURL,
                          const std::string& state, const HeaderFields& headers) {
    if (!isCurrentFlow(flow) || withoutQuery(url) != withoutQuery(redirectURL))
        return false;
    const auto answer = answerParameters(url);
    if (const auto* error = oauthParameter(answer, "error")) {
        auto failure = oauthError(OAuthErrorCode::accessDenied, "authorisation answer: " + *error);
        if (const auto* description = oauthParameter(answer, "error_description"); description && !description->empty())
            failure.message = *description;
        finishFlow(flow, failOAuth(std::move(failure)));
        return true;
    }
    const auto* returned = oauthParameter(answer, "state");
    if (!returned || *returned != state) {
        finishFlow(flow, failOAuth(oauthError(OAuthErrorCode::stateNotEqual, "authorisation answer: state differs")));
        return true;
    }
    if (const auto* code = oauthParameter(answer, "code")) {
        exchangeCode(flow, *code, redirectURL, headers);
        return true;
    }
    if (const auto* token = oauthParameter(answer, "access_token")) { // the implicit grant
        auto credential = client()->credential();
        credential.oauthToken = *token;
        client()->setCredential(credential);
        nlohmann::json json = nlohmann::json::object();
        for (const auto& [name, value] : answer)
            json[name] = value;
        finishFlow(flow, OAuthAuthorization{.credential = std::move(credential), .parameters = std::move(json)});
        return true;
    }
    finishFlow(flow, failOAuth(oauthError(OAuthErrorCode::missingToken, "authorisation answer: no code")));
    return true;
}

void OAuth2::exchangeCode(std::uint64_t flow, const std::string& code, const std::string& redirectURL,
                          const HeaderFields& headers) {
    std::weak_ptr<OAuth2> weak = std::static_pointer_cast<OAuth2>(shared_from_this());
    requestToken({{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirectURL}}, headers,
                 [weak, flow](OAuthResult<OAuthAuthorization> outcome) {
                     if (auto self = weak.lock())
                         self->finishFlow(flow, std::move(outcome));
                 });
}

void OAuth2::requestToken(OAuthParameters form, const HeaderFields& headers,
                          std::function<void(OAuthResult<OAuthAuthorization>)> done) {
    OAuthClient::Request request{
        .url = m_configuration.accessTokenURL, .method = "POST", .headers = headers, .isSigned = false};
    request.headers.emplace("Accept", "application/json");
    if (m_configuration.accessTokenBasicAuthentication) {
        const auto pair =
            oauthPercentEncoded(m_configuration.clientID) + ":" + oauthPercentEncoded(m_configuration.clientSecret);
        GText base64(g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size()));
        request.headers["Authorization"] = std::string("Basic ") + base64.get();
    } else {
        form.emplace_back("client_id", m_configuration.clientID);
        form.emplace_back("client_secret", m_configuration.clientSecret);
    }
    request.parameters = std::move(form);
    auto client = this->client();
    client->request(std::move(request), [client, done = std::move(done)](OAuthResult<OAuthClient::Response> answer) {
        if (!answer) {
            auto error = answer.error();
            if (error.data) {
                const auto body = tokenAnswer(*error.data);
                if (auto code = textValue(body, "error"))
                    error.detail = "token endpoint: " + *code + " (" + error.detail + ")";
            }
            done(failOAuth(std::move(error)));
            return;
        }
        auto parameters = tokenAnswer(answer->data);
        const auto token = textValue(parameters, "access_token");
        if (!token || token->empty()) {
            auto error = oauthError(OAuthErrorCode::missingToken, "token endpoint: no access_token");
            error.response = answer->response;
            done(failOAuth(std::move(error)));
            return;
        }
        auto credential = client->credential();
        credential.oauthToken = *token;
        if (auto refresh = textValue(parameters, "refresh_token"))
            credential.oauthRefreshToken = *refresh;
        credential.oauthTokenExpiresAt.reset();
        if (auto seconds = secondsValue(parameters, "expires_in"); seconds && *seconds > 0 && *seconds < 1e9)
            credential.oauthTokenExpiresAt =
                OAuthCredential::Clock::now() + std::chrono::seconds(static_cast<std::int64_t>(*seconds));
        client->setCredential(credential);
        done(OAuthAuthorization{
            .credential = std::move(credential), .response = answer->response, .parameters = std::move(parameters)});
    });
}

void OAuth2::renewAccessToken(HeaderFields headers, AuthorizeCompletion completion) {
    const auto refresh = client()->credential().oauthRefreshToken;
    if (refresh.empty()) {
        MainQueue::async([completion = std::move(completion)] {
            completion(failOAuth(oauthError(OAuthErrorCode::tokenExpired, "no refresh token to renew with")));
        });
        return;
    }
    requestToken({{"grant_type", "refresh_token"}, {"refresh_token", refresh}}, headers,
                 [self = shared_from_this(), completion = std::move(completion)](auto outcome) {
                     if (!outcome)
                         completion(failOAuth(asTokenExpired(outcome.error())));
                     else
                         completion(std::move(outcome));
                 });
}

void OAuth2::startAuthorizedRequest(OAuthClient::Request request, HeaderFields renewHeaders, RenewalHandler onRenewal,
                                    OAuthClient::Completion completion) {
    const auto credential = client()->credential();
    if (request.checkTokenExpiry && credential.isTokenExpired() && !credential.oauthRefreshToken.empty()) {
        renewThenSend(std::move(request), std::move(renewHeaders), std::move(onRenewal), std::move(completion));
        return;
    }
    sendAuthorized(std::move(request), std::move(renewHeaders), std::move(onRenewal), std::move(completion), true);
}

void OAuth2::sendAuthorized(OAuthClient::Request request, HeaderFields renewHeaders, RenewalHandler onRenewal,
                            OAuthClient::Completion completion, bool mayRenew) {
    auto self = std::static_pointer_cast<OAuth2>(shared_from_this());
    client()->request(request, [self, request, renewHeaders = std::move(renewHeaders), onRenewal = std::move(onRenewal),
                                completion = std::move(completion),
                                mayRenew](OAuthResult<OAuthClient::Response> answer) mutable {
        if (answer || !namesInvalidToken(answer.error())) {
            completion(std::move(answer));
            return;
        }
        if (!mayRenew || self->client()->credential().oauthRefreshToken.empty()) {
            completion(failOAuth(asTokenExpired(answer.error())));
            return;
        }
        self->renewThenSend(std::move(request), std::move(renewHeaders), std::move(onRenewal), std::move(completion));
    });
}

void OAuth2::renewThenSend(OAuthClient::Request request, HeaderFields renewHeaders, RenewalHandler onRenewal,
                           OAuthClient::Completion completion) {
    auto self = std::static_pointer_cast<OAuth2>(shared_from_this());
    renewAccessToken(renewHeaders,
                     [self, request = std::move(request), renewHeaders, onRenewal,
                      completion = std::move(completion)](OAuthResult<OAuthAuthorization> renewed) mutable {
                         if (!renewed) {
                             completion(failOAuth(renewed.error()));
                             return;
                         }
                         if (onRenewal)
                             onRenewal(renewed->credential);
                         self->sendAuthorized(std::move(request), std::move(renewHeaders), std::move(onRenewal),
                                              std::move(completion), false);
                     });
}

} // namespace tarvel::platform
