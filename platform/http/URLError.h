#pragma once

#include <string>

#include "platform/support/Error.h"

namespace tarvel::platform {

// Transport failures keep the URL-loading domain's name, codes and English texts, which callers and stored
// "request-error" values test for (-1009 offline and -999 cancelled are the ones they single out).
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

enum class URLErrorCode : int {
    unknown = -1,
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    httpTooManyRedirects = -1007,
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    cannotDecodeContentData = -1016,
    dataLengthExceedsMaximum = -1103,
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
    clientCertificateRejected = -1205,
};

Error urlError(URLErrorCode code, std::string detail = {});

// One table from libcurl's CURLcode to the codes above; `offline` turns host and connect failures into -1009.
Error urlErrorFromCurl(int curlCode, std::string detail, bool offline);

bool isURLError(const Error& error, URLErrorCode code);

} // namespace tarvel::platform
