#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/HTTPURLResponse.h"
#include "platform/http/URLRequest.h"
#include "platform/oauth/OAuth2.h"
#include "platform/support/Result.h"
#include "services/common/JSONDecoding.h"
#include "sync/Read.h"
#include "sync/ServiceConnectorOAuth.h"

namespace tarvel {

// "Tarvel.ServiceFeedly": a Feedly account. Every call to the service goes through the account's OAuth 2 client,
// which signs it with the bearer token and renews an expired token with the refresh token; a renewed credential is
// written back to the account's keychain item. The service's answers decode into the strict records nested here
// (ServiceFeedly-Profile.h, ServiceFeedly-Subscription.h, ServiceFeedly-Entry.h).
//
// The API base is one setting (kAPIBaseKey), read by apiBase() alone: the endpoints of the sign-in and every request
// path hang off it. Thread: as the connector base; request() and requestJSON() from any thread, their completions
// on WorkQueue::background(), one work item per answer, never after the connector has gone.
class ServiceFeedly : public ServiceConnectorOAuth {
public:
    struct Profile;
    struct Subscription;
    struct Tagging;
    struct Tag;
    struct EntriesIds;
    struct EntriesStream;
    class Entry;

    struct Answer {
        std::string data;
        platform::HTTPURLResponse response;
    };
    using RequestCompletion = std::function<void(Result<Answer> answer)>;

    static constexpr std::string_view kServiceId = "Feedly";
    static constexpr std::string_view kAPIBaseKey = "service-hosts.feedly.api-base";
    static constexpr std::string_view kDefaultAPIBase = "https://cloud.feedly.com/v3/";
    static constexpr std::string_view kRedirectURL = "tkit4://oauth/feedly";
    // The client identity every query request carries ("ct", "cv").
    static constexpr std::string_view kClientType = "tarvel.macos";

    // The connector as "Tarvel.ServiceFeedly" and its sign-in screen as "Tarvel.ServiceFeedlyAuthController".
    static void registerClass();

    // The setting when it is an absolute https address, or plain http to this machine (the tests' server); any
    // other value would send the token in clear or to nowhere, and the service's own base is used instead.
    static std::string apiBase();
    // The origin of the API base followed by "/subscriptions".
    static std::string scope();
    // The client of the connector and of the sign-in: the application's client id and secret, the endpoints
    // "auth/auth" and "auth/token" on the API base, response type "code".
    static std::shared_ptr<platform::OAuth2> makeOAuth();

    explicit ServiceFeedly(const User& user); // use ServiceConnector::create

    // The stored credential, as every OAuth account reads it; an access token ending ":tarvel" is the mark of a
    // token withdrawn at the service, so the account must sign in again.
    bool loadCredentials() override;

    // A query request: the API base followed by `path`, the parameters in the query with "ct" and "cv" set over any
    // value of the caller's, no body.
    void request(std::string method, std::string_view path, std::optional<Read::Parameters> parameters,
                 std::optional<platform::HeaderFields> headers, RequestCompletion completion);
    // A JSON request: the body as JSON, "Content-Type: application/json; charset=utf-8", no client identity. A body
    // that cannot be written (text that is no UTF-8) is sent nowhere: the completion fails at once, on the caller's
    // thread.
    void requestJSON(const nlohmann::json& body, std::string_view path, std::string method,
                     std::optional<platform::HeaderFields> headers, RequestCompletion completion);
    // A list answer ("subscriptions", "collections", "tags") as records; one bad element fails the whole answer.
    template <typename Record> static Result<std::vector<Record>> decodeList(const Result<Answer>& answer) {
        if (!answer)
            return fail(answer.error());
        return services::decodeListBody(answer->data, &Record::from_json);
    }

    // The renewal handler of every request: the renewed credential into the account's keychain item.
    void didRenewToken(const platform::OAuthCredential& credential);

private:
    // `label` names the request in the log: its method and path, never its query.
    void send(platform::OAuthClient::Request request, std::string label, RequestCompletion completion);
    // On WorkQueue::background(): a 401, also one of a failed renewal, becomes "Unable to sign in.".
    static void finishRequest(platform::OAuthResult<platform::OAuthClient::Response> answer, const std::string& label,
                              const RequestCompletion& completion);
};

// The error a request hands its caller: unableToSignInError() for a refused sign-in (a 401 of the service or of
// the token endpoint), else the transport's or the HTTP status's error, which carries neither the answer's body nor
// the address with its query. Thread: any.
Error feedlyRequestError(const platform::OAuthError& error);

} // namespace tarvel
