/*
 * Computes the OAuth 1.0a Authorization header: method, address and parameters are reduced to one
 * canonical text, which is signed with the two secrets, and the signature then joins the protocol
 * parameters. The shorter header overload supplies a nonce and the time and hands over to the
 * longer one, whose result depends on its arguments alone. An unusable address or signature method
 * surfaces as an empty optional, which becomes a configuration error. Body parameters are signed
 * but not put in the header, so the request must carry the same pairs.
 */
#include "platform/oauth/OAuthSignature.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include <curl/curl.h>
#include <glib.h>
#include <sys/random.h>

#include "platform/support/Check.h"
#include "platform/support/Handle.h"

namespace tarvel::platform {

namespace {

using CurlUrl = Handle<CURLU, curl_url_cleanup>;
using CurlText = Handle<char, curl_free>;
using GHmacRef = Handle<GHmac, g_hmac_unref>;
using GText = Handle<char, g_free>;

// libcurl allocates the text, so it is copied and then freed by the handle. A part the URL lacks,
// such as a port or query, also comes back as an error code and so as no value.
std::optional<std::string> urlPart(CURLU* handle, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(handle, which, &raw, 0) != CURLUE_OK)
        return std::nullopt;
    CurlText text(raw);
    return std::string(text.get());
}

// The ASCII functions ignore the locale; the signed text must come out the same on every machine.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(static_cast<char>(c))); });
    return text;
}

std::string uppercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_toupper(static_cast<char>(c))); });
    return out;
}

} // namespace

std::optional<std::string> OAuthSignature::baseString(std::string_view method, std::string_view url,
                                                      const OAuthParameters& parameters) {
    CurlUrl handle(curl_url());
    const std::string text(url);
    // The flag lets through schemes that this libcurl cannot transfer; only the parsing matters
    // here.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    const auto scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    const auto host = urlPart(handle.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty())
        return std::nullopt;
    std::string uri = lowercased(*scheme) + "://" + lowercased(*host);
    // Only a port other than the scheme's own is part of the signed address.
    if (const auto port = urlPart(handle.get(), CURLUPART_PORT)) {
        const bool isDefault =
            (lowercased(*scheme) == "http" && *port == "80") || (lowercased(*scheme) == "https" && *port == "443");
        if (!isDefault)
            uri += ":" + *port;
    }
    const auto path = urlPart(handle.get(), CURLUPART_PATH).value_or("/");
    uri += path.empty() ? "/" : path;

    std::vector<std::pair<std::string, std::string>> encoded;
    // The query is decoded and encoded afresh, so "a=x+y" and "a=x%20y" sign alike, both as
    // "x%20y".
    if (const auto query = urlPart(handle.get(), CURLUPART_QUERY))
        for (const auto& [name, value] : oauthParsedForm(*query))
            encoded.emplace_back(oauthPercentEncoded(name), oauthPercentEncoded(value));
    for (const auto& [name, value] : parameters)
        encoded.emplace_back(oauthPercentEncoded(name), oauthPercentEncoded(value));
    // Sorting has to follow the encoding, since the order is that of the encoded bytes. It
    // compares text, not numbers: "a=10" comes before "a=2".
    std::sort(encoded.begin(), encoded.end());
    std::string normalized;
    for (const auto& [name, value] : encoded) {
        if (!normalized.empty())
            normalized += '&';
        normalized += name + "=" + value;
    }
    // The parameters are encoded a second time here: a space, already "%20", ends up as "%2520".
    // That leaves the two joining "&" as the only bare ones after the method.
    return uppercased(method) + "&" + oauthPercentEncoded(uri) + "&" + oauthPercentEncoded(normalized);
}

