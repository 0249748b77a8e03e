#pragma once

#include <memory>
#include <optional>
#include <string>

#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/SyncEnvironment.h"

namespace tarvel::test {

// Local accounts get connectors of type T, in an environment with no current account or article.
template <typename T> void useLocalConnectors() {
    SyncEnvironment::install({.currentUserId = [] { return std::optional<std::string>(); },
                              .currentItemId = [] { return std::optional<std::string>(); }});
    ServiceConnector::registerClass("Tarvel.ServiceLocal", [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<T>(user));
    });
}

} // namespace tarvel::test
