#include "services/common/OAuth2Connector.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/WorkQueue.h"
#include "platform/support/Log.h"
#include "sync/ServiceError.h"

namespace tarvel::services {

using platform::OAuthClient;

Error oauthRequestError(const platform::OAuthError& error, std::initializer_list<int> signInStatuses) {
    using platform::OAuthErrorCode;
    const bool refused = error.code == OAuthErrorCode::requestError || error.code == OAuthErrorCode::tokenExpired;
    const auto status = error.statusCode();
    if (refused && status && std::ranges::find(signInStatuses, *status) != signInStatuses.end())
        return unableToSignInError();
    if (error.underlying) {
        // The transport's own detail names the whole address; the OAuth detail names only its host.
        auto handedOn = *error.underlying;
        handedOn.detail = error.detail;
        return handedOn;
    }
    return error.error();
}

OAuth2Connector::OAuth2Connector(const User& user, std::shared_ptr<platform::OAuth2> oauth, std::string serviceName,
                                 RequestError requestError)
    : ServiceConnectorOAuth(user, std::move(oauth)), m_serviceName(std::move(serviceName)),
      m_requestError(requestError) {
}

void OAuth2Connector::didRenewToken(const platform::OAuthCredential& credential) {
    storeCredential(credential);
}

void OAuth2Connector::send(OAuthClient::Request request, std::string label, RequestCompletion completion) {
    auto weak = std::weak_ptr<OAuth2Connector>(std::static_pointer_cast<OAuth2Connector>(shared_from_this()));
    client()->startAuthorizedRequest(
        std::move(request), {},
        [weak](const platform::OAuthCredential& renewed) {
            if (auto self = weak.lock())
                self->didRenewToken(renewed);
        },
        [weak, prefix = m_serviceName + ": " + std::move(label), requestError = m_requestError,
         completion = std::move(completion)](platform::OAuthResult<OAuthClient::Response> answer) mutable {
            if (!weak.lock())
                return; // the account went meanwhile: nobody is left to hear of it
            platform::WorkQueue::background().add([answer = std::move(answer), prefix = std::move(prefix), requestError,
                                                   completion = std::move(completion)]() mutable {
                if (!answer) {
                    auto error = requestError(answer.error());
                    logLine(prefix + " failed: " + (error.detail.empty() ? error.message : error.detail));
                    completion(fail(std::move(error)));
                    return;
                }
                completion(Answer{.data = std::move(answer->data), .response = std::move(answer->response)});
            });
        });
}

} // namespace tarvel::services
