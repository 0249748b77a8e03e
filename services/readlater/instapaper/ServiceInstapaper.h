#pragma once

#include <string>
#include <string_view>

#include "platform/oauth/OAuth1.h"
#include "platform/support/Result.h"
#include "sync/ServiceConnectorBaseAuth.h"

namespace tarvel::services::instapaper {

// "Tarvel.ServiceInstapaper": an Instapaper account. Its extId is Instapaper's numeric user id, its user name the
// name typed at sign-in. Every request is an OAuth 1.0a request to the API base, signed with the application's
// consumer key and secret (ServiceClientKeys) and the account's token; the keychain item of the user id holds the
// token as the credential JSON, with the consumer fields left "".
//
// The API base is a setting, https only (plain http to this machine alone): the requests carry the token's
// signature and the sign-in the password.
//
// Thread: as the connector base.
class ServiceInstapaper : public ServiceConnectorBaseAuth {
public:
    struct Bookmark;
    struct BookmarkList;
    struct Tagging;
    struct Err;
    struct UserInfo;
    struct Subscription;

    static constexpr std::string_view kServiceId = "Instapaper";
    static constexpr std::string_view kAPIBaseKey = "service-hosts.instapaper.api-base";
    static constexpr std::string_view kDefaultAPIBase = "https://www.instapaper.com/api/1.1/";
    // This account's own failures; not the program's domain, so that no sign-in prompt follows them.
    static constexpr std::string_view kErrorDomain = "Instapaper";
    static constexpr int kNoConsumerKeyCode = 1;

    using ServiceConnectorBaseAuth::ServiceConnectorBaseAuth;

    // The setting when it is an acceptable address, else the service's own base; ends in "/".
    static std::string apiBase();
    static std::string apiURL(std::string_view path) { return apiBase() + std::string(path); }

    // The application's consumer key and secret, when both are usable: text of visible ASCII characters alone. A
    // key that is missing or mangled fails here, with a message that says so, before anything is sent.
    static Result<platform::OAuth1::Configuration> consumerConfiguration();
};

} // namespace tarvel::services::instapaper
