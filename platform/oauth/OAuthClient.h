#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/http/HTTPURLResponse.h"
#include "platform/http/URLRequest.h"
#include "platform/oauth/OAuthCredential.h"
#include "platform/oauth/OAuthError.h"
#include "platform/oauth/OAuthParameters.h"

namespace tarvel::platform {

class URLSession;

// Sends requests signed with one credential: an OAuth 1.0a signature, or the OAuth 2.0 bearer token. It owns its
// own session, whose completions run on the main queue. Thread: any; the credential sits behind a mutex because a
// renewal on main replaces it while other threads start requests.
class OAuthClient final : public std::enable_shared_from_this<OAuthClient> {
public:
    struct Request {
        std::string url;
        std::string method = "GET";
        // In the query for GET, HEAD and DELETE or beside a body of the caller's; otherwise the form body.
        OAuthParameters parameters;
        HeaderFields headers;
        std::optional<std::string> body;
        bool checkTokenExpiry = true;   // an expired token fails at once instead of being sent
        bool isSigned = true;           // false: the OAuth 2.0 token requests, which authenticate the client instead
        OAuthParameters protocolExtras; // OAuth 1.0a flows: oauth_callback, oauth_verifier
    };
    struct Response {
        std::string data;
        HTTPURLResponse response;
    };
    // Exactly once, on the main queue. A status of 400 or more is a requestError carrying the status.
    using Completion = std::function<void(OAuthResult<Response>)>;

    static std::shared_ptr<OAuthClient> create(OAuthCredential credential);
    ~OAuthClient();

    OAuthCredential credential() const;
    void setCredential(OAuthCredential credential);

    void request(Request request, Completion completion);
    // The same, signed with another credential than the client's own (the temporary one of an OAuth 1.0a flow).
    void request(Request request, const OAuthCredential& signingCredential, Completion completion);
    static OAuthResult<URLRequest> makeRequest(const Request& request, const OAuthCredential& credential);

    // Every running request ends with `cancelled`.
    void cancel();

private:
    explicit OAuthClient(OAuthCredential credential);
    void send(URLRequest request, Completion completion);

    mutable std::mutex m_lock;
    OAuthCredential m_credential;          // m_lock
    std::set<std::uint64_t> m_tasks;       // m_lock
    std::shared_ptr<URLSession> m_session; // set once
};

} // namespace tarvel::platform
