#include "services/greader/HostedServiceBases.h"

#include "platform/foundation/UserDefaults.h"

namespace tarvel::services::greader {

namespace {

struct Entry {
    HostedServiceBases::Service service;
    std::string_view settingsKey;
    std::string_view defaultValue;
};

constexpr Entry kEntries[] = {
    {HostedServiceBases::Service::inoreader, "service-hosts.inoreader.base-url", "https://www.inoreader.com/"},
    {HostedServiceBases::Service::theOldReader, "service-hosts.theoldreader.base-url", "https://theoldreader.com/"},
    {HostedServiceBases::Service::feedHQ, "service-hosts.feedhq.base-url", "https://feedhq.org/"},
    {HostedServiceBases::Service::bazQuxReader, "service-hosts.bazqux.base-url", "https://bazqux.com/"},
};

const Entry& entry(HostedServiceBases::Service service) {
    for (const auto& candidate : kEntries)
        if (candidate.service == service)
            return candidate;
    return kEntries[0]; // every enumerator has its row
}

} // namespace

std::string HostedServiceBases::value(Service service) {
    const auto& row = entry(service);
    auto configured = platform::UserDefaults::standard()->string(row.settingsKey);
    if (configured && !configured->empty())
        return *configured;
    return std::string(row.defaultValue);
}

std::string_view HostedServiceBases::settingsKey(Service service) {
    return entry(service).settingsKey;
}

std::string_view HostedServiceBases::defaultValue(Service service) {
    return entry(service).defaultValue;
}

std::string HostedServiceBases::apiBaseURL(Service service) {
    return value(service) + "reader/api/0/";
}

} // namespace tarvel::services::greader
