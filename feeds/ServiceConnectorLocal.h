#pragma once

#include "sync/ServiceConnector.h"

namespace tarvel {

// The base of the account types that live on this machine and need no server: signed in for good, whatever the
// keychain holds. Thread: as ServiceConnector.
class ServiceConnectorLocal : public ServiceConnector {
public:
    using ServiceConnector::ServiceConnector;

    bool isAuthenticated() const override { return true; }
};

} // namespace tarvel
