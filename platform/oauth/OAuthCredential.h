#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/support/Result.h"

namespace tarvel::platform {

enum class OAuthSignatureMethod { hmacSHA1, rsaSHA1, plaintext };

// The stored names of the signature methods: "HMAC-SHA1", "RSA-SHA1", "PLAINTEXT".
std::string_view signatureMethodRawValue(OAuthSignatureMethod method);
std::optional<OAuthSignatureMethod> signatureMethodFromRawValue(std::string_view rawValue);

// What signs a request: the application's consumer key and secret (the client id and secret of OAuth 2.0) and the
// account's token. A value; any thread.
struct OAuthCredential {
    enum class Version { oauth1 = 1, oauth2 = 2 };
    using Clock = std::chrono::system_clock;

    std::string consumerKey;
    std::string consumerSecret;
    std::string oauthToken;
    std::string oauthRefreshToken;
    std::string oauthTokenSecret;
    std::string oauthVerifier;
    std::optional<Clock::time_point> oauthTokenExpiresAt;
    Version version = Version::oauth2;
    OAuthSignatureMethod signatureMethod = OAuthSignatureMethod::hmacSHA1; // OAuth 1.0a only

    bool isTokenExpired(Clock::time_point now = Clock::now()) const;

    // The keychain form: one JSON object with "consumerKey", "consumerSecret", "oauthToken", "oauthRefreshToken",
    // "oauthTokenSecret", "oauthVerifier", "version", and "oauthTokenExpiresAt" (seconds since 2001-01-01 UTC) only
    // with an expiry, "signatureMethodRawValue" only for OAuth 1.0a. Stored items must stay readable: keep the keys.
    std::string toJSON() const;
    // Fails as a whole on anything but that form; a missing expiry or signature method takes the default.
    static Result<OAuthCredential> fromJSON(std::string_view json);

    bool operator==(const OAuthCredential&) const = default;
};

} // namespace tarvel::platform
