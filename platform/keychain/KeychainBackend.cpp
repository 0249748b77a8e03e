/*
 * Turns a query into the attribute map that items are stored and matched by, and a status into an
 * Error with a fixed message; only `detail` varies with the cause.
 */
#include "platform/keychain/KeychainBackend.h"

#include <utility>

namespace tarvel::platform {

namespace {

const char* messageFor(std::int32_t status) {
    switch (status) {
    case kKeychainItemNotFound:
        return "The keyring holds no such item.";
    case kKeychainInteractionNotAllowed:
        return "The keyring is locked.";
    case kKeychainNotAvailable:
        return "The keyring is not available: no Secret Service is running.";
    default:
        return "The keyring could not be used.";
    }
}

} // namespace

std::map<std::string, std::string> KeychainQuery::attributes() const {
    std::map<std::string, std::string> result{
        {"service", service},
        {"account", account},
        {"synchronizable", synchronizable ? "true" : "false"},
    };
    // Dropping the group here keeps a device-only query that sets one from asking for an attribute
    // its items never carry.
    if (synchronizable && accessGroup)
        result.emplace("access-group", *accessGroup);
    return result;
}

Error keychainError(std::int32_t status, std::string detail) {
    return Error{.domain = kKeychainDomain, .code = status, .message = messageFor(status), .detail = std::move(detail)};
}

} // namespace tarvel::platform
