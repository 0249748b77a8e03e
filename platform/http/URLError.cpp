/*
 * Turns failures into Error values of one domain, each with a number and a fixed English text. A
 * libcurl result goes through urlErrorFromCurl, which looks it up in a table, adjusts the code
 * when the caller reports being offline and hands it to urlError; a failure that did not come from
 * curl can go to urlError directly. isURLError later recognises such an error by its domain and
 * number. The table is constant and no other state is shared.
 */
#include "platform/http/URLError.h"

#include <utility>

#include <curl/curl.h>

namespace tarvel::platform {

namespace {

// There is no default label, so a compiler that checks switches over enums can point out a new
// code that has no text. A value without a case of its own leaves the switch and gets the last
// return. The texts are literals, so the pointers stay valid.
const char* textOf(URLErrorCode code) {
    switch (code) {
    case URLErrorCode::cancelled:
        return "cancelled";
    case URLErrorCode::badURL:
        return "bad URL";
    case URLErrorCode::timedOut:
        return "The request timed out.";
    case URLErrorCode::unsupportedURL:
        return "unsupported URL";
    case URLErrorCode::cannotFindHost:
        return "A server with the specified hostname could not be found.";
    case URLErrorCode::cannotConnectToHost:
        return "Could not connect to the server.";
    case URLErrorCode::networkConnectionLost:
        return "The network connection was lost.";
    case URLErrorCode::httpTooManyRedirects:
        return "too many HTTP redirects";
    case URLErrorCode::notConnectedToInternet:
        return "The Internet connection appears to be offline.";
    case URLErrorCode::badServerResponse:
        return "bad server response";
    case URLErrorCode::cannotDecodeContentData:
        return "the server's compressed answer is damaged";
    case URLErrorCode::dataLengthExceedsMaximum:
        return "The server's answer was too large.";
    case URLErrorCode::secureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case URLErrorCode::serverCertificateUntrusted:
        return "The certificate for this server is invalid.";
    case URLErrorCode::clientCertificateRejected:
        return "The server did not accept the certificate.";
    case URLErrorCode::unknown:
        break;
    }
    return "unknown error";
}

struct CurlMapping {
    CURLcode curl;
    URLErrorCode code;
};

// Several curl results share one code, so the curl result cannot be recovered from the code alone.
// Each curl value has a single row; with two, the later would win, because the lookup runs to the
// end.
constexpr CurlMapping kCurlMappings[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, URLErrorCode::unsupportedURL},
    {CURLE_URL_MALFORMAT, URLErrorCode::badURL},
    {CURLE_COULDNT_RESOLVE_PROXY, URLErrorCode::cannotFindHost},
    {CURLE_COULDNT_RESOLVE_HOST, URLErrorCode::cannotFindHost},
    {CURLE_COULDNT_CONNECT, URLErrorCode::cannotConnectToHost},
    {CURLE_WEIRD_SERVER_REPLY, URLErrorCode::badServerResponse},
    {CURLE_HTTP2, URLErrorCode::networkConnectionLost},
    {CURLE_HTTP2_STREAM, URLErrorCode::networkConnectionLost},
    {CURLE_PARTIAL_FILE, URLErrorCode::networkConnectionLost},
    {CURLE_OPERATION_TIMEDOUT, URLErrorCode::timedOut},
    {CURLE_SSL_CONNECT_ERROR, URLErrorCode::secureConnectionFailed},
    {CURLE_ABORTED_BY_CALLBACK, URLErrorCode::cancelled},
    {CURLE_TOO_MANY_REDIRECTS, URLErrorCode::httpTooManyRedirects},
    {CURLE_GOT_NOTHING, URLErrorCode::networkConnectionLost},
    {CURLE_SEND_ERROR, URLErrorCode::networkConnectionLost},
    {CURLE_RECV_ERROR, URLErrorCode::networkConnectionLost},
    {CURLE_SSL_CERTPROBLEM, URLErrorCode::clientCertificateRejected},
    {CURLE_SSL_CIPHER, URLErrorCode::secureConnectionFailed},
    {CURLE_PEER_FAILED_VERIFICATION, URLErrorCode::serverCertificateUntrusted},
    {CURLE_BAD_CONTENT_ENCODING, URLErrorCode::cannotDecodeContentData},
    // The body callbacks take every byte they are given, so a failed write is curl's decoder refusing the body (a
    // gzip stream followed by garbage); the size cap and a full memory are told apart before this mapping.
    {CURLE_WRITE_ERROR, URLErrorCode::cannotDecodeContentData},
    {CURLE_FILESIZE_EXCEEDED, URLErrorCode::dataLengthExceedsMaximum},
    {CURLE_SSL_CACERT_BADFILE, URLErrorCode::secureConnectionFailed},
    {CURLE_SSL_SHUTDOWN_FAILED, URLErrorCode::secureConnectionFailed},
};

} // namespace

// The message depends on the code alone, so it is the same for every failure of that kind;
// whatever is particular to this one belongs in detail.
Error urlError(URLErrorCode code, std::string detail) {
    return Error{.domain = kURLErrorDomain,
                 .code = static_cast<int>(code),
                 .message = textOf(code),
                 .detail = std::move(detail)};
}

Error urlErrorFromCurl(int curlCode, std::string detail, bool offline) {
    // A curl result without a row in the table keeps this value.
    URLErrorCode code = URLErrorCode::unknown;
    for (const auto& mapping : kCurlMappings)
        if (mapping.curl == curlCode)
            code = mapping.code;
    // This tests the mapped code, so a proxy name that cannot be resolved is covered too. When
    // offline, CURLE_COULDNT_RESOLVE_HOST gives -1009 instead of -1003, while
    // CURLE_OPERATION_TIMEDOUT stays -1001.
    if (offline && (code == URLErrorCode::cannotFindHost || code == URLErrorCode::cannotConnectToHost))
        code = URLErrorCode::notConnectedToInternet;
    return urlError(code, std::move(detail));
}

// The domain is compared as well, since a number has its meaning only within its domain. Message
// and detail play no part.
bool isURLError(const Error& error, URLErrorCode code) {
    return error.domain == kURLErrorDomain && error.code == static_cast<int>(code);
}

} // namespace tarvel::platform
