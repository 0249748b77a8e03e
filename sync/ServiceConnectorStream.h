#pragma once

#include <optional>
#include <string>

namespace tarvel {

// The shapes of a service's stream records: every account type's subscription, folder, tag and search types derive
// from one of these, and the store steps that write them read only these fields. Thread: the caller's.
class ServiceConnectorStream {
public:
    virtual ~ServiceConnectorStream() = default;
    virtual std::string extId() const = 0;
    virtual std::string title() const = 0;
    virtual std::optional<std::string> link() const { return std::nullopt; } // the web site behind the stream
    virtual bool listed() const { return true; }
};

// A subscription: a stream that is fetched from an address.
class ServiceConnectorFeed : public ServiceConnectorStream {
public:
    virtual std::optional<std::string> url() const = 0;
};

// A folder, tag or saved search of the service; no fields beyond the stream's.
class ServiceConnectorFolder : public ServiceConnectorStream {};
class ServiceConnectorTag : public ServiceConnectorStream {};
class ServiceConnectorSearch : public ServiceConnectorStream {};

} // namespace tarvel
