#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/oauth/OAuthCredential.h"
#include "platform/oauth/OAuthError.h"
#include "platform/oauth/OAuthParameters.h"

namespace tarvel::platform {

// OAuth 1.0a request signatures as RFC 5849 defines them, and the random values the flows need. Pure functions;
// any thread.
class OAuthSignature final {
public:
    OAuthSignature() = delete;

    // METHOD&uri&parameters: the query of `url` joins `parameters` (the protocol's oauth_* values and a form body's
    // pairs); all are encoded, sorted by name and then value. No answer for a URL without scheme and host.
    static std::optional<std::string> baseString(std::string_view method, std::string_view url,
                                                 const OAuthParameters& parameters);
    // The signature itself, base64 for HMAC-SHA1, the bare key for PLAINTEXT; none for RSA-SHA1, which needs a
    // private key no credential holds.
    static std::optional<std::string> sign(OAuthSignatureMethod method, std::string_view baseString,
                                           std::string_view consumerSecret, std::string_view tokenSecret);

    // The "Authorization" value for one request: the credential's key, token (when there is one) and method, the
    // nonce and timestamp, `extras` (oauth_callback, oauth_verifier, in flows) and the signature over all of them
    // and `bodyParameters`.
    static OAuthResult<std::string> authorizationHeader(const OAuthCredential& credential, std::string_view method,
                                                        std::string_view url, const OAuthParameters& bodyParameters,
                                                        const OAuthParameters& extras, std::string_view nonce,
                                                        std::string_view timestamp);
    // As above with a fresh nonce and the current time.
    static OAuthResult<std::string> authorizationHeader(const OAuthCredential& credential, std::string_view method,
                                                        std::string_view url, const OAuthParameters& bodyParameters,
                                                        const OAuthParameters& extras = {});

    // Hex text of this many bytes from the kernel's cryptographic random source: nonces and OAuth 2.0 `state`.
    static std::string randomToken(std::size_t bytes = 16);
};

} // namespace tarvel::platform
