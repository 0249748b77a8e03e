#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "services/greader/HostedServiceBases.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::services::greader {
namespace {

using HostedService = HostedServiceBases::Service;

TEST(HostedServiceBases, ASettingReplacesTheServicesOwnHost) {
    auto settings = test::TempStore::programSettings();
    for (auto service :
         {HostedService::inoreader, HostedService::theOldReader, HostedService::feedHQ, HostedService::bazQuxReader}) {
        const auto key = HostedServiceBases::settingsKey(service);
        SCOPED_TRACE(std::string(key));
        EXPECT_TRUE(HostedServiceBases::value(service).starts_with("https://"));
        EXPECT_TRUE(HostedServiceBases::value(service).ends_with("/"));

        settings->set(platform::PropertyValue(std::string("http://127.0.0.1:8097/")), key);
        EXPECT_EQ(HostedServiceBases::value(service), "http://127.0.0.1:8097/");
        EXPECT_EQ(HostedServiceBases::apiBaseURL(service), "http://127.0.0.1:8097/reader/api/0/");
        settings->set(platform::PropertyValue(std::string()), key);
        EXPECT_EQ(HostedServiceBases::value(service), HostedServiceBases::defaultValue(service))
            << "an empty setting is no address";
        settings->removeObject(key);
    }
    EXPECT_NE(HostedServiceBases::settingsKey(HostedService::inoreader),
              HostedServiceBases::settingsKey(HostedService::feedHQ));
}

} // namespace
} // namespace tarvel::services::greader
