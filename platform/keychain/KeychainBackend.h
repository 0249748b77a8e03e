#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/support/Result.h"

namespace tarvel::platform {

using KeychainBytes = std::vector<std::uint8_t>;

// Statuses a backend reports as `Error::code` (domain kKeychainDomain). The first two keep the values callers of
// the keychain already test for; the rest say why the store could not be used at all.
inline constexpr const char* kKeychainDomain = "Keychain";
inline constexpr std::int32_t kKeychainItemNotFound = -25300;
inline constexpr std::int32_t kKeychainInteractionNotAllowed = -25308; // locked: we never prompt to unlock
inline constexpr std::int32_t kKeychainNotAvailable = -25291;          // no secret store is running
inline constexpr std::int32_t kKeychainFailed = -1;                    // anything else; the reason is in `detail`

// The key of one generic-password item. Items are told apart by all four attributes: a device-only query never
// finds a synchronizable item and the other way round, and the access group is only ever part of a
// synchronizable item.
struct KeychainQuery {
    std::string service;
    std::string account;
    bool synchronizable = false;
    std::optional<std::string> accessGroup; // ignored unless synchronizable

    // The attribute set stored with an item and matched by lookups (an item matches when it has all of them).
    std::map<std::string, std::string> attributes() const;
};

// A store of generic-password items. Operations are synchronous, never prompt and never log a secret.
// Thread: any (each implementation says why).
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;

    // The data of the first matching item; kKeychainItemNotFound when none matches, kKeychainInteractionNotAllowed
    // when matches exist but none can be read without unlocking.
    virtual Result<KeychainBytes> copyMatching(const KeychainQuery& query) = 0;
    // Replaces the data of the first matching item, with the same statuses as copyMatching.
    virtual Result<> update(const KeychainQuery& query, const KeychainBytes& data) = 0;
    // Adds a new item; it does not look for an existing one first.
    virtual Result<> add(const KeychainQuery& query, const KeychainBytes& data) = 0;
    // Deletes every matching item, with the same statuses as copyMatching (locked: matches that could not be
    // deleted without unlocking remain).
    virtual Result<> remove(const KeychainQuery& query) = 0;
};

// An Error of the keychain domain with the given status; `detail` names the cause for the log, never the secret.
Error keychainError(std::int32_t status, std::string detail);

} // namespace tarvel::platform
