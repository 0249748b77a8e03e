#include "platform/oauth/OAuthClient.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/http/URLError.h"
#include "platform/http/URLSession.h"
#include "platform/oauth/OAuthSignature.h"

namespace tarvel::platform {

namespace {

bool carriesParametersInQuery(std::string_view method) {
    return method == "GET" || method == "HEAD" || method == "DELETE";
}

bool isFormContentType(const std::optional<std::string>& value) {
    return value && value->rfind("application/x-www-form-urlencoded", 0) == 0;
}

std::optional<std::string> headerValue(const HeaderFields& headers, std::string_view name) {
    for (const auto& [field, value] : headers)
        if (headerNameEquals(field, name))
            return value;
    return std::nullopt;
}

} // namespace

OAuthClient::OAuthClient(OAuthCredential credential)
    : m_credential(std::move(credential)),
      m_session(URLSession::create(
          {.callbackExecutor = [](std::function<void()> block) { MainQueue::async(std::move(block)); }})) {
}

OAuthClient::~OAuthClient() = default;

std::shared_ptr<OAuthClient> OAuthClient::create(OAuthCredential credential) {
    return std::shared_ptr<OAuthClient>(new OAuthClient(std::move(credential)));
}

OAuthCredential OAuthClient::credential() const {
    std::lock_guard guard(m_lock);
    return m_credential;
}

void OAuthClient::setCredential(OAuthCredential credential) {
    std::lock_guard guard(m_lock);
    m_credential = std::move(credential);
}

OAuthResult<URLRequest> OAuthClient::makeRequest(const Request& request, const OAuthCredential& credential) {
    if (request.isSigned && request.checkTokenExpiry && credential.isTokenExpired())
        return failOAuth(oauthError(OAuthErrorCode::tokenExpired, "the access token expired before the request"));

    std::string address = request.url;
    std::optional<std::string> body = request.body;
    OAuthParameters signedBody;
    auto contentType = headerValue(request.headers, "Content-Type");
    if (!request.parameters.empty()) {
        if (carriesParametersInQuery(request.method) || body) {
            address += address.find('?') == std::string::npos ? '?' : '&';
            address += oauthFormEncoded(request.parameters);
        } else {
            body = oauthFormEncoded(request.parameters);
            if (!contentType)
                contentType = "application/x-www-form-urlencoded";
            signedBody = request.parameters;
        }
    } else if (body && isFormContentType(contentType)) {
        signedBody = oauthParsedForm(*body);
    }
    const auto url = URL::lenient(address);
    if (!url)
        return failOAuth(oauthError(OAuthErrorCode::configuration, "OAuth request: no valid address"));

    URLRequest out(*url);
    out.method = request.method;
    out.body = std::move(body);
    for (const auto& [field, value] : request.headers)
        out.setValue(value, field);
    if (contentType)
        out.setValue(*contentType, "Content-Type");
    if (request.isSigned) {
        if (credential.version == OAuthCredential::Version::oauth1) {
            auto header = OAuthSignature::authorizationHeader(credential, out.method, url->absoluteString(), signedBody,
                                                              request.protocolExtras);
            if (!header)
                return failOAuth(header.error());
            out.setValue(*header, "Authorization");
        } else if (!credential.oauthToken.empty()) {
            out.setValue("Bearer " + credential.oauthToken, "Authorization");
        }
    }
    if (!out.isSendable())
        return failOAuth(oauthError(OAuthErrorCode::configuration, "OAuth request: a header would split the request"));
    return out;
}

void OAuthClient::request(Request request, Completion completion) {
    this->request(std::move(request), credential(), std::move(completion));
}

void OAuthClient::request(Request request, const OAuthCredential& signingCredential, Completion completion) {
    auto prepared = makeRequest(request, signingCredential);
    if (!prepared) {
        MainQueue::async(
            [completion = std::move(completion), error = prepared.error()] { completion(failOAuth(error)); });
        return;
    }
    send(std::move(*prepared), std::move(completion));
}

void OAuthClient::send(URLRequest request, Completion completion) {
    auto taskHolder = std::make_shared<std::uint64_t>(0);
    const auto host = request.url.host();
    std::lock_guard guard(m_lock); // held across dataTask so the completion never finds its task unregistered
    const auto task = m_session->dataTask(
        std::move(request),
        [weak = weak_from_this(), taskHolder, host, completion = std::move(completion)](
            std::optional<std::string> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
            if (auto self = weak.lock()) {
                std::lock_guard taskGuard(self->m_lock);
                self->m_tasks.erase(*taskHolder);
            }
            if (error) {
                const bool cancelled = isURLError(*error, URLErrorCode::cancelled);
                // The transport's own detail names the whole address; a query is no place for a log line.
                auto failure = oauthError(cancelled ? OAuthErrorCode::cancelled : OAuthErrorCode::requestError,
                                          error->message + " (" + host + ")");
                if (!cancelled)
                    failure.message = error->message;
                failure.underlying = std::move(error);
                completion(failOAuth(std::move(failure)));
                return;
            }
            if (!response) {
                completion(failOAuth(oauthError(OAuthErrorCode::requestError, "no response")));
                return;
            }
            if (response->statusCode >= 400) {
                const int status = response->statusCode;
                auto failure = oauthError(OAuthErrorCode::requestError, "HTTP status " + std::to_string(status));
                failure.underlying =
                    Error{.domain = "HTTP",
                          .code = status,
                          .message = platform::fillingPlaceholder(
                              platform::localizedString("The server answered with status %@."), std::to_string(status)),
                          .detail = failure.detail};
                failure.response = std::move(response);
                failure.data = std::move(data);
                completion(failOAuth(std::move(failure)));
                return;
            }
            completion(Response{.data = data.value_or(""), .response = std::move(*response)});
        });
    *taskHolder = task;
    m_tasks.insert(task);
}

void OAuthClient::cancel() {
    std::set<std::uint64_t> tasks;
    {
        std::lock_guard guard(m_lock);
        tasks.swap(m_tasks);
    }
    for (auto task : tasks)
        m_session->cancel(task);
}

} // namespace tarvel::platform
