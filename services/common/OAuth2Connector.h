#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/http/HTTPURLResponse.h"
#include "platform/oauth/OAuth2.h"
#include "platform/support/Result.h"
#include "sync/ServiceConnectorOAuth.h"

namespace tarvel::services {

// The request path of the accounts whose every call goes through their OAuth 2 client: the client signs with the
// bearer token and renews an expired one, each renewal is written back to the account's keychain item, and the
// answer reaches the caller on WorkQueue::background(), one work item per answer, never after the connector has
// gone. A failure passes through the service's own error rule and is logged by the request's label alone. The
// services build their requests (addresses, bodies, labels) and hand them to send(). Thread: as the connector
// base; send() from any thread.
class OAuth2Connector : public ServiceConnectorOAuth {
public:
    struct Answer {
        std::string data;
        platform::HTTPURLResponse response;
    };
    using RequestCompletion = std::function<void(Result<Answer> answer)>;
    using RequestError = Error (*)(const platform::OAuthError& error);

    // The renewal handler of every request: the renewed credential into the account's keychain item.
    void didRenewToken(const platform::OAuthCredential& credential);

protected:
    // `serviceName` begins each log line; `requestError` turns a failed request into the caller's error.
    OAuth2Connector(const User& user, std::shared_ptr<platform::OAuth2> oauth, std::string serviceName,
                    RequestError requestError);

    // `label` names the request in the log: its method and path, never its query or a header.
    void send(platform::OAuthClient::Request request, std::string label, RequestCompletion completion);

private:
    const std::string m_serviceName;
    const RequestError m_requestError;
};

// The error rule the services share: unableToSignInError() for a request or renewal the service refused with one of
// `signInStatuses`, else the transport's or the HTTP status's error (code = the status), which carries neither the
// answer's body nor the address with its query. Thread: any.
Error oauthRequestError(const platform::OAuthError& error, std::initializer_list<int> signInStatuses);

} // namespace tarvel::services
