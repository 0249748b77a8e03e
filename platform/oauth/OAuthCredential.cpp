/*
 * Converts a credential to its stored JSON text and back, and decides whether its token has run
 * out. Writing and reading walk the same key table and reach the text members through one lookup,
 * so both sides use identical names. Reading checks one part after another and stops at the first
 * that does not fit, so the caller gets a complete credential or an error, not a half-filled one.
 */
#include "platform/oauth/OAuthCredential.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace tarvel::platform {

namespace {

// The stored expiry counts from 2001-01-01 00:00:00 UTC, which is this many seconds after the Unix epoch.
constexpr double kReferenceDateOffset = 978307200.0;

// In seconds: 9.0e9 of them are 9.0e18 nanoseconds, just below the 9.22e18 that a signed 64-bit
// count can hold.
constexpr double kClockLimit = 9.0e9;

// A key added here needs its own branch in stringField as well; without one it would share the
// member of "oauthVerifier".
constexpr const char* kStringKeys[] = {"consumerKey",       "consumerSecret",   "oauthToken",
                                       "oauthRefreshToken", "oauthTokenSecret", "oauthVerifier"};

Error decodingError(std::string detail) {
    return Error{
        .domain = "OAuth", .code = 0, .message = "The stored sign-in could not be read.", .detail = std::move(detail)};
}

// The pointer leads into the credential passed in and is good only as long as that object. The
// last key is not compared, so callers pass nothing but entries of kStringKeys.
std::string* stringField(OAuthCredential& credential, std::string_view key) {
    if (key == "consumerKey")
        return &credential.consumerKey;
    if (key == "consumerSecret")
        return &credential.consumerSecret;
    if (key == "oauthToken")
        return &credential.oauthToken;
    if (key == "oauthRefreshToken")
        return &credential.oauthRefreshToken;
    if (key == "oauthTokenSecret")
        return &credential.oauthTokenSecret;
    return &credential.oauthVerifier;
}

} // namespace

std::string_view signatureMethodRawValue(OAuthSignatureMethod method) {
    switch (method) {
    case OAuthSignatureMethod::hmacSHA1:
        return "HMAC-SHA1";
    case OAuthSignatureMethod::rsaSHA1:
        return "RSA-SHA1";
    case OAuthSignatureMethod::plaintext:
        return "PLAINTEXT";
    }
    return "HMAC-SHA1";
}

// Searches through the forward mapping, so the two directions cannot drift apart. The match is
// exact: "hmac-sha1" gives no method.
std::optional<OAuthSignatureMethod> signatureMethodFromRawValue(std::string_view rawValue) {
    for (auto method : {OAuthSignatureMethod::hmacSHA1, OAuthSignatureMethod::rsaSHA1, OAuthSignatureMethod::plaintext})
        if (signatureMethodRawValue(method) == rawValue)
            return method;
    return std::nullopt;
}

// Without a stored expiry the token never counts as expired; at the very instant of expiry it
// already does.
bool OAuthCredential::isTokenExpired(Clock::time_point now) const {
    return oauthTokenExpiresAt && *oauthTokenExpiresAt <= now;
}

std::string OAuthCredential::toJSON() const {
    nlohmann::json json = nlohmann::json::object();
    // stringField hands out a mutable pointer, which a const method cannot get from *this.
    OAuthCredential copy = *this;
    for (const char* key : kStringKeys)
        json[key] = *stringField(copy, key);
    if (oauthTokenExpiresAt) {
        const std::chrono::duration<double> sinceEpoch = oauthTokenExpiresAt->time_since_epoch();
        // An expiry at Unix time 978307260 is stored as 60.
        json["oauthTokenExpiresAt"] = sinceEpoch.count() - kReferenceDateOffset;
    }
    json["version"] = static_cast<int>(version);
    if (version == Version::oauth1)
        json["signatureMethodRawValue"] = std::string(signatureMethodRawValue(signatureMethod));
    // Tokens are opaque bytes from a server; replacing what is not UTF-8 keeps the encoder from failing.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<OAuthCredential> OAuthCredential::fromJSON(std::string_view text) {
    // With exceptions switched off, malformed text yields a discarded value, which the next line
    // catches.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return fail(decodingError("credential: not a JSON object"));
    OAuthCredential credential;
    for (const char* key : kStringKeys) {
        const auto found = json.find(key);
        // A field that is not in use must still be present as empty text; a missing key fails the
        // whole read.
        if (found == json.end() || !found->is_string())
            return fail(decodingError(std::string("credential: no text under ") + key));
        *stringField(credential, key) = found->get<std::string>();
    }
    const auto version = json.find("version");
    if (version == json.end() || !version->is_number_integer())
        return fail(decodingError("credential: no version"));
    const auto number = version->get<std::int64_t>();
    // Compared at 64 bits before the cast, so that a large number cannot be narrowed into a valid
    // version.
    if (number != 1 && number != 2)
        return fail(decodingError("credential: unknown version " + std::to_string(number)));
    credential.version = static_cast<Version>(number);
    if (const auto expiry = json.find("oauthTokenExpiresAt"); expiry != json.end()) {
        if (!expiry->is_number() || !std::isfinite(expiry->get<double>()))
            return fail(decodingError("credential: expiry is no number"));
        // Clamped so that a far-off expiry cannot overflow the clock's nanoseconds (about the year 2250).
        const double seconds = std::clamp(expiry->get<double>() + kReferenceDateOffset, -kClockLimit, kClockLimit);
        const std::chrono::duration<double> sinceEpoch(seconds);
        credential.oauthTokenExpiresAt = Clock::time_point(std::chrono::duration_cast<Clock::duration>(sinceEpoch));
    }
    if (const auto method = json.find("signatureMethodRawValue"); method != json.end()) {
        const auto parsed =
            method->is_string() ? signatureMethodFromRawValue(method->get<std::string>()) : std::nullopt;
        if (!parsed)
            return fail(decodingError("credential: unknown signature method"));
        credential.signatureMethod = *parsed;
    }
    return credential;
}

} // namespace tarvel::platform
