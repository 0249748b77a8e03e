#include "services/greader/ReaderServices.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "services/greader/ServiceBazQuxReader.h"
#include "services/greader/ServiceFeedHQ.h"
#include "services/greader/ServiceFreshRSS.h"
#include "services/greader/ServiceInoreader.h"
#include "services/greader/ServiceReader.h"
#include "services/greader/ServiceTheOldReader.h"

namespace tarvel::services::greader {

namespace {

template <typename Connector, typename Screen> void registerService() {
    const auto className = std::string(ServiceConnector::kClassPrefix) + std::string(Connector::kServiceId);
    ServiceConnector::registerClass(className, [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<Connector>(user));
    });
    ServiceConnector::registerAuthController(
        className + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                std::make_shared<Screen>(std::move(userid), std::move(completion)));
        });
}

} // namespace

void registerReaderServices() {
    registerService<ServiceInoreader, ServiceInoreaderAuthController>();
    registerService<ServiceTheOldReader, ServiceTheOldReaderAuthController>();
    registerService<ServiceFeedHQ, ServiceFeedHQAuthController>();
    registerService<ServiceBazQuxReader, ServiceBazQuxReaderAuthController>();
    registerService<ServiceReader, ServiceReaderAuthController>();
    registerService<ServiceFreshRSS, ServiceFreshRSSAuthController>();
}

} // namespace tarvel::services::greader
