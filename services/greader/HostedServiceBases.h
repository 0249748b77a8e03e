#pragma once

#include <string>
#include <string_view>

namespace tarvel::services::greader {

// The base addresses of the hosted Reader API services, each ending in "/": a standard setting under its key
// ("service-hosts.inoreader.base-url") when it holds text, else the service's own host. The sign-in appends
// "accounts/ClientLogin" and "reader/api/0/user-info", the connector "reader/api/0/". Thread: any.
class HostedServiceBases final {
public:
    enum class Service { inoreader, theOldReader, feedHQ, bazQuxReader };

    HostedServiceBases() = delete;

    static std::string value(Service service);
    static std::string_view settingsKey(Service service);
    static std::string_view defaultValue(Service service);
    // value() followed by "reader/api/0/".
    static std::string apiBaseURL(Service service);
};

} // namespace tarvel::services::greader