std::optional<std::string> OAuthSignature::sign(OAuthSignatureMethod method, std::string_view baseString,
                                                std::string_view consumerSecret, std::string_view tokenSecret) {
    // The "&" stays even when there is no token secret yet: the consumer secret "abc" alone gives
    // "abc&".
    const std::string key = oauthPercentEncoded(consumerSecret) + "&" + oauthPercentEncoded(tokenSecret);
    switch (method) {
    case OAuthSignatureMethod::plaintext:
        return key;
    case OAuthSignatureMethod::rsaSHA1:
        return std::nullopt;
    case OAuthSignatureMethod::hmacSHA1:
        break;
    }
    GHmacRef hmac(g_hmac_new(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(key.data()), key.size()));
    g_hmac_update(hmac.get(), reinterpret_cast<const guchar*>(baseString.data()),
                  static_cast<gssize>(baseString.size()));
    guint8 digest[20];
    // Goes in as the room in the buffer and comes back as the bytes written, 20 for SHA-1, which
    // makes 28 base64 characters.
    gsize length = sizeof digest;
    g_hmac_get_digest(hmac.get(), digest, &length);
    GText base64(g_base64_encode(digest, length));
    return std::string(base64.get());
}

OAuthResult<std::string> OAuthSignature::authorizationHeader(const OAuthCredential& credential, std::string_view method,
                                                             std::string_view url,
                                                             const OAuthParameters& bodyParameters,
                                                             const OAuthParameters& extras, std::string_view nonce,
                                                             std::string_view timestamp) {
    OAuthParameters protocol = {
        {"oauth_consumer_key", credential.consumerKey},
        {"oauth_nonce", std::string(nonce)},
        {"oauth_signature_method", std::string(signatureMethodRawValue(credential.signatureMethod))},
        {"oauth_timestamp", std::string(timestamp)},
    };
    // Before a token is granted the parameter is left out altogether, not sent empty.
    if (!credential.oauthToken.empty())
        protocol.emplace_back("oauth_token", credential.oauthToken);
    protocol.insert(protocol.end(), extras.begin(), extras.end());

    // The copy is taken before the signature is appended, as a signature cannot cover itself, and
    // it keeps the body's pairs out of the header.
    OAuthParameters signedParameters = protocol;
    signedParameters.insert(signedParameters.end(), bodyParameters.begin(), bodyParameters.end());
    const auto base = baseString(method, url, signedParameters);
    if (!base)
        return failOAuth(oauthError(OAuthErrorCode::configuration, "OAuth 1.0a: the request has no valid address"));
    const auto signature =
        sign(credential.signatureMethod, *base, credential.consumerSecret, credential.oauthTokenSecret);
    if (!signature)
        return failOAuth(oauthError(OAuthErrorCode::configuration, "OAuth 1.0a: RSA-SHA1 signing is not available"));
    protocol.emplace_back("oauth_signature", *signature);
    // No longer affects the signature, since baseString sorts for itself; it only gives the header
    // a fixed order.
    std::sort(protocol.begin(), protocol.end());

    std::string header = "OAuth ";
    for (std::size_t i = 0; i < protocol.size(); ++i) {
        if (i > 0)
            header += ", ";
        // Encoding turns a quote into %22, so no value can end its quoted text early, and the "+",
        // "/" and "=" of base64 are escaped too.
        header += oauthPercentEncoded(protocol[i].first) + "=\"" + oauthPercentEncoded(protocol[i].second) + "\"";
    }
    return header;
}

OAuthResult<std::string> OAuthSignature::authorizationHeader(const OAuthCredential& credential, std::string_view method,
                                                             std::string_view url,
                                                             const OAuthParameters& bodyParameters,
                                                             const OAuthParameters& extras) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return authorizationHeader(credential, method, url, bodyParameters, extras, randomToken(),
                               std::to_string(now.count()));
}

std::string OAuthSignature::randomToken(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    std::size_t filled = 0;
    while (filled < bytes) {
        // May deliver fewer bytes than asked for, so the loop continues behind those already
        // filled; a call interrupted by a signal is repeated.
        const auto got = getrandom(buffer.data() + filled, bytes - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Without the kernel's random source there is no unguessable state: a broken system, not a result.
        TARVEL_CHECK(got > 0);
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    // Each byte gives two digits, high half first and zeros kept: 0x0A becomes "0a". The default
    // 16 bytes thus always make 32 characters.
    for (unsigned char c : buffer) {
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

} // namespace tarvel::platform
