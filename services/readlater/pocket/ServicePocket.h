#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Error.h"
#include "platform/support/Result.h"

namespace tarvel::services::pocket {

// "Tarvel.ServicePocket": a Pocket read-later account. Its answers decode into the tolerant records nested here
// (ServicePocket-Entry.h, ServicePocket-ItemList.h, ServicePocket-UserInfo.h); the sign-in is
// ServicePocketAuthController, which leaves the account's access token as the device-only password of its keychain
// item.
//
// The web host is a setting, https only (plain http to this machine alone), since every request carries the access
// token and the application's consumer key; the consumer key comes from ServiceClientKeys. Neither, nor a request
// token, ever reaches a log line. Thread: any for the static members.
class ServicePocket {
public:
    struct Author;
    struct Tagging;
    class Entry;
    struct ItemList;
    struct FullContent;
    struct UserInfo;

    static constexpr std::string_view kServiceId = "Pocket";
    static constexpr std::string_view kWebBaseKey = "service-hosts.pocket.web-base";
    static constexpr std::string_view kDefaultWebBase = "https://getpocket.com/";
    static constexpr std::string_view kCallbackURL = "tarvel5://oauth/pocket";

    ServicePocket() = delete;

    // The setting when it is an acceptable address, else the service's own host; always ends in "/".
    static std::string webBase();
    // webBase() + "v3/" + method ("get", "oauth/request").
    static std::string apiAddress(std::string_view method);
    // The application's consumer key; without a usable one (blank after a setting emptied the built-in value) the
    // account can do nothing, and says so with missingConsumerKeyError().
    static Result<std::string> consumerKey();
    static Error missingConsumerKeyError();

    // The rule every answer passes: 401 and 403 are "Unable to sign in.", 200 is success, anything else (another
    // status, no answer) fails with the transport's error, or silentFailure() when there is none.
    static Result<> validateResponse(const std::optional<platform::HTTPURLResponse>& response,
                                     const std::optional<Error>& error);
};

} // namespace tarvel::services::pocket
