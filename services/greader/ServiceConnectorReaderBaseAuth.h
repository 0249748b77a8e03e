#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Result.h"
#include "sync/Read.h"
#include "sync/ServiceConnectorBaseAuth.h"
#include "sync/Write.h"

namespace tarvel::services::greader {

// The connector of every service that speaks the Google Reader API. The subclasses only answer the knobs below;
// the requests, the write token and the status rule live here. The secret read from the keychain is the ClientLogin
// token the sign-in stored.
//
// Thread: requests start on any thread and answer on the shared session's callback queue ("http-callbacks"), where
// every later step of a request runs; a completion holds the connector weakly and is dropped once it is gone.
// editToken is shared by those threads and main (m_tokenLock).
class ServiceConnectorReaderBaseAuth : public ServiceConnectorBaseAuth {
public:
    using Parameters = Write::Parameters;
    using Headers = platform::HeaderFields;
    // Body, response and error as the status rule leaves them: a 401 or 403 carries unableToSignInError() with its
    // body and response; without an HTTP response only the transport's error (which may be none) remains.
    using Completion = platform::URLSession::Completion;

    using ServiceConnectorBaseAuth::ServiceConnectorBaseAuth;

    // The knobs, with the base answers.
    virtual std::optional<Headers> extraHeaders() const { return std::nullopt; } // on every request
    virtual bool usesWriteToken() const { return false; }                        // "T" on every write
    virtual std::set<std::string> ignoredCategories() const { return {}; }       // categories that make no folder
    virtual std::string apiBaseURL() const { return {}; }                        // ends in "/"; paths are appended
    virtual bool convertsItemIdsFromHex() const { return true; }
    virtual bool usesPublishedDate() const { return false; }
    virtual bool convertsItemIdParameters() const { return false; } // "i" values back to 16 hex digits
    // "user/<the account's external id>/label/<name>", "user/-/label/<name>" without the account (read on the
    // calling thread's connection).
    virtual std::string labelId(std::string_view name) const;
    // The subscription id to store for a quick-add answer's stream id; none keeps the stream id.
    virtual std::optional<std::string> feedId(std::string_view /*streamId*/) const { return std::nullopt; }
    // The given headers, "Authorization" "GoogleLogin auth=<token>" while a token is held, then the extra headers,
    // each replacing a field of the same name in any letter case.
    virtual Headers authorizationHeaders(std::optional<Headers> headers = std::nullopt) const;

    // One write: a form POST of apiBaseURL() + path (which may carry a query). With usesWriteToken() it carries "T";
    // a missing token is fetched first (never for "subscription/quickadd"), and a first answer that says the token
    // went bad is followed by exactly one new token and one resend; a call fetches one token at most, so a write
    // sent after its prefetch is not refreshed again. `retry` is false from every caller. The completion runs at
    // most once, never after the connector is gone.
    virtual void request(std::string path, std::optional<Parameters> parameters, std::optional<Headers> headers,
                         bool retry, Completion completion);
    // A read: GET of apiBaseURL() + path with the query, authorised, cookies off, the status rule applied.
    void get(std::string_view path, std::optional<Read::Parameters> query, Completion completion);
    // What the readers take for success: status 200 with a body. Else the answer's error, silentFailure() when it
    // brings none.
    static Result<std::string> successfulBody(const std::optional<std::string>& data,
                                              const std::optional<platform::HTTPURLResponse>& response,
                                              const std::optional<Error>& error);

    std::string editToken() const; // any thread

    // Old articles of these accounts are purged by the archive limit.
    bool hasMaxArchiveAge() const override { return true; }

private:
    void send(std::string path, std::optional<Parameters> parameters, std::optional<Headers> headers, bool retry,
              Completion completion);
    void fetchToken(std::function<void(Read::Outcome answer)> completion);
    void refreshTokenAndResend(std::string path, std::optional<Parameters> parameters, std::optional<Headers> headers,
                               Completion completion);
    void setEditToken(std::string token);

    mutable std::mutex m_tokenLock;
    std::string m_editToken; // m_tokenLock; set only from a token answer of status 200, never cleared
};

} // namespace tarvel::services::greader
